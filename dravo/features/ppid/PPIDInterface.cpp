#include "dravo/features/ppid/PPIDInterface.h"

#include <utility>

namespace dravo::features::ppid {

PPIDInterface::PPIDInterface(std::shared_ptr<core::Device> device) : Feature(std::move(device)) {}

PPIDInterface::~PPIDInterface() = default;

}  // namespace dravo::features::ppid
