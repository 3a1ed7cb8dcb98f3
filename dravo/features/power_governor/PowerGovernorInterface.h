#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dravo/core/Status.h"
#include "dravo/features/Feature.h"

namespace dravo::features::power_governor {

// The power budget a drive runs under: mode 0, 1 or 2, and on ATA drives its burst and average
// power. Every operation fills the given status and returns it; out values are written only
// when the drive answered.
class PowerGovernorInterface : public Feature {
public:
    explicit PowerGovernorInterface(std::shared_ptr<core::Device> device);
    ~PowerGovernorInterface() override;

    virtual core::Status canRun(core::Status& status) = 0;
    virtual core::Status getMode(core::Status& status, std::uint32_t& mode) = 0;
    virtual core::Status setMode(core::Status& status, std::uint32_t mode) = 0;
    virtual std::string parseMode(std::uint32_t mode) = 0;
    // Milliwatts.
    virtual core::Status getBurstPower(core::Status& status, std::uint16_t& milliwatts) = 0;
    virtual core::Status getAveragePower(core::Status& status, std::uint16_t& milliwatts) = 0;

protected:
    // The valid modes; anything else is refused before the drive is asked.
    static constexpr std::uint32_t HIGHEST_MODE = 2;
    // The line every mode change leaves, valid or not.
    static void logGivenMode(std::uint32_t mode);
};

}  // namespace dravo::features::power_governor
