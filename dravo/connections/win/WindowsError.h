#pragma once

#include <cstdint>

#include "dravo/core/Status.h"

namespace dravo::connections {

// Category 1 with the code and the system's text for it.
core::Status windowsError(std::uint32_t code);
// A system call refused for want of rights (core::failures::wantsAdministrator: access denied or
// elevation required): the program runs without administrator rights, and the device is there
// all the same.
bool isAccessDenied(const core::Status& status);
// What the user is told to do about such a refusal, wherever it is reported.
inline constexpr char RUN_AS_ADMINISTRATOR[] = "Run the program as an administrator.";

}  // namespace dravo::connections
