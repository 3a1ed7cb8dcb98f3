// The physical topology behind a storage adapter (StorageAdapterPhysicalTopologyProperty): the
// nodes of the adapter and, for each, the physical devices it reports. Windows publishes these
// in winioctl.h; MinGW-w64's winioctl.h has the property identifier but not the structures, so
// ours stand in unless the SDK brings its own (its component-role flags come with them).
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "platform/win/storage_nvme.h"
#include "platform/win/types.h"

#ifndef STORAGE_COMPONENT_ROLE_CACHE
#pragma pack(push, 1)

typedef struct _STORAGE_PHYSICAL_DEVICE_DATA {
    DWORD DeviceId;
    DWORD Role;
    DWORD HealthStatus;
    DWORD CommandProtocol;
    DWORD SpecVersion;
    DWORD FormFactor;
    UCHAR Vendor[8];
    UCHAR Model[40];
    UCHAR FirmwareRevision[16];
    ULONGLONG Capacity;
    UCHAR PhysicalLocation[32];
    DWORD Reserved[2];
} STORAGE_PHYSICAL_DEVICE_DATA;

typedef struct _STORAGE_PHYSICAL_NODE_DATA {
    DWORD NodeId;
    DWORD AdapterCount;
    DWORD AdapterDataLength;
    DWORD AdapterDataOffset;  // from the start of the node
    DWORD DeviceCount;
    DWORD DeviceDataLength;
    DWORD DeviceDataOffset;   // from the start of the node
    DWORD Reserved[3];
} STORAGE_PHYSICAL_NODE_DATA;

typedef struct _STORAGE_PHYSICAL_TOPOLOGY_DESCRIPTOR {
    DWORD Version;
    DWORD Size;
    DWORD NodeCount;
    DWORD Reserved;
    STORAGE_PHYSICAL_NODE_DATA Node[1];
} STORAGE_PHYSICAL_TOPOLOGY_DESCRIPTOR;

#pragma pack(pop)
#endif

static_assert(std::is_standard_layout_v<STORAGE_PHYSICAL_DEVICE_DATA> && sizeof(STORAGE_PHYSICAL_DEVICE_DATA) == 136);
static_assert(offsetof(STORAGE_PHYSICAL_DEVICE_DATA, Vendor) == 24 && offsetof(STORAGE_PHYSICAL_DEVICE_DATA, Model) == 32);
static_assert(offsetof(STORAGE_PHYSICAL_DEVICE_DATA, FirmwareRevision) == 72);
static_assert(std::is_standard_layout_v<STORAGE_PHYSICAL_NODE_DATA> && sizeof(STORAGE_PHYSICAL_NODE_DATA) == 40);
static_assert(offsetof(STORAGE_PHYSICAL_NODE_DATA, DeviceCount) == 16 && offsetof(STORAGE_PHYSICAL_NODE_DATA, DeviceDataOffset) == 24);
static_assert(offsetof(STORAGE_PHYSICAL_NODE_DATA, DeviceDataLength) == 20);
static_assert(offsetof(STORAGE_PHYSICAL_TOPOLOGY_DESCRIPTOR, NodeCount) == 8 && offsetof(STORAGE_PHYSICAL_TOPOLOGY_DESCRIPTOR, Node) == 16);
