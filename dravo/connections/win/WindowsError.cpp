/*
 * Turns Windows error codes into statuses and recognises those that ask for administrator rights.
 */
#include "dravo/connections/win/WindowsError.h"
#include "dravo/core/StatusCategories.h"

#include "dravo/core/device/RequestFailure.h"
#include "dravo/core/device/System.win.h"
#include "platform/win/errors.h"

namespace dravo::connections {

// The code keeps its bits when made signed: 5 stays 5, while 0x80070005 becomes negative.
core::Status windowsError(std::uint32_t code)
{
    return core::Status(core::categories::WINDOWS_ERROR, static_cast<std::int32_t>(code), core::getOSErrorMessage(code));
}

bool isAccessDenied(const core::Status& status)
{
    return core::failures::wantsAdministrator(status);
}

}  // namespace dravo::connections
