#pragma once

#include <map>
#include <memory>

#include "dravo/core/Attribute.h"
#include "dravo/interfaces/dravoi/interface/Job.h"

namespace dravo::interfaces::dravoi {

// The drive listing "QuarnellSSD": per drive the wanted properties, from the drive's own
// attributes or, for the computed properties of its table, from a child job run on that drive.
class QuarnellSSDJob : public Job {
public:
    // Keys compare by upper-cased name, so a lookup ignores case.
    using PropertyTable = std::map<core::Attribute, std::shared_ptr<Job>>;

    QuarnellSSDJob();
    ~QuarnellSSDJob() override;

    std::unique_ptr<Job> clone() const override;
    std::unique_ptr<core::xml::XmlObject> describe() const override;
    core::Status runMethod(core::xml::XmlObject& output) override;
    core::Status getProperties(core::xml::XmlObject& output) override;
    void copyFrom(const Job& other) { copy(other); }

    const PropertyTable& getPropertyTable() const { return propertyTable; }

private:
    PropertyTable propertyTable;
};

}  // namespace dravo::interfaces::dravoi
