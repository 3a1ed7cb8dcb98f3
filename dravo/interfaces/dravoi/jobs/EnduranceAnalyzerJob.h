#pragma once

#include <memory>
#include <string>

#include "dravo/interfaces/dravoi/interface/Job.h"

namespace dravo::interfaces::dravoi {

// "EnduranceAnalyzer": a "GetProperties" request gives each drive's expected lifespan in years
// as "EnduranceAnalyzer", flat in the output, drive after drive; a "Method" request resets the
// timed workload indicators of the one selected drive and answers with a status object keyed by
// its serial number.
class EnduranceAnalyzerJob : public Job {
public:
    EnduranceAnalyzerJob();
    ~EnduranceAnalyzerJob() override;

    std::unique_ptr<Job> clone() const override;
    std::unique_ptr<core::xml::XmlObject> describe() const override;
    core::Status runMethod(core::xml::XmlObject& output) override;
    core::Status getProperties(core::xml::XmlObject& output) override;
    void copyFrom(const Job& other) { copy(other); }

    // The lifespan as the property holds it: fixed point, two decimals.
    static std::string lifespanText(double years);
};

}  // namespace dravo::interfaces::dravoi
