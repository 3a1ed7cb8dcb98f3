// Pass-through, SMART and disk-layout requests of the inbox storage drivers, in the x64 layouts
// the drivers read. Every structure is declared once here and checked field by field, because
// a single byte of padding in the wrong place makes the driver read the wrong buffer. Built for
// Windows, the SDK declares them (the SCSI port header and winioctl.h) and the checks hold its
// declarations to the same layouts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "platform/win/types.h"

#ifdef _WIN32
#include <ntddscsi.h>
#include <winioctl.h>
#endif

// ---- Control codes ---------------------------------------------------------------------------

#ifndef _WIN32
#define IOCTL_SCSI_PASS_THROUGH_DIRECT \
    CTL_CODE(IOCTL_SCSI_BASE, 0x0405, METHOD_BUFFERED, FILE_READ_ACCESS | FILE_WRITE_ACCESS)
// CTL_CODE packs device type, access, function and method as type << 16 | access << 14 | function
// << 2 | method. With SCSI base 4, read and write access 3 and function 0x040C this gives 0x40000
// + 0xC000 + 0x1030 = 0x4D030, the value asserted below.
#define IOCTL_ATA_PASS_THROUGH_DIRECT \
    CTL_CODE(IOCTL_SCSI_BASE, 0x040C, METHOD_BUFFERED, FILE_READ_ACCESS | FILE_WRITE_ACCESS)
#define SMART_SEND_DRIVE_COMMAND CTL_CODE(IOCTL_DISK_BASE, 0x0021, METHOD_BUFFERED, FILE_READ_ACCESS | FILE_WRITE_ACCESS)
#define SMART_RCV_DRIVE_DATA CTL_CODE(IOCTL_DISK_BASE, 0x0022, METHOD_BUFFERED, FILE_READ_ACCESS | FILE_WRITE_ACCESS)
// FILE_ANY_ACCESS puts no access bits in the code, so a handle opened without read access can
// still send it. The older request on the next line carries the read bit (0x4000), so its handle
// must be opened for reading.
#define IOCTL_DISK_GET_DRIVE_LAYOUT_EX CTL_CODE(IOCTL_DISK_BASE, 0x0014, METHOD_BUFFERED, FILE_ANY_ACCESS)
#define IOCTL_DISK_GET_DRIVE_LAYOUT CTL_CODE(IOCTL_DISK_BASE, 0x0003, METHOD_BUFFERED, FILE_READ_ACCESS)
#endif

static_assert(IOCTL_SCSI_PASS_THROUGH_DIRECT == 0x4D014u && IOCTL_ATA_PASS_THROUGH_DIRECT == 0x4D030u);
static_assert(SMART_SEND_DRIVE_COMMAND == 0x7C084u && SMART_RCV_DRIVE_DATA == 0x7C088u);
static_assert(IOCTL_DISK_GET_DRIVE_LAYOUT_EX == 0x70050u && IOCTL_DISK_GET_DRIVE_LAYOUT == 0x7400Cu);

// ---- SCSI pass-through -----------------------------------------------------------------------

#ifndef _WIN32
#define SCSI_IOCTL_DATA_OUT 0
// The direction is named from the host's side: IN moves data from the device into the caller's
// buffer. These values go into DataIn, which is not a plain yes/no flag because OUT is 0 and
// UNSPECIFIED is 2.
#define SCSI_IOCTL_DATA_IN 1
#define SCSI_IOCTL_DATA_UNSPECIFIED 2

struct SCSI_PASS_THROUGH_DIRECT {
    USHORT Length;
    UCHAR ScsiStatus;
    UCHAR PathId;
    UCHAR TargetId;
    UCHAR Lun;
    UCHAR CdbLength;
    UCHAR SenseInfoLength;
    UCHAR DataIn;
    ULONG DataTransferLength;
    // Counted in seconds.
    ULONG TimeOutValue;
    // The data does not travel inside the request. This is the caller's own buffer, which must
    // stay valid until the request completes.
    PVOID DataBuffer;
    // A byte offset from the start of this structure, not a pointer, so the sense buffer has to
    // lie in the same block of memory as the request, past the structure's fields.
    ULONG SenseInfoOffset;
    UCHAR Cdb[16];
};
using PSCSI_PASS_THROUGH_DIRECT = SCSI_PASS_THROUGH_DIRECT*;
#endif

static_assert(std::is_standard_layout_v<SCSI_PASS_THROUGH_DIRECT> && sizeof(SCSI_PASS_THROUGH_DIRECT) == 56);
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, ScsiStatus) == 2 && offsetof(SCSI_PASS_THROUGH_DIRECT, PathId) == 3);
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, CdbLength) == 6 && offsetof(SCSI_PASS_THROUGH_DIRECT, DataIn) == 8);
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, TargetId) == 4 && offsetof(SCSI_PASS_THROUGH_DIRECT, Lun) == 5);
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, SenseInfoLength) == 7);
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, DataTransferLength) == 12);
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, TimeOutValue) == 16);
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, DataBuffer) == 24);
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, SenseInfoOffset) == 32);
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, Cdb) == 36);

// ---- ATA pass-through ------------------------------------------------------------------------

#ifndef _WIN32
#define ATA_FLAGS_DRDY_REQUIRED 0x01
#define ATA_FLAGS_DATA_IN 0x02
#define ATA_FLAGS_DATA_OUT 0x04
// Marks a command whose registers are 16 bits wide in effect; the driver then also uses
// PreviousTaskFile for the high-order bytes.
#define ATA_FLAGS_48BIT_COMMAND 0x08
#define ATA_FLAGS_USE_DMA 0x10

// The four bytes after ReservedAsUlong are padding that brings DataBuffer to 24. The two task
// files then end exactly at 48, so unlike the SCSI request this one has no padding at its end.
struct ATA_PASS_THROUGH_DIRECT {
    USHORT Length;
    USHORT AtaFlags;
    UCHAR PathId;
    UCHAR TargetId;
    UCHAR Lun;
    UCHAR ReservedAsUchar;
    ULONG DataTransferLength;
    ULONG TimeOutValue;
    ULONG ReservedAsUlong;
    PVOID DataBuffer;
    // The high-order register bytes of a 48-bit command, laid out like CurrentTaskFile. A sector
    // count of 0x0100, for example, puts 0x01 here and 0x00 in the current file.
    UCHAR PreviousTaskFile[8];
    // In register order: features, sector count, the three LBA bytes, device, command, reserved.
    // On return the driver overwrites it with the drive's registers, so error is read at index 0
    // and status at index 6; a caller that needs the sent values must keep its own copy.
    UCHAR CurrentTaskFile[8];
};
using PATA_PASS_THROUGH_DIRECT = ATA_PASS_THROUGH_DIRECT*;
#endif

// Windows publishes this flag with the others; MinGW-w64's SCSI port header lacks it.
#ifndef ATA_FLAGS_NO_MULTIPLE
#define ATA_FLAGS_NO_MULTIPLE 0x20
#endif

static_assert(std::is_standard_layout_v<ATA_PASS_THROUGH_DIRECT> && sizeof(ATA_PASS_THROUGH_DIRECT) == 48);
static_assert(offsetof(ATA_PASS_THROUGH_DIRECT, AtaFlags) == 2 && offsetof(ATA_PASS_THROUGH_DIRECT, PathId) == 4);
static_assert(offsetof(ATA_PASS_THROUGH_DIRECT, DataTransferLength) == 8);
static_assert(offsetof(ATA_PASS_THROUGH_DIRECT, TimeOutValue) == 12);
static_assert(offsetof(ATA_PASS_THROUGH_DIRECT, ReservedAsUlong) == 16);
static_assert(offsetof(ATA_PASS_THROUGH_DIRECT, DataBuffer) == 24);
static_assert(offsetof(ATA_PASS_THROUGH_DIRECT, PreviousTaskFile) == 32);
static_assert(offsetof(ATA_PASS_THROUGH_DIRECT, CurrentTaskFile) == 40);

// ---- SMART -----------------------------------------------------------------------------------

#ifndef _WIN32
#pragma pack(push, 1)
struct IDEREGS {
    BYTE bFeaturesReg;
    BYTE bSectorCountReg;
    BYTE bSectorNumberReg;
    BYTE bCylLowReg;
    BYTE bCylHighReg;
    BYTE bDriveHeadReg;
    BYTE bCommandReg;
    BYTE bReserved;
};

// One-byte packing does not move any field here, as each already falls on its natural boundary. It
// only removes the padding at the end, keeping sizeof at 33 instead of 36.
struct SENDCMDINPARAMS {
    DWORD cBufferSize;
    IDEREGS irDriveRegs;
    BYTE bDriveNumber;
    BYTE bReserved[3];
    DWORD dwReserved[4];
    BYTE bBuffer[1];
};

struct DRIVERSTATUS {
    BYTE bDriverError;
    // The drive's error register, meaningful when bDriverError is SMART_IDE_ERROR; the other
    // driver errors do not come from the drive.
    BYTE bIDEError;
    BYTE bReserved[2];
    DWORD dwReserved[2];
};

struct SENDCMDOUTPARAMS {
    DWORD cBufferSize;
    DRIVERSTATUS DriverStatus;
    BYTE bBuffer[1];
};
#pragma pack(pop)
#endif

// The request without its data array, and the answer's head before the data.
inline constexpr std::size_t SENDCMDINPARAMS_HEAD = offsetof(SENDCMDINPARAMS, bBuffer);
inline constexpr std::size_t SENDCMDOUTPARAMS_HEAD = offsetof(SENDCMDOUTPARAMS, bBuffer);

// bDriverError values the disk driver reports.
#ifndef _WIN32
#define SMART_NO_ERROR 0
#define SMART_IDE_ERROR 1
#define SMART_INVALID_FLAG 2
#define SMART_INVALID_COMMAND 3
#define SMART_INVALID_BUFFER 4
#define SMART_INVALID_DRIVE 5
#define SMART_INVALID_IOCTL 6
#define SMART_ERROR_NO_MEM 7
#define SMART_INVALID_REGISTER 8
#define SMART_NOT_SUPPORTED 9
#define SMART_NO_IDE_DEVICE 10
#endif

static_assert(sizeof(IDEREGS) == 8 && sizeof(DRIVERSTATUS) == 12);
// sizeof includes the one placeholder byte of bBuffer, so buffer sizes should be built from the
// HEAD constants. An answer with one 512-byte sector takes 16 + 512 = 528 bytes, where sizeof +
// 512 would give 529.
static_assert(sizeof(SENDCMDINPARAMS) == 33 && SENDCMDINPARAMS_HEAD == 32);
static_assert(offsetof(SENDCMDINPARAMS, irDriveRegs) == 4 && offsetof(SENDCMDINPARAMS, bDriveNumber) == 12);
static_assert(offsetof(SENDCMDINPARAMS, dwReserved) == 16);
static_assert(sizeof(SENDCMDOUTPARAMS) == 17 && SENDCMDOUTPARAMS_HEAD == 16);
static_assert(offsetof(SENDCMDOUTPARAMS, DriverStatus) == 4);

// ---- Disk layouts ----------------------------------------------------------------------------

#ifndef _WIN32
enum PARTITION_STYLE : DWORD { PARTITION_STYLE_MBR = 0, PARTITION_STYLE_GPT = 1, PARTITION_STYLE_RAW = 2 };

#define PARTITION_ENTRY_UNUSED 0x00
#define PARTITION_IFS 0x07

struct PARTITION_INFORMATION_MBR {
    BYTE PartitionType;
    BOOLEAN BootIndicator;
    BOOLEAN RecognizedPartition;
    DWORD HiddenSectors;
    GUID PartitionId;
};

struct PARTITION_INFORMATION_GPT {
    GUID PartitionType;
    GUID PartitionId;
    DWORD64 Attributes;
    WCHAR Name[36];
};

// The union needs 8-byte alignment because of the GPT Attributes field, so it starts at 32
// although the flags end at 30. The GPT member sets the size for both styles: 32 + 112 = 144.
// PartitionStyle must be read first, as it tells which member is valid.
struct PARTITION_INFORMATION_EX {
    PARTITION_STYLE PartitionStyle;
    LARGE_INTEGER StartingOffset;
    LARGE_INTEGER PartitionLength;
    DWORD PartitionNumber;
    BOOLEAN RewritePartition;
    BOOLEAN IsServicePartition;
    union {
        PARTITION_INFORMATION_MBR Mbr;
        PARTITION_INFORMATION_GPT Gpt;
    };
};

struct DRIVE_LAYOUT_INFORMATION_MBR {
    ULONG Signature;
    ULONG CheckSum;
};

struct DRIVE_LAYOUT_INFORMATION_GPT {
    GUID DiskId;
    LARGE_INTEGER StartingUsableOffset;
    LARGE_INTEGER UsableLength;
    ULONG MaxPartitionCount;
};

// PartitionEntry is declared with one element but continues for PartitionCount entries, so a
// buffer for n partitions needs 48 + 144 * n bytes, or 624 for four. The union is always 40 bytes,
// so the entries start at 48 on MBR disks too.
struct DRIVE_LAYOUT_INFORMATION_EX {
    DWORD PartitionStyle;
    DWORD PartitionCount;
    union {
        DRIVE_LAYOUT_INFORMATION_MBR Mbr;
        DRIVE_LAYOUT_INFORMATION_GPT Gpt;
    };
    PARTITION_INFORMATION_EX PartitionEntry[1];
};

struct PARTITION_INFORMATION {
    LARGE_INTEGER StartingOffset;
    LARGE_INTEGER PartitionLength;
    DWORD HiddenSectors;
    DWORD PartitionNumber;
    BYTE PartitionType;
    BOOLEAN BootIndicator;
    BOOLEAN RecognizedPartition;
    BOOLEAN RewritePartition;
};

// The older layout has no style field or GPT member, and its entries are 32 bytes starting at 8.
// Four entries take 8 + 4 * 32 = 136 bytes.
struct DRIVE_LAYOUT_INFORMATION {
    DWORD PartitionCount;
    DWORD Signature;
    PARTITION_INFORMATION PartitionEntry[1];
};
#endif

inline constexpr std::size_t DRIVE_LAYOUT_EX_HEAD = offsetof(DRIVE_LAYOUT_INFORMATION_EX, PartitionEntry);
inline constexpr std::size_t DRIVE_LAYOUT_HEAD = offsetof(DRIVE_LAYOUT_INFORMATION, PartitionEntry);

static_assert(sizeof(PARTITION_INFORMATION_MBR) == 24 && sizeof(PARTITION_INFORMATION_GPT) == 112);
static_assert(sizeof(PARTITION_INFORMATION_EX) == 144);
static_assert(offsetof(PARTITION_INFORMATION_EX, StartingOffset) == 8);
static_assert(offsetof(PARTITION_INFORMATION_EX, PartitionLength) == 16);
static_assert(offsetof(PARTITION_INFORMATION_EX, PartitionNumber) == 24);
static_assert(offsetof(PARTITION_INFORMATION_EX, RewritePartition) == 28);
static_assert(offsetof(PARTITION_INFORMATION_EX, Mbr) == 32 && offsetof(PARTITION_INFORMATION_EX, Gpt) == 32);
static_assert(offsetof(PARTITION_INFORMATION_MBR, PartitionType) == 0 && offsetof(PARTITION_INFORMATION_GPT, PartitionType) == 0);
static_assert(sizeof(DRIVE_LAYOUT_INFORMATION_GPT) == 40 && DRIVE_LAYOUT_EX_HEAD == 48);
static_assert(offsetof(DRIVE_LAYOUT_INFORMATION_EX, PartitionCount) == 4);
static_assert(offsetof(DRIVE_LAYOUT_INFORMATION_EX, Mbr) == 8 && offsetof(DRIVE_LAYOUT_INFORMATION_EX, Gpt) == 8);
static_assert(sizeof(DRIVE_LAYOUT_INFORMATION_EX) == 48 + 144);
// The fields end at 28; the 64-bit members round the size up to 32, which is also the step from
// one entry to the next.
static_assert(sizeof(PARTITION_INFORMATION) == 32 && offsetof(PARTITION_INFORMATION, PartitionType) == 24);
static_assert(offsetof(PARTITION_INFORMATION, HiddenSectors) == 16);
static_assert(DRIVE_LAYOUT_HEAD == 8 && sizeof(DRIVE_LAYOUT_INFORMATION) == 8 + 32);

// The partition type of the Microsoft reserved partition on GPT disks, which holds no data.
inline constexpr GUID PARTITION_MSFT_RESERVED_GUID = {
    0xE3C9E316, 0x0B5C, 0x4DB8, {0x81, 0x7D, 0xF9, 0x2D, 0xF0, 0x02, 0x15, 0xAE}};
// The basic data partition type.
inline constexpr GUID PARTITION_BASIC_DATA_GUID = {
    0xEBD0A0A2, 0xB9E5, 0x4433, {0x87, 0xC0, 0x68, 0xB6, 0xB7, 0x26, 0x99, 0xC7}};
