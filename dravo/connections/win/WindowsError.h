#pragma once

#include <cstdint>

#include "dravo/core/Status.h"

namespace dravo::connections {

// Category 1 with the code and the system's text for it.
core::Status windowsError(std::uint32_t code);

}  // namespace dravo::connections
