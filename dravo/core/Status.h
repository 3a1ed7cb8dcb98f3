#pragma once

#include <cstdint>
#include <string>

namespace dravo::core {

// The outcome of a toolkit operation. Failures travel as values: callers compare a status with
// statuses::success() by code and category together, because code 0 means failure in some
// categories (NVMe status code types).
class Status {
public:
    // Success: category 0, code 0, "Completed successfully.".
    Status();
    // Any category; category first, as in set().
    Status(int32_t category, int32_t code, std::string message);
    // Category 0.
    Status(int32_t code, std::string message);

    Status(const Status& other) = default;
    Status& operator=(const Status& other) = default;
    // A moved-from status keeps its code and category and loses only its message.
    Status(Status&& other) noexcept;
    Status& operator=(Status&& other) noexcept;

    void set(int32_t category, int32_t code, std::string message);
    void setMessage(std::string message);
    std::string getMessage() const;

    // Code and category only; the message is wording, not identity.
    bool operator==(const Status& other) const { return code == other.code && category == other.category; }
    bool operator!=(const Status& other) const { return !(*this == other); }

    // "Category: <n>\nCode: <n>\nMessage: <text>", no final line feed.
    std::string toString() const;

    int32_t code;
    std::string message;
    int32_t category;
};

// The fixed statuses of category 0. Other category-0 codes are built where they arise, with
// Status(code, message); every code belongs to one numbering and is never reused.
namespace statuses {
Status success();
Status notRun();
Status deviceNotFound();
Status outOfBounds();
Status onlyBlockCommandsSupported();
Status onlyNVMeCommandsSupported();
Status nvmeCommandProblem();
Status onlyMMIOCommandsSupported();
Status blockCommandQueued();
Status commandSetNotSupported();
Status invalidArguments();
Status ideModeNotSupported();
Status commandNotSupportedByPath();
// Shared by the NVMe paths that queue Asynchronous Event Requests on their engines.
Status aerCommandQueued();
Status unsupportedIdentifyCns();
Status queryPropertyUnsupported();
Status msftDriverUnsupported();
Status shortIoData();
Status noMatchingConnection();
Status setPropertyUnsupported();
Status senseLogIndexAndLbaUpperNonZero();
Status senseLbaUpperOnlyNonZero();
Status blockTransferFailedWithoutOsError();
Status driverRefusedFirmwareRequest();
// The miniport driver marked the completion entry as not to be trusted.
Status nvmeCompletionNotValid();
// The checked copy refused to fill a command's buffer (null buffer, or more data than room).
Status bufferCopyFailed();
// A driver answer that cannot be read as either success or a failure of the driver's own.
Status driverInvalidAnswer();
// Another process holds the machine's firmware-update lock: two downloads to one drive at once
// would interleave their chunks.
Status firmwareUpdateAlreadyRunning();
// A protocol identifier could not read the drive's identity in its latest identification.
Status driveNotIdentified();
// The drive said nothing of the image it was sent (the last command's answer never came, or its
// protocol has no word for an image taken whole) and its revision could not be read afterwards:
// it may run either firmware.
Status updateOutcomeUnknown();
// As updateOutcomeUnknown, but the revision was read afterwards and is the one the drive ran
// before: an image that the drive stores for a later reset, a boot package, or an image of that
// same revision leave it so whether or not the drive took them.
Status updateOutcomeUnknownOldRevision();
// The scan knew of a disk or controller that it could not read, so drives may be missing from
// the listing and from the update.
Status devicesNotRead();
// A NoReset value other than true or false: the job would read any other text as false and reset
// the controller that the user asked to leave alone.
Status invalidNoResetValue();
}  // namespace statuses

}  // namespace dravo::core
