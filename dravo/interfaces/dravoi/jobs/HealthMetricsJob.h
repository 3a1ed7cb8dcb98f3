#pragma once

#include <memory>
#include <vector>

#include "dravo/core/Attribute.h"
#include "dravo/interfaces/dravoi/interface/Job.h"

namespace dravo::core {
class Device;
}

namespace dravo::interfaces::dravoi {

// "HealthMetrics": a "GetProperties" request gives each drive's health figures, flat in the
// output for one drive and one keyed object per drive for several.
class HealthMetricsJob : public Job {
public:
    HealthMetricsJob();
    ~HealthMetricsJob() override;

    std::unique_ptr<Job> clone() const override;
    std::unique_ptr<core::xml::XmlObject> describe() const override;
    core::Status getProperties(core::xml::XmlObject& output) override;
    void copyFrom(const Job& other) { copy(other); }

    // The properties a drive gets when none is named: those of every drive, then, on NVMe
    // drives, the NVMe ones. "FailureLog" is answered only when named.
    static std::vector<core::Attribute> defaultSet(const core::Device& drive);
};

}  // namespace dravo::interfaces::dravoi
