#include "dravo/features/sct/FeatureControl.h"

#include "dravo/core/FeatureStatuses.h"
#include "dravo/core/Logging.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/attributes/FeatureAttributes.h"
#include "dravo/core/device/Device.h"

namespace dravo::features::sct::feature_control {

namespace {

constexpr std::uint16_t kFeatureControlAction = 4;
constexpr std::uint16_t kSetState = 1;
constexpr std::uint16_t kReturnState = 2;
// Option flags bit 0: the state survives power cycles.
constexpr std::uint8_t kPersistent = 0x01;

core::Status invalidFeatureControl() { return core::Status(10, 56, "Invalid SCT Feature Control command."); }

}  // namespace

FeatureControl::FeatureControl(std::shared_ptr<core::Device> device, std::uint16_t featureCode)
    : Feature(device), sct(device)
{
    sct.setActionCode(kFeatureControlAction);
    sct.clearSectors();
    attributes.setUInt16(sct::attributes::FeatureCode(), featureCode);
}

FeatureControl::~FeatureControl() = default;

core::Status FeatureControl::canRun()
{
    DRAVO_FUNCTION_TRACE();
    if (!device->getAttributeBoolean(core::attributes::QuarnellGen3SATA())) {
        return statuses::featureNotSupportedByDrive();
    }
    return sct.canRun();
}

core::Status FeatureControl::readValue(std::uint16_t& value)
{
    DRAVO_FUNCTION_TRACE();
    core::Status result = sendFeatureControlSct(kReturnState, 0);
    if (result == core::statuses::success()) value = sct.returnedValue;
    reportStatus(result);
    return result;
}

core::Status FeatureControl::setValue(std::uint16_t state)
{
    DRAVO_FUNCTION_TRACE();
    core::Status result = sendFeatureControlSct(kSetState, state);
    reportStatus(result);
    return result;
}

core::Status FeatureControl::sendFeatureControlSct(std::uint16_t function, std::uint16_t value)
{
    DRAVO_FUNCTION_TRACE();
    core::Status result = canRun();
    if (result != core::statuses::success()) {
        reportStatus(result);
        return result;
    }
    if (!attributes.contains(sct::attributes::FeatureCode())) {
        result = invalidFeatureControl();
        reportStatus(result);
        return result;
    }
    const std::uint16_t featureCode = attributes.getUInt16(sct::attributes::FeatureCode());
    DRAVO_LOG(info) << "Feature Code = " << featureCode;
    DRAVO_LOG(info) << "Function Code = " << function;
    *sct.parameters.at(0) = static_cast<std::uint8_t>(featureCode);
    *sct.parameters.at(1) = static_cast<std::uint8_t>(featureCode >> 8);
    sct.setFunctionCode(function);
    if (function == kSetState) {
        DRAVO_LOG(info) << "Write Function specified";
        *sct.parameters.at(2) = static_cast<std::uint8_t>(value);
        *sct.parameters.at(3) = static_cast<std::uint8_t>(value >> 8);
        const bool volatileState = attributes.contains(sct::attributes::VolatileFlag()) &&
                                   attributes.getBoolean(sct::attributes::VolatileFlag());
        *sct.parameters.at(4) = volatileState ? 0x00 : kPersistent;
    }
    result = sct.sendSCT();
    reportStatus(result);
    return result;
}

}  // namespace dravo::features::sct::feature_control
