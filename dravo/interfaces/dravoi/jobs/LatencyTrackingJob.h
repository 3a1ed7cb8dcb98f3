#pragma once

#include <memory>

#include "dravo/interfaces/dravoi/interface/Job.h"

namespace dravo::interfaces::dravoi {

// "LatencyTracking": whether each drive tracks its command latencies ("GetProperties"), switching
// that on or off on one drive ("SetProperty"), and each drive's latency statistics for read or
// for write commands ("Method"), one object per drive keyed by its serial number.
class LatencyTrackingJob : public Job {
public:
    LatencyTrackingJob();
    ~LatencyTrackingJob() override;

    std::unique_ptr<Job> clone() const override;
    std::unique_ptr<core::xml::XmlObject> describe() const override;
    core::Status runMethod(core::xml::XmlObject& output) override;
    core::Status getProperties(core::xml::XmlObject& output) override;
    core::Status setProperty(const core::Attribute& attribute) override;
    void copyFrom(const Job& other) { copy(other); }
};

}  // namespace dravo::interfaces::dravoi
