// Bus reset and media re-initialisation requests of the storage class drivers.
#pragma once

#include <cstdint>
#include <type_traits>

#include "platform/win/types.h"

#ifdef _WIN32
#include <winioctl.h>
#else
#define IOCTL_STORAGE_RESET_BUS CTL_CODE(IOCTL_STORAGE_BASE, 0x0400, METHOD_BUFFERED, FILE_READ_ACCESS)
#define IOCTL_STORAGE_REINITIALIZE_MEDIA CTL_CODE(IOCTL_STORAGE_BASE, 0x0590, METHOD_BUFFERED, FILE_WRITE_ACCESS)

typedef struct _STORAGE_BUS_RESET_REQUEST {
    UCHAR PathId;
} STORAGE_BUS_RESET_REQUEST, *PSTORAGE_BUS_RESET_REQUEST;
#endif

static_assert(IOCTL_STORAGE_RESET_BUS == 0x2D5000u && IOCTL_STORAGE_REINITIALIZE_MEDIA == 0x2D9640u);

static_assert(std::is_standard_layout_v<STORAGE_BUS_RESET_REQUEST> && sizeof(STORAGE_BUS_RESET_REQUEST) == 1);
