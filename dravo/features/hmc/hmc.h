#pragma once

#include <memory>

#include "dravo/core/Status.h"
#include "dravo/features/Feature.h"
#include "dravo/features/hmc/Commands_hmc.h"

namespace dravo::features::hmc {

// The host memory cache that the maker's NVMe driver keeps for one drive: its state, and
// switching it. Only that driver is asked; another maker's miniport may read the vendor codes
// otherwise.
class hmc : public Feature {
public:
    explicit hmc(std::shared_ptr<core::Device> device);
    ~hmc() override;

    virtual core::Status canRun();
    // The state as a status of its own kind; its message is the readable text.
    core::Status getHmcStatus();
    core::Status setHMCEnabled(bool enable);

private:
    // 165 off the maker's driver, 36 when the address does not fit its bytes.
    core::Status checkDriver() const;

    commands::hmc::HmcAddress address;
    // Whether PathID, TargetID and Lun each fit a byte.
    bool addressFits = true;
};

}  // namespace dravo::features::hmc
