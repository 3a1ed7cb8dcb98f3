#pragma once

#include <memory>

#include "dravo/interfaces/dravoi/interface/Job.h"

namespace dravo::interfaces::dravoi {

// "FirmwareUpdate": a "Method" request updates every selected drive and the members behind it,
// one status object per drive; "GetProperties" tells for one drive whether the firmware
// modules know a newer firmware ("FirmwareUpdateAvailable").
class FirmwareUpdateJob : public Job {
public:
    FirmwareUpdateJob();
    ~FirmwareUpdateJob() override;

    std::unique_ptr<Job> clone() const override;
    std::unique_ptr<core::xml::XmlObject> describe() const override;
    core::Status runMethod(core::xml::XmlObject& output) override;
    core::Status getProperties(core::xml::XmlObject& output) override;
    void copyFrom(const Job& other) { copy(other); }
};

}  // namespace dravo::interfaces::dravoi
