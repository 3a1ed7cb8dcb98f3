#pragma once

#include <memory>

#include "dravo/core/AttributeCollection.h"
#include "dravo/core/Status.h"
#include "dravo/features/Feature.h"

namespace dravo::core {
class System;
}

namespace dravo::features::reset {

// Restarts an NVMe controller after a firmware commit: one reset command through the device
// (a bus reset, or the chipset RAID driver's vendor request), or a disable and enable of the
// controller's device node. None of the operations stores or reports its result.
class Reset : public Feature {
public:
    Reset(std::shared_ptr<core::Device> device, const core::AttributeCollection& attributes,
          std::shared_ptr<core::System> system);
    ~Reset() override;

    virtual core::Status canRun();
    // Success exactly when a reset command went out and the path reported success.
    virtual core::Status nvmeReset();
    virtual core::Status driverReset();
};

}  // namespace dravo::features::reset
