#include "dravo/features/nvme_features/NVMeFeature_InterruptCoalescing.h"

#include "dravo/core/FeatureStatuses.h"
#include "dravo/core/Logging.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/attributes/FeatureAttributes.h"
#include "dravo/features/nvme_features/FeatureSupport.h"

namespace dravo::features::nvme_features {

namespace {

constexpr std::uint16_t kCoalescingMaxField = 255;

constexpr support::DwordField kCoalescingFields[] = {
    {attributes::AggregationThreshold, 0, 8},
    {attributes::AggregationTime, 8, 8},
};

}  // namespace

core::Status NVMeFeature_InterruptCoalescing::getProperties(core::AttributeCollection& properties)
{
    return decodeDword0(properties, kCoalescingFields, true);
}

core::Status NVMeFeature_InterruptCoalescing::setProperty(const core::Attribute& property)
{
    const auto value = static_cast<std::uint16_t>(property.getUInt32());
    if (support::matches(property, attributes::AggregationThreshold())) return setAggregateThreshold(value);
    if (support::matches(property, attributes::AggregationTime())) return setAggregateTime(value);
    return statuses::invalidProperty();
}

core::Status NVMeFeature_InterruptCoalescing::setAggregateTime(std::uint16_t time)
{
    DRAVO_FUNCTION_TRACE();
    DRAVO_LOG(info) << "Aggregate Temp value Input = " << time;
    return setHalf(Half::Time, time);
}

core::Status NVMeFeature_InterruptCoalescing::setAggregateThreshold(std::uint16_t threshold)
{
    DRAVO_FUNCTION_TRACE();
    DRAVO_LOG(info) << "Aggregate Threshold value Input = " << threshold;
    return setHalf(Half::Threshold, threshold);
}

core::Status NVMeFeature_InterruptCoalescing::setHalf(Half half, std::uint16_t value)
{
    const bool time = half == Half::Time;
    if (value > kCoalescingMaxField) {
        DRAVO_LOG(info) << (time ? "Aggregate Temp value above limit = " : "Aggregate Threshold value above limit = ")
                        << kCoalescingMaxField;
        return time ? core::Status(10, 202, "Invalid Aggregate Time given.")
                    : core::Status(10, 201, "Invalid Aggregate threshold given.");
    }
    // The other half is the drive's, so it has to be read first; without it a set would
    // silently reset that half.
    if (!support::succeeded(sendGetFeature()) || completion.size() == 0) return statuses::failedToRetrieveAggregateData();
    const std::uint32_t dword0 = completionDword0();
    const std::uint32_t currentTime = (dword0 >> 8) & 0xFF;
    const std::uint32_t currentThreshold = dword0 & 0xFF;
    const auto changed = static_cast<std::uint16_t>(time ? (value << 8) | currentThreshold
                                                         : (currentTime << 8) | (value & 0xFF));
    DRAVO_LOG(info) << "Aggregate Time from device:" << currentTime;
    DRAVO_LOG(info) << "Aggregate Threshold from device:" << currentThreshold;
    DRAVO_LOG(info) << "Change Aggregate Time + Threshold value to:" << changed;
    attributes.setUInt16(attributes::DWORD11(), changed);
    attributes.setUInt16(core::attributes::NamespaceId(), 0);
    return sendSetFeature();
}

}  // namespace dravo::features::nvme_features
