// SetupAPI over the machine's device tree.
#include <cstring>
#include <sstream>
#include <vector>

#include "platform/sim/internal/Kernel.h"
#include "platform/sim/internal/MachineImpl.h"
#include "platform/win/setupapi.h"

using sim::kernel::fail;

namespace {

// One device's state within one set. Only what the caller stages through that set lives here;
// whether the device is disabled and its reboot flag live on the node, so every set over the same
// machine sees those.
struct Member {
    DWORD devInst;
    bool driverListBuilt = false;
    bool installedDriverOnly = false;  // the install parameters in force when the list was built
    // The caller's own flags. SetupDiGetDeviceInstallParamsA adds the node's installFlags on top
    // when it reports them.
    DWORD flags = 0;
    DWORD flagsEx = 0;
    // Gates propChange, which is read only while this is true. A run of the class installer does
    // not clear it, so the same change can be run again.
    bool hasPropChange = false;
    SP_PROPCHANGE_PARAMS propChange{};
};

// What an HDEVINFO refers to. It keeps the machine that was current at creation, so later calls on
// the handle stay with that machine. The member list is filled once in SetupDiGetClassDevsA and
// not resized afterwards, which is what keeps the pointers from memberOf valid.
class DevInfoSet : public sim::kernel::Object {
public:
    std::shared_ptr<sim::Machine> machine;
    std::vector<Member> members;
    bool interfaces = false;
    GUID interfaceClass{};
};

// Callers hold the returned pointer for the whole call, so the set lives on until they finish even
// if another thread destroys the handle meanwhile. They report a null result as
// ERROR_INVALID_HANDLE.
std::shared_ptr<DevInfoSet> setOf(HDEVINFO handle) { return sim::kernel::lookupAs<DevInfoSet>(handle); }

// The member a SP_DEVINFO_DATA names, with the node behind it; null after setting the error.
Member* memberOf(DevInfoSet& set, PSP_DEVINFO_DATA data) {
    if (data == nullptr) return fail(ERROR_INVALID_PARAMETER, static_cast<Member*>(nullptr));
    if (data->cbSize != sizeof(SP_DEVINFO_DATA)) return fail(ERROR_INVALID_USER_BUFFER, static_cast<Member*>(nullptr));
    // Matches on DevInst alone; ClassGuid and Reserved in the caller's struct are ignored.
    for (auto& m : set.members)
        if (m.devInst == data->DevInst) return &m;
    return fail(ERROR_NO_SUCH_DEVINST, static_cast<Member*>(nullptr));
}

// Leaves cbSize as the caller set it. The node is read by reference, so callers hold the machine's
// lock around this.
void fillInfo(const sim::DevNode& node, size_t index, PSP_DEVINFO_DATA data) {
    data->ClassGuid = node.classGuid;
    data->DevInst = node.devInst;
    data->Reserved = index;
}

// Writes the required size before testing the buffer, so a query with a null buffer fails yet
// still learns the size. A 20-character id needs 21 bytes: with room for 20, required becomes 21
// and nothing is copied.
bool copyOut(const void* from, DWORD size, void* to, DWORD room, PDWORD required) {
    if (required != nullptr) *required = size;
    if (to == nullptr || room < size) return fail(ERROR_INSUFFICIENT_BUFFER, false);
    std::memcpy(to, from, size);
    return true;
}

// Packs up to four dotted fields into 16 bits each, the first one highest. "10.0.19041.1" gives
// 0x000A00004A610001, and "1.2" gives 0x0001000200000000 because missing fields count as zero.
DWORDLONG packedVersion(const std::string& version) {
    DWORDLONG out = 0;
    std::stringstream s(version);
    std::string field;
    for (int i = 0; i < 4; ++i) {
        DWORDLONG part = 0;
        // The digit test comes before std::stoull, which throws on text that is no number; an
        // empty or non-numeric field stays zero instead. The mask keeps the low 16 bits, so 65537
        // becomes 1.
        if (std::getline(s, field, '.') && !field.empty() && field.find_first_not_of("0123456789") == std::string::npos)
            part = std::stoull(field) & 0xFFFF;
        out = (out << 16) | part;
    }
    return out;
}

// The target must have room for LINE_LEN characters. Longer text is cut to LINE_LEN - 1, and the
// last byte is set by hand because std::strncpy writes no terminator when it cuts.
void copyField(char* to, const std::string& from) {
    std::strncpy(to, from.c_str(), LINE_LEN - 1);
    to[LINE_LEN - 1] = 0;
}

}  // namespace

// Takes a snapshot of the matching devices in node order. No match is still a success: the caller
// gets an empty set, whose first enumeration ends with ERROR_NO_MORE_ITEMS.
HDEVINFO WINAPI SetupDiGetClassDevsA(const GUID* ClassGuid, PCSTR Enumerator, HWND, DWORD Flags) {
    bool all = (Flags & DIGCF_ALLCLASSES) != 0;
    // A null class is allowed only with DIGCF_ALLCLASSES. The comparisons below rely on this,
    // since they test the all flag first and dereference ClassGuid only when it is false.
    if (ClassGuid == nullptr && !all) return fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
    auto set = std::make_shared<DevInfoSet>();
    set->machine = sim::current();
    if (DWORD fault = set->machine->takeFault("SetupDiGetClassDevsA", ClassGuid ? sim::guidText(*ClassGuid) : ""))
        return fail(fault, INVALID_HANDLE_VALUE);
    set->interfaces = (Flags & DIGCF_DEVICEINTERFACE) != 0;
    if (set->interfaces && ClassGuid != nullptr) set->interfaceClass = *ClassGuid;
    // Lowercased here and compared with a lowercased instance id, which makes the match ignore
    // case.
    std::string enumerator = Enumerator == nullptr ? "" : sim::kernel::lower(Enumerator);
    bool present = (Flags & DIGCF_PRESENT) != 0;
    auto& impl = set->machine->impl();
    {
        std::lock_guard<std::mutex> guard(impl.lock);
        for (const auto& node : impl.nodes) {
            // Node 1 is left out of every set, even with DIGCF_ALLCLASSES.
            if (node.devInst == 1) continue;
            // Without DIGCF_PRESENT removed devices are listed too, so a member's node may be one
            // that is marked removed.
            if (present && impl.removed(node.devInst)) continue;
            // A stopped device's interfaces are disabled, and present-interface sets list only
            // enabled ones; the device itself stays present in sets by class.
            if (present && set->interfaces && node.disabled) continue;
            // An enumerator names the bus ("PCI") or, for interface sets, one device's instance id.
            std::string id = sim::kernel::lower(node.instanceId);
            // The added backslash makes the bus name match whole: "pci" accepts "pci\ven_1234" but
            // not "pciide\channel".
            if (!enumerator.empty() && id.rfind(enumerator + "\\", 0) != 0 && !(set->interfaces && id == enumerator))
                continue;
            // Interface sets hold the devices that expose an interface of the class (of any class
            // with DIGCF_ALLCLASSES); a device without interfaces is in none of them.
            bool match = false;
            if (set->interfaces) {
                for (const auto& i : node.interfaces) match = match || all || i.classGuid == *ClassGuid;
            } else {
                match = all || node.classGuid == *ClassGuid;
            }
            // Stores the devInst alone and leaves the rest at its defaults. Later calls look the
            // node up again under the lock, so they see its state at that moment rather than at
            // creation.
            if (match) set->members.push_back({node.devInst});
        }
    }
    return sim::kernel::insert(set);
}

BOOL WINAPI SetupDiDestroyDeviceInfoList(HDEVINFO DeviceInfoSet) {
    if (!setOf(DeviceInfoSet)) return fail(ERROR_INVALID_HANDLE, FALSE);
    sim::kernel::remove(DeviceInfoSet);
    return TRUE;
}

BOOL WINAPI SetupDiEnumDeviceInfo(HDEVINFO DeviceInfoSet, DWORD MemberIndex, PSP_DEVINFO_DATA DeviceInfoData) {
    auto set = setOf(DeviceInfoSet);
    if (!set) return fail(ERROR_INVALID_HANDLE, FALSE);
    if (DeviceInfoData == nullptr) return fail(ERROR_INVALID_PARAMETER, FALSE);
    if (DeviceInfoData->cbSize != sizeof(SP_DEVINFO_DATA)) return fail(ERROR_INVALID_USER_BUFFER, FALSE);
    // Has to precede the fault lookup, which indexes members. Callers count MemberIndex up from 0
    // until they get this error.
    if (MemberIndex >= set->members.size()) return fail(ERROR_NO_MORE_ITEMS, FALSE);
    // Asked before the lock is taken, as throughout these functions. std::mutex is not recursive,
    // so calls into the machine that might lock it belong outside the guarded block.
    if (DWORD fault = sim::nodeFault(*set->machine, "SetupDiEnumDeviceInfo", set->members[MemberIndex].devInst))
        return fail(fault, FALSE);
    std::lock_guard<std::mutex> guard(set->machine->impl().lock);
    fillInfo(*set->machine->impl().node(set->members[MemberIndex].devInst), MemberIndex, DeviceInfoData);
    return TRUE;
}

BOOL WINAPI SetupDiEnumDeviceInterfaces(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData,
                                        const GUID* InterfaceClassGuid, DWORD MemberIndex,
                                        PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData) {
    auto set = setOf(DeviceInfoSet);
    if (!set) return fail(ERROR_INVALID_HANDLE, FALSE);
    if (InterfaceClassGuid == nullptr || DeviceInterfaceData == nullptr) return fail(ERROR_INVALID_PARAMETER, FALSE);
    if (DeviceInterfaceData->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA)) return fail(ERROR_INVALID_USER_BUFFER, FALSE);
    // The devices to search: the one named, or all members in set order. In the second case
    // MemberIndex runs on across devices: if the first has two matching interfaces and the second
    // has one, index 2 is the second device's.
    std::vector<DWORD> scope;
    if (DeviceInfoData != nullptr) {
        Member* m = memberOf(*set, DeviceInfoData);
        if (m == nullptr) return FALSE;
        // Per-device faults apply only when the caller names a device; a search over the whole set
        // does not ask for any.
        if (DWORD fault = sim::nodeFault(*set->machine, "SetupDiEnumDeviceInterfaces", m->devInst)) return fail(fault, FALSE);
        scope.push_back(m->devInst);
    } else {
        for (const auto& m : set->members) scope.push_back(m.devInst);
    }
    auto& impl = set->machine->impl();
    std::lock_guard<std::mutex> guard(impl.lock);
    DWORD seen = 0;
    for (DWORD devInst : scope) {
        const sim::DevNode& node = *impl.node(devInst);
        for (size_t i = 0; i < node.interfaces.size(); ++i) {
            if (!(node.interfaces[i].classGuid == *InterfaceClassGuid)) continue;
            // Only interfaces of the requested class are counted. For MemberIndex 1 the first
            // match compares 0 and is skipped, and the second compares 1 and is returned.
            if (seen++ != MemberIndex) continue;
            DeviceInterfaceData->InterfaceClassGuid = *InterfaceClassGuid;
            // Worked out at each call, so a device disabled or removed after the set was built is
            // still listed, but without SPINT_ACTIVE.
            DeviceInterfaceData->Flags = node.disabled || impl.removed(devInst) ? 0 : SPINT_ACTIVE;
            // Packs the device into the high 32 bits and the interface's position into the low 32,
            // so device 5, interface 2 becomes 0x0000000500000002.
            // SetupDiGetDeviceInterfaceDetailA unpacks the same layout, so the two must change
            // together.
            DeviceInterfaceData->Reserved = (static_cast<ULONG_PTR>(devInst) << 32) | i;
            return TRUE;
        }
    }
    return fail(ERROR_NO_MORE_ITEMS, FALSE);
}

BOOL WINAPI SetupDiGetDeviceInterfaceDetailA(HDEVINFO DeviceInfoSet, PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData,
                                             PSP_DEVICE_INTERFACE_DETAIL_DATA_A detail, DWORD size, PDWORD RequiredSize,
                                             PSP_DEVINFO_DATA DeviceInfoData) {
    auto set = setOf(DeviceInfoSet);
    if (!set) return fail(ERROR_INVALID_HANDLE, FALSE);
    if (DeviceInterfaceData == nullptr || DeviceInterfaceData->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA))
        return fail(ERROR_INVALID_USER_BUFFER, FALSE);
    // Reserved is the only field that identifies the interface, so the struct has to come from
    // SetupDiEnumDeviceInterfaces with that field unaltered.
    DWORD devInst = static_cast<DWORD>(DeviceInterfaceData->Reserved >> 32);
    // Only the call that reads the detail fails by a fault; the size query keeps its usual answer.
    if (detail != nullptr)
        if (DWORD fault = sim::nodeFault(*set->machine, "SetupDiGetDeviceInterfaceDetailA", devInst)) return fail(fault, FALSE);
    auto& impl = set->machine->impl();
    std::lock_guard<std::mutex> guard(impl.lock);
    size_t index = static_cast<size_t>(DeviceInterfaceData->Reserved & 0xFFFFFFFFu);
    const sim::DevNode* node = impl.node(devInst);
    // Both halves come from the caller's struct rather than from a member, so the node may not
    // exist and the position may be out of range.
    if (node == nullptr || index >= node->interfaces.size()) return fail(ERROR_NO_SUCH_DEVICE_INTERFACE, FALSE);
    const std::string& path = node->interfaces[index].path;
    // Counts from the offset of DevicePath, not from sizeof, which includes padding. With the path
    // starting at byte 4, 60 characters need 4 + 60 + 1 = 65 bytes.
    DWORD required = static_cast<DWORD>(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath) + path.size() + 1);
    if (RequiredSize != nullptr) *RequiredSize = required;
    // The size query: it always fails, and ERROR_INSUFFICIENT_BUFFER is the expected answer once
    // RequiredSize has been written. A null buffer with a nonzero size is a caller's mistake and
    // gets a different error.
    if (detail == nullptr) {
        if (size != 0) return fail(ERROR_INVALID_USER_BUFFER, FALSE);
        return fail(ERROR_INSUFFICIENT_BUFFER, FALSE);
    }
    // The caller states the fixed part's size, which on x64 is 8 whatever the path's length.
    if (size < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A)) return fail(ERROR_INVALID_USER_BUFFER, FALSE);
    if (detail->cbSize != sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A)) return fail(ERROR_INVALID_USER_BUFFER, FALSE);
    if (size < required) return fail(ERROR_INSUFFICIENT_BUFFER, FALSE);
    std::memcpy(detail->DevicePath, path.c_str(), path.size() + 1);
    if (DeviceInfoData != nullptr) {
        if (DeviceInfoData->cbSize != sizeof(SP_DEVINFO_DATA)) return fail(ERROR_INVALID_USER_BUFFER, FALSE);
        // The device's place in the set is not known here, so 0 is passed; memberOf does not look
        // at Reserved, so the result still names the device in later calls.
        fillInfo(*node, 0, DeviceInfoData);
    }
    return TRUE;
}

BOOL WINAPI SetupDiGetDeviceInstanceIdA(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData, PSTR DeviceInstanceId,
                                        DWORD DeviceInstanceIdSize, PDWORD RequiredSize) {
    auto set = setOf(DeviceInfoSet);
    if (!set) return fail(ERROR_INVALID_HANDLE, FALSE);
    Member* m = memberOf(*set, DeviceInfoData);
    if (m == nullptr) return FALSE;
    if (DWORD fault = sim::nodeFault(*set->machine, "SetupDiGetDeviceInstanceIdA", m->devInst)) return fail(fault, FALSE);
    // Copied under the lock so that writing to the caller's buffer happens after it is released.
    std::string id;
    {
        std::lock_guard<std::mutex> guard(set->machine->impl().lock);
        id = set->machine->impl().node(m->devInst)->instanceId;
    }
    return copyOut(id.c_str(), static_cast<DWORD>(id.size() + 1), DeviceInstanceId, DeviceInstanceIdSize, RequiredSize)
               ? TRUE
               : FALSE;
}

BOOL WINAPI SetupDiGetDeviceRegistryPropertyA(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData, DWORD Property,
                                              PDWORD PropertyRegDataType, PBYTE PropertyBuffer,
                                              DWORD PropertyBufferSize, PDWORD RequiredSize) {
    auto set = setOf(DeviceInfoSet);
    if (!set) return fail(ERROR_INVALID_HANDLE, FALSE);
    Member* m = memberOf(*set, DeviceInfoData);
    if (m == nullptr) return FALSE;
    if (DWORD fault = sim::nodeFault(*set->machine, "SetupDiGetDeviceRegistryPropertyA", m->devInst)) return fail(fault, FALSE);
    sim::RegValue value;
    {
        std::lock_guard<std::mutex> guard(set->machine->impl().lock);
        const auto& props = set->machine->impl().node(m->devInst)->properties;
        auto it = props.find(Property);
        if (it == props.end()) return fail(ERROR_INVALID_DATA, FALSE);  // what Windows says for an unset property
        value = it->second;
    }
    // Set before the buffer is checked, so a size query learns the type as well as the size. With
    // a null buffer even an empty value fails with ERROR_INSUFFICIENT_BUFFER.
    if (PropertyRegDataType != nullptr) *PropertyRegDataType = value.type;
    return copyOut(value.data.data(), static_cast<DWORD>(value.data.size()), PropertyBuffer, PropertyBufferSize,
                   RequiredSize)
               ? TRUE
               : FALSE;
}

BOOL WINAPI SetupDiGetDeviceInstallParamsA(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData,
                                           PSP_DEVINSTALL_PARAMS_A params) {
    auto set = setOf(DeviceInfoSet);
    if (!set) return fail(ERROR_INVALID_HANDLE, FALSE);
    if (params == nullptr || params->cbSize != sizeof(SP_DEVINSTALL_PARAMS_A)) return fail(ERROR_INVALID_USER_BUFFER, FALSE);
    Member* m = memberOf(*set, DeviceInfoData);
    if (m == nullptr) return FALSE;
    if (DWORD fault = sim::nodeFault(*set->machine, "SetupDiGetDeviceInstallParamsA", m->devInst)) return fail(fault, FALSE);
    // Skips the first 4 bytes, the caller's cbSize, and clears everything else, so fields not
    // filled below read as zero.
    std::memset(reinterpret_cast<BYTE*>(params) + 4, 0, sizeof(SP_DEVINSTALL_PARAMS_A) - 4);
    std::lock_guard<std::mutex> guard(set->machine->impl().lock);
    // The node's part is how DI_NEEDREBOOT reaches the caller after a state change. Writing the
    // result back through SetupDiSetDeviceInstallParamsA stores those bits in the member as well.
    params->Flags = m->flags | set->machine->impl().node(m->devInst)->installFlags;
    params->FlagsEx = m->flagsEx;
    return TRUE;
}

BOOL WINAPI SetupDiSetDeviceInstallParamsA(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData,
                                           PSP_DEVINSTALL_PARAMS_A params) {
    auto set = setOf(DeviceInfoSet);
    if (!set) return fail(ERROR_INVALID_HANDLE, FALSE);
    if (params == nullptr || params->cbSize != sizeof(SP_DEVINSTALL_PARAMS_A)) return fail(ERROR_INVALID_USER_BUFFER, FALSE);
    Member* m = memberOf(*set, DeviceInfoData);
    if (m == nullptr) return FALSE;
    if (DWORD fault = sim::nodeFault(*set->machine, "SetupDiSetDeviceInstallParamsA", m->devInst)) return fail(fault, FALSE);
    // Replaces both words whole, so a caller changing one bit should read them first. Other fields
    // of the struct are not kept. DI_FLAGSEX_INSTALLEDDRIVER must be set before the driver list is
    // built to affect it.
    m->flags = params->Flags;
    m->flagsEx = params->FlagsEx;
    return TRUE;
}

// Only stages the change; the device is untouched until SetupDiCallClassInstaller runs it.
BOOL WINAPI SetupDiSetClassInstallParamsA(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData,
                                          PSP_CLASSINSTALL_HEADER header, DWORD size) {
    auto set = setOf(DeviceInfoSet);
    if (!set) return fail(ERROR_INVALID_HANDLE, FALSE);
    Member* m = memberOf(*set, DeviceInfoData);
    if (m == nullptr) return FALSE;
    if (DWORD fault = sim::nodeFault(*set->machine, "SetupDiSetClassInstallParamsA", m->devInst)) return fail(fault, FALSE);
    // A null header withdraws the staged change, whatever size says.
    if (header == nullptr) {
        m->hasPropChange = false;
        return TRUE;
    }
    // The header's cbSize covers the header alone, while the size argument covers the whole block;
    // that second check is what allows the full copy below.
    if (header->cbSize != sizeof(SP_CLASSINSTALL_HEADER)) return fail(ERROR_INVALID_USER_BUFFER, FALSE);
    if (header->InstallFunction != DIF_PROPERTYCHANGE || size != sizeof(SP_PROPCHANGE_PARAMS))
        return fail(ERROR_INVALID_PARAMETER, FALSE);
    // Checked whole before it replaces what an earlier call installed, so a refused block
    // never leaves a half-taken state change behind for the class installer.
    SP_PROPCHANGE_PARAMS params;
    std::memcpy(&params, header, sizeof params);
    // The accepted range is enable, disable, property change, start and stop. The class installer
    // depends on it, since it treats whatever is not one of the first four as a stop.
    if (params.StateChange < DICS_ENABLE || params.StateChange > DICS_STOP) return fail(ERROR_INVALID_PARAMETER, FALSE);
    m->propChange = params;
    m->hasPropChange = true;
    return TRUE;
}

BOOL WINAPI SetupDiCallClassInstaller(DI_FUNCTION InstallFunction, HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData) {
    auto set = setOf(DeviceInfoSet);
    if (!set) return fail(ERROR_INVALID_HANDLE, FALSE);
    Member* m = memberOf(*set, DeviceInfoData);
    if (m == nullptr) return FALSE;
    // ERROR_DI_DO_DEFAULT tells the caller that no installer handled the request and the default
    // action is left to it.
    if (InstallFunction != DIF_PROPERTYCHANGE) return fail(ERROR_DI_DO_DEFAULT, FALSE);
    if (!m->hasPropChange) return fail(ERROR_NO_CLASSINSTALL_PARAMS, FALSE);
    if (DWORD fault = sim::nodeFault(*set->machine, "SetupDiCallClassInstaller", m->devInst)) return fail(fault, FALSE);
    auto& impl = set->machine->impl();
    std::string id, action;
    {
        std::lock_guard<std::mutex> guard(impl.lock);
        sim::DevNode& node = *impl.node(m->devInst);
        id = node.instanceId;
        DWORD state = m->propChange.StateChange;
        // disableFails blocks both disable and stop, enableFails blocks enable alone; start and
        // property change are not refused here. A refusal leaves the node as it was, reboot flag
        // included.
        if ((node.disableFails && (state == DICS_DISABLE || state == DICS_STOP)) ||
            (node.enableFails && state == DICS_ENABLE)) {
            action = "refused";
        } else {
            // Only disable and enable move this flag; the other changes are recorded without
            // altering it.
            if (state == DICS_DISABLE) node.disabled = true;
            if (state == DICS_ENABLE) node.disabled = false;
            // Applies to every accepted change, not just disable. It stays on the node, so a set
            // opened later reports the pending reboot too.
            if (node.needsReboot) node.installFlags |= DI_NEEDREBOOT;
            action = state == DICS_DISABLE ? "device.disable"
                     : state == DICS_ENABLE ? "device.enable"
                     : state == DICS_PROPCHANGE ? "device.restart"
                     : state == DICS_START ? "device.start"
                                           : "device.stop";
        }
    }
    // The event is recorded after the lock is released, from the copied id, and before the call
    // fails, so refused attempts show in the record as well.
    if (action == "refused") {
        set->machine->record("device.state-change-refused", id);
        return fail(ERROR_NOT_DISABLEABLE, FALSE);
    }
    set->machine->record(action, id);
    return TRUE;
}

BOOL WINAPI SetupDiBuildDriverInfoList(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData, DWORD DriverType) {
    auto set = setOf(DeviceInfoSet);
    if (!set) return fail(ERROR_INVALID_HANDLE, FALSE);
    if (DriverType != SPDIT_COMPATDRIVER && DriverType != SPDIT_CLASSDRIVER) return fail(ERROR_INVALID_PARAMETER, FALSE);
    Member* m = memberOf(*set, DeviceInfoData);
    if (m == nullptr) return FALSE;
    if (DWORD fault = sim::nodeFault(*set->machine, "SetupDiBuildDriverInfoList", m->devInst)) return fail(fault, FALSE);
    // Collects no drivers; it only marks the list as built, and SetupDiEnumDriverInfoA makes up
    // the entries on each call. The installed-only choice is frozen here, so later changes to
    // flagsEx count only after another build.
    m->driverListBuilt = true;
    m->installedDriverOnly = (m->flagsEx & DI_FLAGSEX_INSTALLEDDRIVER) != 0;
    return TRUE;
}

BOOL WINAPI SetupDiEnumDriverInfoA(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData, DWORD DriverType,
                                   DWORD MemberIndex, PSP_DRVINFO_DATA_A info) {
    auto set = setOf(DeviceInfoSet);
    if (!set) return fail(ERROR_INVALID_HANDLE, FALSE);
    if (info == nullptr || (info->cbSize != sizeof(SP_DRVINFO_DATA_V2_A) && info->cbSize != sizeof(SP_DRVINFO_DATA_V1_A)))
        return fail(ERROR_INVALID_USER_BUFFER, FALSE);
    Member* m = memberOf(*set, DeviceInfoData);
    if (m == nullptr) return FALSE;
    if (DWORD fault = sim::nodeFault(*set->machine, "SetupDiEnumDriverInfoA", m->devInst)) return fail(fault, FALSE);
    std::optional<sim::DriverInfo> driver;
    {
        std::lock_guard<std::mutex> guard(set->machine->impl().lock);
        driver = set->machine->impl().node(m->devInst)->driver;
    }
    // Limited to the installed driver, the list holds just that one. Otherwise it holds every INF
    // driver matching the node's compatible ids, and the in-box class driver ranks first there.
    std::vector<sim::DriverInfo> list;
    // With a driver on the node, the full list has the in-box entry at 0 and the node's driver at
    // 1. Limited to the installed one, that driver moves to 0, and a node without a driver has an
    // empty list.
    if (!m->installedDriverOnly)
        list.push_back({"10.0.19041.1", "2006-06-21", "Microsoft", "(Standard storage controllers)",
                        "Standard storage controller"});
    if (driver) list.push_back(*driver);
    // A list never built, or already destroyed, looks the same as one that has run out.
    if (!m->driverListBuilt || MemberIndex >= list.size()) return fail(ERROR_NO_MORE_ITEMS, FALSE);
    const sim::DriverInfo& entry = list[MemberIndex];
    info->DriverType = DriverType;
    info->Reserved = 0;
    copyField(info->Description, entry.description);
    copyField(info->MfgName, entry.manufacturer);
    copyField(info->ProviderName, entry.provider);
    // The shorter V1 struct ends before these two fields, so writing them there would run past the
    // caller's buffer.
    if (info->cbSize == sizeof(SP_DRVINFO_DATA_V2_A)) {
        // The machine loader refuses a date that is no day from 1601 on; an absent one is zero.
        const ULONGLONG ticks = sim::kernel::driverDateTicks(entry.date).value_or(0);
        // Splits the 64-bit count into FILETIME's two halves, low word first.
        info->DriverDate = {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
        info->DriverVersion = packedVersion(entry.version);
    }
    return TRUE;
}

BOOL WINAPI SetupDiDestroyDriverInfoList(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData, DWORD) {
    auto set = setOf(DeviceInfoSet);
    if (!set) return fail(ERROR_INVALID_HANDLE, FALSE);
    if (DeviceInfoData != nullptr) {
        Member* m = memberOf(*set, DeviceInfoData);
        if (m == nullptr) return FALSE;
        // Clearing the mark is enough, since no entries are stored and the next build sets
        // installedDriverOnly afresh.
        m->driverListBuilt = false;
    }
    return TRUE;
}

INT WINAPI SetupPromptReboot(HSPFILEQ, HWND, BOOL ScanOnly) {
    // Nobody answers the prompt here; the request is what matters to the machine.
    sim::current()->record("reboot-prompt", "system", ScanOnly ? "scan only" : "prompted");
    return SPFILEQ_REBOOT_RECOMMENDED;
}
