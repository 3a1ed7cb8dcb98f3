#pragma once

#include "dravo/core/Status.h"

// The TCG library's one failure status (category 14).
namespace dravo::security::statuses {

core::Status genericTcgSecurityFailure();

}  // namespace dravo::security::statuses
