#pragma once

#include "dravo/features/nvme_features/NVMeFeature.h"

namespace dravo::features::nvme_features {

// Asynchronous event configuration (0Bh): which critical warnings and notices raise an event.
// A change reads the configuration first and writes back every bit it does not change.
class NVMeFeature_AsyncEventConfig : public NVMeFeature {
public:
    using NVMeFeature::NVMeFeature;
    core::Status setProperty(const core::Attribute& property) override;
    core::Status getProperties(core::AttributeCollection& properties) override;
};

}  // namespace dravo::features::nvme_features
