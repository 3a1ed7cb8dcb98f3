#include "dravo/features/identify/IdentifyInterface.h"

#include "dravo/core/device/Device.h"

namespace dravo::features::identify {

IdentifyInterface::IdentifyInterface(std::shared_ptr<core::Device> device) : Feature(std::move(device)) {}

IdentifyInterface::IdentifyInterface(std::shared_ptr<core::Device> device, const core::AttributeCollection& attributes)
    : Feature(std::move(device), attributes)
{
}

IdentifyInterface::~IdentifyInterface() = default;

}  // namespace dravo::features::identify
