#pragma once

#include <memory>

#include "dravo/features/Facade.h"
#include "dravo/features/identify/IdentifyInterface.h"

namespace dravo::features::identify {

// The identify facade: IDENTIFY DEVICE on an ATA drive, NVMe Identify (CNS and namespace from
// the attributes) on an NVMe one. The data read stays in the implementation, which
// implementation() hands out; the facade's own identify data stays empty.
class Identify : public Facade<IdentifyInterface> {
public:
    Identify(std::shared_ptr<core::Device> device, const core::AttributeCollection& attributes);
    ~Identify() override;

    // Chooses again: the old implementation and its data go first.
    core::Status setIdentifyObject();
    core::Status identify() override;
    core::Status canRun() override;
    std::unique_ptr<core::xml::XmlObject> toXmlObject() override;
};

}  // namespace dravo::features::identify
