#pragma once

#include <memory>

#include "dravo/core/Status.h"
#include "dravo/features/Feature.h"

namespace dravo::features::smart {
class SMART;
}

namespace dravo::features::endurance_analyzer {

// How many years a drive lasts under the workload it ran since its timed-workload counters
// were last reset (SMART E2h media wear, E4h minutes), and the reset that starts a new period.
class EnduranceAnalyzer : public Feature {
public:
    explicit EnduranceAnalyzer(std::shared_ptr<core::Device> device);
    ~EnduranceAnalyzer() override;

    core::Status canRun();
    // Writes `years` on success only.
    core::Status getLifespan(double& years);
    core::Status reset();

private:
    std::unique_ptr<smart::SMART> smart;
};

}  // namespace dravo::features::endurance_analyzer
