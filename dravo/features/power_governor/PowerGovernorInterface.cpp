#include "dravo/features/power_governor/PowerGovernorInterface.h"

#include "dravo/core/Logging.h"
#include "dravo/core/device/Device.h"

namespace dravo::features::power_governor {

PowerGovernorInterface::PowerGovernorInterface(std::shared_ptr<core::Device> device) : Feature(std::move(device)) {}

PowerGovernorInterface::~PowerGovernorInterface() = default;

void PowerGovernorInterface::logGivenMode(std::uint32_t mode) { DRAVO_LOG(info) << "given mode value = " << mode; }

}  // namespace dravo::features::power_governor
