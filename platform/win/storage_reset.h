// Bus reset and media re-initialisation requests of the storage class drivers.
#pragma once

#include <cstdint>
#include <type_traits>

#include "platform/win/types.h"

#define IOCTL_STORAGE_RESET_BUS CTL_CODE(IOCTL_STORAGE_BASE, 0x0400, METHOD_BUFFERED, FILE_READ_ACCESS)
#define IOCTL_STORAGE_REINITIALIZE_MEDIA CTL_CODE(IOCTL_STORAGE_BASE, 0x0590, METHOD_BUFFERED, FILE_WRITE_ACCESS)

typedef struct _STORAGE_BUS_RESET_REQUEST {
    UCHAR PathId;
} STORAGE_BUS_RESET_REQUEST, *PSTORAGE_BUS_RESET_REQUEST;

static_assert(std::is_standard_layout_v<STORAGE_BUS_RESET_REQUEST> && sizeof(STORAGE_BUS_RESET_REQUEST) == 1);
