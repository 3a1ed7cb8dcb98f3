#include "dravo/features/nvme_features/NVMeFeature_AsyncEventConfig.h"

#include "dravo/core/FeatureStatuses.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/attributes/FeatureAttributes.h"
#include "dravo/core/device/Device.h"
#include "dravo/features/nvme_features/FeatureSupport.h"

namespace dravo::features::nvme_features {

namespace {

// Only a whole completion entry is trusted: a driver that hands back dword 0 alone in a
// shorter buffer gives no way to tell the configuration from what lies behind it.
constexpr std::uint32_t kEventCompletionEntryBytes = 16;

constexpr std::uint32_t kEventNamespaceNotices = 1u << 8;
constexpr std::uint32_t kEventFirmwareNotices = 1u << 9;
constexpr std::uint32_t kEventTelemetryNotices = 1u << 10;

struct EventNoticeBit {
    core::Attribute (*descriptor)();
    std::uint32_t mask;
};

// In the order a property is matched against them.
constexpr EventNoticeBit kEventNoticeBits[] = {
    {attributes::TelemetryLogNoticesConfiguration, kEventTelemetryNotices},
    {attributes::FirmwareActivationNoticesConfiguration, kEventFirmwareNotices},
    {attributes::NamespaceAttributeNoticesConfiguration, kEventNamespaceNotices},
};

}  // namespace

core::Status NVMeFeature_AsyncEventConfig::getProperties(core::AttributeCollection& properties)
{
    if (completion.size() != kEventCompletionEntryBytes) return statuses::failedToRetrieveData();
    const std::uint32_t dword0 = completionDword0();
    addDword0(properties);
    properties.setUInt32(attributes::SMARTHealthCriticalWarningsConfiguration(), dword0 & 0xFF);
    if (device->getAttributeBoolean(core::attributes::NVMe1Point2OrGreater())) {
        properties.setBoolean(attributes::FirmwareActivationNoticesConfiguration(), (dword0 & kEventFirmwareNotices) != 0);
        properties.setBoolean(attributes::NamespaceAttributeNoticesConfiguration(), (dword0 & kEventNamespaceNotices) != 0);
        if (device->getAttributeBoolean(core::attributes::NVMe1Point3OrGreater())) {
            properties.setBoolean(attributes::TelemetryLogNoticesConfiguration(), (dword0 & kEventTelemetryNotices) != 0);
        }
    }
    return core::statuses::success();
}

core::Status NVMeFeature_AsyncEventConfig::setProperty(const core::Attribute& property)
{
    const core::Status read = sendGetFeature();
    if (completion.size() == 0) return read;
    const std::uint32_t current = completionDword0();
    std::uint32_t changed = current;
    if (support::matches(property, attributes::SMARTHealthCriticalWarningsConfiguration())) {
        const core::Payload& value = property.getValue();
        const std::uint32_t warnings = value.size() > 0 ? value.data()[0] : 0;
        changed = (current & ~0xFFu) | warnings;
    } else {
        const EventNoticeBit* bit = nullptr;
        for (const EventNoticeBit& candidate : kEventNoticeBits) {
            if (support::matches(property, candidate.descriptor())) {
                bit = &candidate;
                break;
            }
        }
        if (bit == nullptr) return statuses::invalidProperty();
        changed = support::truthOf(property) ? (current | bit->mask) : (current & ~bit->mask);
    }
    attributes.setUInt32(attributes::DWORD11(), changed);
    attributes.setUInt32(core::attributes::NamespaceId(), 0);
    return sendSetFeature();
}

}  // namespace dravo::features::nvme_features
