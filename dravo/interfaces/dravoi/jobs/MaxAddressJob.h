#pragma once

#include <memory>

#include "dravo/core/Attribute.h"
#include "dravo/core/AttributeCollection.h"
#include "dravo/interfaces/dravoi/interface/Job.h"

namespace dravo::core {
class Device;
}
namespace dravo::features::max_address {
class MaxAddressInterface;
}

namespace dravo::interfaces::dravoi {

// "MaxAddress": reads a drive's native maximum LBA and changes the capacity the host sees.
// "Method" takes Capacity, Native, Percent or Value from the request itself; "SetProperty"
// takes the one text MaximumLBA ("50%", "100GB", "native", "123456") and, on a drive whose
// maximum address cannot be changed, replaces its namespace by one of the requested size;
// "GetProperties" reports NativeMaxLBA.
class MaxAddressJob : public Job {
public:
    MaxAddressJob();
    ~MaxAddressJob() override;

    std::unique_ptr<Job> clone() const override;
    std::unique_ptr<core::xml::XmlObject> describe() const override;
    core::Status runMethod(core::xml::XmlObject& output) override;
    core::Status getProperties(core::xml::XmlObject& output) override;
    core::Status setProperty(const core::Attribute& attribute) override;
    void copyFrom(const Job& other) { copy(other); }

    // The job's one drive resized from the request properties; one status object, keyed by the
    // drive's serial number, goes to the output.
    core::Status runner(core::xml::XmlObject& output, const core::AttributeCollection& request);
    // The resize of a drive that refuses a new maximum address: its one namespace is detached,
    // deleted and created anew at the requested size, once every check has passed.
    core::Status namespaceRunner(const core::AttributeCollection& request);

    virtual std::shared_ptr<features::max_address::MaxAddressInterface> createMaxAddress(
        const std::shared_ptr<core::Device>& drive) const;

    // The descriptor of the one "SetProperty" property.
    static core::Attribute MaximumLBA();
};

}  // namespace dravo::interfaces::dravoi
