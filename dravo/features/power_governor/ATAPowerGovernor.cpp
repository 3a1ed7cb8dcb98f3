#include "dravo/features/power_governor/ATAPowerGovernor.h"

#include "dravo/core/FeatureStatuses.h"
#include "dravo/core/Logging.h"
#include "dravo/core/device/Device.h"
#include "dravo/features/sct/FeatureControl.h"

namespace dravo::features::power_governor {

using sct::feature_control::FeatureControl;

ATAPowerGovernor::ATAPowerGovernor(std::shared_ptr<core::Device> device) : PowerGovernorInterface(std::move(device)) {}

ATAPowerGovernor::~ATAPowerGovernor() = default;

core::Status ATAPowerGovernor::canRun(core::Status& status)
{
    status = FeatureControl(device, MODE_CODE).canRun();
    return status;
}

core::Status ATAPowerGovernor::readState(core::Status& status, std::uint16_t code, std::uint16_t& state)
{
    if (canRun(status) == core::statuses::success()) status = FeatureControl(device, code).readValue(state);
    return status;
}

core::Status ATAPowerGovernor::getMode(core::Status& status, std::uint32_t& mode)
{
    DRAVO_FUNCTION_TRACE();
    std::uint16_t state = 0;
    if (readState(status, MODE_CODE, state) == core::statuses::success()) mode = state;
    return status;
}

core::Status ATAPowerGovernor::setMode(core::Status& status, std::uint32_t mode)
{
    DRAVO_FUNCTION_TRACE();
    status = statuses::invalidPowerMode();
    logGivenMode(mode);
    if (mode <= HIGHEST_MODE && canRun(status) == core::statuses::success()) {
        status = FeatureControl(device, MODE_CODE).setValue(static_cast<std::uint16_t>(mode));
    }
    return status;
}

std::string ATAPowerGovernor::parseMode(std::uint32_t mode)
{
    DRAVO_FUNCTION_TRACE();
    std::string text;
    switch (mode) {
        case 0: text = "Unconstrained. Limited by maximum budget"; break;
        case 1: text = "Typical"; break;
        case 2: text = "Low"; break;
        default: text = "Unknown"; break;
    }
    DRAVO_LOG(info) << "DESCRIPTION= " << text;
    return text;
}

core::Status ATAPowerGovernor::getBurstPower(core::Status& status, std::uint16_t& milliwatts)
{
    DRAVO_FUNCTION_TRACE();
    return readState(status, BURST_POWER_CODE, milliwatts);
}

core::Status ATAPowerGovernor::getAveragePower(core::Status& status, std::uint16_t& milliwatts)
{
    DRAVO_FUNCTION_TRACE();
    return readState(status, AVERAGE_POWER_CODE, milliwatts);
}

}  // namespace dravo::features::power_governor
