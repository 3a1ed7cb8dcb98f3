#pragma once

// The standard features whose whole value is completion dword 0 and that the tool only reads:
// arbitration (01h), power management (02h), error recovery (05h), volatile write cache (06h),
// number of queues (07h), interrupt vector configuration (09h) and write atomicity (0Ah). Each
// decodes dword 0 by its own field table; none can be changed through a property.

#include "dravo/features/nvme_features/NVMeFeature.h"

namespace dravo::features::nvme_features {

class NVMeFeature_Arbitration : public NVMeFeature {
public:
    using NVMeFeature::NVMeFeature;
    core::Status getProperties(core::AttributeCollection& properties) override;
};

class NVMeFeature_PowerManagement : public NVMeFeature {
public:
    using NVMeFeature::NVMeFeature;
    core::Status getProperties(core::AttributeCollection& properties) override;
};

class NVMeFeature_ErrorRecovery : public NVMeFeature {
public:
    using NVMeFeature::NVMeFeature;
    core::Status getProperties(core::AttributeCollection& properties) override;
};

class NVMeFeature_VolatileWriteCache : public NVMeFeature {
public:
    using NVMeFeature::NVMeFeature;
    // Refuses the product whose firmware does not implement the cache control.
    core::Status canRun() override;
    core::Status getProperties(core::AttributeCollection& properties) override;
};

class NVMeFeature_NumberOfQueues : public NVMeFeature {
public:
    using NVMeFeature::NVMeFeature;
    core::Status getProperties(core::AttributeCollection& properties) override;
};

class NVMeFeature_InterruptVectorConfig : public NVMeFeature {
public:
    using NVMeFeature::NVMeFeature;
    core::Status getProperties(core::AttributeCollection& properties) override;
};

class NVMeFeature_WriteAtomicity : public NVMeFeature {
public:
    using NVMeFeature::NVMeFeature;
    core::Status getProperties(core::AttributeCollection& properties) override;
};

}  // namespace dravo::features::nvme_features
