#include "dravo/features/nvme_features/NVMeFeature_TempThreshold.h"

#include "dravo/core/FeatureStatuses.h"
#include "dravo/core/Logging.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/attributes/FeatureAttributes.h"
#include "dravo/features/nvme_features/FeatureSupport.h"

namespace dravo::features::nvme_features {

namespace {

constexpr std::int32_t kTemperatureKelvinAtZeroCelsius = 273;
constexpr std::uint16_t kTemperatureMaxCelsius = 80;

}  // namespace

core::Status NVMeFeature_TempThreshold::getProperties(core::AttributeCollection& properties)
{
    if (completion.size() == 0) return statuses::failedToRetrieveData();
    addDword0(properties);
    const auto kelvin = static_cast<std::int32_t>(completionDword0() & 0xFFFF);
    properties.setUInt32(attributes::TempThreshold(), static_cast<std::uint32_t>(kelvin - kTemperatureKelvinAtZeroCelsius));
    return core::statuses::success();
}

core::Status NVMeFeature_TempThreshold::setProperty(const core::Attribute& property)
{
    if (!support::matches(property, attributes::TempThreshold())) return statuses::invalidProperty();
    return setTempThreshold(static_cast<std::uint16_t>(property.getUInt32()));
}

core::Status NVMeFeature_TempThreshold::setTempThreshold(std::uint16_t celsius)
{
    DRAVO_FUNCTION_TRACE();
    DRAVO_LOG(info) << "Temp Threshold value given = " << celsius;
    // A negative threshold arrives as its two low bytes, far above the limit, and is refused
    // with the rest.
    if (celsius > kTemperatureMaxCelsius) return core::Status(10, 19, "Invalid temperature threshold given.");
    attributes.setUInt16(attributes::DWORD11(), static_cast<std::uint16_t>(celsius + kTemperatureKelvinAtZeroCelsius));
    attributes.setUInt16(core::attributes::NamespaceId(), 0);
    return sendSetFeature();
}

}  // namespace dravo::features::nvme_features
