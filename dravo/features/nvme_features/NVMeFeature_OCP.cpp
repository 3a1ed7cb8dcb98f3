#include "dravo/features/nvme_features/NVMeFeature_OCP.h"

#include "dravo/core/FeatureStatuses.h"
#include "dravo/core/Logging.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/attributes/FeatureAttributes.h"
#include "dravo/core/device/Device.h"
#include "dravo/features/nvme_features/FeatureSupport.h"

namespace dravo::features::nvme_features {

core::Status OCPFeature::ocpReadiness()
{
    core::Status result = NVMeFeature::canRun();
    if (support::succeeded(result) && !device->getAttributeBoolean(core::attributes::OCPSupported())) {
        result = statuses::ocpNotSupported();
    }
    return result;
}

core::Status OCPFeature::canRun()
{
    DRAVO_FUNCTION_TRACE();
    const core::Status result = ocpReadiness();
    record(result);
    logStatus(result, false);
    return result;
}

std::uint8_t OCPFeature::selection() const { return attributes.getUInt8(attributes::Select()); }

core::Status OCPFeature::describeSetting(core::AttributeCollection& properties, const core::Attribute& key,
                                         std::uint32_t mask, const char* valueLog, const TextChooser& choose) const
{
    if (completion.size() < 4) return statuses::failedToRetrieveData();
    const std::uint32_t value = completionDword0() & mask;
    const std::uint8_t select = selection();
    if (valueLog != nullptr) {
        DRAVO_LOG(info) << "Selection: " << static_cast<unsigned>(select);
        DRAVO_LOG(info) << valueLog << value;
    }
    if (const auto text = choose(select, value)) properties.setString(key, *text);
    return core::statuses::success();
}

// ---- C1h -----------------------------------------------------------------------------------

core::Status NVMeFeature_OCPClearFirmwareUpdateHistory::canRun()
{
    // The updater keeps every drive's firmware update history: no drive is offered the clear.
    NVMeFeature::canRun();
    return record(statuses::featureNotSupportedByDrive());
}

core::Status NVMeFeature_OCPClearFirmwareUpdateHistory::setProperty(const core::Attribute& property)
{
    if (!support::matches(property, attributes::ClearHistory()) || !support::truthOf(property)) {
        return record(statuses::noPropertiesSpecified());
    }
    return canRun();
}

// ---- C3h -----------------------------------------------------------------------------------

core::Status NVMeFeature_OCPClearPCIeCorrectable::canRun() { return record(ocpReadiness()); }

core::Status NVMeFeature_OCPClearPCIeCorrectable::setProperty(const core::Attribute& property)
{
    const core::Status ready = canRun();
    if (!support::succeeded(ready)) return ready;
    if (support::matches(property, attributes::ClearCounter()) && support::truthOf(property)) return sendSetFeature();
    return record(statuses::noPropertiesSpecified());
}

}  // namespace dravo::features::nvme_features
