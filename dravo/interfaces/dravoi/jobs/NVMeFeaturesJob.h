#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dravo/core/Attribute.h"
#include "dravo/core/AttributeCollection.h"
#include "dravo/interfaces/dravoi/interface/Job.h"

namespace dravo::core {
class Device;
}
namespace dravo::features::nvme_features {
class NVMeFeature;
}

namespace dravo::interfaces::dravoi {

// "NVMeFeatures": Get and Set Features by identifier on every selected drive ("Method"), single
// feature fields as named drive properties ("GetProperties"), and one named field changed on
// one drive ("SetProperty"). The request's own properties travel into every feature it makes,
// so a caller can address a namespace, a Select or a saved value.
class NVMeFeaturesJob : public Job {
public:
    // Property descriptor to feature identifier; the descriptors' ordering ignores letter case
    // and type, so a lookup by any spelling of a name finds its row.
    using PropertyTable = std::map<core::Attribute, int>;

    NVMeFeaturesJob();
    ~NVMeFeaturesJob() override;

    std::unique_ptr<Job> clone() const override;
    std::unique_ptr<core::xml::XmlObject> describe() const override;
    core::Status runMethod(core::xml::XmlObject& output) override;
    core::Status getProperties(core::xml::XmlObject& output) override;
    core::Status setProperty(const core::Attribute& attribute) override;
    void copyFrom(const Job& other) { copy(other); }

    // The feature object of one identifier on one drive; never null. Only the low byte reaches
    // the feature, but the identifier is matched whole.
    static std::unique_ptr<features::nvme_features::NVMeFeature> createFeature(
        int featureId, const std::shared_ptr<core::Device>& drive);
    // Null when the name is not in the property table.
    std::unique_ptr<features::nvme_features::NVMeFeature> createFeatureByName(
        const core::Attribute& property, const std::shared_ptr<core::Device>& drive) const;

    // One drive of a "Method": the identifier as decimal text, empty for the default list.
    core::Status getFeatureRunner(core::xml::XmlObject& output, const std::string& featureId,
                                  const std::shared_ptr<core::Device>& drive,
                                  const core::AttributeCollection& requestAttributes);
    core::Status setFeatureRunner(core::xml::XmlObject& output, const std::string& featureId,
                                  const std::shared_ptr<core::Device>& drive,
                                  const core::AttributeCollection& requestAttributes);

    // What a "get" without an identifier reads, in this order.
    static const std::vector<int>& defaultFeatureIds();
    const PropertyTable& getPropertyTable() const { return propertyTable; }

    // The request attribute naming the request's direction, "set" or "get" in any case.
    static core::Attribute SetGetType();

private:
    const PropertyTable& propertyTable;
};

}  // namespace dravo::interfaces::dravoi
