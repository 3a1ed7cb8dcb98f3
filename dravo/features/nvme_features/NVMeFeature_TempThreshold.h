#pragma once

#include <cstdint>

#include "dravo/features/nvme_features/NVMeFeature.h"

namespace dravo::features::nvme_features {

// Temperature threshold (04h): the drive keeps kelvins, the tool shows and takes whole degrees
// Celsius (offset 273, integers only).
class NVMeFeature_TempThreshold : public NVMeFeature {
public:
    using NVMeFeature::NVMeFeature;
    core::Status setProperty(const core::Attribute& property) override;
    core::Status getProperties(core::AttributeCollection& properties) override;

    // 0 to 80 degrees Celsius.
    core::Status setTempThreshold(std::uint16_t celsius);
};

}  // namespace dravo::features::nvme_features
