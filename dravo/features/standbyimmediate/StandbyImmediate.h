#pragma once

#include <memory>

#include "dravo/core/Status.h"
#include "dravo/features/Feature.h"

namespace dravo::features::standby_immediate {

// Sends one of the maker's ATA drives to standby (STANDBY IMMEDIATE) under a 20-second
// timeout for that one command.
class StandbyImmediate : public Feature {
public:
    explicit StandbyImmediate(std::shared_ptr<core::Device> device);
    ~StandbyImmediate() override;

    core::Status canRun();
    core::Status sendCommand();
};

}  // namespace dravo::features::standby_immediate
