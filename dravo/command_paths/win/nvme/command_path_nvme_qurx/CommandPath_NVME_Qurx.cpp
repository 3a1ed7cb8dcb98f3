/*
 * Carries NVMe commands to a chipset RAID driver as miniport requests and turns the answer back
 * into a command result. sendCommand sorts a command three ways: an asynchronous event request
 * goes to a queue, a firmware download or commit to the firmware request, and the rest to the
 * general pass-through. Both request methods let a builder make the buffer, send it through
 * sendBuilt and read the answer from that same buffer. Failures are judged in order: the builder,
 * the call, the driver's ReturnCode and, for the pass-through, the drive's completion entry.
 */
#include "dravo/command_paths/win/nvme/command_path_nvme_qurx/CommandPath_NVME_Qurx.h"
#include "dravo/core/StatusCategories.h"

#include <cstddef>
#include <cstring>

#include "dravo/command_paths/CommandPathNames.h"
#include "dravo/command_paths/common/PathSupport.h"
#include "dravo/command_paths/win/nvme/command_path_nvme_qurx/AsyncEngine_Qurx.h"
#include "dravo/command_paths/win/nvme/command_path_nvme_qurx/QurxRequests.h"
#include "dravo/commands/nvme/Command.h"
#include "dravo/core/AttributeCollection.h"
#include "dravo/core/Logging.h"
#include "dravo/core/device/CommandSet.h"
#include "dravo/protocol_results/nvme/ProtocolResult.h"
#include "platform/win/kernel.h"
#include "platform/win/miniport.h"

namespace dravo::command_paths::nvme::qurx {

namespace {

constexpr std::size_t COMPLETION_OFFSET = offsetof(QURX_NVME_PASS_THROUGH, Completion);
// Returned data is read from directly behind the structure, so this must agree with the layout
// that buildPassThrough produces.
constexpr std::size_t DATA_OFFSET = sizeof(QURX_NVME_PASS_THROUGH);

const std::string& asyncEventRequestName()
{
    static const std::string name = commands::nvme::AsynchronousEventRequest().getName();
    return name;
}

const std::string& firmwareCommitName()
{
    static const std::string name = commands::nvme::FirmwareCommit().getName();
    return name;
}

std::uint32_t read32(const core::Payload& buffer, std::size_t offset)
{
    // The copy allows any alignment, but nothing checks the range: offset + 4 must lie within the
    // buffer.
    std::uint32_t value = 0;
    std::memcpy(&value, buffer.data() + offset, sizeof value);
    return value;
}

bool succeeded(const core::Status& status)
{
    return status == core::statuses::success();
}

// Sends what a builder made. False, with `status` set and no output, when the builder refused
// the request or the driver did not carry it: there is then no answer in the buffer to read.
bool sendBuilt(CommandPath& path, std::optional<Request>& request, const core::Status& refusal,
               core::CommandResult& result, core::Status& status)
{
    if (!request) {
        status = refusal;
        return false;
    }
    path.sendDeviceIoControl(request->buffer, result, status);
    if (!succeeded(status)) {
        result.outputPayload = core::Payload();
        return false;
    }
    return true;
}

}  // namespace

const std::string CommandPath::NAME = names::NVME_QURX;

CommandPath::CommandPath(std::shared_ptr<core::Connection> connection) : vexa::MiniportPath(std::move(connection), NAME)
{
    timeout = TIMEOUT_NS;
}

CommandPath::~CommandPath()
{
    // Runs while this class's part of the object still exists; once the body ends, virtual calls
    // would reach only the base class.
    stopEventRequests();
}

std::unique_ptr<core::CommandPath> CommandPath::clone() const
{
    auto copy = std::make_unique<CommandPath>(connection);
    copy->copyFrom(*this);
    return copy;
}

void CommandPath::copyFrom(const CommandPath& other)
{
    vexa::MiniportPath::copyFrom(other);
}

core::CommandResult CommandPath::sendCommand(const core::Command& command, const core::Payload& payload,
                                             const core::AttributeCollection& deviceAttributes)
{
    DRAVO_FUNCTION_TRACE();
    DRAVO_LOG(debug) << "Sending command: " << command.toString();
    const auto* nvme = command.getCommandSet() == core::commandset::NVME
                           ? dynamic_cast<const commands::nvme::Command*>(&command)
                           : nullptr;
    if (nvme == nullptr) {
        DRAVO_LOG(error) << "A non-NVMe command was sent.";
        core::CommandResult result;
        result.setStatus(core::statuses::onlyNVMeCommandsSupported());
        return result;
    }
    // Only a request marked asynchronous is queued. The same command without the mark goes through
    // the pass-through below and holds the caller until the driver answers.
    if (nvme->asynchronous && command.getName() == asyncEventRequestName()) {
        return queueAsyncEventRequest(*nvme, deviceAttributes);
    }
    core::CommandResult result;
    // Has to start as success, because the methods below write it only when something goes wrong
    // and sendBuilt reads it after the call.
    core::Status status = core::statuses::success();
    result.setCommand(command);
    result.inputPayload = payload;
    if (command.getName() == firmwareDownloadName() || command.getName() == firmwareCommitName()) {
        sendQurxNVMeFirmwarePassthrough(*nvme, payload, deviceAttributes, result, status);
    } else {
        sendQurxNVMePassthrough(*nvme, payload, deviceAttributes, result, status);
    }
    result.setStatus(status);
    return result;
}

void CommandPath::sendQurxNVMePassthrough(const commands::nvme::Command& command, const core::Payload& payload,
                                          const core::AttributeCollection& deviceAttributes,
                                          core::CommandResult& result, core::Status& status)
{
    core::Status refusal;
    auto request = buildPassThrough(command, payload, deviceAttributes, timeout, refusal);
    if (!sendBuilt(*this, request, refusal, result, status)) return;
    const core::Payload& buffer = request->buffer;
    // A successful call says only that the request was carried. The driver's own verdict is in
    // ReturnCode, and the completion entry is read only once that verdict is success.
    const std::uint32_t returnCode = read32(buffer, offsetof(SRB_IO_CONTROL, ReturnCode));
    if (returnCode == 0) {
        // 0 is no answer of this request's (1 is its success): a driver that left the field as
        // it was sent, or answered another interface. Nothing says the drive saw the command.
        status = core::statuses::driverInvalidAnswer();
        result.outputPayload = core::Payload();
        DRAVO_LOG(error) << "Driver failure reported: 0 is not an answer of the pass-through request";
        return;
    }
    if (returnCode != QURX_NVME_SUCCESS) {
        status = core::Status(core::categories::CHIPSET_RAID_RETURN_CODE, static_cast<std::int32_t>(returnCode), "Driver reported an error.");
        result.outputPayload = core::Payload();
        DRAVO_LOG(error) << "Driver failure reported: " << returnCode;
        return;
    }
    // Data is taken before the completion is judged, so a command the drive reports as failed
    // still hands back the buffer's bytes. The length comes from the request, not from the
    // driver's answer.
    if ((command.dataIn || command.dataBidirectional) && request->dataLength > 0) {
        result.outputPayload = core::Payload(buffer.data() + DATA_OFFSET, request->dataLength);
    }
    protocol_results::nvme::ProtocolResult protocolResult;
    // Attached before the status check, so the caller can read the drive's exact error even though
    // status carries only a general problem.
    protocolResult.completion = core::Payload(buffer.data() + COMPLETION_OFFSET, 16);
    result.setProtocolResult(protocolResult);
    DRAVO_LOG(debug) << protocolResult.toString();
    const std::uint32_t dword3 = read32(buffer, COMPLETION_OFFSET + 12);
    // Bit 16 is the phase tag and does not count. Bits 17 to 24 hold the status code and bits 25
    // to 27 its type. 0x00010000 passes, 0x00040000 fails with code 2, and 0x02000000 fails with
    // type 1 and code 0, which is why both fields are tested.
    if (((dword3 >> 17) & 0xFFu) != 0 || ((dword3 >> 25) & 0x7u) != 0) {
        status = core::statuses::nvmeCommandProblem();
        DRAVO_LOG(error) << "Status reported an issue";
    } else {
        DRAVO_LOG(debug) << "No error detected when sending command";
    }
}

void CommandPath::sendQurxNVMeFirmwarePassthrough(const commands::nvme::Command& command, const core::Payload& payload,
                                                  const core::AttributeCollection& deviceAttributes,
                                                  core::CommandResult& result, core::Status& status)
{
    core::Status refusal;
    auto request = buildFirmwareRequest(command, payload, deviceAttributes, timeout, refusal);
    if (!sendBuilt(*this, request, refusal, result, status)) return;
    const core::Payload& buffer = request->buffer;
    const std::uint32_t returnCode = read32(buffer, offsetof(SRB_IO_CONTROL, ReturnCode));
    // Here 0 is the success answer, while the pass-through expects QURX_NVME_SUCCESS, so the two
    // checks cannot be shared. This method sets neither output data nor a protocol result.
    if (returnCode != 0) {
        status = core::Status(core::categories::CHIPSET_RAID_RETURN_CODE, static_cast<std::int32_t>(returnCode), "Driver reported an error.");
        DRAVO_LOG(error) << "Driver failure reported: " << returnCode;
    } else {
        DRAVO_LOG(debug) << "No error detected when sending command";
    }
}

void CommandPath::sendDeviceIoControl(core::Payload& request, core::CommandResult& result, core::Status& status)
{
    // Cleared because the size check below uses the error even after a successful call, which need
    // not set one; a leftover code would be taken for this request's.
    SetLastError(0);
    result.startTime = support::now();
    // Read before the call, since the driver's answer goes into the same buffer.
    const std::uint32_t controlCode = read32(request, offsetof(SRB_IO_CONTROL, ControlCode));
    DRAVO_LOG(debug) << "About to call DeviceIoControl IOCTL_SCSI_MINIPORT (" << controlCodeName(controlCode) << ")";
    DWORD returned = 0;
    const BOOL sent = DeviceIoControl(support::handleOf(connection.get()), IOCTL_SCSI_MINIPORT, request.data(),
                                      request.size(), request.data(), request.size(), &returned, nullptr);
    // Taken at once, before stampEnd or logging can change the thread's error code.
    const DWORD error = GetLastError();
    support::stampEnd(result);
    if (!sent) {
        status = support::ioctlFailed(error);
        return;
    }
    // The driver must report exactly the size that was sent: a request of 4096 bytes answered with
    // 512 fails although DeviceIoControl returned true.
    if (returned != request.size()) {
        DRAVO_LOG(error) << "IOCTL failed: Number of bytes sent is incorrect. Expected number of bytes sent = "
                         << request.size() << ". Returned number of bytes sent =" << returned;
        // Without an error code the short answer would otherwise read as success.
        status = error == 0 ? core::statuses::driverInvalidAnswer() : support::windowsError(error);
    }
}

std::optional<std::uint32_t> CommandPath::getDataLength(const commands::nvme::Command& command,
                                                        const core::AttributeCollection& deviceAttributes)
{
    return dataLength(command, deviceAttributes);
}

std::unique_ptr<core::AsyncEngine> CommandPath::makeEventEngine() const
{
    // Names the engine of this namespace, not the vexa one it derives from, so that clones of the
    // engine keep this type.
    return std::make_unique<AsyncEngine>(ENGINE_THREADS, ENGINE_THREADS);
}

}  // namespace dravo::command_paths::nvme::qurx
