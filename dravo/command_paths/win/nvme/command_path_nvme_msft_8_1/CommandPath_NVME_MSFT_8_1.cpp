/*
 * Turns two NVMe firmware commands into miniport requests, each a single buffer that goes down to
 * the driver and comes back with its answer. sendCommand picks the branch by command name, sizes
 * the buffer, places the function's own structure at DATA_OFFSET and hands the buffer to
 * sendDeviceIoControl. That method writes the common head in front, makes the call and stores a
 * failure status in the result. test takes the same route with a query for firmware information,
 * so it tries the head and the connection without changing the drive.
 */
#include "dravo/command_paths/win/nvme/command_path_nvme_msft_8_1/CommandPath_NVME_MSFT_8_1.h"

#include <cstring>

#include "dravo/command_paths/CommandPathNames.h"
#include "dravo/command_paths/common/PathSupport.h"
#include "dravo/command_paths/common/nvme/NvmeTransferLength.h"
#include "dravo/commands/nvme/Command.h"
#include "dravo/core/AttributeCollection.h"
#include "dravo/core/Logging.h"
#include "dravo/core/Memory.h"
#include "dravo/core/Strings.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/CommandSet.h"
#include "platform/win/kernel.h"

namespace dravo::command_paths::nvme::msft_8_1 {

namespace {

// The names the two command classes carry; the driver knows no other NVMe command.
const std::string& downloadName()
{
    // Read from a temporary command object, so the comparison in sendCommand follows whatever name
    // the class carries. The local static is built at the first call and does not depend on the
    // order in which globals of other files are initialised.
    static const std::string name = commands::nvme::FirmwareImageDownload().getName();
    return name;
}

const std::string& activateName()
{
    static const std::string name = commands::nvme::FirmwareCommit().getName();
    return name;
}

const char* functionText(std::uint32_t function)
{
    // Only the log text depends on this switch: an unlisted function gets the default text and is
    // still sent.
    switch (function) {
        case FIRMWARE_FUNCTION_GET_INFO: return "About to call IOCTL_SCSI_MINIPORT (FIRMWARE_FUNCTION_GET_INFO)";
        case FIRMWARE_FUNCTION_DOWNLOAD: return "About to call IOCTL_SCSI_MINIPORT (FIRMWARE_FUNCTION_DOWNLOAD)";
        case FIRMWARE_FUNCTION_ACTIVATE: return "About to call IOCTL_SCSI_MINIPORT (FIRMWARE_FUNCTION_ACTIVATE)";
        default: return "About to call an unknown function code!! DeviceIoControl will likely fail with error.";
    }
}

// The request buffer is only 4096-aligned and the 64-bit fields of the download structure sit
// at offsets that are not multiples of eight, so every structure goes in by copy.
template <typename T>
void place(core::Payload& request, std::uint32_t offset, const T& value, std::uint32_t size = sizeof(T))
{
    // Nothing checks the range here: the caller must have made the request at least offset + size
    // bytes long. A size below sizeof(T) copies only the front of the structure.
    std::memcpy(request.data() + offset, &value, size);
}

}  // namespace

const std::string CommandPath::NAME = names::NVME_MSFT_8_1;

CommandPath::CommandPath(std::shared_ptr<core::Connection> connection)
    : core::CommandPath(std::move(connection), NAME)
{
    timeout = TIMEOUT_NS;
}

std::unique_ptr<core::CommandPath> CommandPath::clone() const
{
    // The copy holds the same shared connection, so both paths send on one handle.
    auto copy = std::make_unique<CommandPath>(connection);
    copy->copyFrom(*this);
    return copy;
}

void CommandPath::copyFrom(const CommandPath& other)
{
    core::CommandPath::copyFrom(other);
}

std::uint32_t CommandPath::getDataLength(const commands::nvme::Command& command,
                                         const core::AttributeCollection& deviceAttributes)
{
    // An empty optional and a true zero length both come out as 0. sendCommand therefore asks
    // nvmeTransferLength itself, where a refused length can still be told from an empty chunk.
    return support::nvmeTransferLength(command, deviceAttributes).value_or(0);
}

core::CommandResult CommandPath::sendCommand(const core::Command& command, const core::Payload& payload,
                                             const core::AttributeCollection& deviceAttributes)
{
    DRAVO_FUNCTION_TRACE();
    core::CommandResult result;
    const auto* nvme = dynamic_cast<const commands::nvme::Command*>(&command);
    if (command.getCommandSet() != core::commandset::NVME || nvme == nullptr) {
        DRAVO_LOG(error) << "A non-NVMe command was sent down " << name;
        result.setStatus(core::statuses::onlyNVMeCommandsSupported());
        return result;
    }
    result.setCommand(command);
    result.inputPayload = payload;
    DRAVO_LOG(debug) << "Sending command: " << command.toString();

    if (command.getName() == downloadName()) {
        DRAVO_LOG(debug) << "Attempting to send command via FIRMWARE_FUNCTION_DOWNLOAD";
        // The offset field counts 4-byte units, and widening before the multiplication keeps large
        // values from wrapping: cdw11 = 0x400 gives 4096, and 0x40000000 gives 0x100000000 instead
        // of 0.
        const std::uint64_t offset = std::uint64_t{nvme->submissionEntry.cdw11} * 4;
        const auto length = support::nvmeTransferLength(*nvme, deviceAttributes);
        // A longer chunk would be refused by the copy and go out as zeros, a shorter one would be
        // padded with zeros: either way the drive would store an image that is not the file.
        if (!length || !support::firmwareChunkFits(payload, *length)) {
            result.setStatus(core::statuses::invalidArguments());
            return result;
        }
        // The whole request has to be countable in 32 bits. Without this limit a huge length would
        // wrap the sum below to a small buffer that cannot hold the image.
        if (*length > 0xFFFFFFFFU - (DATA_OFFSET + DOWNLOAD_FIXED)) {
            DRAVO_LOG(error) << "An image chunk of " << *length << " bytes does not fit one request.";
            result.setStatus(core::statuses::invalidArguments());
            return result;
        }
        // With a head of 52 bytes and a fixed part of 24, a 4096-byte chunk makes a request of
        // 4172 bytes: the structure starts at 52 and the image at 76.
        core::Payload request(DATA_OFFSET + DOWNLOAD_FIXED + *length);
        STORAGE_FIRMWARE_DOWNLOAD download{};
        download.Version = STORAGE_FIRMWARE_DOWNLOAD_STRUCTURE_VERSION;
        download.Size = DOWNLOAD_FIXED;
        download.Offset = offset;
        download.BufferSize = *length;
        place(request, DATA_OFFSET, download, DOWNLOAD_FIXED);
        if (*length > 0) {
            core::memory::memCopy(request.data() + DATA_OFFSET + DOWNLOAD_FIXED, *length, payload.data(),
                                  payload.size());
        }
        DRAVO_LOG(debug) << "STORAGE_FIRMWARE_DOWNLOAD Offset = " << offset;
        DRAVO_LOG(debug) << "STORAGE_FIRMWARE_DOWNLOAD Image Buffer Size = " << *length;
        sendDeviceIoControl(FIRMWARE_FUNCTION_DOWNLOAD, result, request);
    } else if (command.getName() == activateName()) {
        DRAVO_LOG(debug) << "Attempting to send command via FIRMWARE_FUNCTION_ACTIVATE";
        // Only the slot goes down: this driver chooses the commit action itself.
        const auto slot = static_cast<std::uint8_t>(nvme->submissionEntry.cdw10 & 7U);
        // With cdw10 = 0x0A the mask has kept slot 2 and dropped commit action 1, which sits in
        // bits 3 to 5.
        core::Payload request(ACTIVATE_SIZE);
        STORAGE_FIRMWARE_ACTIVATE activate{};
        activate.Version = STORAGE_FIRMWARE_ACTIVATE_STRUCTURE_VERSION;
        activate.Size = sizeof(STORAGE_FIRMWARE_ACTIVATE);
        activate.SlotToActivate = slot;
        place(request, DATA_OFFSET, activate);
        DRAVO_LOG(debug) << "Slot to attempt to activate/commit: " << static_cast<unsigned>(slot);
        sendDeviceIoControl(FIRMWARE_FUNCTION_ACTIVATE, result, request);
    } else {
        DRAVO_LOG(error) << "The sent command is not supported by the MSFT NVMe driver";
        result.setStatus(core::statuses::msftDriverUnsupported());
    }
    return result;
}

// The request must be at least DATA_OFFSET bytes long, or the two length subtractions wrap. The
// caller's structure must already stand behind the space for the head.
std::uint32_t CommandPath::sendDeviceIoControl(std::uint32_t function, core::CommandResult& result,
                                               core::Payload& request)
{
    DRAVO_FUNCTION_TRACE();
    DRAVO_LOG(debug) << functionText(function);

    FirmwareRequestHead head{};
    head.srb.HeaderLength = sizeof(SRB_IO_CONTROL);
    // The field takes the eight characters without the closing zero; a string copy would run on
    // into Timeout.
    std::memcpy(head.srb.Signature, FIRMWARE_SRB_SIGNATURE, sizeof(head.srb.Signature));
    // The path keeps its timeout in nanoseconds while the SRB takes seconds: TIMEOUT_NS becomes
    // 60.
    head.srb.Timeout = static_cast<ULONG>(core::timeoutToSeconds(timeout));
    head.srb.ControlCode = IOCTL_SCSI_MINIPORT_FIRMWARE;
    // Length counts what follows the 28-byte SRB header, while DataBufferLength counts from
    // DATA_OFFSET. For a request of 4172 bytes these are 4144 and 4120.
    head.srb.Length = request.size() - sizeof(SRB_IO_CONTROL);
    head.block.Version = FIRMWARE_REQUEST_BLOCK_STRUCTURE_VERSION;
    head.block.Size = sizeof(FIRMWARE_REQUEST_BLOCK);
    head.block.Function = function;
    head.block.Flags = FIRMWARE_REQUEST_FLAG_CONTROLLER;
    head.block.DataBufferOffset = DATA_OFFSET;
    head.block.DataBufferLength = request.size() - DATA_OFFSET;
    place(request, 0, head);

    result.startTime = support::now();
    DWORD returned = 0;
    if (!DeviceIoControl(support::handleOf(connection.get()), IOCTL_SCSI_MINIPORT, request.data(), request.size(),
                         request.data(), request.size(), &returned, nullptr)) {
        // GetLastError has to come first, since later calls, logging included, may replace the
        // thread's error code.
        const DWORD code = GetLastError();
        result.setStatus(support::windowsError(code));
        result.outputPayload = core::Payload();
        DRAVO_LOG(error) << "IOCTL failed via OS error: " << code << " = " << result.status.message;
        return returned;
    }
    support::stampEnd(result);
    DRAVO_LOG(debug) << "IOCTL did not return an OS error. The IOCTL returned " << returned << " bytes of data.";
    // The driver answers a refused download or activation through the call's own success; only
    // the SRB's ReturnCode tells that the drive never took the image or the slot.
    SRB_IO_CONTROL answered{};
    std::memcpy(&answered, request.data(), sizeof answered);
    if (answered.ReturnCode != 0) {
        DRAVO_LOG(error) << "The driver refused the firmware request. SRB ReturnCode = " << answered.ReturnCode;
        result.setStatus(core::statuses::driverRefusedFirmwareRequest());
        result.outputPayload = core::Payload();
    }
    return returned;
}

bool CommandPath::test(const core::AttributeCollection& deviceAttributes)
{
    DRAVO_FUNCTION_TRACE();
    DRAVO_LOG(info) << "Model: " << deviceAttributes.getString(core::attributes::ModelNumber());
    DRAVO_LOG(info) << "Serial: " << deviceAttributes.getString(core::attributes::SerialNumber());
    DRAVO_LOG(info) << "Firmware: " << deviceAttributes.getString(core::attributes::Firmware());
    core::CommandResult scratch;
    core::Payload request(GET_INFO_SIZE);
    const std::uint32_t returned = sendDeviceIoControl(FIRMWARE_FUNCTION_GET_INFO, scratch, request);
    bool answer = false;
    // sendDeviceIoControl writes a status only when something failed, so an untouched one is what
    // success looks like here. The byte count is checked separately because a driver may accept
    // the query and still return less than the 68-byte head.
    if (scratch.status == core::statuses::success()) {
        if (returned >= GET_INFO_SIZE) {
            DRAVO_LOG(info) << "IOCTL_SCSI_MINIPORT (FIRMWARE_FUNCTION_GET_INFO) command returned succesful. "
                               "Bytes Returned : "
                            << returned;
            answer = true;
        } else {
            DRAVO_LOG(info) << "IOCTL_SCSI_MINIPORT (FIRMWARE_FUNCTION_GET_INFO) command returned succesful. "
                               "However not enough bytes to parse return data. Bytes Returned: "
                            << returned;
        }
    }
    testFailure = answer ? core::statuses::success() : support::drivesOwnFailure(scratch);
    DRAVO_LOG(debug) << "Test result: " << core::strings::boolToString(answer);
    return answer;
}

}  // namespace dravo::command_paths::nvme::msft_8_1
