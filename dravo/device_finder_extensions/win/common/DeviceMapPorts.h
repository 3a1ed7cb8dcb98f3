#pragma once

#include <string>
#include <vector>

#include "dravo/core/device/DeviceFinder.h"

namespace dravo::device_finder_extensions::win {

// The registry's list of SCSI ports, as both port-walking extensions read it.
inline constexpr char DEVICE_MAP_KEY[] = "HARDWARE\\DEVICEMAP\\Scsi";

// The subkey names of HARDWARE\DEVICEMAP\Scsi, in the registry's order. A machine without the
// key has no ports; a key that cannot be opened for another reason, or a subkey that cannot be
// enumerated before the end of the list, hides the ports it holds and is said as unread under
// the key's name (the names read before stay).
std::vector<std::string> deviceMapPortKeys(core::UnreadDeviceList& unread);

}  // namespace dravo::device_finder_extensions::win
