#include "dravo/command_paths/win/nvme/command_path_nvme_qurx/QurxRequests.h"

#include <cstddef>
#include <cstring>

#include "dravo/command_paths/common/nvme/NvmeTransferLength.h"
#include "dravo/commands/nvme/Command.h"
#include "dravo/core/AttributeCollection.h"
#include "dravo/core/Logging.h"
#include "dravo/core/Memory.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/CommandPath.h"
#include "platform/win/miniport.h"
#include "platform/win/storage_nvme.h"

namespace dravo::command_paths::nvme::qurx {

namespace {

constexpr std::uint32_t NVM_HEAD = sizeof(QURX_NVME_PASS_THROUGH);
constexpr std::uint32_t FIRMWARE_BLOCK_AT = sizeof(QURX_FIRMWARE_REQUEST);
constexpr std::uint32_t FIRMWARE_DATA_AT = FIRMWARE_BLOCK_AT + sizeof(FIRMWARE_REQUEST_BLOCK);
constexpr std::uint32_t DOWNLOAD_HEAD = FIRMWARE_DATA_AT + sizeof(STORAGE_FIRMWARE_DOWNLOAD_V2);
constexpr std::uint32_t ACTIVATE_HEAD = FIRMWARE_DATA_AT + sizeof(STORAGE_FIRMWARE_ACTIVATE);
constexpr std::uint32_t ADDRESS_LIMIT = 0xFF;

SRB_IO_CONTROL header(const char* signature, std::uint32_t controlCode, std::uint32_t size,
                      std::uint64_t timeoutNanoseconds)
{
    SRB_IO_CONTROL h{};
    h.HeaderLength = sizeof(SRB_IO_CONTROL);
    std::memcpy(h.Signature, signature, sizeof h.Signature);
    h.Timeout = static_cast<ULONG>(core::timeoutToSeconds(timeoutNanoseconds));
    h.ControlCode = controlCode;
    h.Length = size - sizeof(SRB_IO_CONTROL);
    return h;
}

// The driver takes one byte for each part of the address; a larger number would reach another
// drive than the one the device names, so it is refused instead of cut.
std::optional<QURX_DRIVE_ADDRESS> driveAddress(const core::AttributeCollection& attributes)
{
    const std::uint32_t path = attributes.getUInt32(core::attributes::PathID());
    const std::uint32_t target = attributes.getUInt32(core::attributes::TargetID());
    const std::uint32_t lun = attributes.getUInt32(core::attributes::Lun());
    if (path > ADDRESS_LIMIT || target > ADDRESS_LIMIT || lun > ADDRESS_LIMIT) {
        DRAVO_LOG(error) << "The drive address " << path << "/" << target << "/" << lun
                         << " does not fit the driver's one-byte fields; nothing was sent.";
        return std::nullopt;
    }
    return QURX_DRIVE_ADDRESS{1, static_cast<UCHAR>(path), static_cast<UCHAR>(target), static_cast<UCHAR>(lun)};
}

template <typename T>
void put(core::Payload& buffer, std::size_t offset, const T& value)
{
    std::memcpy(buffer.data() + offset, &value, sizeof value);
}

}  // namespace

std::string controlCodeName(std::uint32_t controlCode)
{
    switch (controlCode) {
        case IOCTL_RAID_FIRMWARE: return "IOCTL_RAID_FIRMWARE";
        case QURX_IOCTL_NVME_PASS_THROUGH: return "QURX_IOCTL_NVME_PASS_THROUGH";
        default: return "Unknown Control Code";
    }
}

const std::string& firmwareDownloadName()
{
    static const std::string name = commands::nvme::FirmwareImageDownload().getName();
    return name;
}

std::optional<std::uint32_t> dataLength(const commands::nvme::Command& command,
                                        const core::AttributeCollection& deviceAttributes)
{
    return support::nvmeTransferLength(command, deviceAttributes);
}

std::optional<Request> buildPassThrough(const commands::nvme::Command& command, const core::Payload& payload,
                                        const core::AttributeCollection& deviceAttributes,
                                        std::uint64_t timeoutNanoseconds, core::Status& refusal)
{
    refusal = core::statuses::invalidArguments();
    const auto length = dataLength(command, deviceAttributes);
    if (!length || *length > 0xFFFFFFFFu - NVM_HEAD) {
        DRAVO_LOG(error) << "The NVMe command's transfer does not fit one request.";
        return std::nullopt;
    }
    const auto address = driveAddress(deviceAttributes);
    if (!address) {
        return std::nullopt;
    }
    Request request{core::Payload(NVM_HEAD + *length), *length};
    core::Payload& buffer = request.buffer;
    QURX_NVME_PASS_THROUGH head{};
    head.SrbIoCtrl = header(QURX_NVME_SIGNATURE, QURX_IOCTL_NVME_PASS_THROUGH, buffer.size(), timeoutNanoseconds);
    head.Address = *address;
    DRAVO_LOG(debug) << "PathID: " << static_cast<unsigned>(address->PathId);
    DRAVO_LOG(debug) << "TargetID: " << static_cast<unsigned>(address->TargetId);
    DRAVO_LOG(debug) << "Lun: " << static_cast<unsigned>(address->Lun);
    std::memcpy(head.Command, &command.submissionEntry, sizeof head.Command);
    head.IoQueue = command.admin ? 0 : 1;
    head.DataOffset = NVM_HEAD;
    head.DataLength = *length;
    put(buffer, 0, head);
    // A bidirectional command reads the caller's data before it writes back, so it goes in as
    // a write's does: zeros would hand the drive another request than the caller's.
    if ((command.dataOut || command.dataBidirectional) && *length > 0) {
        const std::uint32_t given = payload.size() < *length ? payload.size() : *length;
        if (given > 0) {
            core::memory::memCopy(buffer.data() + NVM_HEAD, *length, payload.data(), given);
        }
        if (payload.size() > *length) {
            DRAVO_LOG(debug) << "Not all input payload data was used. Input size = " << payload.size()
                             << " and Transfer size = " << *length;
        }
    }
    return request;
}

std::optional<Request> buildFirmwareRequest(const commands::nvme::Command& command, const core::Payload& payload,
                                            const core::AttributeCollection& deviceAttributes,
                                            std::uint64_t timeoutNanoseconds, core::Status& refusal)
{
    refusal = core::statuses::invalidArguments();
    const bool download = command.getName() == firmwareDownloadName();
    const auto length = dataLength(command, deviceAttributes);
    const std::uint32_t head = download ? DOWNLOAD_HEAD : ACTIVATE_HEAD;
    if (!length || *length > 0xFFFFFFFFu - head) {
        DRAVO_LOG(error) << "The firmware request does not fit one request.";
        return std::nullopt;
    }
    // The drive assembles the image from the chunks as they come: a cut chunk would leave a hole
    // in it, a padded one foreign bytes.
    if (download && !support::firmwareChunkFits(payload, *length)) {
        return std::nullopt;
    }
    const auto address = driveAddress(deviceAttributes);
    if (!address) {
        return std::nullopt;
    }
    Request request{core::Payload(head + *length), *length};
    core::Payload& buffer = request.buffer;
    QURX_FIRMWARE_REQUEST start{};
    start.SrbIoCtrl = header(QURX_FIRMWARE_SIGNATURE, IOCTL_RAID_FIRMWARE, buffer.size(), timeoutNanoseconds);
    start.Address = *address;
    put(buffer, 0, start);

    FIRMWARE_REQUEST_BLOCK block{};
    block.Version = FIRMWARE_REQUEST_BLOCK_STRUCTURE_VERSION;
    block.Size = sizeof(FIRMWARE_REQUEST_BLOCK);
    block.Function = download ? FIRMWARE_FUNCTION_DOWNLOAD : FIRMWARE_FUNCTION_ACTIVATE;
    block.Flags = FIRMWARE_REQUEST_FLAG_CONTROLLER;
    block.DataBufferOffset = FIRMWARE_DATA_AT;
    block.DataBufferLength = download ? sizeof(STORAGE_FIRMWARE_DOWNLOAD_V2) + *length : sizeof(STORAGE_FIRMWARE_ACTIVATE);
    put(buffer, FIRMWARE_BLOCK_AT, block);

    if (download) {
        STORAGE_FIRMWARE_DOWNLOAD_V2 image{};
        image.Version = STORAGE_FIRMWARE_DOWNLOAD_STRUCTURE_VERSION_V2;
        image.Size = sizeof(STORAGE_FIRMWARE_DOWNLOAD_V2);
        // NVMe counts the image offset in dwords.
        image.Offset = static_cast<ULONGLONG>(command.submissionEntry.cdw11) * 4;
        image.BufferSize = *length;
        image.Slot = STORAGE_FIRMWARE_INFO_INVALID_SLOT;
        put(buffer, FIRMWARE_DATA_AT, image);
        if (*length > 0) {
            core::memory::memCopy(buffer.data() + DOWNLOAD_HEAD, *length, payload.data(), *length);
        }
    } else {
        STORAGE_FIRMWARE_ACTIVATE activate{};
        activate.Version = STORAGE_FIRMWARE_ACTIVATE_STRUCTURE_VERSION;
        activate.Size = sizeof(STORAGE_FIRMWARE_ACTIVATE);
        // The request names only the slot; the commit action has no field in it.
        activate.SlotToActivate = static_cast<BYTE>(command.submissionEntry.cdw10 & 0x7u);
        put(buffer, FIRMWARE_DATA_AT, activate);
    }
    return request;
}

}  // namespace dravo::command_paths::nvme::qurx
