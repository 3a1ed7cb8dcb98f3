#pragma once

#include <memory>

#include "dravo/interfaces/dravoi/interface/Job.h"

namespace dravo::interfaces::dravoi {

// "FirmwareActivate": a "Method" request activates firmware sent earlier on one drive and its
// members, one status object per drive. "FirmwareSlot" is required.
class FirmwareActivateJob : public Job {
public:
    FirmwareActivateJob();
    ~FirmwareActivateJob() override;

    std::unique_ptr<Job> clone() const override;
    std::unique_ptr<core::xml::XmlObject> describe() const override;
    core::Status runMethod(core::xml::XmlObject& output) override;
    void copyFrom(const Job& other) { copy(other); }
};

}  // namespace dravo::interfaces::dravoi
