#include "dravo/security/SecurityStatuses.h"
#include "dravo/core/StatusCategories.h"

namespace dravo::security::statuses {

core::Status genericTcgSecurityFailure() { return core::Status(core::categories::SECURITY, 1, "Generic TCG/Security failure."); }

}  // namespace dravo::security::statuses
