// What the storage stack reports about a disk without asking the drive: the device descriptor
// of the standard property query, the disk geometry and length, and the SCSI address of the
// disk's place. x64 layouts; the callers read these at fixed offsets, so each one is checked
// (against the SDK's declarations when built for Windows).
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "platform/win/storage_nvme.h"
#include "platform/win/types.h"

#ifdef _WIN32
#include <ntddscsi.h>
#include <winioctl.h>
#endif

// ---- Control codes ---------------------------------------------------------------------------

#ifndef _WIN32
#define IOCTL_DISK_GET_DRIVE_GEOMETRY CTL_CODE(IOCTL_DISK_BASE, 0x0000, METHOD_BUFFERED, FILE_ANY_ACCESS)
#define IOCTL_DISK_GET_DRIVE_GEOMETRY_EX CTL_CODE(IOCTL_DISK_BASE, 0x0028, METHOD_BUFFERED, FILE_ANY_ACCESS)
#define IOCTL_DISK_GET_LENGTH_INFO CTL_CODE(IOCTL_DISK_BASE, 0x0017, METHOD_BUFFERED, FILE_READ_ACCESS)
#define IOCTL_SCSI_GET_ADDRESS CTL_CODE(IOCTL_SCSI_BASE, 0x0406, METHOD_BUFFERED, FILE_ANY_ACCESS)
#endif

static_assert(IOCTL_DISK_GET_DRIVE_GEOMETRY == 0x70000u && IOCTL_DISK_GET_DRIVE_GEOMETRY_EX == 0x700A0u);
static_assert(IOCTL_DISK_GET_LENGTH_INFO == 0x7405Cu && IOCTL_SCSI_GET_ADDRESS == 0x41018u);

// ---- Device descriptor -----------------------------------------------------------------------

#ifndef _WIN32
enum STORAGE_BUS_TYPE : int32_t {
    BusTypeUnknown = 0x00,
    BusTypeScsi = 0x01,
    BusTypeAtapi = 0x02,
    BusTypeAta = 0x03,
    BusType1394 = 0x04,
    BusTypeSsa = 0x05,
    BusTypeFibre = 0x06,
    BusTypeUsb = 0x07,
    BusTypeRAID = 0x08,
    BusTypeiScsi = 0x09,
    BusTypeSas = 0x0A,
    BusTypeSata = 0x0B,
    BusTypeSd = 0x0C,
    BusTypeMmc = 0x0D,
    BusTypeVirtual = 0x0E,
    BusTypeFileBackedVirtual = 0x0F,
    BusTypeSpaces = 0x10,
    BusTypeNvme = 0x11,
    BusTypeSCM = 0x12,
    BusTypeUfs = 0x13,
    BusTypeMax = 0x14,
    BusTypeMaxReserved = 0x7F,
};
using PSTORAGE_BUS_TYPE = STORAGE_BUS_TYPE*;

// The answer to StorageDeviceProperty. The offsets count from the start of the descriptor and
// point at zero-terminated texts inside the returned bytes; 0 means the stack has no such text.
struct STORAGE_DEVICE_DESCRIPTOR {
    DWORD Version;
    DWORD Size;
    BYTE DeviceType;
    BYTE DeviceTypeModifier;
    BOOLEAN RemovableMedia;
    BOOLEAN CommandQueueing;
    DWORD VendorIdOffset;
    DWORD ProductIdOffset;
    DWORD ProductRevisionOffset;
    DWORD SerialNumberOffset;
    STORAGE_BUS_TYPE BusType;
    DWORD RawPropertiesLength;
    BYTE RawDeviceProperties[ANYSIZE_ARRAY];
};
using PSTORAGE_DEVICE_DESCRIPTOR = STORAGE_DEVICE_DESCRIPTOR*;
#endif

static_assert(BusTypeSata == 0x0B && BusTypeRAID == 0x08 && BusTypeNvme == 0x11 && BusTypeSpaces == 0x10);
static_assert(sizeof(STORAGE_BUS_TYPE) == 4);

static_assert(std::is_standard_layout_v<STORAGE_DEVICE_DESCRIPTOR> && sizeof(STORAGE_DEVICE_DESCRIPTOR) == 40);
static_assert(offsetof(STORAGE_DEVICE_DESCRIPTOR, DeviceType) == 8);
static_assert(offsetof(STORAGE_DEVICE_DESCRIPTOR, RemovableMedia) == 10);
static_assert(offsetof(STORAGE_DEVICE_DESCRIPTOR, VendorIdOffset) == 12);
static_assert(offsetof(STORAGE_DEVICE_DESCRIPTOR, ProductIdOffset) == 16);
static_assert(offsetof(STORAGE_DEVICE_DESCRIPTOR, ProductRevisionOffset) == 20);
static_assert(offsetof(STORAGE_DEVICE_DESCRIPTOR, SerialNumberOffset) == 24);
static_assert(offsetof(STORAGE_DEVICE_DESCRIPTOR, BusType) == 28);
static_assert(offsetof(STORAGE_DEVICE_DESCRIPTOR, RawPropertiesLength) == 32);
static_assert(offsetof(STORAGE_DEVICE_DESCRIPTOR, RawDeviceProperties) == 36);

// ---- Geometry and length ---------------------------------------------------------------------

#ifndef _WIN32
// Only the value a hard disk reports; the floppy and tape values are of no use here.
enum MEDIA_TYPE : int32_t {
    FixedMedia = 0x0C,
};
using PMEDIA_TYPE = MEDIA_TYPE*;

struct DISK_GEOMETRY {
    LARGE_INTEGER Cylinders;
    MEDIA_TYPE MediaType;
    DWORD TracksPerCylinder;
    DWORD SectorsPerTrack;
    DWORD BytesPerSector;
};
using PDISK_GEOMETRY = DISK_GEOMETRY*;
#endif

static_assert(std::is_standard_layout_v<DISK_GEOMETRY> && sizeof(DISK_GEOMETRY) == 24);
static_assert(offsetof(DISK_GEOMETRY, MediaType) == 8 && offsetof(DISK_GEOMETRY, TracksPerCylinder) == 12);
static_assert(offsetof(DISK_GEOMETRY, SectorsPerTrack) == 16 && offsetof(DISK_GEOMETRY, BytesPerSector) == 20);

#ifndef _WIN32
// The partition and detection information that can follow DiskSize is not asked for here.
struct DISK_GEOMETRY_EX {
    DISK_GEOMETRY Geometry;
    LARGE_INTEGER DiskSize;
    BYTE Data[ANYSIZE_ARRAY];
};
using PDISK_GEOMETRY_EX = DISK_GEOMETRY_EX*;
#endif

static_assert(std::is_standard_layout_v<DISK_GEOMETRY_EX> && sizeof(DISK_GEOMETRY_EX) == 40);
static_assert(offsetof(DISK_GEOMETRY_EX, DiskSize) == 24 && offsetof(DISK_GEOMETRY_EX, Data) == 32);
static_assert(offsetof(DISK_GEOMETRY_EX, Geometry) + offsetof(DISK_GEOMETRY, BytesPerSector) == 20);

#ifndef _WIN32
struct GET_LENGTH_INFORMATION {
    LARGE_INTEGER Length;
};
using PGET_LENGTH_INFORMATION = GET_LENGTH_INFORMATION*;
#endif

static_assert(std::is_standard_layout_v<GET_LENGTH_INFORMATION> && sizeof(GET_LENGTH_INFORMATION) == 8);

// ---- SCSI address ----------------------------------------------------------------------------

#ifndef _WIN32
struct SCSI_ADDRESS {
    ULONG Length;
    UCHAR PortNumber;
    UCHAR PathId;
    UCHAR TargetId;
    UCHAR Lun;
};
using PSCSI_ADDRESS = SCSI_ADDRESS*;
#endif

static_assert(std::is_standard_layout_v<SCSI_ADDRESS> && sizeof(SCSI_ADDRESS) == 8);
static_assert(offsetof(SCSI_ADDRESS, PortNumber) == 4 && offsetof(SCSI_ADDRESS, PathId) == 5);
static_assert(offsetof(SCSI_ADDRESS, TargetId) == 6 && offsetof(SCSI_ADDRESS, Lun) == 7);
