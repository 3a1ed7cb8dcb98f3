#include "dravo/command_paths/win/nvme/command_path_nvme_vexa/CommandPath_NVME_Vexa.h"

#include <cstddef>
#include <cstring>

#include "dravo/command_paths/CommandPathNames.h"
#include "dravo/command_paths/common/PathSupport.h"
#include "dravo/command_paths/win/nvme/command_path_nvme_vexa/NvmeMiniPassThrough.h"
#include "dravo/commands/generic_ioctl/DriverReturnCode.h"
#include "dravo/commands/nvme/Command.h"
#include "dravo/commands/vexa_nvme_driver/Command.h"
#include "dravo/core/AttributeCollection.h"
#include "dravo/core/Logging.h"
#include "dravo/core/device/CommandSet.h"
#include "dravo/protocol_results/nvme/ProtocolResult.h"
#include "platform/win/kernel.h"
#include "platform/win/miniport.h"
#include "platform/win/storage_reset.h"

namespace dravo::command_paths::nvme::vexa {

namespace {

constexpr std::size_t VALIDITY_OFFSET = offsetof(NVME_PASS_THROUGH_IOCTL, VendorSpecific);
constexpr std::size_t COMMAND_OFFSET = offsetof(NVME_PASS_THROUGH_IOCTL, NVMeCmd);
constexpr std::size_t COMPLETION_OFFSET = offsetof(NVME_PASS_THROUGH_IOCTL, CplEntry);
constexpr std::size_t DATA_OFFSET = offsetof(NVME_PASS_THROUGH_IOCTL, DataBuffer);
constexpr std::uint8_t CQE_INVALID = 2;

const std::string& asyncEventRequestName()
{
    static const std::string name = commands::nvme::AsynchronousEventRequest().getName();
    return name;
}

const std::string& driverResetName()
{
    static const std::string name = commands::vexa_nvme_driver::Reset().getName();
    return name;
}

std::uint32_t read32(const core::Payload& buffer, std::size_t offset)
{
    std::uint32_t value = 0;
    std::memcpy(&value, buffer.data() + offset, sizeof value);
    return value;
}

}  // namespace

const std::string CommandPath::NAME = names::NVME_VEXA;

CommandPath::CommandPath(std::shared_ptr<core::Connection> connection) : CommandPath(std::move(connection), NAME) {}

CommandPath::CommandPath(std::shared_ptr<core::Connection> connection, std::string pathName)
    : MiniportPath(std::move(connection), std::move(pathName))
{
    timeout = TIMEOUT_NS;
}

CommandPath::~CommandPath()
{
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
    MiniportPath::copyFrom(other);
}

void CommandPath::modifyTransferPassthru(core::Payload&, const core::AttributeCollection&) {}

core::CommandResult CommandPath::sendCommand(const core::Command& command, const core::Payload& payload,
                                             const core::AttributeCollection& deviceAttributes)
{
    DRAVO_FUNCTION_TRACE();
    const std::string& commandSet = command.getCommandSet();
    if (commandSet == core::commandset::NVME || commandSet == core::commandset::WDNVME) {
        const auto* nvme = dynamic_cast<const commands::nvme::Command*>(&command);
        if (nvme == nullptr) {
            DRAVO_LOG(error) << "A non-NVMe command was sent.";
            core::CommandResult result;
            result.setStatus(core::statuses::onlyNVMeCommandsSupported());
            return result;
        }
        if (nvme->asynchronous && command.getName() == asyncEventRequestName()) {
            return queueAsyncEventRequest(*nvme, deviceAttributes);
        }
        return sendPassThrough(*nvme, payload, deviceAttributes);
    }
    core::CommandResult result;
    if (commandSet == core::commandset::VEXA_NVME_DRIVER) {
        if (command.getName() == driverResetName()) {
            result.startTime = support::now();
            result.setStatus(reset());
            support::stampEnd(result);
            result.setCommand(command);
        } else {
            result.setStatus(core::statuses::commandNotSupportedByPath());
        }
        return result;
    }
    DRAVO_LOG(error) << "A non-NVMe command was sent.";
    result.setStatus(core::statuses::onlyNVMeCommandsSupported());
    return result;
}

core::CommandResult CommandPath::sendPassThrough(const commands::nvme::Command& command, const core::Payload& payload,
                                                 const core::AttributeCollection& deviceAttributes)
{
    core::CommandResult result;
    DRAVO_LOG(debug) << "Sending command: " << command.toString();
    result.inputPayload = payload;
    core::Status refusal;
    auto request = buildPassThrough(command, payload, deviceAttributes, timeout, refusal);
    if (!request) {
        result.setCommand(command);
        result.setStatus(refusal);
        return result;
    }
    core::Payload& buffer = request->buffer;
    modifyTransferPassthru(buffer, deviceAttributes);

    SetLastError(0);
    DRAVO_LOG(debug) << "Calling DeviceIOControl: IOCTL_SCSI_MINIPORT ("
                     << controlCodeName(read32(buffer, offsetof(SRB_IO_CONTROL, ControlCode))) << ")";
    result.startTime = support::now();
    DWORD returned = 0;
    const BOOL sent = DeviceIoControl(support::handleOf(connection.get()), IOCTL_SCSI_MINIPORT, buffer.data(),
                                      buffer.size(), buffer.data(), buffer.size(), &returned, nullptr);
    const DWORD error = sent ? 0 : GetLastError();
    support::stampEnd(result);
    if (!sent) {
        result.setStatus(support::ioctlFailed(error));
        result.outputPayload = core::Payload();
        result.setCommand(command);
        return result;
    }

    // The driver writes the entry back as it went to the drive.
    auto sentBack = command.clone();
    auto* answered = dynamic_cast<commands::nvme::Command*>(sentBack.get());
    std::memcpy(&answered->submissionEntry, buffer.data() + COMMAND_OFFSET, sizeof answered->submissionEntry);
    result.setCommand(*answered);

    core::Status status;
    const std::uint8_t validity = *buffer.at(VALIDITY_OFFSET);
    if (validity == CQE_INVALID) {
        const std::uint8_t validityError = *buffer.at(VALIDITY_OFFSET + 1);
        DRAVO_LOG(error) << "Not passing back NVMe completion";
        DRAVO_LOG(debug) << "CQE Validity From Passthrough IOCTL Structure: Validity: " << cqeValidityName(validity)
                         << " (" << static_cast<unsigned>(validity)
                         << "). Error Code: " << cqeValidityErrorName(validityError) << " ("
                         << static_cast<unsigned>(validityError) << ")";
        // Without a trustworthy completion nobody knows whether the drive carried the command
        // out, so the exchange cannot count as a success.
        status = core::statuses::nvmeCompletionNotValid();
    } else {
        DRAVO_LOG(debug) << "Passing back NVMe completion. (" << cqeValidityName(validity) << ")";
        protocol_results::nvme::ProtocolResult protocolResult;
        protocolResult.completion = core::Payload(buffer.data() + COMPLETION_OFFSET, 16);
        result.setProtocolResult(protocolResult);
        DRAVO_LOG(debug) << protocolResult.toString();
        const std::uint32_t dword3 = read32(buffer, COMPLETION_OFFSET + 12);
        if (((dword3 >> 17) & 0xFFu) != 0 || ((dword3 >> 25) & 0x7u) != 0) {
            status = core::statuses::nvmeCommandProblem();
            DRAVO_LOG(error) << "Status reported an issue";
        } else {
            DRAVO_LOG(debug) << "No error detected when sending command";
        }
    }
    const std::uint32_t returnCode = read32(buffer, offsetof(SRB_IO_CONTROL, ReturnCode));
    if (returnCode != 0) {
        status = driverReturnCodeToStatus(returnCode);
        result.outputPayload = core::Payload();
        DRAVO_LOG(error) << "Driver failure reported: " << status.code << " = " << status.message;
    } else if ((command.dataIn || command.dataBidirectional) && request->dataLength > 0) {
        result.outputPayload = core::Payload(buffer.data() + DATA_OFFSET, request->dataLength);
    }
    result.setStatus(status);
    return result;
}

core::Status CommandPath::reset()
{
    DRAVO_FUNCTION_TRACE();
    DRAVO_LOG(debug) << "Issue: IOCTL_STORAGE_RESET_BUS";
    STORAGE_BUS_RESET_REQUEST request{};
    request.PathId = 0;
    DWORD returned = 0;
    if (!DeviceIoControl(support::handleOf(connection.get()), IOCTL_STORAGE_RESET_BUS, &request, sizeof request,
                         nullptr, 0, &returned, nullptr)) {
        return support::ioctlFailed(GetLastError());
    }
    DRAVO_LOG(debug) << "IOCTL_STORAGE_RESET_BUS sent successfully";
    return core::statuses::success();
}

}  // namespace dravo::command_paths::nvme::vexa
