// The disk class driver's device number of a disk or partition handle.
#pragma once

#include <cstddef>
#include <type_traits>

#include "platform/win/types.h"

#ifdef _WIN32
#include <winioctl.h>
#else
// No access bits are set, so a handle opened without read or write access is enough.
#define IOCTL_STORAGE_GET_DEVICE_NUMBER CTL_CODE(IOCTL_STORAGE_BASE, 0x0420, METHOD_BUFFERED, FILE_ANY_ACCESS)

typedef struct _STORAGE_DEVICE_NUMBER {
    DWORD DeviceType;
    // For a disk, the N of \\.\PhysicalDriveN.
    DWORD DeviceNumber;
    DWORD PartitionNumber;
} STORAGE_DEVICE_NUMBER, *PSTORAGE_DEVICE_NUMBER;
#endif

// Worked out: 0x2D << 16 is 0x2D0000, and 0x0420 << 2 adds 0x1080.
static_assert(IOCTL_STORAGE_GET_DEVICE_NUMBER == 0x2D1080u);
static_assert(std::is_standard_layout_v<STORAGE_DEVICE_NUMBER> && sizeof(STORAGE_DEVICE_NUMBER) == 12);
static_assert(offsetof(STORAGE_DEVICE_NUMBER, DeviceNumber) == 4 && offsetof(STORAGE_DEVICE_NUMBER, PartitionNumber) == 8);
