#include "dravo/features/nvme_get_log/NVMeGetLog_TempStatistics.h"

#include <cstdint>

#include "dravo/core/FeatureStatuses.h"
#include "dravo/core/Strings.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/Device.h"
#include "dravo/core/xml/XmlElement.h"
#include "dravo/features/nvme_get_log/LogPageXml.h"

namespace dravo::features::nvme_get_log {

namespace {

#pragma pack(push, 1)
struct NVME_TEMPERATURE_STATISTICS {
    std::uint64_t currentTemperature;
    std::uint64_t overtempShutdownLastOverheat;
    std::uint64_t overtempShutdownLife;
    std::uint64_t highestTemperature;
    std::uint64_t lowestTemperature;
    std::uint64_t notDecoded1[5];
    std::uint64_t maximumOperatingTemperature;
    std::uint64_t notDecoded2;
    std::uint64_t minimumOperatingTemperature;
    std::int64_t estimatedOffset;
};
#pragma pack(pop)
static_assert(sizeof(NVME_TEMPERATURE_STATISTICS) == NVMeGetLog_TempStatistics::PAGE_BYTES);
static_assert(offsetof(NVME_TEMPERATURE_STATISTICS, maximumOperatingTemperature) == 80);
static_assert(offsetof(NVME_TEMPERATURE_STATISTICS, estimatedOffset) == 104);

}  // namespace

NVMeGetLog_TempStatistics::NVMeGetLog_TempStatistics(const std::shared_ptr<core::Device>& device,
                                                     const core::AttributeCollection& attributes)
    : NVMeGetLog(device, LOG_ID, logPageDwordCount, "TemperatureStatistics", attributes)
{
    uuidSelector.uuids.push_back(vendorLogPageUUID);
}

NVMeGetLog_TempStatistics::~NVMeGetLog_TempStatistics() = default;

core::Status NVMeGetLog_TempStatistics::canRun()
{
    namespace coreattrs = core::attributes;
    core::Status status;
    if (device && !device->getAttributeBoolean(coreattrs::UUIDSupported()) &&
        (device->getAttributeBoolean(coreattrs::SMI()) || device->getAttributeBoolean(coreattrs::OCP2Point0OrGreater()))) {
        status = statuses::featureNotSupportedByDrive();
    }
    if (status == core::statuses::success()) {
        status = NVMeGetLog::canRun();
    }
    return status;
}

std::unique_ptr<core::xml::XmlObject> NVMeGetLog_TempStatistics::toXmlObject()
{
    auto object = namedObject("Temp Statistics");
    // A page the class did not read itself may be short; it renders as no page at all.
    if (payload.data() == nullptr || payload.size() < PAGE_BYTES) {
        return object;
    }
    const auto* page = payload.safeCast<const NVME_TEMPERATURE_STATISTICS*>();
    using core::strings::toString;
    addValue(*object, "Current Temperature", toString(page->currentTemperature));
    addValue(*object, "Overtemp shutdown Flag for Last Drive Overheat", toString(page->overtempShutdownLastOverheat));
    addValue(*object, "Overtemp shutdown Flag for Life Drive Overheat", toString(page->overtempShutdownLife));
    addValue(*object, "Highest Temperature", toString(page->highestTemperature));
    addValue(*object, "Lowest Temperature", toString(page->lowestTemperature));
    addValue(*object, "Maximum operating temperature", toString(page->maximumOperatingTemperature));
    addValue(*object, "Minimum operating temperature", toString(page->minimumOperatingTemperature));
    addValue(*object, "Estimated offset in Celsius", toString(page->estimatedOffset));
    return object;
}

std::unique_ptr<NVMeGetLog> NVMeGetLog_TempStatistics::create(const std::shared_ptr<core::Device>& device,
                                                              const core::AttributeCollection& attributes)
{
    return std::make_unique<NVMeGetLog_TempStatistics>(device, attributes);
}

}  // namespace dravo::features::nvme_get_log
