#include "dravo/features/hmc/Commands_hmc.h"
#include "dravo/core/StatusCategories.h"

#include <cstring>
#include <string>

#include "dravo/commands/detail/Describe.h"
#include "dravo/core/Logging.h"
#include "dravo/core/device/CommandResult.h"

namespace dravo::commands::hmc {

namespace {

constexpr std::int32_t RETURN_CODE_CATEGORY = core::categories::HMC_RETURN_CODE;
constexpr std::int32_t STATE_CATEGORY = core::categories::HMC_STATE;
constexpr std::uint32_t FAILED_TO_ENABLE = 5;

}  // namespace

HmcIoctl::HmcIoctl(const std::string& name, std::uint32_t size, std::uint32_t hmcControlCode, std::uint32_t bodyLength,
                   const HmcAddress& address)
    : CloneableCommand(name)
{
    controlCode = IOCTL_SCSI_MINIPORT;
    inputBuffer = core::Payload(size);
    outputBuffer = inputBuffer;
    inputBufferSize = size;
    outputBufferSize = size;
    auto* header = inputBuffer.safeCast<SRB_IO_CONTROL*>(0);
    header->HeaderLength = sizeof(SRB_IO_CONTROL);
    std::memcpy(header->Signature, HMC_SIGNATURE, sizeof(header->Signature));
    header->ControlCode = hmcControlCode;
    header->ReturnCode = (std::uint32_t{address.pathId} << 16) | (std::uint32_t{address.targetId} << 8) | address.lun;
    header->Length = bodyLength;
}

std::uint32_t HmcIoctl::readWord(std::uint32_t offset) const { return detail::readLittleEndian32(inputBuffer, offset); }

core::Status HmcIoctl::returnCodeStatus(std::uint32_t returnCode)
{
    static const char* const messages[] = {
        "(HMC IOCTL) HMC is OFF.",           "(HMC IOCTL) Incorrect parameter.",
        "(HMC IOCTL) Invalid buffer size.",  "(HMC IOCTL) Failed to enable.",
        "(HMC IOCTL) Failed to disable.",    "(HMC IOCTL) Internal processing failure.",
    };
    const std::int32_t code = static_cast<std::int32_t>(returnCode);
    if (returnCode >= 2 && returnCode <= 7) return core::Status(RETURN_CODE_CATEGORY, code, messages[returnCode - 2]);
    return core::Status(RETURN_CODE_CATEGORY, code, "(HMC IOCTL) Unknown error (" + std::to_string(returnCode) + ").");
}

core::CommandResult HmcIoctl::getResult(const core::CommandResult& result) const
{
    DRAVO_FUNCTION_TRACE();
    core::CommandResult kept = result;
    if (kept.status != core::statuses::success()) return kept;
    // An unwritten ReturnCode still holds the address, which may read as success.
    if (bytesReturned < inputBufferSize) {
        DRAVO_LOG(error) << "The driver returned " << bytesReturned << " of " << inputBufferSize << " bytes";
        kept.setStatus(core::statuses::shortIoData());
        return kept;
    }
    const std::uint32_t returnCode = readWord(offsetof(SRB_IO_CONTROL, ReturnCode));
    if (returnCode != HMC_RETURN_SUCCESS) {
        const core::Status driverStatus = returnCodeStatus(returnCode);
        DRAVO_LOG(error) << "Driver failure reported: " << driverStatus.code << " = " << driverStatus.message;
        kept.setStatus(driverStatus);
    }
    return kept;
}

void HmcIoctl::setTimeout(std::uint32_t seconds)
{
    detail::writeLittleEndian32(inputBuffer, offsetof(SRB_IO_CONTROL, Timeout), seconds);
}

HmcGetStatus::HmcGetStatus(const HmcAddress& address)
    : CloneableCommand("HmcGetStatus", sizeof(_IOCTL_GET_HMC_STATUS), HMC_IOCTL_GET_STATUS, sizeof(ULONG), address)
{
}

core::Status HmcGetStatus::getStatusText() const
{
    const std::uint32_t value = readWord(offsetof(_IOCTL_GET_HMC_STATUS, status));
    static const char* const messages[] = {
        "Enabled.",
        "Not supported or capable drive.",
        "Disabled in registry.",
        "Disabled in metadata.",
        "Inactive in Windows PE.",
        "Failed to initialize.",
        nullptr,
        "Reboot pending after enabling in metadata.",
        "Reboot pending after disabling in metadata.",
    };
    if (value == 7) return returnCodeStatus(FAILED_TO_ENABLE);
    const std::int32_t code = static_cast<std::int32_t>(value);
    if (value >= 1 && value <= 9) return core::Status(STATE_CATEGORY, code, messages[value - 1]);
    // Never success: a value the driver is not known to write says nothing about the cache.
    return core::Status(STATE_CATEGORY, code, "Unknown Status (" + std::to_string(value) + ").");
}

HmcEnable::HmcEnable(const HmcAddress& address, bool enable)
    : CloneableCommand(enable ? "HmcEnable" : "HmcDisable", sizeof(SRB_IO_CONTROL),
                       enable ? HMC_IOCTL_ENABLE : HMC_IOCTL_DISABLE, 0, address)
{
}

}  // namespace dravo::commands::hmc
