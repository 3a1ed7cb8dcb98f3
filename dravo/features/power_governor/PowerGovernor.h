#pragma once

#include <memory>

#include "dravo/features/Facade.h"
#include "dravo/features/power_governor/PowerGovernorInterface.h"

namespace dravo::features::power_governor {

class PowerGovernor : public Facade<PowerGovernorInterface> {
public:
    explicit PowerGovernor(std::shared_ptr<core::Device> device);
    ~PowerGovernor() override;

    core::Status setObject();
    core::Status canRun(core::Status& status) override;
    core::Status getMode(core::Status& status, std::uint32_t& mode) override;
    core::Status setMode(core::Status& status, std::uint32_t mode) override;
    // "" without an implementation.
    std::string parseMode(std::uint32_t mode) override;
    core::Status getBurstPower(core::Status& status, std::uint16_t& milliwatts) override;
    core::Status getAveragePower(core::Status& status, std::uint16_t& milliwatts) override;

private:
    template <class Operation>
    core::Status forwarded(core::Status& status, Operation&& operation);
};

}  // namespace dravo::features::power_governor
