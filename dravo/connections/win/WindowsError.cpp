#include "dravo/connections/win/WindowsError.h"

#include "dravo/core/device/System.win.h"
#include "platform/win/errors.h"

namespace dravo::connections {

core::Status windowsError(std::uint32_t code)
{
    return core::Status(1, static_cast<std::int32_t>(code), core::getOSErrorMessage(code));
}

bool isAccessDenied(const core::Status& status)
{
    return status.category == 1 && status.code == static_cast<std::int32_t>(ERROR_ACCESS_DENIED);
}

}  // namespace dravo::connections
