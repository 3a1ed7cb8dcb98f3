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

// The chipset RAID driver's NVMe interface: the same requests as "NvmeMini", addressed by the
// driver's disk id in ReturnCode instead of the port address.
#define NVME_RAID_MINIPORT_SIGNATURE "NvmeRAID"

// Control codes of the "NvmeMini" interface.
#define NVME_PASS_THROUGH_SRB_IO_CODE 0xE0002000u
#define NVME_PASS_THROUGH_VENDOR_SPECIFIC_ADMIN_COMMAND 0xE000380Cu
#define NVME_DEBUG_DRIVER_IDENTIFICATION 0xE0002030u

// The NVMe pass-through request of the "NvmeMini" interface; the data follows at DataBuffer
// (DataBufferLen bytes and one spare byte).
#pragma pack(push, 1)
typedef struct _NVME_PASS_THROUGH_IOCTL {
    SRB_IO_CONTROL SrbIoCtrl;
    UCHAR VendorSpecific[24];  // byte 0: CqeValidity, byte 1: CqeValidityError (driver answers)
    ULONG NVMeCmd[16];
    ULONG CplEntry[4];
    ULONG Direction;  // 0 none, 1 host to drive, 2 drive to host, 3 both
    ULONG QueueId;
    ULONG DataBufferLen;
    ULONG MetaDataLen;
    ULONG ReturnBufferLen;
    UCHAR DataBuffer[1];
} NVME_PASS_THROUGH_IOCTL, *PNVME_PASS_THROUGH_IOCTL;
#pragma pack(pop)

static_assert(std::is_standard_layout_v<NVME_PASS_THROUGH_IOCTL> && sizeof(NVME_PASS_THROUGH_IOCTL) == 153);
static_assert(offsetof(NVME_PASS_THROUGH_IOCTL, VendorSpecific) == 28 && offsetof(NVME_PASS_THROUGH_IOCTL, NVMeCmd) == 52);
static_assert(offsetof(NVME_PASS_THROUGH_IOCTL, CplEntry) == 116 && offsetof(NVME_PASS_THROUGH_IOCTL, Direction) == 132);
static_assert(offsetof(NVME_PASS_THROUGH_IOCTL, QueueId) == 136 && offsetof(NVME_PASS_THROUGH_IOCTL, DataBufferLen) == 140);
static_assert(offsetof(NVME_PASS_THROUGH_IOCTL, MetaDataLen) == 144 && offsetof(NVME_PASS_THROUGH_IOCTL, ReturnBufferLen) == 148);
static_assert(offsetof(NVME_PASS_THROUGH_IOCTL, DataBuffer) == 152);

#define NVME_FROM_HOST_TO_DEV 1u
#define NVME_FROM_DEV_TO_HOST 2u
#define NVME_BI_DIRECTION 3u
