#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dravo/features/power_governor/PowerGovernorInterface.h"

namespace dravo::features::power_governor {

// The maker's Gen3 SATA drives: SCT feature control D001h holds the mode, D003h the burst and
// D004h the average power in milliwatts.
class ATAPowerGovernor : public PowerGovernorInterface {
public:
    static constexpr std::uint16_t MODE_CODE = 0xD001;
    static constexpr std::uint16_t BURST_POWER_CODE = 0xD003;
    static constexpr std::uint16_t AVERAGE_POWER_CODE = 0xD004;

    explicit ATAPowerGovernor(std::shared_ptr<core::Device> device);
    ~ATAPowerGovernor() override;

    core::Status canRun(core::Status& status) override;
    core::Status getMode(core::Status& status, std::uint32_t& mode) override;
    core::Status setMode(core::Status& status, std::uint32_t mode) override;
    std::string parseMode(std::uint32_t mode) override;
    core::Status getBurstPower(core::Status& status, std::uint16_t& milliwatts) override;
    core::Status getAveragePower(core::Status& status, std::uint16_t& milliwatts) override;

private:
    core::Status readState(core::Status& status, std::uint16_t code, std::uint16_t& state);
};

}  // namespace dravo::features::power_governor
