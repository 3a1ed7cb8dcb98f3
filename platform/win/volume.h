// Volumes: the disk extents behind a drive letter's volume.
#pragma once

#include <cstddef>

#include "platform/win/types.h"

#ifdef _WIN32

// Declared by <winioctl.h>.

#else  // the platform layer's own declarations

#define IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS CTL_CODE(IOCTL_VOLUME_BASE, 0, METHOD_BUFFERED, FILE_ANY_ACCESS)

struct DISK_EXTENT {
    DWORD DiskNumber;
    LARGE_INTEGER StartingOffset;
    LARGE_INTEGER ExtentLength;
};

// A count, then as many extents as the volume has (the declared array holds one).
struct VOLUME_DISK_EXTENTS {
    DWORD NumberOfDiskExtents;
    DISK_EXTENT Extents[1];
};

#endif  // _WIN32

static_assert(IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS == 0x560000u);
static_assert(sizeof(DISK_EXTENT) == 24 && offsetof(DISK_EXTENT, StartingOffset) == 8 &&
              offsetof(DISK_EXTENT, ExtentLength) == 16);
static_assert(sizeof(VOLUME_DISK_EXTENTS) == 32 && offsetof(VOLUME_DISK_EXTENTS, Extents) == 8);
