#pragma once

namespace dravo::features::firmware_update {

// The chipset-RAID driver version up to which the firmware update insists on its driver-version
// precondition: older drivers of that family mishandle the firmware download of member drives.
inline constexpr char DRIVER_VERSION_THRESHOLD[] = "17.8.9.1074";

}  // namespace dravo::features::firmware_update
