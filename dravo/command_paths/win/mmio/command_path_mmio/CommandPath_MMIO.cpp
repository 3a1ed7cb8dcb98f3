/*
 * Wraps a register-level command in the miniport driver's private request structure and sends it
 * with IOCTL_SCSI_MINIPORT. One buffer holds the SRB_IO_CONTROL header, the general-purpose value
 * and the data, and the driver's answer overwrites it in place. sendCommand therefore judges
 * success in two stages: first the system call itself, then the return code inside the answered
 * header. Only after both does it copy out data for a data-in command. The test method sends an
 * Identify through this same route and also records whether a failure was the drive's own.
 */
#include "dravo/command_paths/win/mmio/command_path_mmio/CommandPath_MMIO.h"

#include <cstddef>
#include <cstring>

#include "dravo/command_paths/CommandPathNames.h"
#include "dravo/command_paths/common/PathSupport.h"
#include "dravo/commands/generic_ioctl/DriverReturnCode.h"
#include "dravo/commands/mmio/Command.h"
#include "dravo/core/Logging.h"
#include "dravo/core/Memory.h"
#include "dravo/core/Strings.h"
#include "dravo/core/device/CommandSet.h"
#include "dravo/protocol_results/mmio/ProtocolResult.h"
#include "platform/win/kernel.h"
#include "platform/win/miniport.h"

namespace dravo::command_paths::mmio {

namespace {

// The data area starts directly behind the request structure, in the request as well as in the
// answer.
constexpr std::uint32_t REQUEST_HEAD = sizeof(NVME_MINI_MMIO_REQUEST);
// The returned header, the four bytes after it, the general-purpose value and the first data byte.
constexpr std::uint32_t RESULT_BYTES = REQUEST_HEAD + 1;

}  // namespace

const std::string CommandPath::NAME = names::MMIO_VEXA;

CommandPath::CommandPath(std::shared_ptr<core::Connection> connection) : core::CommandPath(std::move(connection), NAME)
{
}

std::unique_ptr<core::CommandPath> CommandPath::clone() const
{
    auto copy = std::make_unique<CommandPath>(connection);
    copy->copyFrom(*this);
    return copy;
}

void CommandPath::copyFrom(const CommandPath& other)
{
    // This class adds no state, so the base copy is the whole copy.
    core::CommandPath::copyFrom(other);
}

core::CommandResult CommandPath::sendCommand(const core::Command& command, const core::Payload& payload,
                                             const core::AttributeCollection&)
{
    DRAVO_FUNCTION_TRACE();
    core::CommandResult result;
    DRAVO_LOG(debug) << "Sending command: " << command.toString();
    // A wrong command set and a wrong class both end as a null pointer, so one check below refuses
    // either.
    const auto* mmio = command.getCommandSet() == core::commandset::MMIO
                           ? dynamic_cast<const commands::mmio::Command*>(&command)
                           : nullptr;
    if (mmio == nullptr) {
        DRAVO_LOG(error) << "A non-NVMe command was sent.";
        result.setStatus(core::statuses::onlyMMIOCommandsSupported());
        return result;
    }
    result.setCommand(command);
    result.inputPayload = payload;
    if (mmio->transferBytes > 0xFFFFFFFFULL) {
        DRAVO_LOG(warning) << "The MMIO command wants to send more than 0xFFFFFFFFF bytes of data. Chopping it down";
    }
    const auto length = static_cast<std::uint32_t>(mmio->transferBytes);
    // A request that does not fit 32 bits, or a write without the bytes it names, would reach
    // the driver as another request than the caller's.
    if (length > 0xFFFFFFFFu - REQUEST_HEAD || (mmio->dataOut && payload.size() < length)) {
        DRAVO_LOG(error) << "The MMIO request of " << length << " bytes cannot be sent with a payload of "
                         << payload.size() << " bytes; nothing was sent.";
        result.setStatus(core::statuses::invalidArguments());
        return result;
    }
    core::Payload request(REQUEST_HEAD + length);
    // Zeroing the head matters for ReturnCode too: a driver that never writes it leaves 0, which
    // is read below as success.
    NVME_MINI_MMIO_REQUEST head{};
    head.SrbIoCtrl.HeaderLength = sizeof(SRB_IO_CONTROL);
    std::memcpy(head.SrbIoCtrl.Signature, NVME_MINIPORT_SIGNATURE, sizeof head.SrbIoCtrl.Signature);
    head.SrbIoCtrl.Timeout = static_cast<ULONG>(core::timeoutToSeconds(timeout));
    // The function number sits above the two lowest bits, so number 5 adds 0x14 to the base.
    head.SrbIoCtrl.ControlCode = NVME_MINIPORT_MMIO_BASE | (static_cast<std::uint32_t>(mmio->controlCode) << 2);
    // Length counts what follows the SRB_IO_CONTROL header: the rest of the request structure plus
    // the data, not the header itself.
    head.SrbIoCtrl.Length = request.size() - sizeof(SRB_IO_CONTROL);
    head.GeneralPurpose = mmio->generalPurpose;
    std::memcpy(request.data(), &head, sizeof head);
    if (mmio->dataOut && length > 0) {
        // The check above has made sure that the payload holds at least this many bytes; extra
        // bytes are left out and only logged.
        core::memory::memCopy(request.data() + REQUEST_HEAD, length, payload.data(), length);
        if (payload.size() > length) {
            DRAVO_LOG(debug) << "Not all input payload data was used. Input size = " << payload.size()
                             << " and Transfer size = " << length;
        }
    }

    result.startTime = support::now();
    SetLastError(0);
    DWORD returned = 0;
    // The same buffer is input and output, so nothing of the request can be relied on after the
    // call.
    const BOOL sent = DeviceIoControl(support::handleOf(connection.get()), IOCTL_SCSI_MINIPORT, request.data(),
                                      request.size(), request.data(), request.size(), &returned, nullptr);
    if (!sent) {
        result.setStatus(support::ioctlFailed(GetLastError()));
        result.outputPayload = core::Payload();
        return result;
    }
    protocol_results::mmio::ProtocolResult protocolResult;
    // With no data the buffer is one byte shorter than RESULT_BYTES, so the smaller size is taken.
    // With data, exactly one data byte is included.
    protocolResult.payload = core::Payload(request.data(), request.size() < RESULT_BYTES ? request.size() : RESULT_BYTES);
    std::uint32_t returnCode = 0;
    std::memcpy(&returnCode, request.data() + offsetof(SRB_IO_CONTROL, ReturnCode), sizeof returnCode);
    // The system call can succeed although the driver refused the function. The protocol result is
    // stored in that case as well, so the caller can inspect the returned header, but the output
    // payload stays empty.
    if (returnCode != 0) {
        const core::Status status = nvme::vexa::driverReturnCodeToStatus(returnCode);
        result.outputPayload = core::Payload();
        result.setProtocolResult(protocolResult);
        DRAVO_LOG(error) << "Driver failure reported: " << status.code << " = " << status.message;
        result.setStatus(status);
        return result;
    }
    support::stampEnd(result);
    if (mmio->dataIn) {
        result.outputPayload = core::Payload(request.data() + REQUEST_HEAD, length);
    }
    result.setProtocolResult(protocolResult);
    DRAVO_LOG(debug) << "Command sent successfully";
    result.setStatus(core::statuses::success());
    return result;
}

bool CommandPath::test(const core::AttributeCollection& deviceAttributes)
{
    DRAVO_FUNCTION_TRACE();
    commands::mmio::Identify identify;
    // The test uses the normal send path, so an OS error and a driver return code both count as
    // not passed.
    const core::CommandResult result = sendCommand(identify, core::Payload(), deviceAttributes);
    const bool passed = result.status == core::statuses::success();
    // A register-level port is the last road its controller has: a driver that failed the
    // request, rather than one that does not know it, leaves a controller that could not be read.
    testFailure = support::drivesOwnFailure(result);
    DRAVO_LOG(debug) << "Test result: " << core::strings::boolToString(passed);
    return passed;
}

}  // namespace dravo::command_paths::mmio
