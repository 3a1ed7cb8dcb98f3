// Private requests to SCSI miniport drivers (IOCTL_SCSI_MINIPORT): an SRB_IO_CONTROL header,
// whose signature names the driver interface, followed by the request body. Built for Windows,
// the header and its control code are the SDK's (the SCSI port header); the driver interfaces
// behind them are the drivers' own and declared here on both builds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "platform/win/types.h"

#ifdef _WIN32
#include <ntddscsi.h>
#else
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
#endif

static_assert(IOCTL_SCSI_MINIPORT == 0x4D008u);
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

// The register-level (MMIO) request of the "NvmeMini" interface: the header, four unused bytes,
// the function's general-purpose value, then the data. Its control code is
// NVME_MINIPORT_MMIO_BASE | (function << 2).
#define NVME_MINIPORT_MMIO_BASE 0xE0000000u
#pragma pack(push, 1)
typedef struct _NVME_MINI_MMIO_REQUEST {
    SRB_IO_CONTROL SrbIoCtrl;
    ULONG Reserved;
    ULONG GeneralPurpose;
} NVME_MINI_MMIO_REQUEST, *PNVME_MINI_MMIO_REQUEST;
#pragma pack(pop)
static_assert(std::is_standard_layout_v<NVME_MINI_MMIO_REQUEST> && sizeof(NVME_MINI_MMIO_REQUEST) == 36);
static_assert(offsetof(NVME_MINI_MMIO_REQUEST, GeneralPurpose) == 32);

// ---- The chipset RAID driver's own interfaces -----------------------------------------------

#define QURX_NVME_SIGNATURE "OrvikNvm"
#define QURX_FIRMWARE_SIGNATURE "OrvikFw "
#define QURX_REMAP_SIGNATURE "OrvikRmp"
#define QURX_IOCTL_NVME_PASS_THROUGH 0xF0002808u
#define IOCTL_RAID_FIRMWARE 0xF0000040u
#define IOCTL_REMAPPORT_GET_PATHIDS_IMPLEMENTED 0x80000D02u
#define IOCTL_REMAPPORT_GET_TARGETIDS_IMPLEMENTED 0x80000D03u
// The "OrvikNvm" ReturnCode of a request the driver carried out; "OrvikFw " answers 0.
#define QURX_NVME_SUCCESS 1u

// The host memory cache of the maker's NVMe driver: the drive's SCSI address goes in
// ReturnCode (PathId << 16 | TargetId << 8 | Lun) and comes back as the driver's return code.
#define HMC_SIGNATURE "HMCACHE "
#define HMC_IOCTL_GET_STATUS 0x80002004u
#define HMC_IOCTL_ENABLE 0x80002010u
#define HMC_IOCTL_DISABLE 0x80002014u
#define HMC_RETURN_SUCCESS 1u

// A drive behind the RAID controller: the fixed first byte, then its SCSI address.
#pragma pack(push, 1)
typedef struct _QURX_DRIVE_ADDRESS {
    UCHAR Fixed;
    UCHAR PathId;
    UCHAR TargetId;
    UCHAR Lun;
} QURX_DRIVE_ADDRESS;

// "OrvikNvm" NVMe pass-through: the data follows at DataOffset (164).
typedef struct _QURX_NVME_PASS_THROUGH {
    SRB_IO_CONTROL SrbIoCtrl;
    QURX_DRIVE_ADDRESS Address;
    ULONG Command[16];
    UCHAR IoQueue;         // 1 for a command of an I/O queue
    UCHAR Completion[16];  // the driver writes the completion entry here
    UCHAR Gap[3];
    ULONG DataOffset;
    ULONG DataLength;
    UCHAR Reserved[40];
} QURX_NVME_PASS_THROUGH;

// "OrvikFw ": the firmware request block follows the address; its function's structure starts
// at DataBufferOffset (56).
typedef struct _QURX_FIRMWARE_REQUEST {
    SRB_IO_CONTROL SrbIoCtrl;
    QURX_DRIVE_ADDRESS Address;
} QURX_FIRMWARE_REQUEST;

// "OrvikRmp": the header alone, ReturnCode carrying the address in and the mask out.
typedef struct _REMAP_PORT_REQUEST {
    SRB_IO_CONTROL SrbIoCtrl;
    UCHAR Unused[9];
} REMAP_PORT_REQUEST;

// "NvmeRAID" disk interface of the Kovald controller: a count, then the member-disk records.
typedef struct _KOVALD_DISK_COUNT_REQUEST {
    SRB_IO_CONTROL SrbIoCtrl;
    ULONG Count;
} KOVALD_DISK_COUNT_REQUEST;

typedef struct _KOVALD_MEMBER_DISK_RECORD {
    ULONG DiskId;
    UCHAR ModelNumber[40];
    UCHAR FirmwareRevision[8];
    UCHAR SerialNumber[40];
} KOVALD_MEMBER_DISK_RECORD;
#pragma pack(pop)

static_assert(std::is_standard_layout_v<QURX_NVME_PASS_THROUGH> && sizeof(QURX_NVME_PASS_THROUGH) == 164);
static_assert(offsetof(QURX_NVME_PASS_THROUGH, Address) == 28 && offsetof(QURX_NVME_PASS_THROUGH, Command) == 32);
static_assert(offsetof(QURX_NVME_PASS_THROUGH, IoQueue) == 96 && offsetof(QURX_NVME_PASS_THROUGH, Completion) == 97);
static_assert(offsetof(QURX_NVME_PASS_THROUGH, DataOffset) == 116 && offsetof(QURX_NVME_PASS_THROUGH, DataLength) == 120);
static_assert(sizeof(QURX_FIRMWARE_REQUEST) == 32);
static_assert(sizeof(REMAP_PORT_REQUEST) == 37);
static_assert(sizeof(KOVALD_DISK_COUNT_REQUEST) == 32 && offsetof(KOVALD_DISK_COUNT_REQUEST, Count) == 28);
static_assert(sizeof(KOVALD_MEMBER_DISK_RECORD) == 92);
static_assert(offsetof(KOVALD_MEMBER_DISK_RECORD, FirmwareRevision) == 44 &&
              offsetof(KOVALD_MEMBER_DISK_RECORD, SerialNumber) == 52);
