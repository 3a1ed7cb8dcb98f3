#pragma once

#include <memory>

#include "dravo/features/nvme_features/NVMeFeature.h"

namespace dravo::features::nvme_features {

// Timestamp (0Eh): milliseconds, origin and synch in an 8-byte data structure rather than in
// dword 0. Readable only; the drive must announce the optional timestamp support.
class NVMeFeature_Timestamp : public NVMeFeature {
public:
    explicit NVMeFeature_Timestamp(std::shared_ptr<core::Device> device);
    core::Status canRun() override;
    core::Status getProperties(core::AttributeCollection& properties) override;
};

}  // namespace dravo::features::nvme_features
