#pragma once

#include <memory>

#include "dravo/features/health_metrics/HealthMetricsInterface.h"

namespace dravo::features::smart {
class AtaSMART;
}

namespace dravo::features::health_metrics {

// Health properties of ATA drives from their SMART attributes, the endurance estimate and the
// maker's failure log B8h.
class HealthMetrics_ATA : public HealthMetricsInterface {
public:
    explicit HealthMetrics_ATA(std::shared_ptr<core::Device> device);
    ~HealthMetrics_ATA() override;

    core::Status canRun() override;
    core::Status getHealthProperties(core::AttributeCollection& properties) override;
    // The error string, else the last failing SMART attribute, else a used-up endurance
    // estimate, else the device's own text.
    bool getDeviceStatus(core::Attribute& status) override;

private:
    bool readVendorLogB8(core::Attribute& entry);
    bool checkSmartThresholds(core::Attribute& scratch);
    // Fills `entry` from the raw value (or the normalized value) of one SMART attribute.
    bool fromSmart(core::Attribute& entry, const core::Attribute& descriptor, const std::string& id,
                   const std::function<void(core::Attribute&, std::uint64_t)>& store, bool normalized = false);

    PropertyTable table;
    std::unique_ptr<smart::AtaSMART> smart;
};

}  // namespace dravo::features::health_metrics
