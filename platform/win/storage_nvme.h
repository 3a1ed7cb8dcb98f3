// Requests the inbox NVMe driver serves: protocol-specific property queries and sets, whole
// protocol commands, the temperature threshold, the storage firmware requests and the older
// "FIRMWARE" interface behind IOCTL_SCSI_MINIPORT. All in the x64 layouts the driver reads; the
// callers build these as byte buffers at fixed offsets, so every offset they rely on is checked.
// Built for Windows, what the SDK declares comes from winioctl.h and is checked the same way;
// what MinGW-w64's headers lack (the protocol command, the temperature threshold, both firmware
// interfaces) stays ours, each block guarded by a name the SDK declares with it.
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
#define IOCTL_STORAGE_QUERY_PROPERTY CTL_CODE(IOCTL_STORAGE_BASE, 0x0500, METHOD_BUFFERED, FILE_ANY_ACCESS)
#define IOCTL_STORAGE_SET_PROPERTY CTL_CODE(IOCTL_STORAGE_BASE, 0x04FF, METHOD_BUFFERED, FILE_WRITE_ACCESS)
#define IOCTL_STORAGE_PROTOCOL_COMMAND \
    CTL_CODE(IOCTL_STORAGE_BASE, 0x04F0, METHOD_BUFFERED, FILE_READ_ACCESS | FILE_WRITE_ACCESS)
#define IOCTL_STORAGE_SET_TEMPERATURE_THRESHOLD \
    CTL_CODE(IOCTL_STORAGE_BASE, 0x0480, METHOD_BUFFERED, FILE_READ_ACCESS | FILE_WRITE_ACCESS)
#define IOCTL_STORAGE_FIRMWARE_DOWNLOAD \
    CTL_CODE(IOCTL_STORAGE_BASE, 0x0701, METHOD_BUFFERED, FILE_READ_ACCESS | FILE_WRITE_ACCESS)
#define IOCTL_STORAGE_FIRMWARE_ACTIVATE \
    CTL_CODE(IOCTL_STORAGE_BASE, 0x0702, METHOD_BUFFERED, FILE_READ_ACCESS | FILE_WRITE_ACCESS)
#endif
// The control code inside the SRB_IO_CONTROL of a "FIRMWARE" request; the request itself travels
// as IOCTL_SCSI_MINIPORT. Device type 1Bh is the SCSI device type.
#ifndef IOCTL_SCSI_MINIPORT_FIRMWARE
#define IOCTL_SCSI_MINIPORT_FIRMWARE ((0x1Bu << 16) + 0x0780u)
#endif

static_assert(IOCTL_STORAGE_QUERY_PROPERTY == 0x2D1400u && IOCTL_STORAGE_SET_PROPERTY == 0x2D93FCu);
static_assert(IOCTL_STORAGE_PROTOCOL_COMMAND == 0x2DD3C0u);
static_assert(IOCTL_STORAGE_SET_TEMPERATURE_THRESHOLD == 0x2DD200u);
static_assert(IOCTL_STORAGE_FIRMWARE_DOWNLOAD == 0x2DDC04u && IOCTL_STORAGE_FIRMWARE_ACTIVATE == 0x2DDC08u);
static_assert(IOCTL_SCSI_MINIPORT_FIRMWARE == 0x1B0780u);

// ---- Property query and set ------------------------------------------------------------------

#ifndef _WIN32
// Only the identifiers the toolkit asks for: the adapter-wide protocol data and that of one
// device (for an NVMe disk, its namespace), and the physical topology behind an adapter.
enum STORAGE_PROPERTY_ID : int32_t {
    StorageDeviceProperty = 0,
    StorageAdapterProperty = 1,
    StorageAdapterProtocolSpecificProperty = 49,
    StorageDeviceProtocolSpecificProperty = 50,
    StorageAdapterPhysicalTopologyProperty = 53,
};

enum STORAGE_QUERY_TYPE : int32_t {
    PropertyStandardQuery = 0,
    PropertyExistsQuery = 1,
    PropertyMaskQuery = 2,
    PropertyQueryMaxDefined = 3,
};

enum STORAGE_SET_TYPE : int32_t {
    PropertyStandardSet = 0,
    PropertyExistsSet = 1,
    PropertySetMaxDefined = 2,
};

struct STORAGE_PROPERTY_QUERY {
    STORAGE_PROPERTY_ID PropertyId;
    STORAGE_QUERY_TYPE QueryType;
    UCHAR AdditionalParameters[ANYSIZE_ARRAY];
};
using PSTORAGE_PROPERTY_QUERY = STORAGE_PROPERTY_QUERY*;

struct STORAGE_PROPERTY_SET {
    STORAGE_PROPERTY_ID PropertyId;
    STORAGE_SET_TYPE SetType;
    UCHAR AdditionalParameters[ANYSIZE_ARRAY];
};
using PSTORAGE_PROPERTY_SET = STORAGE_PROPERTY_SET*;
#endif

static_assert(StorageDeviceProperty == 0 && StorageAdapterProperty == 1);
static_assert(StorageAdapterProtocolSpecificProperty == 49 && StorageDeviceProtocolSpecificProperty == 50);
static_assert(StorageAdapterPhysicalTopologyProperty == 53);
static_assert(PropertyStandardQuery == 0 && PropertyExistsQuery == 1 && PropertyStandardSet == 0);
static_assert(sizeof(STORAGE_PROPERTY_ID) == 4 && sizeof(STORAGE_QUERY_TYPE) == 4 && sizeof(STORAGE_SET_TYPE) == 4);

static_assert(std::is_standard_layout_v<STORAGE_PROPERTY_QUERY> && sizeof(STORAGE_PROPERTY_QUERY) == 12);
static_assert(offsetof(STORAGE_PROPERTY_QUERY, QueryType) == 4);
static_assert(offsetof(STORAGE_PROPERTY_QUERY, AdditionalParameters) == 8);

static_assert(std::is_standard_layout_v<STORAGE_PROPERTY_SET> && sizeof(STORAGE_PROPERTY_SET) == 12);
static_assert(offsetof(STORAGE_PROPERTY_SET, SetType) == 4);
static_assert(offsetof(STORAGE_PROPERTY_SET, AdditionalParameters) == 8);

// ---- Protocol-specific data ------------------------------------------------------------------

#ifndef _WIN32
enum STORAGE_PROTOCOL_TYPE : int32_t {
    ProtocolTypeUnknown = 0x00,
    ProtocolTypeScsi = 0x01,
    ProtocolTypeAta = 0x02,
    ProtocolTypeNvme = 0x03,
    ProtocolTypeSd = 0x04,
    ProtocolTypeUfs = 0x05,
    ProtocolTypeProprietary = 0x7E,
    ProtocolTypeMaxReserved = 0x7F,
};

enum STORAGE_PROTOCOL_NVME_DATA_TYPE : int32_t {
    NVMeDataTypeUnknown = 0,
    NVMeDataTypeIdentify = 1,
    NVMeDataTypeLogPage = 2,
    NVMeDataTypeFeature = 3,
};

// The additional parameters of a protocol-specific query. ProtocolDataOffset counts from the
// start of this block, not from the start of the query.
struct STORAGE_PROTOCOL_SPECIFIC_DATA {
    STORAGE_PROTOCOL_TYPE ProtocolType;
    DWORD DataType;
    DWORD ProtocolDataRequestValue;
    DWORD ProtocolDataRequestSubValue;
    DWORD ProtocolDataOffset;
    DWORD ProtocolDataLength;
    DWORD FixedProtocolReturnData;
    DWORD ProtocolDataRequestSubValue2;
    DWORD ProtocolDataRequestSubValue3;
    DWORD ProtocolDataRequestSubValue4;
};
using PSTORAGE_PROTOCOL_SPECIFIC_DATA = STORAGE_PROTOCOL_SPECIFIC_DATA*;
#endif

static_assert(ProtocolTypeNvme == 3 && ProtocolTypeAta == 2 && sizeof(STORAGE_PROTOCOL_TYPE) == 4);
static_assert(NVMeDataTypeIdentify == 1 && NVMeDataTypeLogPage == 2 && NVMeDataTypeFeature == 3);

static_assert(std::is_standard_layout_v<STORAGE_PROTOCOL_SPECIFIC_DATA> &&
              sizeof(STORAGE_PROTOCOL_SPECIFIC_DATA) == 40);
static_assert(offsetof(STORAGE_PROTOCOL_SPECIFIC_DATA, DataType) == 4);
static_assert(offsetof(STORAGE_PROTOCOL_SPECIFIC_DATA, ProtocolDataRequestValue) == 8);
static_assert(offsetof(STORAGE_PROTOCOL_SPECIFIC_DATA, ProtocolDataRequestSubValue) == 12);
static_assert(offsetof(STORAGE_PROTOCOL_SPECIFIC_DATA, ProtocolDataOffset) == 16);
static_assert(offsetof(STORAGE_PROTOCOL_SPECIFIC_DATA, ProtocolDataLength) == 20);
static_assert(offsetof(STORAGE_PROTOCOL_SPECIFIC_DATA, FixedProtocolReturnData) == 24);
static_assert(offsetof(STORAGE_PROTOCOL_SPECIFIC_DATA, ProtocolDataRequestSubValue2) == 28);
static_assert(offsetof(STORAGE_PROTOCOL_SPECIFIC_DATA, ProtocolDataRequestSubValue3) == 32);
static_assert(offsetof(STORAGE_PROTOCOL_SPECIFIC_DATA, ProtocolDataRequestSubValue4) == 36);

// The driver's answer, written over the query it answers: Version and Size take the place of
// PropertyId and QueryType, so the protocol data stays at offset 8.
#ifndef _WIN32
struct STORAGE_PROTOCOL_DATA_DESCRIPTOR {
    DWORD Version;
    DWORD Size;
    STORAGE_PROTOCOL_SPECIFIC_DATA ProtocolSpecificData;
};
using PSTORAGE_PROTOCOL_DATA_DESCRIPTOR = STORAGE_PROTOCOL_DATA_DESCRIPTOR*;
#endif

static_assert(std::is_standard_layout_v<STORAGE_PROTOCOL_DATA_DESCRIPTOR> &&
              sizeof(STORAGE_PROTOCOL_DATA_DESCRIPTOR) == 48);
static_assert(offsetof(STORAGE_PROTOCOL_DATA_DESCRIPTOR, Size) == 4);
static_assert(offsetof(STORAGE_PROTOCOL_DATA_DESCRIPTOR, ProtocolSpecificData) ==
              offsetof(STORAGE_PROPERTY_QUERY, AdditionalParameters));

// The additional parameters of a protocol-specific set: every command dword from 10 to 15 has
// its own field, unlike the query block.
#ifndef _WIN32
struct STORAGE_PROTOCOL_SPECIFIC_DATA_EXT {
    STORAGE_PROTOCOL_TYPE ProtocolType;
    DWORD DataType;
    DWORD ProtocolDataValue;
    DWORD ProtocolDataSubValue;
    DWORD ProtocolDataOffset;
    DWORD ProtocolDataLength;
    DWORD FixedProtocolReturnData;
    DWORD ProtocolDataSubValue2;
    DWORD ProtocolDataSubValue3;
    DWORD ProtocolDataSubValue4;
    DWORD ProtocolDataSubValue5;
    DWORD Reserved[5];
};
using PSTORAGE_PROTOCOL_SPECIFIC_DATA_EXT = STORAGE_PROTOCOL_SPECIFIC_DATA_EXT*;
#endif

static_assert(std::is_standard_layout_v<STORAGE_PROTOCOL_SPECIFIC_DATA_EXT> &&
              sizeof(STORAGE_PROTOCOL_SPECIFIC_DATA_EXT) == 64);
static_assert(offsetof(STORAGE_PROTOCOL_SPECIFIC_DATA_EXT, ProtocolDataValue) == 8);
static_assert(offsetof(STORAGE_PROTOCOL_SPECIFIC_DATA_EXT, ProtocolDataSubValue) == 12);
static_assert(offsetof(STORAGE_PROTOCOL_SPECIFIC_DATA_EXT, ProtocolDataOffset) == 16);
static_assert(offsetof(STORAGE_PROTOCOL_SPECIFIC_DATA_EXT, ProtocolDataLength) == 20);
static_assert(offsetof(STORAGE_PROTOCOL_SPECIFIC_DATA_EXT, FixedProtocolReturnData) == 24);
static_assert(offsetof(STORAGE_PROTOCOL_SPECIFIC_DATA_EXT, ProtocolDataSubValue2) == 28);
static_assert(offsetof(STORAGE_PROTOCOL_SPECIFIC_DATA_EXT, ProtocolDataSubValue3) == 32);
static_assert(offsetof(STORAGE_PROTOCOL_SPECIFIC_DATA_EXT, ProtocolDataSubValue4) == 36);
static_assert(offsetof(STORAGE_PROTOCOL_SPECIFIC_DATA_EXT, ProtocolDataSubValue5) == 40);
static_assert(offsetof(STORAGE_PROTOCOL_SPECIFIC_DATA_EXT, Reserved) == 44);

// ---- Protocol command ------------------------------------------------------------------------

#ifndef STORAGE_PROTOCOL_STRUCTURE_VERSION
#define STORAGE_PROTOCOL_STRUCTURE_VERSION 0x1
#define STORAGE_PROTOCOL_COMMAND_LENGTH_NVME 0x40
#define STORAGE_PROTOCOL_COMMAND_FLAG_ADAPTER_REQUEST 0x80000000u
#define STORAGE_PROTOCOL_SPECIFIC_NVME_ADMIN_COMMAND 0x01
#define STORAGE_PROTOCOL_SPECIFIC_NVME_NVM_COMMAND 0x02

// The driver's own verdict on a protocol command, apart from the drive's completion status.
#define STORAGE_PROTOCOL_STATUS_PENDING 0x0
#define STORAGE_PROTOCOL_STATUS_SUCCESS 0x1
#define STORAGE_PROTOCOL_STATUS_ERROR 0x2
#define STORAGE_PROTOCOL_STATUS_INVALID_REQUEST 0x3
#define STORAGE_PROTOCOL_STATUS_NO_DEVICE 0x4
#define STORAGE_PROTOCOL_STATUS_BUSY 0x5
#define STORAGE_PROTOCOL_STATUS_DATA_OVERRUN 0x6
#define STORAGE_PROTOCOL_STATUS_INSUFFICIENT_RESOURCES 0x7
#define STORAGE_PROTOCOL_STATUS_THROTTLED_REQUEST 0x8
#define STORAGE_PROTOCOL_STATUS_NOT_SUPPORTED 0xFF

// Fixed part of 80 bytes, then the command itself (a 64-byte submission entry for NVMe); the
// error information and data areas follow at the offsets the request names. Length is the
// structure's own size, 84.
struct STORAGE_PROTOCOL_COMMAND {
    DWORD Version;
    DWORD Length;
    STORAGE_PROTOCOL_TYPE ProtocolType;
    DWORD Flags;
    DWORD ReturnStatus;
    DWORD ErrorCode;
    DWORD CommandLength;
    DWORD ErrorInfoLength;
    DWORD DataToDeviceTransferLength;
    DWORD DataFromDeviceTransferLength;
    DWORD TimeOutValue;
    DWORD ErrorInfoOffset;
    DWORD DataToDeviceBufferOffset;
    DWORD DataFromDeviceBufferOffset;
    DWORD CommandSpecific;
    DWORD Reserved0;
    DWORD FixedProtocolReturnData;
    DWORD Reserved1[3];
    BYTE Command[ANYSIZE_ARRAY];
};
using PSTORAGE_PROTOCOL_COMMAND = STORAGE_PROTOCOL_COMMAND*;
#endif

// The driver's verdicts as Windows declares them, whether the SDK or the block above declared
// them: 8 is a request the driver throttled and may take again later, FFh the refusal of a
// request it does not support, so that the name in a log says which it was.
static_assert(STORAGE_PROTOCOL_STATUS_BUSY == 0x5 && STORAGE_PROTOCOL_STATUS_INSUFFICIENT_RESOURCES == 0x7);
static_assert(STORAGE_PROTOCOL_STATUS_THROTTLED_REQUEST == 0x8 && STORAGE_PROTOCOL_STATUS_NOT_SUPPORTED == 0xFF);

static_assert(std::is_standard_layout_v<STORAGE_PROTOCOL_COMMAND> && sizeof(STORAGE_PROTOCOL_COMMAND) == 84);
static_assert(offsetof(STORAGE_PROTOCOL_COMMAND, ProtocolType) == 8 && offsetof(STORAGE_PROTOCOL_COMMAND, Flags) == 12);
static_assert(offsetof(STORAGE_PROTOCOL_COMMAND, ReturnStatus) == 16);
static_assert(offsetof(STORAGE_PROTOCOL_COMMAND, ErrorCode) == 20);
static_assert(offsetof(STORAGE_PROTOCOL_COMMAND, CommandLength) == 24);
static_assert(offsetof(STORAGE_PROTOCOL_COMMAND, DataToDeviceTransferLength) == 32);
static_assert(offsetof(STORAGE_PROTOCOL_COMMAND, DataFromDeviceTransferLength) == 36);
static_assert(offsetof(STORAGE_PROTOCOL_COMMAND, TimeOutValue) == 40);
static_assert(offsetof(STORAGE_PROTOCOL_COMMAND, ErrorInfoOffset) == 44);
static_assert(offsetof(STORAGE_PROTOCOL_COMMAND, DataToDeviceBufferOffset) == 48);
static_assert(offsetof(STORAGE_PROTOCOL_COMMAND, DataFromDeviceBufferOffset) == 52);
static_assert(offsetof(STORAGE_PROTOCOL_COMMAND, CommandSpecific) == 56);
static_assert(offsetof(STORAGE_PROTOCOL_COMMAND, FixedProtocolReturnData) == 64);
static_assert(offsetof(STORAGE_PROTOCOL_COMMAND, Command) == 80);

// ---- Temperature threshold -------------------------------------------------------------------

#ifndef STORAGE_TEMPERATURE_THRESHOLD_FLAG_ADAPTER_REQUEST
#define STORAGE_TEMPERATURE_THRESHOLD_FLAG_ADAPTER_REQUEST 0x0001

struct STORAGE_TEMPERATURE_THRESHOLD {
    DWORD Version;
    DWORD Size;
    WORD Flags;
    WORD Index;
    SHORT Threshold;  // degrees Celsius
    BOOLEAN OverThreshold;
    BYTE Reserved;
};
using PSTORAGE_TEMPERATURE_THRESHOLD = STORAGE_TEMPERATURE_THRESHOLD*;
#endif

static_assert(std::is_standard_layout_v<STORAGE_TEMPERATURE_THRESHOLD> &&
              sizeof(STORAGE_TEMPERATURE_THRESHOLD) == 16);
static_assert(offsetof(STORAGE_TEMPERATURE_THRESHOLD, Flags) == 8);
static_assert(offsetof(STORAGE_TEMPERATURE_THRESHOLD, Index) == 10);
static_assert(offsetof(STORAGE_TEMPERATURE_THRESHOLD, Threshold) == 12);
static_assert(offsetof(STORAGE_TEMPERATURE_THRESHOLD, OverThreshold) == 14);

// ---- Storage firmware requests ---------------------------------------------------------------

#ifndef STORAGE_HW_FIRMWARE_REQUEST_FLAG_CONTROLLER
#define STORAGE_HW_FIRMWARE_REQUEST_FLAG_CONTROLLER 0x00000001u
#define STORAGE_HW_FIRMWARE_REQUEST_FLAG_SWITCH_TO_EXISTING_FIRMWARE 0x80000000u

// Offset and BufferSize are 64-bit, so the structure is 8-aligned and the image starts at 32.
struct STORAGE_HW_FIRMWARE_DOWNLOAD {
    DWORD Version;
    DWORD Size;
    DWORD Flags;
    BYTE Slot;
    BYTE Reserved[3];
    DWORDLONG Offset;
    DWORDLONG BufferSize;
    BYTE ImageBuffer[ANYSIZE_ARRAY];
};
using PSTORAGE_HW_FIRMWARE_DOWNLOAD = STORAGE_HW_FIRMWARE_DOWNLOAD*;

struct STORAGE_HW_FIRMWARE_ACTIVATE {
    DWORD Version;
    DWORD Size;
    DWORD Flags;
    BYTE Slot;
    BYTE Reserved0[3];
};
using PSTORAGE_HW_FIRMWARE_ACTIVATE = STORAGE_HW_FIRMWARE_ACTIVATE*;
#endif

static_assert(std::is_standard_layout_v<STORAGE_HW_FIRMWARE_DOWNLOAD> &&
              sizeof(STORAGE_HW_FIRMWARE_DOWNLOAD) == 40);
static_assert(offsetof(STORAGE_HW_FIRMWARE_DOWNLOAD, Flags) == 8);
static_assert(offsetof(STORAGE_HW_FIRMWARE_DOWNLOAD, Slot) == 12);
static_assert(offsetof(STORAGE_HW_FIRMWARE_DOWNLOAD, Offset) == 16);
static_assert(offsetof(STORAGE_HW_FIRMWARE_DOWNLOAD, BufferSize) == 24);
static_assert(offsetof(STORAGE_HW_FIRMWARE_DOWNLOAD, ImageBuffer) == 32);
static_assert(std::is_standard_layout_v<STORAGE_HW_FIRMWARE_ACTIVATE> &&
              sizeof(STORAGE_HW_FIRMWARE_ACTIVATE) == 16);
static_assert(offsetof(STORAGE_HW_FIRMWARE_ACTIVATE, Flags) == 8);
static_assert(offsetof(STORAGE_HW_FIRMWARE_ACTIVATE, Slot) == 12);

// ---- The "FIRMWARE" miniport interface -------------------------------------------------------
// An SRB_IO_CONTROL (signature "FIRMWARE", control code IOCTL_SCSI_MINIPORT_FIRMWARE), then a
// FIRMWARE_REQUEST_BLOCK, then the function's structure at DataBufferOffset from the SRB start.

#ifndef FIRMWARE_SRB_SIGNATURE
#define FIRMWARE_SRB_SIGNATURE "FIRMWARE"
#endif

#ifndef FIRMWARE_REQUEST_BLOCK_STRUCTURE_VERSION
#define FIRMWARE_REQUEST_BLOCK_STRUCTURE_VERSION 0x1
#define FIRMWARE_FUNCTION_GET_INFO 0x01
#define FIRMWARE_FUNCTION_DOWNLOAD 0x02
#define FIRMWARE_FUNCTION_ACTIVATE 0x03
#define FIRMWARE_REQUEST_FLAG_CONTROLLER 0x00000001u

#define FIRMWARE_STATUS_SUCCESS 0x0
#define FIRMWARE_STATUS_ERROR 0x1
#define FIRMWARE_STATUS_ILLEGAL_REQUEST 0x2
#define FIRMWARE_STATUS_INVALID_PARAMETER 0x3
#define FIRMWARE_STATUS_INPUT_BUFFER_TOO_BIG 0x4
#define FIRMWARE_STATUS_OUTPUT_BUFFER_TOO_SMALL 0x5
#define FIRMWARE_STATUS_INVALID_SLOT 0x6
#define FIRMWARE_STATUS_INVALID_IMAGE 0x7
#define FIRMWARE_STATUS_CONTROLLER_ERROR 0x10

struct FIRMWARE_REQUEST_BLOCK {
    ULONG Version;
    ULONG Size;
    ULONG Function;
    ULONG Flags;
    ULONG DataBufferOffset;
    ULONG DataBufferLength;
};
using PFIRMWARE_REQUEST_BLOCK = FIRMWARE_REQUEST_BLOCK*;

#define STORAGE_FIRMWARE_INFO_STRUCTURE_VERSION 0x1
#define STORAGE_FIRMWARE_INFO_INVALID_SLOT 0xFF
#define STORAGE_FIRMWARE_DOWNLOAD_STRUCTURE_VERSION 0x1
#define STORAGE_FIRMWARE_ACTIVATE_STRUCTURE_VERSION 0x1

// Windows declares the revision as a union of eight characters and one 64-bit number; only the
// characters are read here, and the union's 8-byte alignment is kept by the member alignment.
struct STORAGE_FIRMWARE_SLOT_INFO {
    BYTE SlotNumber;
    BOOLEAN ReadOnly;
    BYTE Reserved[6];
    alignas(8) BYTE Revision[8];
};
using PSTORAGE_FIRMWARE_SLOT_INFO = STORAGE_FIRMWARE_SLOT_INFO*;

// Version 1: a 16-byte head, then one 16-byte entry per slot.
struct STORAGE_FIRMWARE_INFO {
    ULONG Version;
    ULONG Size;
    BOOLEAN UpgradeSupport;
    BYTE SlotCount;
    BYTE ActiveSlot;
    BYTE PendingActivateSlot;
    ULONG Reserved;
    STORAGE_FIRMWARE_SLOT_INFO Slot[ANYSIZE_ARRAY];
};
using PSTORAGE_FIRMWARE_INFO = STORAGE_FIRMWARE_INFO*;

// The fixed part is 24 bytes and the image follows it directly; sizeof is 32 only because the
// 64-bit members pad the one-byte image array, so request sizes are counted from ImageBuffer.
struct STORAGE_FIRMWARE_DOWNLOAD {
    ULONG Version;
    ULONG Size;
    ULONGLONG Offset;
    ULONGLONG BufferSize;
    BYTE ImageBuffer[ANYSIZE_ARRAY];
};
using PSTORAGE_FIRMWARE_DOWNLOAD = STORAGE_FIRMWARE_DOWNLOAD*;

#define STORAGE_FIRMWARE_DOWNLOAD_STRUCTURE_VERSION_V2 0x2

// Version 2 names the target slot and the whole image's size; the image follows at 32.
struct STORAGE_FIRMWARE_DOWNLOAD_V2 {
    ULONG Version;
    ULONG Size;
    ULONGLONG Offset;
    ULONGLONG BufferSize;
    BYTE Slot;
    BYTE Reserved[3];
    ULONG ImageSize;
};
using PSTORAGE_FIRMWARE_DOWNLOAD_V2 = STORAGE_FIRMWARE_DOWNLOAD_V2*;

struct STORAGE_FIRMWARE_ACTIVATE {
    ULONG Version;
    ULONG Size;
    BYTE SlotToActivate;
    BYTE Reserved0[3];
};
using PSTORAGE_FIRMWARE_ACTIVATE = STORAGE_FIRMWARE_ACTIVATE*;
#endif

static_assert(std::is_standard_layout_v<FIRMWARE_REQUEST_BLOCK> && sizeof(FIRMWARE_REQUEST_BLOCK) == 24);
static_assert(offsetof(FIRMWARE_REQUEST_BLOCK, Function) == 8 && offsetof(FIRMWARE_REQUEST_BLOCK, Flags) == 12);
static_assert(offsetof(FIRMWARE_REQUEST_BLOCK, DataBufferOffset) == 16);
static_assert(offsetof(FIRMWARE_REQUEST_BLOCK, DataBufferLength) == 20);
static_assert(std::is_standard_layout_v<STORAGE_FIRMWARE_SLOT_INFO> && sizeof(STORAGE_FIRMWARE_SLOT_INFO) == 16);
static_assert(alignof(STORAGE_FIRMWARE_SLOT_INFO) == 8);
static_assert(offsetof(STORAGE_FIRMWARE_SLOT_INFO, ReadOnly) == 1);
static_assert(offsetof(STORAGE_FIRMWARE_SLOT_INFO, Revision) == 8);
static_assert(std::is_standard_layout_v<STORAGE_FIRMWARE_INFO> && sizeof(STORAGE_FIRMWARE_INFO) == 32);
static_assert(offsetof(STORAGE_FIRMWARE_INFO, UpgradeSupport) == 8);
static_assert(offsetof(STORAGE_FIRMWARE_INFO, SlotCount) == 9);
static_assert(offsetof(STORAGE_FIRMWARE_INFO, ActiveSlot) == 10);
static_assert(offsetof(STORAGE_FIRMWARE_INFO, PendingActivateSlot) == 11);
static_assert(offsetof(STORAGE_FIRMWARE_INFO, Slot) == 16);
static_assert(std::is_standard_layout_v<STORAGE_FIRMWARE_DOWNLOAD> && sizeof(STORAGE_FIRMWARE_DOWNLOAD) == 32);
static_assert(offsetof(STORAGE_FIRMWARE_DOWNLOAD, Offset) == 8);
static_assert(offsetof(STORAGE_FIRMWARE_DOWNLOAD, BufferSize) == 16);
static_assert(offsetof(STORAGE_FIRMWARE_DOWNLOAD, ImageBuffer) == 24);
static_assert(std::is_standard_layout_v<STORAGE_FIRMWARE_DOWNLOAD_V2> && sizeof(STORAGE_FIRMWARE_DOWNLOAD_V2) == 32);
static_assert(offsetof(STORAGE_FIRMWARE_DOWNLOAD_V2, Offset) == 8 && offsetof(STORAGE_FIRMWARE_DOWNLOAD_V2, BufferSize) == 16);
static_assert(offsetof(STORAGE_FIRMWARE_DOWNLOAD_V2, Slot) == 24 && offsetof(STORAGE_FIRMWARE_DOWNLOAD_V2, ImageSize) == 28);
static_assert(std::is_standard_layout_v<STORAGE_FIRMWARE_ACTIVATE> && sizeof(STORAGE_FIRMWARE_ACTIVATE) == 12);
static_assert(offsetof(STORAGE_FIRMWARE_ACTIVATE, SlotToActivate) == 8);
