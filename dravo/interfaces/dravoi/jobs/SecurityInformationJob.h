#pragma once

#include <memory>

#include "dravo/interfaces/dravoi/interface/Job.h"

namespace dravo::interfaces::dravoi {

// "SecurityInformation": a "GetProperties" request gives each drive's ATA security flags,
// eDrive support and TCG security state, flat in the output, drive after drive.
class SecurityInformationJob : public Job {
public:
    SecurityInformationJob();
    ~SecurityInformationJob() override;

    std::unique_ptr<Job> clone() const override;
    std::unique_ptr<core::xml::XmlObject> describe() const override;
    core::Status getProperties(core::xml::XmlObject& output) override;
    void copyFrom(const Job& other) { copy(other); }
};

}  // namespace dravo::interfaces::dravoi
