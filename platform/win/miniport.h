// Private requests to SCSI miniport drivers (IOCTL_SCSI_MINIPORT): an SRB_IO_CONTROL header,
// whose signature names the driver interface, followed by the request body.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "platform/win/types.h"

#define IOCTL_SCSI_MINIPORT CTL_CODE(IOCTL_SCSI_BASE, 0x0402, METHOD_BUFFERED, FILE_READ_ACCESS | FILE_WRITE_ACCESS)

#pragma pack(push, 1)
typedef struct _SRB_IO_CONTROL {
    ULONG HeaderLength;
    UCHAR Signature[8];
    ULONG Timeout;
    ULONG ControlCode;
    ULONG ReturnCode;
    ULONG Length;
} SRB_IO_CONTROL, *PSRB_IO_CONTROL;
#pragma pack(pop)

static_assert(std::is_standard_layout_v<SRB_IO_CONTROL> && sizeof(SRB_IO_CONTROL) == 28);
static_assert(offsetof(SRB_IO_CONTROL, Signature) == 4 && offsetof(SRB_IO_CONTROL, Timeout) == 12);
static_assert(offsetof(SRB_IO_CONTROL, ControlCode) == 16 && offsetof(SRB_IO_CONTROL, ReturnCode) == 20);
static_assert(offsetof(SRB_IO_CONTROL, Length) == 24);

// The "NvmeMini" interface of NVMe miniport drivers.
#define NVME_MINIPORT_SIGNATURE "NvmeMini"
// Request code of the controller reset.
#define NVME_MINIPORT_RESET_CONTROL_CODE 0xE0002010u
// The driver acts on a reset request only when this marker stands in body bytes 4 to 7, so a
// stray request with the reset code alone cannot take the controller down.
#define NVME_MINIPORT_RESET_MARKER 0x4E525354u
