#pragma once

#include <cstdint>
#include <memory>

#include "dravo/core/Status.h"
#include "dravo/features/Feature.h"
#include "dravo/features/sct/SCT.h"

namespace dravo::features::sct::feature_control {

// SCT Feature Control for one feature code of the maker's Gen3 SATA drives: reads the current
// state of the feature or sets it.
class FeatureControl : public Feature {
public:
    FeatureControl(std::shared_ptr<core::Device> device, std::uint16_t featureCode);
    ~FeatureControl() override;

    // 3 for a drive that is not one of the maker's Gen3 SATA drives, then the transport's
    // checks. Not kept as the feature's status.
    virtual core::Status canRun();
    // On success `value` receives the state the drive returned; on failure it is left alone.
    core::Status readValue(std::uint16_t& value);
    virtual core::Status setValue(std::uint16_t state);
    // Function 1 sets the state `value`, function 2 returns the current state.
    core::Status sendFeatureControlSct(std::uint16_t function, std::uint16_t value);

    SCT sct;
};

}  // namespace dravo::features::sct::feature_control
