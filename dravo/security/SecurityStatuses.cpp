#include "dravo/security/SecurityStatuses.h"

namespace dravo::security::statuses {

core::Status genericTcgSecurityFailure() { return core::Status(14, 1, "Generic TCG/Security failure."); }

}  // namespace dravo::security::statuses
