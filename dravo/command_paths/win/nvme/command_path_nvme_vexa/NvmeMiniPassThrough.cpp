#include "dravo/command_paths/win/nvme/command_path_nvme_vexa/NvmeMiniPassThrough.h"

#include <cstddef>
#include <cstring>

#include "dravo/command_paths/common/nvme/NvmeTransferLength.h"
#include "dravo/commands/nvme/Command.h"
#include "dravo/core/AttributeCollection.h"
#include "dravo/core/Logging.h"
#include "dravo/core/Memory.h"
#include "dravo/core/Strings.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/CommandPath.h"
#include "platform/win/miniport.h"

namespace dravo::command_paths::nvme::vexa {

namespace {

constexpr std::uint32_t DATA_OFFSET = offsetof(NVME_PASS_THROUGH_IOCTL, DataBuffer);
constexpr std::uint32_t REQUEST_HEAD = sizeof(NVME_PASS_THROUGH_IOCTL);  // the data area's spare byte included
constexpr std::uint32_t LARGE_VENDOR_TRANSFER = 4096;

// The address attributes are set one byte wide for RAID disks and four bytes wide elsewhere;
// the driver takes one byte each, the lowest.
std::uint32_t firstByte(const core::AttributeCollection& attributes, const core::Attribute& descriptor)
{
    return attributes.getSize(descriptor) == 0 ? 0 : *attributes.getBytePointer(descriptor);
}

void put32(core::Payload& buffer, std::size_t offset, std::uint32_t value)
{
    std::memcpy(buffer.data() + offset, &value, sizeof value);
}

const std::string& firmwareDownloadName()
{
    static const std::string name = commands::nvme::FirmwareImageDownload().getName();
    return name;
}

}  // namespace

std::string controlCodeName(std::uint32_t controlCode)
{
    switch (controlCode) {
        case NVME_PASS_THROUGH_VENDOR_SPECIFIC_ADMIN_COMMAND: return "NVME_PASS_THROUGH_VENDOR_SPECIFIC_ADMIN_COMMAND";
        case NVME_PASS_THROUGH_SRB_IO_CODE: return "NVME_PASS_THROUGH_SRB_IO_CODE";
        default: return "Unknown Control Code";
    }
}

std::string cqeValidityName(std::uint8_t value)
{
    switch (value) {
        case 0: return "CQE_VALIDITY_UNDETERMINED";
        case 1: return "CQE_VALIDITY_VALID";
        case 2: return "CQE_VALIDITY_INVALID";
        default: return "Unknown value";
    }
}

std::string cqeValidityErrorName(std::uint8_t value)
{
    switch (value) {
        case 0: return "CQE_VALIDITY_ERROR_UNDETERMINED";
        case 1: return "CQE_VALIDITY_ERROR_CMD_NOT_SENT";
        case 2: return "CQE_VALIDITY_ERROR_CMD_TIMED_OUT";
        case 3: return "CQE_VALIDITY_ERROR_SQID_NOT_MATCHED";
        case 4: return "CQE_VALIDITY_ERROR_INVALID_CMD_ID";
        case 5: return "CQE_VALIDITY_ERROR_INCORRECT_PHASE_TAG";
        case 6: return "CQE_VALIDITY_ERROR_NO_ERROR";
        default: return "Unknown value";
    }
}

std::optional<PassThroughRequest> buildPassThrough(const commands::nvme::Command& command,
                                                   const core::Payload& payload,
                                                   const core::AttributeCollection& deviceAttributes,
                                                   std::uint64_t timeoutNanoseconds, core::Status& refusal)
{
    const auto length = support::nvmeTransferLength(command, deviceAttributes);
    if (!length || *length > 0xFFFFFFFFu - REQUEST_HEAD) {
        DRAVO_LOG(error) << "The NVMe command's transfer does not fit one request.";
        refusal = core::statuses::invalidArguments();
        return std::nullopt;
    }
    std::uint32_t dataLength = *length;
    DRAVO_LOG(info) << "Data length for this transfer: " << dataLength;
    // The drive assembles the image from the chunks as they come: a cut chunk would leave a hole
    // in it, a padded one foreign bytes.
    if (command.dataOut && command.getName() == firmwareDownloadName() &&
        !support::firmwareChunkFits(payload, dataLength)) {
        refusal = core::statuses::invalidArguments();
        return std::nullopt;
    }

    PassThroughRequest request{core::Payload(REQUEST_HEAD + dataLength), dataLength};
    core::Payload& buffer = request.buffer;
    SRB_IO_CONTROL header{};
    header.HeaderLength = sizeof(SRB_IO_CONTROL);
    std::memcpy(header.Signature, NVME_MINIPORT_SIGNATURE, sizeof header.Signature);
    header.Timeout = static_cast<ULONG>(core::timeoutToSeconds(timeoutNanoseconds));
    header.Length = buffer.size() - sizeof(SRB_IO_CONTROL);

    const std::uint32_t lun = firstByte(deviceAttributes, core::attributes::Lun());
    const std::uint32_t target = firstByte(deviceAttributes, core::attributes::TargetID());
    const std::uint32_t pathId = firstByte(deviceAttributes, core::attributes::PathID());
    header.ReturnCode = (pathId << 16) | (target << 8) | lun;
    DRAVO_LOG(info) << "SrbIoCtrl.ReturnCode: 0x" << core::strings::toHex(static_cast<std::uint32_t>(header.ReturnCode), 8)
                    << " (" << header.ReturnCode << ")";
    DRAVO_LOG(info) << "LUN: " << lun << ". Target: " << target << ". PathId: " << pathId << ". Adapter: " << 0 << ".";
    std::memcpy(buffer.data() + offsetof(NVME_PASS_THROUGH_IOCTL, NVMeCmd), &command.submissionEntry,
                sizeof command.submissionEntry);

    if (command.dataOut) {
        if (payload.size() < dataLength) {
            DRAVO_LOG(warning) << "The given inputPayload " << payload.size()
                               << " was not large enough for the given dataLength " << dataLength << ". Will chop.";
            request.dataLength = dataLength = payload.size();
        }
        if (dataLength > 0) {
            core::memory::memCopy(buffer.data() + DATA_OFFSET, dataLength, payload.data(), dataLength);
        }
        if (payload.size() > dataLength) {
            DRAVO_LOG(debug) << "Not all input payload data was used. Input size = " << payload.size()
                             << " and Transfer size = " << dataLength;
        }
    } else if (command.dataBidirectional && payload.size() > 0 && dataLength > 0) {
        // The drive reads before it writes back: its input must be the caller's, not zeros.
        const std::uint32_t given = payload.size() < dataLength ? payload.size() : dataLength;
        core::memory::memCopy(buffer.data() + DATA_OFFSET, dataLength, payload.data(), given);
    }

    const std::uint8_t opcode = static_cast<std::uint8_t>(command.submissionEntry.cdw0 & 0xFFu);
    header.ControlCode = NVME_PASS_THROUGH_SRB_IO_CODE;
    if (opcode == 0x24 || ((opcode == 0xE1 || opcode == 0xE2) && dataLength > LARGE_VENDOR_TRANSFER)) {
        header.ControlCode = NVME_PASS_THROUGH_VENDOR_SPECIFIC_ADMIN_COMMAND;
    }
    std::memcpy(buffer.data(), &header, sizeof header);

    std::uint32_t queueId = command.admin ? 0 : 1;
    if (command.submissionQueueId != 0) {
        queueId = command.submissionQueueId;
    }
    std::uint32_t direction = 0;
    if (command.dataIn) {
        direction = NVME_FROM_DEV_TO_HOST;
    } else if (command.dataOut) {
        direction = NVME_FROM_HOST_TO_DEV;
    } else if (command.dataNone) {
        direction = 0;
    } else if (command.dataBidirectional) {
        direction = NVME_BI_DIRECTION;
    }
    put32(buffer, offsetof(NVME_PASS_THROUGH_IOCTL, Direction), direction);
    put32(buffer, offsetof(NVME_PASS_THROUGH_IOCTL, QueueId), queueId);
    put32(buffer, offsetof(NVME_PASS_THROUGH_IOCTL, DataBufferLen), dataLength);
    put32(buffer, offsetof(NVME_PASS_THROUGH_IOCTL, ReturnBufferLen), buffer.size());
    return request;
}

}  // namespace dravo::command_paths::nvme::vexa
