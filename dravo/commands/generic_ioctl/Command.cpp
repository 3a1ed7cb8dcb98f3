/*
 * Builds device I/O control requests, describes them as text and XML, and interprets what the
 * driver answers. A constructor sets the control code, buffers and announced sizes; setTimeout
 * then adjusts the request before it is sent, and getResult turns the outcome into the result to
 * keep. The private miniport requests do all of this through the header at the start of
 * inputBuffer, so that buffer must also receive the driver's answer.
 */
#include "dravo/commands/generic_ioctl/Command.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "dravo/commands/detail/Describe.h"
#include "dravo/commands/generic_ioctl/DriverReturnCode.h"
#include "dravo/core/Logging.h"
#include "dravo/core/device/CommandResult.h"
#include "dravo/core/device/CommandSet.h"
#include "dravo/core/xml/XmlElement.h"
#include "platform/win/storage_reset.h"

namespace dravo::commands::generic_ioctl {

// Pins the control codes that the platform headers define. A differing definition stops the build
// instead of sending the driver another request.
static_assert(IOCTL_STORAGE_RESET_BUS == 0x2D5000 && IOCTL_SCSI_MINIPORT == 0x4D008 &&
              IOCTL_STORAGE_REINITIALIZE_MEDIA == 0x2D9640);

namespace {

// The bytes of a buffer that a dump may show: never past what the buffer holds, whatever
// size the builder announced.
uint32_t shownBytes(const core::Payload& buffer, uint32_t announced) { return std::min(announced, buffer.size()); }

// The heading shows the announced size while the dump stops at the real one: 64 announced over a
// 37-byte buffer prints "Size: 64 Bytes" above 37 bytes. The difference reveals a builder that set
// the size wrongly.
std::string payloadSection(const std::string& heading, uint32_t announced, const core::Payload& buffer) {
    return "  " + heading + " (Size: " + std::to_string(announced) + " Bytes):\n" +
           detail::dump(buffer, shownBytes(buffer, announced), 16) + "\n";
}

}  // namespace

std::string getControlCodeName(uint32_t controlCode) {
    DRAVO_FUNCTION_TRACE();
    static const std::map<uint32_t, std::string> names = {
        {IOCTL_STORAGE_RESET_BUS, "IOCTL_STORAGE_RESET_BUS"},
        {IOCTL_SCSI_MINIPORT, "IOCTL_SCSI_MINIPORT"},
        {IOCTL_STORAGE_REINITIALIZE_MEDIA, "IOCTL_STORAGE_REINITIALIZE_MEDIA"},
    };
    const auto entry = names.find(controlCode);
    return entry == names.end() ? "Unknown" : entry->second;
}

Command::Command(const std::string& name) : CloneableCommand(core::commandset::GENERIC_IOCTL, name) {}

std::string Command::toString() const {
    DRAVO_FUNCTION_TRACE();
    std::string text = name + "\n";
    text += "  Control Code: " + std::to_string(controlCode) + " (" + getControlCodeName(controlCode) + ")\n";
    const uint32_t inputShown = shownBytes(inputBuffer, inputBufferSize);
    // Compares sizes and contents, not identity, so two separate buffers with equal bytes also
    // print as one section. The check for 0 comes before memcmp so that empty buffers, whose data
    // may be null, are never compared.
    const bool oneBuffer = inputBufferSize == outputBufferSize &&
                           inputShown == shownBytes(outputBuffer, outputBufferSize) &&
                           (inputShown == 0 || std::memcmp(inputBuffer.data(), outputBuffer.data(), inputShown) == 0);
    if (oneBuffer) {
        text += payloadSection("Input/Output Payload", inputBufferSize, inputBuffer);
    } else {
        text += payloadSection("Input Payload", inputBufferSize, inputBuffer);
        text += payloadSection("Output Payload", outputBufferSize, outputBuffer);
    }
    text += "  Bytes Returned: " + std::to_string(bytesReturned) + "\n";
    return text;
}

std::unique_ptr<core::xml::XmlObject> Command::toXmlObject() const {
    DRAVO_FUNCTION_TRACE();
    auto object = detail::commandObject(name, commandSet);
    detail::addNumber(*object, "controlCode", "uint32", controlCode);
    detail::addText(*object, "controlCodeString", getControlCodeName(controlCode));
    detail::addNumber(*object, "inputBufferSize", "uint32", inputBufferSize);
    detail::addNumber(*object, "outputBufferSize", "uint32", outputBufferSize);
    detail::addNumber(*object, "bytesReturned", "uint32", bytesReturned);
    // Both buffers are written even when they are equal, unlike the text form, which merges them.
    detail::addPayload(*object, "inputBuffer", inputBuffer);
    detail::addPayload(*object, "outputBuffer", outputBuffer);
    return object;
}

core::CommandResult Command::getResult(const core::CommandResult& result) const { return result; }

void Command::setTimeout(uint32_t /*seconds*/) {}

// Copies member by member, so a field added to the class must be added here too, or the target
// keeps its old value. The qualified call at the end copies the base part without virtual
// dispatch.
void Command::copyFrom(const Command& other) {
    DRAVO_FUNCTION_TRACE();
    physicalHandle = other.physicalHandle;
    controlCode = other.controlCode;
    inputBuffer = other.inputBuffer;
    inputBufferSize = other.inputBufferSize;
    outputBuffer = other.outputBuffer;
    outputBufferSize = other.outputBufferSize;
    bytesReturned = other.bytesReturned;
    core::Command::copyFrom(other);
}

// Only the input side is set up; the output buffer stays empty with size 0, so toString prints two
// separate sections.
Reset::Reset() : CloneableCommand("Reset") {
    controlCode = IOCTL_STORAGE_RESET_BUS;
    inputBuffer = core::Payload(sizeof(STORAGE_BUS_RESET_REQUEST));
    inputBufferSize = sizeof(STORAGE_BUS_RESET_REQUEST);
}

std::string Reset::toString() const {
    DRAVO_FUNCTION_TRACE();
    // The input buffer is public and may have been replaced by an empty one; PathId then prints as
    // 0, just like a real path 0.
    const unsigned pathId = inputBuffer.size() > 0 ? *inputBuffer.at(0) : 0;
    return Command::toString() + "  PathId: " + std::to_string(pathId) + "\n";
}

VexaNVMePrivateIoctl::VexaNVMePrivateIoctl(const std::string& name) : CloneableCommand(name) {
    controlCode = IOCTL_SCSI_MINIPORT;
    inputBuffer = core::Payload(sizeof(NvmeMiniportRequest));
    // Assigned before the header is filled in, so the request relies on both members referring to
    // the same bytes.
    outputBuffer = inputBuffer;
    inputBufferSize = sizeof(NvmeMiniportRequest);
    outputBufferSize = sizeof(NvmeMiniportRequest);
    NvmeMiniportRequest* fields = request();
    // HeaderLength 28 and Length 9 add up to the 37 bytes announced as the size of each buffer.
    fields->header.HeaderLength = sizeof(SRB_IO_CONTROL);
    // The signature fills its field without a terminator, so it is copied by the field's size and
    // not as a string.
    std::memcpy(fields->header.Signature, NVME_MINIPORT_SIGNATURE, sizeof(fields->header.Signature));
    fields->header.Length = sizeof(fields->body);
}

// The pointer leads into the storage of inputBuffer and allows writing although the method is
// const. Fetch it again after assigning another payload to that member.
NvmeMiniportRequest* VexaNVMePrivateIoctl::request() const {
    return inputBuffer.safeCast<NvmeMiniportRequest*>(0);
}

core::CommandResult VexaNVMePrivateIoctl::getResult(const core::CommandResult& result) const {
    DRAVO_FUNCTION_TRACE();
    core::CommandResult kept = result;
    // ReturnCode occupies bytes 20 to 23 of the header, so a buffer under 24 bytes cannot hold one
    // and the result passes through unchanged.
    if (inputBuffer.size() < offsetof(SRB_IO_CONTROL, ReturnCode) + sizeof(ULONG)) {
        return kept;
    }
    const uint32_t returnCode = detail::readLittleEndian32(inputBuffer, offsetof(SRB_IO_CONTROL, ReturnCode));
    // A failure of the call itself says more than the code the driver may have left behind.
    if (returnCode != 0 && kept.status == core::statuses::success()) {
        // Only the status is replaced; the rest of the copied result stays. Code 38, for example,
        // turns a successful exchange into "IOCTL error. The drive is busy."
        const core::Status driverStatus = command_paths::nvme::vexa::driverReturnCodeToStatus(returnCode);
        DRAVO_LOG(error) << "Driver failure reported: " << driverStatus.code << " = " << driverStatus.message;
        kept.setStatus(driverStatus);
    }
    return kept;
}

void VexaNVMePrivateIoctl::setTimeout(uint32_t seconds) {
    DRAVO_FUNCTION_TRACE();
    // Timeout ends at byte 16 of the header; a shorter buffer is left untouched. 60 seconds are
    // stored as 3C 00 00 00.
    if (inputBuffer.size() >= offsetof(SRB_IO_CONTROL, Timeout) + sizeof(ULONG)) {
        detail::writeLittleEndian32(inputBuffer, offsetof(SRB_IO_CONTROL, Timeout), seconds);
    }
}

// The base constructor has already allocated the buffer and filled in the common header, so
// request() can be used here. The marker takes bytes 4 to 7 of the 9-byte body, which are bytes 32
// to 35 of the whole buffer.
OFANVMeReset::OFANVMeReset() : CloneableCommand("OFANVMeReset") {
    NvmeMiniportRequest* fields = request();
    fields->header.ControlCode = NVME_MINIPORT_RESET_CONTROL_CODE;
    const uint32_t marker = NVME_MINIPORT_RESET_MARKER;
    std::memcpy(&fields->body[4], &marker, sizeof(marker));
}

}  // namespace dravo::commands::generic_ioctl
