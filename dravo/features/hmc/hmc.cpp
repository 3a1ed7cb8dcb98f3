#include "dravo/features/hmc/hmc.h"

#include "dravo/core/FeatureStatuses.h"
#include "dravo/core/Logging.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/CommandResult.h"
#include "dravo/core/device/Device.h"
#include "platform/win/errors.h"

namespace dravo::features::hmc {

namespace {

// A value outside a byte would address another drive through its low byte alone.
std::uint8_t addressByte(const core::Device& device, const core::Attribute& descriptor, bool& fits)
{
    const std::uint32_t value = device.getAttributeUInt32(descriptor);
    if (value > 0xFF) {
        DRAVO_LOG(error) << descriptor.getName() << " " << value << " does not fit the driver's address";
        fits = false;
    }
    return static_cast<std::uint8_t>(value);
}

}  // namespace

hmc::hmc(std::shared_ptr<core::Device> device) : Feature(std::move(device))
{
    address.pathId = addressByte(*this->device, core::attributes::PathID(), addressFits);
    address.targetId = addressByte(*this->device, core::attributes::TargetID(), addressFits);
    address.lun = addressByte(*this->device, core::attributes::Lun(), addressFits);
}

hmc::~hmc() = default;

core::Status hmc::canRun()
{
    DRAVO_FUNCTION_TRACE();
    return status;
}

core::Status hmc::checkDriver() const
{
    if (!device->getAttributeBoolean(core::attributes::IsCommandPathNVMeQuarnell())) {
        return statuses::driverNotSupported();
    }
    if (!addressFits) return core::statuses::invalidArguments();
    return core::statuses::success();
}

core::Status hmc::setHMCEnabled(bool enable)
{
    DRAVO_FUNCTION_TRACE();
    const core::Status refusal = checkDriver();
    if (refusal != core::statuses::success()) return refusal;
    const commands::hmc::HmcEnable request(address, enable);
    return device->sendCommand(request).getStatus();
}

core::Status hmc::getHmcStatus()
{
    DRAVO_FUNCTION_TRACE();
    const core::Status refusal = checkDriver();
    if (refusal != core::statuses::success()) return refusal;
    const commands::hmc::HmcGetStatus request(address);
    const core::Status sent = device->sendCommand(request).getStatus();
    // The driver of a drive it does not serve answers with an I/O device error.
    if (sent == core::Status(1, ERROR_IO_DEVICE, "")) return statuses::driverNotSupported();
    if (sent != core::statuses::success()) return sent;
    return request.getStatusText();
}

}  // namespace dravo::features::hmc
