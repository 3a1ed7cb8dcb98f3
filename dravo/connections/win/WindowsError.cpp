#include "dravo/connections/win/WindowsError.h"

#include "dravo/core/device/System.win.h"

namespace dravo::connections {

core::Status windowsError(std::uint32_t code)
{
    return core::Status(1, static_cast<std::int32_t>(code), core::getOSErrorMessage(code));
}

}  // namespace dravo::connections
