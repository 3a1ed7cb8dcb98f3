// Requests of the Common Storage Management Interface that RAID drivers answer behind
// IOCTL_SCSI_MINIPORT: an SRB_IO_CONTROL header whose signature names the request family,
// followed by the family's buffer. No SDK declares them: these are ours on both builds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "platform/win/miniport.h"
#include "platform/win/types.h"

#define CSMI_ALL_SIGNATURE "CSMIALL"
#define CSMI_SAS_SIGNATURE "CSMISAS"
#define CSMI_RAID_SIGNATURE "CSMIARY"

#define CC_CSMI_SAS_GET_DRIVER_INFO 1u
#define CC_CSMI_SAS_GET_RAID_INFO 10u
#define CC_CSMI_SAS_GET_RAID_CONFIG 11u
#define CC_CSMI_SAS_GET_PHY_INFO 20u
#define CC_CSMI_SAS_STP_PASSTHRU 25u

#define CSMI_SAS_STP_READ 0x00000001u
#define CSMI_SAS_STP_WRITE 0x00000002u
#define CSMI_SAS_STP_UNSPECIFIED 0x00000004u
#define CSMI_SAS_STP_PIO 0x00000010u
#define CSMI_SAS_STP_DMA 0x00000020u

#define CSMI_SAS_DRIVE_STATUS_OK 0u
#define CSMI_SAS_DRIVE_STATUS_REBUILDING 1u
#define CSMI_SAS_DRIVE_STATUS_FAILED 2u
#define CSMI_SAS_DRIVE_STATUS_DEGRADED 3u

// A port identifier of 0xFF in place of a PHY: the request is addressed by port identifier.
#define CSMI_SAS_USE_PORT_IDENTIFIER 0xFFu

#pragma pack(push, 1)

typedef struct _CSMI_SAS_DRIVER_INFO {
    UCHAR szName[81];
    UCHAR szDescription[81];
    USHORT usMajorRevision;
    USHORT usMinorRevision;
    USHORT usBuildRevision;
    USHORT usReleaseRevision;
    USHORT usCSMIMajorRevision;
    USHORT usCSMIMinorRevision;
} CSMI_SAS_DRIVER_INFO;

typedef struct _CSMI_SAS_DRIVER_INFO_BUFFER {
    SRB_IO_CONTROL IoctlHeader;
    CSMI_SAS_DRIVER_INFO Information;
    UCHAR bPadding[2];
} CSMI_SAS_DRIVER_INFO_BUFFER;

typedef struct _CSMI_SAS_IDENTIFY {
    UCHAR bDeviceType;
    UCHAR bRestricted;
    UCHAR bInitiatorPortProtocol;
    UCHAR bTargetPortProtocol;
    UCHAR bRestricted2[8];
    UCHAR bSASAddress[8];
    UCHAR bPhyIdentifier;
    UCHAR bSignalClass;
    UCHAR bReserved[6];
} CSMI_SAS_IDENTIFY;

typedef struct _CSMI_SAS_PHY_ENTITY {
    CSMI_SAS_IDENTIFY Identify;
    UCHAR bPortIdentifier;
    UCHAR bNegotiatedLinkRate;
    UCHAR bMinimumLinkRate;
    UCHAR bMaximumLinkRate;
    UCHAR bPhyChangeCount;
    UCHAR bAutoDiscover;
    UCHAR bPhyFeatures;
    UCHAR bReserved;
    CSMI_SAS_IDENTIFY Attached;
} CSMI_SAS_PHY_ENTITY;

#define CSMI_SAS_MAX_PHYS 32

typedef struct _CSMI_SAS_PHY_INFO_BUFFER {
    SRB_IO_CONTROL IoctlHeader;
    UCHAR bNumberOfPhys;
    UCHAR bReserved[3];
    CSMI_SAS_PHY_ENTITY Phy[CSMI_SAS_MAX_PHYS];
} CSMI_SAS_PHY_INFO_BUFFER;

typedef struct _CSMI_SAS_RAID_INFO_BUFFER {
    SRB_IO_CONTROL IoctlHeader;
    ULONG uNumRaidSets;
    ULONG uMaxDrivesPerSet;
    UCHAR bReserved[92];
} CSMI_SAS_RAID_INFO_BUFFER;

typedef struct _CSMI_SAS_RAID_DRIVES {
    UCHAR bModel[40];
    UCHAR bFirmware[8];
    UCHAR bSerialNumber[40];
    UCHAR bSASAddress[8];
    UCHAR bSASLun[8];
    UCHAR bDriveStatus;
    UCHAR bDriveUsage;
    UCHAR bReserved[30];
} CSMI_SAS_RAID_DRIVES;

// The configuration of one set: this header, then room for uMaxDrivesPerSet + 1 drive entries.
typedef struct _CSMI_SAS_RAID_CONFIG_HEADER {
    SRB_IO_CONTROL IoctlHeader;
    ULONG uRaidSetIndex;
    ULONG uCapacity;
    ULONG uStripeSize;
    UCHAR bRaidType;
    UCHAR bStatus;
    UCHAR bInformation;
    UCHAR bDriveCount;
    UCHAR bReserved[20];  // the drivers put the volume's name here
} CSMI_SAS_RAID_CONFIG_HEADER;

typedef struct _CSMI_SAS_STP_PASSTHRU {
    UCHAR bPhyIdentifier;
    UCHAR bPortIdentifier;
    UCHAR bConnectionRate;
    UCHAR bReserved;
    UCHAR bDestinationSASAddress[8];
    UCHAR bReserved2[4];
    UCHAR bCommandFIS[20];
    ULONG uFlags;
    ULONG uDataLength;
} CSMI_SAS_STP_PASSTHRU;

typedef struct _CSMI_SAS_STP_PASSTHRU_STATUS {
    UCHAR bConnectionStatus;
    UCHAR bReserved[3];
    UCHAR bStatusFIS[20];
    ULONG uSCR[16];
    ULONG uDataBytes;
} CSMI_SAS_STP_PASSTHRU_STATUS;

// The data follows at bDataBuffer; the structure's last four bytes are spare room.
typedef struct _CSMI_SAS_STP_PASSTHRU_BUFFER {
    SRB_IO_CONTROL IoctlHeader;
    CSMI_SAS_STP_PASSTHRU Parameters;
    CSMI_SAS_STP_PASSTHRU_STATUS Status;
    UCHAR bDataBuffer[4];
} CSMI_SAS_STP_PASSTHRU_BUFFER;

#pragma pack(pop)

static_assert(std::is_standard_layout_v<CSMI_SAS_DRIVER_INFO_BUFFER> && sizeof(CSMI_SAS_DRIVER_INFO_BUFFER) == 204);
static_assert(offsetof(CSMI_SAS_DRIVER_INFO_BUFFER, Information) + offsetof(CSMI_SAS_DRIVER_INFO, szDescription) == 109);
static_assert(offsetof(CSMI_SAS_DRIVER_INFO_BUFFER, Information) + offsetof(CSMI_SAS_DRIVER_INFO, usMajorRevision) == 190);
static_assert(offsetof(CSMI_SAS_DRIVER_INFO_BUFFER, Information) + offsetof(CSMI_SAS_DRIVER_INFO, usMinorRevision) == 192);
static_assert(sizeof(CSMI_SAS_IDENTIFY) == 28 && sizeof(CSMI_SAS_PHY_ENTITY) == 64);
static_assert(offsetof(CSMI_SAS_PHY_ENTITY, bPortIdentifier) == 28 && offsetof(CSMI_SAS_PHY_ENTITY, Attached) == 36);
static_assert(std::is_standard_layout_v<CSMI_SAS_PHY_INFO_BUFFER> && sizeof(CSMI_SAS_PHY_INFO_BUFFER) == 2080);
static_assert(offsetof(CSMI_SAS_PHY_INFO_BUFFER, Phy) == 32);
static_assert(std::is_standard_layout_v<CSMI_SAS_RAID_INFO_BUFFER> && sizeof(CSMI_SAS_RAID_INFO_BUFFER) == 128);
static_assert(offsetof(CSMI_SAS_RAID_INFO_BUFFER, uMaxDrivesPerSet) == 32);
static_assert(sizeof(CSMI_SAS_RAID_DRIVES) == 136 && offsetof(CSMI_SAS_RAID_DRIVES, bSASAddress) == 88);
static_assert(offsetof(CSMI_SAS_RAID_DRIVES, bDriveStatus) == 104);
static_assert(sizeof(CSMI_SAS_RAID_CONFIG_HEADER) == 64 && offsetof(CSMI_SAS_RAID_CONFIG_HEADER, bInformation) == 42);
static_assert(offsetof(CSMI_SAS_RAID_CONFIG_HEADER, bDriveCount) == 43 && offsetof(CSMI_SAS_RAID_CONFIG_HEADER, bReserved) == 44);
static_assert(std::is_standard_layout_v<CSMI_SAS_STP_PASSTHRU_BUFFER> && sizeof(CSMI_SAS_STP_PASSTHRU_BUFFER) == 168);
static_assert(offsetof(CSMI_SAS_STP_PASSTHRU_BUFFER, Parameters) == 28 && offsetof(CSMI_SAS_STP_PASSTHRU_BUFFER, Status) == 72);
static_assert(offsetof(CSMI_SAS_STP_PASSTHRU_BUFFER, Parameters) + offsetof(CSMI_SAS_STP_PASSTHRU, bCommandFIS) == 44);
static_assert(offsetof(CSMI_SAS_STP_PASSTHRU_BUFFER, Parameters) + offsetof(CSMI_SAS_STP_PASSTHRU, uFlags) == 64);
static_assert(offsetof(CSMI_SAS_STP_PASSTHRU_BUFFER, Status) + offsetof(CSMI_SAS_STP_PASSTHRU_STATUS, bStatusFIS) == 76);
static_assert(offsetof(CSMI_SAS_STP_PASSTHRU_BUFFER, bDataBuffer) == 164);
