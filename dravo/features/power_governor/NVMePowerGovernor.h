#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dravo/features/power_governor/PowerGovernorInterface.h"

namespace dravo::features::power_governor {

// The maker's NVMe drives: vendor feature C6h holds the mode; they report no power values.
class NVMePowerGovernor : public PowerGovernorInterface {
public:
    static constexpr std::uint8_t FEATURE_ID = 0xC6;

    explicit NVMePowerGovernor(std::shared_ptr<core::Device> device);
    ~NVMePowerGovernor() override;

    core::Status canRun(core::Status& status) override;
    core::Status getMode(core::Status& status, std::uint32_t& mode) override;
    core::Status setMode(core::Status& status, std::uint32_t mode) override;
    // The budget texts depend on the product line; other lines have none.
    std::string parseMode(std::uint32_t mode) override;
    // 34: not offered.
    core::Status getBurstPower(core::Status& status, std::uint16_t& milliwatts) override;
    core::Status getAveragePower(core::Status& status, std::uint16_t& milliwatts) override;
};

}  // namespace dravo::features::power_governor
