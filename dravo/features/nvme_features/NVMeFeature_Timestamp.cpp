#include "dravo/features/nvme_features/NVMeFeature_Timestamp.h"

#include <cstring>

#include "dravo/core/FeatureStatuses.h"
#include "dravo/core/Logging.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/attributes/FeatureAttributes.h"
#include "dravo/core/device/Device.h"

namespace dravo::features::nvme_features {

namespace {

constexpr std::uint8_t kTimestampFeature = 0x0E;
constexpr std::uint32_t kTimestampBytes = 8;
constexpr std::uint64_t kTimestampMillisecondsMask = 0xFFFFFFFFFFFFull;

core::Attribute timestampOrigin() { return core::Attribute("TimestampOrigin", "Timestamp Origin", core::attribute_types::uint8()); }
core::Attribute timestampSynch() { return core::Attribute("TimestampSynch", "Timestamp Synch", core::attribute_types::uint8()); }

}  // namespace

NVMeFeature_Timestamp::NVMeFeature_Timestamp(std::shared_ptr<core::Device> device)
    : NVMeFeature(namespaceScoped, std::move(device), kTimestampFeature, 0)
{
    attributes.setUInt32(core::attributes::NamespaceId(), 0);
    attributes.setUInt32(attributes::TransferBytes(), kTimestampBytes);
}

core::Status NVMeFeature_Timestamp::canRun()
{
    DRAVO_FUNCTION_TRACE();
    if (!device->getAttributeBoolean(core::attributes::OptionalNVMTimestampSupported())) {
        return core::Status(10, 245, "Timestamp not supported by drive.");
    }
    return NVMeFeature::canRun();
}

core::Status NVMeFeature_Timestamp::getProperties(core::AttributeCollection& properties)
{
    if (completion.size() == 0 || dataBuffer.size() < kTimestampBytes) return statuses::failedToRetrieveData();
    std::uint64_t value = 0;
    std::memcpy(&value, dataBuffer.data(), sizeof value);
    properties.setUInt64(attributes::Timestamp(), value & kTimestampMillisecondsMask);
    properties.setUInt8(timestampOrigin(), static_cast<std::uint8_t>((value >> 49) & 0x7));
    properties.setUInt8(timestampSynch(), static_cast<std::uint8_t>(dataBuffer.data()[6] & 0x1));
    return core::statuses::success();
}

}  // namespace dravo::features::nvme_features
