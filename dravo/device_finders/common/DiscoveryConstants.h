#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>

#include "platform/win/miniport.h"
#include "platform/win/types.h"

// Values shared by the device finders and the finder extensions. The command set "SCSI" itself
// is dravo::core::commandset::SCSI.
namespace dravo::device_finders::constants {

// Signature of the chipset RAID driver's NVMe interface, the 8 bytes of an SRB_IO_CONTROL
// Signature without terminator (declared with the miniport requests, for the paths as well).
inline const std::string NVME_RAID_SIGNATURE = NVME_RAID_MINIPORT_SIGNATURE;

struct ControlCode {
    std::uint32_t code;
    const char* name;
};

// Pairs of (number query, information query) that list the disks behind the chipset RAID
// driver, in the order they are tried.
struct ControlCodePair {
    ControlCode numberQuery;
    ControlCode informationQuery;
};

inline constexpr std::array<ControlCodePair, 3> KOVALD_DISK_LIST_CODES{{
    {{0xE0002028u, "NVME_GET_NUMBER_OF_PASSTHROUGH_DISKS"}, {0xE000202Cu, "NVME_GET_PASSTHROUGH_DISKS_INFORMATION"}},
    {{0xE0002030u, "NVME_GET_NUMBER_OF_JOURNALING_DRIVES"}, {0xE0002034u, "NVME_GET_JOURNALING_DRIVES_INFORMATION"}},
    {{0xE0002020u, "NVME_GET_NUMBER_OF_SPARE_DISKS"}, {0xE0002024u, "NVME_GET_SPARE_DISKS_INFORMATION"}},
}};

// The name of one of the codes above, or "Unknown IOCTL Code: 0x" and the code in 8 digits.
std::string kovaldControlCodeName(std::uint32_t code);

struct InterfaceClass {
    const char* name;
    GUID guid;
};

// The device-interface classes the disk-drive finder enumerates, in order.
inline constexpr std::array<InterfaceClass, 2> DISK_INTERFACE_CLASSES{{
    {"GUID_DEVINTERFACE_DISK", {0x53F56307, 0xB6BF, 0x11D0, {0x94, 0xF2, 0x00, 0xA0, 0xC9, 0x1E, 0xFB, 0x8B}}},
    {"GUID_DEVINTERFACE_STORAGE_SPACE_HIDDEN_DISK_POOL",
     {0x7FCCC86C, 0x228A, 0x40AD, {0x8A, 0x58, 0xF5, 0x90, 0xAF, 0x7B, 0xFD, 0xCE}}},
}};

}  // namespace dravo::device_finders::constants
