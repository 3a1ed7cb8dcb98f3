#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dravo/features/health_metrics/HealthMetricsInterface.h"

namespace dravo::features::nvme_get_log {
class NVMeGetLog_SMARTHealthLog;
class NVMeGetLog_TempStatistics;
}  // namespace dravo::features::nvme_get_log
namespace dravo::features::smart {
class NVMeSMART;
}

namespace dravo::features::health_metrics {

// Health properties of NVMe drives from the SMART / Health page, the maker's temperature
// statistics and its vendor SMART attributes.
class HealthMetrics_NVMe : public HealthMetricsInterface {
public:
    explicit HealthMetrics_NVMe(std::shared_ptr<core::Device> device);
    ~HealthMetrics_NVMe() override;

    core::Status canRun() override;
    core::Status getHealthProperties(core::AttributeCollection& properties) override;
    // The error string, else the first critical-warning bit set, else a used-up endurance
    // estimate, else the device's own text.
    bool getDeviceStatus(core::Attribute& status) override;

private:
    // The page bytes [offset, offset + width), or null when the page holds no such bytes.
    const std::uint8_t* healthField(std::uint32_t offset, std::uint32_t width) const;
    const std::uint8_t* temperatureField(std::uint32_t offset) const;

    std::unique_ptr<nvme_get_log::NVMeGetLog_SMARTHealthLog> healthPage;
    std::unique_ptr<nvme_get_log::NVMeGetLog_TempStatistics> temperaturePage;
    std::unique_ptr<smart::NVMeSMART> smart;
    PropertyTable table;
    // The critical-warning entries in the order the device status tests them.
    std::vector<core::Attribute> warnings;
};

// "0x", the upper 64 bits without leading zeros ("0" when zero), then the lower 64 bits: all 16
// digits when the upper half is not zero, else without leading zeros.
std::string counterText(const std::uint8_t* field);

}  // namespace dravo::features::health_metrics
