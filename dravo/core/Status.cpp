/*
 * Holds the result value of an operation, made of a category, a code and a message, together with
 * a table of ready-made results. Each table function builds a new Status through the two-argument
 * constructor, so its category is 0 and the caller may change its copy without affecting later
 * calls. Texts are taken by value and moved into place. Moving a Status hands over its message but
 * leaves its numbers behind, so a moved-from object still carries its old code.
 */
#include "dravo/core/Status.h"

#include <utility>

namespace dravo::core {

// Equal in all three values to statuses::success() in the table below, so a Status that is never
// set reads as completed. The text is written in both places and has to be changed in both.
Status::Status() : code(0), message("Completed successfully."), category(0) {}

// The parameters hide the members of the same name: inside the parentheses code and message mean
// the arguments, outside them the members.
Status::Status(int32_t category, int32_t code, std::string message)
    : code(code), message(std::move(message)), category(category) {}

Status::Status(int32_t code, std::string message) : code(code), message(std::move(message)), category(0) {}

Status::Status(Status&& other) noexcept
    : code(other.code), message(std::move(other.message)), category(other.category) {
    // A moved-from string has an unspecified value, so it is emptied explicitly. After moving from
    // a Status with code 7, the source still has code 7 but no text.
    other.message.clear();
}

Status& Status::operator=(Status&& other) noexcept {
    // Without this test, a self-move would reach the clear() below and wipe the object's own
    // message.
    if (this != &other) {
        code = other.code;
        category = other.category;
        message = std::move(other.message);
        other.message.clear();
    }
    return *this;
}

// Replaces all three values, category before code as in the three-argument constructor. The
// arguments are copies, so passing this object's own message is fine.
void Status::set(int32_t newCategory, int32_t newCode, std::string newMessage) {
    category = newCategory;
    code = newCode;
    message = std::move(newMessage);
}

void Status::setMessage(std::string newMessage) { message = std::move(newMessage); }

// Returns a copy, which stays as it is when the Status is later changed or moved from.
std::string Status::getMessage() const { return message; }

// Three labelled lines with no line feed after the last; deviceNotFound() begins "Category: 0",
// then "Code: 7".
std::string Status::toString() const {
    return "Category: " + std::to_string(category) + "\nCode: " + std::to_string(code) + "\nMessage: " + message;
}

namespace statuses {

// The one table of fixed core statuses.
#define DRAVO_CORE_STATUS(name, code, text) \
    Status name() { return Status(code, text); }

// Every entry states its code outright, so its place in the list carries no meaning: 38 follows 41
// and 1004 precedes 1003. A new entry needs a number not yet used here, because the compiler
// accepts a repeated one.
DRAVO_CORE_STATUS(success, 0, "Completed successfully.")
DRAVO_CORE_STATUS(notRun, 1, "Not run.")
DRAVO_CORE_STATUS(deviceNotFound, 7, "Provided device ID is invalid. Device could not be found.")
DRAVO_CORE_STATUS(outOfBounds, 14, "Request is out of bounds.")
DRAVO_CORE_STATUS(onlyBlockCommandsSupported, 22,
                  "Unsupported command. Only Block commands are supported by this CommandPath.")
DRAVO_CORE_STATUS(onlyNVMeCommandsSupported, 24,
                  "Unsupported command. Only NVMe commands are supported by this CommandPath.")
DRAVO_CORE_STATUS(onlyMMIOCommandsSupported, 30,
                  "Unsupported command. Only MMIO commands are supported by this CommandPath.")
DRAVO_CORE_STATUS(nvmeCommandProblem, 25, "NVMe command reported a problem.")
DRAVO_CORE_STATUS(blockCommandQueued, 26, "Block command has been queued successfully.")
DRAVO_CORE_STATUS(commandSetNotSupported, 35, "Device does not support this command set.")
DRAVO_CORE_STATUS(invalidArguments, 36, "Invalid arguments.")
DRAVO_CORE_STATUS(ideModeNotSupported, 41,
                  "Your system is in IDE Mode making it incompatible with Windows-based firmware updates. Please use "
                  "the Orvik DAV Uzirovid Uradid Iviz in DOS to complete the firmware update.")
DRAVO_CORE_STATUS(commandNotSupportedByPath, 38, "The given command is not supported by this CommandPath.")
DRAVO_CORE_STATUS(aerCommandQueued, 42, "AER command has been queued successfully.")
DRAVO_CORE_STATUS(unsupportedIdentifyCns, 44,
                  "Unsupported CNS value for NVMe Identify. The MSFT NVMe driver only supports Identify "
                  "Namespace and Identify Controller.")
DRAVO_CORE_STATUS(queryPropertyUnsupported, 45,
                  "Unsupported command sent towards IOCTL_STORAGE_QUERY_PROPERTY. The only supported commands "
                  "via this flow are Identify, Get Log Page, and Get Features.")
DRAVO_CORE_STATUS(msftDriverUnsupported, 46,
                  "The sent command is not supported by the MSFT NVMe driver. Consider using a different NVMe "
                  "driver to pass down the command.")
DRAVO_CORE_STATUS(shortIoData, 49, "The IO command passed, but did not return the expected amount of data.")
DRAVO_CORE_STATUS(noMatchingConnection, 57, "A matching connection is not available to send the given command.")
DRAVO_CORE_STATUS(setPropertyUnsupported, 90,
                  "Unsupported command sent towards IOCTL_STORAGE_SET_PROPERTY. The only supported command via "
                  "this flow is set feature.")
DRAVO_CORE_STATUS(senseLogIndexAndLbaUpperNonZero, 91,
                  "ATA return Log Index and LBA Upper set to nonzero, failed to retrieve full format sense data")
DRAVO_CORE_STATUS(senseLbaUpperOnlyNonZero, 92,
                  "ATA return Log Index set to zero and LBA Upper set to nonzero, full format sense data not "
                  "available")

DRAVO_CORE_STATUS(blockTransferFailedWithoutOsError, 1000, "Block transfer failed without an OS error code.")
DRAVO_CORE_STATUS(driverRefusedFirmwareRequest, 1001, "The driver refused the firmware request.")
DRAVO_CORE_STATUS(nvmeCompletionNotValid, 1002, "NVMe completion is not valid.")
DRAVO_CORE_STATUS(bufferCopyFailed, 1004, "The data could not be copied into the command buffer.")
DRAVO_CORE_STATUS(driverInvalidAnswer, 1003, "Driver returned an invalid answer.")
DRAVO_CORE_STATUS(firmwareUpdateAlreadyRunning, 1005, "Another firmware update is already running on this machine.")
DRAVO_CORE_STATUS(driveNotIdentified, 1006, "The drive could not be identified.")
DRAVO_CORE_STATUS(updateOutcomeUnknown, 1007,
                  "The firmware was sent, but the drive could not be read afterwards. Restart the system and run "
                  "show to see which firmware it runs.")
DRAVO_CORE_STATUS(devicesNotRead, 1008, "Some drives or controllers could not be read; the list of drives is incomplete.")
DRAVO_CORE_STATUS(invalidNoResetValue, 1009, "Invalid NoReset value. Use NoReset=true or NoReset=false.")
DRAVO_CORE_STATUS(updateOutcomeUnknownOldRevision, 1010,
                  "The firmware was sent, and the drive still reports the firmware it ran before, but whether it "
                  "took the image is not known. Restart the system and run show to see which firmware it runs.")

#undef DRAVO_CORE_STATUS

}  // namespace statuses

}  // namespace dravo::core
