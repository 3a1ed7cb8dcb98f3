#pragma once

#include <memory>

#include "dravo/features/Facade.h"
#include "dravo/features/health_metrics/HealthMetricsInterface.h"

namespace dravo::features::health_metrics {

// The family's facade: the maker's drives only, no RAID volumes, then ATA or NVMe. When the
// drive cannot be asked, every requested entry reads "Unknown".
class HealthMetrics : public Facade<HealthMetricsInterface> {
public:
    explicit HealthMetrics(std::shared_ptr<core::Device> device);
    ~HealthMetrics() override;

    core::Status setHealthObject();
    core::Status canRun() override;
    core::Status getHealthProperties(core::AttributeCollection& properties) override;
};

// What an entry reads when the drive cannot be asked at all.
const std::string& unknownValue();
// The device status of a drive whose SMART is off: its health cannot be judged.
const std::string& smartOffValue();

}  // namespace dravo::features::health_metrics
