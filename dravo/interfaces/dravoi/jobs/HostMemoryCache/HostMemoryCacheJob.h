#pragma once

#include <memory>

#include "dravo/interfaces/dravoi/interface/Job.h"

namespace dravo::interfaces::dravoi {

// "HostMemoryCache": a "GetProperties" request gives each drive's host memory cache state as
// "HMCStatus", flat in the output, drive after drive; a "SetProperty" of "HMCEnabled" switches
// the cache of the one selected drive. "Method" is the base's refusal.
class HostMemoryCacheJob : public Job {
public:
    HostMemoryCacheJob();
    ~HostMemoryCacheJob() override;

    std::unique_ptr<Job> clone() const override;
    std::unique_ptr<core::xml::XmlObject> describe() const override;
    core::Status getProperties(core::xml::XmlObject& output) override;
    core::Status setProperty(const core::Attribute& attribute) override;
    void copyFrom(const Job& other) { copy(other); }
};

}  // namespace dravo::interfaces::dravoi
