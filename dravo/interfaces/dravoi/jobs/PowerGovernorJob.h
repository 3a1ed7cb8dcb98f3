#pragma once

#include <memory>

#include "dravo/interfaces/dravoi/interface/Job.h"

namespace dravo::interfaces::dravoi {

// "PowerGovernor": a "GetProperties" request gives each drive's power governor mode and, on
// ATA drives, its burst and average power, flat in the output, drive after drive; a
// "SetProperty" of "PowerGovernorMode" sets the mode of the selected drive and then of its
// members. "Method" is the base's refusal.
class PowerGovernorJob : public Job {
public:
    PowerGovernorJob();
    ~PowerGovernorJob() override;

    std::unique_ptr<Job> clone() const override;
    std::unique_ptr<core::xml::XmlObject> describe() const override;
    core::Status getProperties(core::xml::XmlObject& output) override;
    core::Status setProperty(const core::Attribute& attribute) override;
    void copyFrom(const Job& other) { copy(other); }
};

}  // namespace dravo::interfaces::dravoi
