#pragma once

#include <cstdint>

#include "dravo/features/nvme_features/NVMeFeature.h"

namespace dravo::features::nvme_features {

// Interrupt coalescing (08h): aggregation threshold in bits 7:0, aggregation time in 15:8.
// Each setter changes one half and keeps the other as the drive reports it.
class NVMeFeature_InterruptCoalescing : public NVMeFeature {
public:
    using NVMeFeature::NVMeFeature;
    core::Status setProperty(const core::Attribute& property) override;
    core::Status getProperties(core::AttributeCollection& properties) override;

    core::Status setAggregateTime(std::uint16_t time);
    core::Status setAggregateThreshold(std::uint16_t threshold);

private:
    enum class Half { Threshold, Time };
    core::Status setHalf(Half half, std::uint16_t value);
};

}  // namespace dravo::features::nvme_features
