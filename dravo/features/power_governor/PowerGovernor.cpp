#include "dravo/features/power_governor/PowerGovernor.h"

#include "dravo/core/Logging.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/CommandSet.h"
#include "dravo/core/device/Device.h"
#include "dravo/features/power_governor/ATAPowerGovernor.h"
#include "dravo/features/power_governor/NVMePowerGovernor.h"

namespace dravo::features::power_governor {

PowerGovernor::PowerGovernor(std::shared_ptr<core::Device> device) : Facade(std::move(device)) { setObject(); }

PowerGovernor::~PowerGovernor() = default;

core::Status PowerGovernor::setObject()
{
    DRAVO_FUNCTION_TRACE();
    return select(
        device->supportsCommandSet(core::commandset::ATA), device->getAttributeBoolean(core::attributes::QuarnellNVMe()),
        [this] { return std::make_unique<ATAPowerGovernor>(device); },
        [this] { return std::make_unique<NVMePowerGovernor>(device); });
}

core::Status PowerGovernor::canRun(core::Status& status)
{
    DRAVO_FUNCTION_TRACE();
    core::Status result = core::statuses::commandSetNotSupported();
    if (implementation()) implementation()->canRun(result);
    status = finishCheck(result);
    return status;
}

template <class Operation>
core::Status PowerGovernor::forwarded(core::Status& status, Operation&& operation)
{
    // The facade's own check through the table, so its report and status line come first.
    core::Status check;
    core::Status result = canRun(check);
    if (result == core::statuses::success() && implementation()) {
        core::Status inner;
        result = operation(*implementation(), inner);
    }
    reportStatus(result);
    status = result;
    return status;
}

core::Status PowerGovernor::getMode(core::Status& status, std::uint32_t& mode)
{
    DRAVO_FUNCTION_TRACE();
    return forwarded(status, [&](PowerGovernorInterface& i, core::Status& s) { return i.getMode(s, mode); });
}

core::Status PowerGovernor::setMode(core::Status& status, std::uint32_t mode)
{
    DRAVO_FUNCTION_TRACE();
    return forwarded(status, [&](PowerGovernorInterface& i, core::Status& s) { return i.setMode(s, mode); });
}

std::string PowerGovernor::parseMode(std::uint32_t mode)
{
    DRAVO_FUNCTION_TRACE();
    return implementation() ? implementation()->parseMode(mode) : std::string();
}

core::Status PowerGovernor::getBurstPower(core::Status& status, std::uint16_t& milliwatts)
{
    DRAVO_FUNCTION_TRACE();
    return forwarded(status, [&](PowerGovernorInterface& i, core::Status& s) { return i.getBurstPower(s, milliwatts); });
}

core::Status PowerGovernor::getAveragePower(core::Status& status, std::uint16_t& milliwatts)
{
    DRAVO_FUNCTION_TRACE();
    return forwarded(status,
                     [&](PowerGovernorInterface& i, core::Status& s) { return i.getAveragePower(s, milliwatts); });
}

}  // namespace dravo::features::power_governor
