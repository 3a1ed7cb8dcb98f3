// Device installer (SetupAPI): device-information sets, device interfaces, registry
// properties, installed-driver information and state changes. Layouts are the x64 ones.
#pragma once

#include "platform/win/types.h"

#ifdef _WIN32

#include <cfgmgr32.h>
#include <setupapi.h>
// The setup class GUIDs (their definitions are in the uuid library).
#include <devguid.h>

// Storage Spaces' pool of hidden disks came after the SDK of the cross compiler.
inline constexpr GUID GUID_DEVINTERFACE_STORAGE_SPACE_HIDDEN_DISK_POOL = {
    0x7fccc86c, 0x228a, 0x40ad, {0x8a, 0x58, 0xf5, 0x90, 0xaf, 0x7b, 0xfd, 0xce}};

#else  // the platform layer's own declarations

using HDEVINFO = PVOID;
using HSPFILEQ = PVOID;
using DI_FUNCTION = UINT;
using DEVINST = DWORD;

// Setup classes and device-interface classes.
inline constexpr GUID GUID_DEVCLASS_DISKDRIVE = {0x4d36e967, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};
// A setup class groups devices by the installer that handles them. These GUIDs are not
// interchangeable with the interface classes below, which name what a device exposes for opening.
inline constexpr GUID GUID_DEVCLASS_HDC = {0x4d36e96a, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};
inline constexpr GUID GUID_DEVCLASS_SCSIADAPTER = {0x4d36e97b, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};
inline constexpr GUID GUID_DEVINTERFACE_DISK = {0x53f56307, 0xb6bf, 0x11d0, {0x94, 0xf2, 0x00, 0xa0, 0xc9, 0x1e, 0xfb, 0x8b}};
inline constexpr GUID GUID_DEVINTERFACE_STORAGEPORT = {0x2accfe60, 0xc130, 0x11d2, {0xb0, 0x82, 0x00, 0xa0, 0xc9, 0x1e, 0xfb, 0x8b}};
// The Windows branch defines the same GUID for itself, so a change to one has to be made to both.
inline constexpr GUID GUID_DEVINTERFACE_STORAGE_SPACE_HIDDEN_DISK_POOL = {
    0x7fccc86c, 0x228a, 0x40ad, {0x8a, 0x58, 0xf5, 0x90, 0xaf, 0x7b, 0xfd, 0xce}};

#define DIGCF_DEFAULT 0x00000001u
#define DIGCF_PRESENT 0x00000002u
#define DIGCF_ALLCLASSES 0x00000004u
#define DIGCF_PROFILE 0x00000008u
// Needed when the GUID passed to SetupDiGetClassDevsA is an interface class; without it the GUID
// is taken as a setup class. It is usually joined with DIGCF_PRESENT to leave out devices that are
// not connected.
#define DIGCF_DEVICEINTERFACE 0x00000010u

#define SPINT_ACTIVE 0x00000001u
#define SPINT_DEFAULT 0x00000002u
#define SPINT_REMOVED 0x00000004u

// Registry properties of a device.
#define SPDRP_DEVICEDESC 0x00000000u
// A list of strings, each ended by a zero and the whole by one more, so reading it as a single
// string yields just the first ID. The compatible IDs, filters and location paths have this form
// too.
#define SPDRP_HARDWAREID 0x00000001u
#define SPDRP_COMPATIBLEIDS 0x00000002u
#define SPDRP_SERVICE 0x00000004u
#define SPDRP_CLASS 0x00000007u
#define SPDRP_CLASSGUID 0x00000008u
#define SPDRP_DRIVER 0x00000009u
#define SPDRP_CONFIGFLAGS 0x0000000Au
#define SPDRP_MFG 0x0000000Bu
#define SPDRP_FRIENDLYNAME 0x0000000Cu
#define SPDRP_LOCATION_INFORMATION 0x0000000Du
#define SPDRP_PHYSICAL_DEVICE_OBJECT_NAME 0x0000000Eu
#define SPDRP_CAPABILITIES 0x0000000Fu
#define SPDRP_UI_NUMBER 0x00000010u
#define SPDRP_UPPERFILTERS 0x00000011u
#define SPDRP_LOWERFILTERS 0x00000012u
#define SPDRP_BUSTYPEGUID 0x00000013u
#define SPDRP_LEGACYBUSTYPE 0x00000014u
#define SPDRP_BUSNUMBER 0x00000015u
#define SPDRP_ENUMERATOR_NAME 0x00000016u
#define SPDRP_ADDRESS 0x0000001Cu
#define SPDRP_LOCATION_PATHS 0x00000023u

// Class installer functions and state changes.
#define DIF_PROPERTYCHANGE 0x00000012u
#define DICS_ENABLE 0x00000001u
#define DICS_DISABLE 0x00000002u
// Restarts the device so that changed properties take effect, where DICS_DISABLE followed by
// DICS_ENABLE would take two requests.
#define DICS_PROPCHANGE 0x00000003u
#define DICS_START 0x00000004u
#define DICS_STOP 0x00000005u
#define DICS_FLAG_GLOBAL 0x00000001u
#define DICS_FLAG_CONFIGSPECIFIC 0x00000002u
#define DICS_FLAG_CONFIGGENERAL 0x00000004u

// Install parameter flags.
#define DI_NEEDRESTART 0x00000080u
// Read these two flags from the install parameters after a state change: a set bit means the
// change is not complete until a restart.
#define DI_NEEDREBOOT 0x00000100u
// Belongs in FlagsEx, not Flags, and has to be set before the driver list is built. It then limits
// the list to the driver now installed.
#define DI_FLAGSEX_INSTALLEDDRIVER 0x04000000u

// Driver lists.
#define SPDIT_NODRIVER 0x00000000u
#define SPDIT_CLASSDRIVER 0x00000001u
#define SPDIT_COMPATDRIVER 0x00000002u
// Counts characters including the terminating zero, so a description holds at most 255.
#define LINE_LEN 256

// SetupPromptReboot results.
#define SPFILEQ_FILE_IN_USE 0x00000001
// Bits of a signed result, hence no u suffix: SetupPromptReboot returns -1 on failure, which has
// all of these bits set, so test for that first.
#define SPFILEQ_REBOOT_RECOMMENDED 0x00000002
#define SPFILEQ_REBOOT_IN_PROGRESS 0x00000004

struct SP_DEVINFO_DATA {
    // Set to sizeof(SP_DEVINFO_DATA) before the struct is passed in; SetupAPI rejects a call whose
    // size does not match. The other cbSize fields follow the same rule.
    DWORD cbSize;
    GUID ClassGuid;
    DWORD DevInst;
    ULONG_PTR Reserved;
};
using PSP_DEVINFO_DATA = SP_DEVINFO_DATA*;

struct SP_DEVICE_INTERFACE_DATA {
    DWORD cbSize;
    GUID InterfaceClassGuid;
    DWORD Flags;
    ULONG_PTR Reserved;
};
using PSP_DEVICE_INTERFACE_DATA = SP_DEVICE_INTERFACE_DATA*;

struct SP_DEVICE_INTERFACE_DETAIL_DATA_A {
    // The size of this fixed struct, 8, and not of the allocated buffer, which goes in its own
    // argument. The path starts at byte 4; its one declared character makes 5 bytes, padded to 8.
    DWORD cbSize;
    CHAR DevicePath[ANYSIZE_ARRAY];
};
using PSP_DEVICE_INTERFACE_DETAIL_DATA_A = SP_DEVICE_INTERFACE_DETAIL_DATA_A*;

using PSP_FILE_CALLBACK_A = UINT(CALLBACK*)(PVOID Context, UINT Notification, UINT_PTR Param1, UINT_PTR Param2);

struct SP_DEVINSTALL_PARAMS_A {
    DWORD cbSize;
    DWORD Flags;
    DWORD FlagsEx;
    HWND hwndParent;
    PSP_FILE_CALLBACK_A InstallMsgHandler;
    PVOID InstallMsgHandlerContext;
    HSPFILEQ FileQueue;
    ULONG_PTR ClassInstallReserved;
    DWORD Reserved;
    // Starts at 60, right after the four-byte Reserved, and its 260 characters end the struct at
    // 320 with no padding.
    CHAR DriverPath[MAX_PATH];
};
using PSP_DEVINSTALL_PARAMS_A = SP_DEVINSTALL_PARAMS_A*;

struct SP_CLASSINSTALL_HEADER {
    // The size of this header alone, 8, even when it opens a larger struct such as
    // SP_PROPCHANGE_PARAMS; the full size is passed separately.
    DWORD cbSize;
    DI_FUNCTION InstallFunction;
};
using PSP_CLASSINSTALL_HEADER = SP_CLASSINSTALL_HEADER*;

struct SP_PROPCHANGE_PARAMS {
    SP_CLASSINSTALL_HEADER ClassInstallHeader;
    DWORD StateChange;
    DWORD Scope;
    // Matters for a change limited to one hardware profile, where 0 stands for the current one.
    DWORD HwProfile;
};
using PSP_PROPCHANGE_PARAMS = SP_PROPCHANGE_PARAMS*;

struct SP_DRVINFO_DATA_V1_A {
    DWORD cbSize;
    DWORD DriverType;
    ULONG_PTR Reserved;
    CHAR Description[LINE_LEN];
    CHAR MfgName[LINE_LEN];
    CHAR ProviderName[LINE_LEN];
};

// The first version plus a date and a version number, 784 + 16 = 800 bytes. cbSize tells SetupAPI
// which of the two layouts the caller has.
struct SP_DRVINFO_DATA_V2_A {
    DWORD cbSize;
    DWORD DriverType;
    ULONG_PTR Reserved;
    CHAR Description[LINE_LEN];
    CHAR MfgName[LINE_LEN];
    CHAR ProviderName[LINE_LEN];
    FILETIME DriverDate;
    // Four 16-bit parts, the highest first: 0x000A000000010002 reads as 10.0.1.2.
    DWORDLONG DriverVersion;
};
using SP_DRVINFO_DATA_A = SP_DRVINFO_DATA_V2_A;
using PSP_DRVINFO_DATA_A = SP_DRVINFO_DATA_A*;
using PSP_DRVINFO_DATA_V2_A = SP_DRVINFO_DATA_V2_A*;

// Failure is INVALID_HANDLE_VALUE, not null. A set obtained here must be released with
// SetupDiDestroyDeviceInfoList.
HDEVINFO WINAPI SetupDiGetClassDevsA(const GUID* ClassGuid, PCSTR Enumerator, HWND hwndParent, DWORD Flags);
BOOL WINAPI SetupDiDestroyDeviceInfoList(HDEVINFO DeviceInfoSet);
// Count MemberIndex up from 0 until the call fails; ERROR_NO_MORE_ITEMS then marks the normal end
// rather than an error.
BOOL WINAPI SetupDiEnumDeviceInfo(HDEVINFO DeviceInfoSet, DWORD MemberIndex, PSP_DEVINFO_DATA DeviceInfoData);
BOOL WINAPI SetupDiEnumDeviceInterfaces(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData,
                                        const GUID* InterfaceClassGuid, DWORD MemberIndex,
                                        PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData);
// Usually called twice: first with no buffer, which fails but reports RequiredSize, then with a
// buffer of that size.
BOOL WINAPI SetupDiGetDeviceInterfaceDetailA(HDEVINFO DeviceInfoSet, PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData,
                                             PSP_DEVICE_INTERFACE_DETAIL_DATA_A DeviceInterfaceDetailData,
                                             DWORD DeviceInterfaceDetailDataSize, PDWORD RequiredSize,
                                             PSP_DEVINFO_DATA DeviceInfoData);
BOOL WINAPI SetupDiGetDeviceInstanceIdA(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData, PSTR DeviceInstanceId,
                                        DWORD DeviceInstanceIdSize, PDWORD RequiredSize);
BOOL WINAPI SetupDiGetDeviceRegistryPropertyA(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData, DWORD Property,
                                              PDWORD PropertyRegDataType, PBYTE PropertyBuffer,
                                              DWORD PropertyBufferSize, PDWORD RequiredSize);
BOOL WINAPI SetupDiGetDeviceInstallParamsA(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData,
                                           PSP_DEVINSTALL_PARAMS_A DeviceInstallParams);
// Fetch the current parameters first and change just the wanted flags, since this call replaces
// the whole block.
BOOL WINAPI SetupDiSetDeviceInstallParamsA(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData,
                                           PSP_DEVINSTALL_PARAMS_A DeviceInstallParams);
// Has to come before SetupDiCallClassInstaller, which takes the requested state change from the
// parameters stored here.
BOOL WINAPI SetupDiSetClassInstallParamsA(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData,
                                          PSP_CLASSINSTALL_HEADER ClassInstallParams, DWORD ClassInstallParamsSize);
BOOL WINAPI SetupDiCallClassInstaller(DI_FUNCTION InstallFunction, HDEVINFO DeviceInfoSet,
                                      PSP_DEVINFO_DATA DeviceInfoData);
// Build the list before enumerating it, and destroy it with the same DriverType afterwards.
BOOL WINAPI SetupDiBuildDriverInfoList(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData, DWORD DriverType);
BOOL WINAPI SetupDiEnumDriverInfoA(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData, DWORD DriverType,
                                   DWORD MemberIndex, PSP_DRVINFO_DATA_A DriverInfoData);
BOOL WINAPI SetupDiDestroyDriverInfoList(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData, DWORD DriverType);
// With ScanOnly set it reports whether a restart is needed without asking the user.
INT WINAPI SetupPromptReboot(HSPFILEQ FileQueue, HWND Owner, BOOL ScanOnly);

#endif  // _WIN32

// These checks stand outside the #if, so they test the SDK's structs as well as the ones declared
// above. A 32-bit build fails here because its pointer-sized fields are smaller.
static_assert(sizeof(SP_DEVINFO_DATA) == 32 && offsetof(SP_DEVINFO_DATA, DevInst) == 20);
static_assert(sizeof(SP_DEVICE_INTERFACE_DATA) == 32 && offsetof(SP_DEVICE_INTERFACE_DATA, Flags) == 20);
static_assert(sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A) == 8);
static_assert(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath) == 4);
static_assert(sizeof(SP_DEVINSTALL_PARAMS_A) == 320);
// Three DWORDs end at 12, and the window handle's alignment moves it to 16.
static_assert(offsetof(SP_DEVINSTALL_PARAMS_A, FlagsEx) == 8 && offsetof(SP_DEVINSTALL_PARAMS_A, hwndParent) == 16);
static_assert(offsetof(SP_DEVINSTALL_PARAMS_A, DriverPath) == 60);
static_assert(sizeof(SP_CLASSINSTALL_HEADER) == 8);
static_assert(sizeof(SP_PROPCHANGE_PARAMS) == 20 && offsetof(SP_PROPCHANGE_PARAMS, StateChange) == 8);
static_assert(sizeof(SP_DRVINFO_DATA_V1_A) == 784);
static_assert(sizeof(SP_DRVINFO_DATA_V2_A) == 800);
static_assert(offsetof(SP_DRVINFO_DATA_V2_A, Description) == 16 && offsetof(SP_DRVINFO_DATA_V2_A, MfgName) == 272);
// Each text takes 256 bytes, so the three start at 16, 272 and 528 and end at 784, where the date
// begins.
static_assert(offsetof(SP_DRVINFO_DATA_V2_A, ProviderName) == 528 && offsetof(SP_DRVINFO_DATA_V2_A, DriverDate) == 784);
static_assert(offsetof(SP_DRVINFO_DATA_V2_A, DriverVersion) == 792);
static_assert(offsetof(SP_DEVINFO_DATA, ClassGuid) == 4 && offsetof(SP_DEVINFO_DATA, Reserved) == 24);
static_assert(offsetof(SP_DEVICE_INTERFACE_DATA, InterfaceClassGuid) == 4);
static_assert(offsetof(SP_DEVICE_INTERFACE_DATA, Reserved) == 24);
static_assert(offsetof(SP_DEVINSTALL_PARAMS_A, Flags) == 4);
static_assert(offsetof(SP_CLASSINSTALL_HEADER, InstallFunction) == 4);
static_assert(offsetof(SP_PROPCHANGE_PARAMS, Scope) == 12 && offsetof(SP_PROPCHANGE_PARAMS, HwProfile) == 16);
