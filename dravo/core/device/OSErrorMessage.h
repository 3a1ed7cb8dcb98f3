#pragma once

#include <cstdint>
#include <string>

namespace dravo::core {

// The system's English text for a Windows error code, on one line (carriage returns and line
// feeds removed); empty when the system has no text for it.
std::string getOSErrorMessage(std::uint32_t errorCode);

}  // namespace dravo::core
