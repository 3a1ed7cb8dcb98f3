#pragma once

#include <memory>

#include "dravo/core/AttributeCollection.h"
#include "dravo/core/Payload.h"
#include "dravo/core/Status.h"
#include "dravo/features/Feature.h"

namespace dravo::core::xml {
class XmlObject;
}

namespace dravo::features::identify {

// The identify family: one drive's identify data, read by the implementation of its protocol.
// The data stays in the object that read it; callers check the status of identify before they
// look at it, because a failed read leaves whatever the drive returned.
class IdentifyInterface : public Feature {
public:
    explicit IdentifyInterface(std::shared_ptr<core::Device> device);
    IdentifyInterface(std::shared_ptr<core::Device> device, const core::AttributeCollection& attributes);
    ~IdentifyInterface() override;

    virtual core::Status identify() = 0;
    virtual core::Status canRun() = 0;
    virtual std::unique_ptr<core::xml::XmlObject> toXmlObject() = 0;

    const core::Payload& getIdentifyData() const { return identifyData; }

protected:
    core::Payload identifyData;
};

}  // namespace dravo::features::identify
