// The device-installer tree: SetupAPI sets, interfaces and properties, the configuration
// manager's links and ids, installed-driver information, state changes and rescans, each
// checked against the machine it was built from and against the other calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/sim/Sim.h"
#include "platform/win/windows.h"
#include "tests/support/SimMachine.h"

namespace device_tree_test_file {

using nlohmann::json;
using Bytes = std::vector<BYTE>;

// The driver test repeats this day as Unix seconds, 1150848000, so a change here needs the same
// change there.
constexpr const char* kAhciDriverDate = "2006-06-21";

// Tests address devices by position, so the order here matters: controllers 0, 1 and 2 are ahci0,
// raid0 and nvme0; disks 0 and 1 hang on ahci0, disk 2 on raid0 and disk 3 on nvme0. Omissions
// count as well: nvme0 has no driver and raid0 no description, and tests rely on both. The
// document is returned by value, so a test can alter its copy before building a machine from it.
json treeMachine() {
    return {
        {"controllers",
         {{{"name", "ahci0"},
           {"pci", {{"vendor", "F1A0"}, {"device", "a352"}, {"subsystem", "10281234"}, {"revision", "10"}}},
           {"service", "storahci"},
           {"mode", "ahci"},
           {"description", "Standard SATA AHCI Controller"},
           {"manufacturer", "Standard SATA AHCI Controller"},
           {"location", "PCI bus 0, device 23, function 0"},
           {"driver",
            {{"version", "10.0.19041.1"}, {"date", kAhciDriverDate}, {"provider", "Microsoft"},
             {"manufacturer", "Standard SATA AHCI Controller"}, {"description", "Standard SATA AHCI Controller"}}}},
          {{"name", "raid0"},
           {"pci", {{"vendor", "F1A0"}, {"device", "2822"}}},
           {"service", "qurxsvc"},
           {"mode", "raid"},
           {"disableFails", true},
           {"driver", {{"version", "17.9.1.1009"}, {"date", "2020-04-12"}, {"provider", "Quarnell"}}}},
          {{"name", "nvme0"},
           {"pci", {{"vendor", "F2B0"}, {"device", "174A"}}},
           {"service", "stornvme"},
           {"mode", "nvme"},
           {"needsReboot", true}}}},
        {"disks",
         {{{"controller", "ahci0"},
           {"stack", "block"},
           {"friendlyName", "First Disk"},
           {"hardwareIds", {"SCSI\\DiskFIRST___", "GenDisk"}}},
          {{"controller", "ahci0"}, {"stack", "block"}, {"drive", {{"model", "Second Disk"}}}},
          {{"controller", "raid0"}, {"stack", "block"}, {"drive", {{"model", "Raid Volume"}}}},
          {{"controller", "nvme0"}, {"stack", "block"}, {"drive", {{"model", "Nvme Disk"}}}}}},
    };
}

// A device-information set, destroyed at the end of the scope.
class InfoSet {
public:
    // A refused request leaves INVALID_HANDLE_VALUE in `set` and does not throw, so a test that
    // depends on the set has to check it.
    InfoSet(const GUID* guid, DWORD flags) : set(SetupDiGetClassDevsA(guid, nullptr, nullptr, flags)) {}
    ~InfoSet() {
        if (set != INVALID_HANDLE_VALUE) SetupDiDestroyDeviceInfoList(set);
    }
    // A copy would hold the same handle, and both destructors would then destroy it.
    InfoSet(const InfoSet&) = delete;
    InfoSet& operator=(const InfoSet&) = delete;

    // Asks for index 0, 1, 2 and so on until the call fails, which is how SetupAPI marks the end.
    // The error is not examined, so a bad handle gives an empty list, just as an empty set does.
    std::vector<SP_DEVINFO_DATA> members() const {
        std::vector<SP_DEVINFO_DATA> all;
        for (DWORD i = 0;; ++i) {
            SP_DEVINFO_DATA info{};
            // SetupAPI recognises the record by its size and refuses it with
            // ERROR_INVALID_USER_BUFFER when this is wrong, so it is set before the call.
            info.cbSize = sizeof info;
            if (!SetupDiEnumDeviceInfo(set, i, &info)) break;
            all.push_back(info);
        }
        return all;
    }
    // The member whose instance id is `id`; cbSize 0 when there is none.
    SP_DEVINFO_DATA member(const std::string& id) const {
        // Ids are compared exactly here, including case, unlike a lookup through the configuration
        // manager.
        for (auto info : members())
            if (instanceId(info) == id) return info;
        // Zero cannot be mistaken for a real member, since members() sets cbSize to the record's
        // size. Callers test cbSize to learn whether the device was found.
        return SP_DEVINFO_DATA{};
    }
    // The record is taken by value because the call wants a pointer to a mutable one. A failure
    // gives "<failed>", which matches no instance id and so shows up plainly in a failed
    // comparison.
    std::string instanceId(SP_DEVINFO_DATA info) const {
        char buffer[1024];
        DWORD required = 0;
        if (!SetupDiGetDeviceInstanceIdA(set, &info, buffer, sizeof buffer, &required)) return "<failed>";
        return buffer;
    }

    HDEVINFO set;
};

// An error comes back as its number in angle brackets, for example "<5>" for CR_INVALID_DEVNODE,
// so a failed comparison prints the cause. The buffer has to be longer than the id: one of exactly
// the id's length succeeds but gets no terminator.
std::string deviceId(DEVINST node) {
    char buffer[MAX_DEVICE_ID_LEN];
    CONFIGRET cr = CM_Get_Device_ID_ExA(node, buffer, sizeof buffer, 0, nullptr);
    return cr == CR_SUCCESS ? std::string(buffer) : "<" + std::to_string(cr) + ">";
}

// Follows the tree's links: the first child of the parent, then sibling after sibling, keeping
// their order. No children and a failed call both give an empty list, so compare with an expected
// list where the difference matters.
std::vector<std::string> childIds(DEVINST parent) {
    std::vector<std::string> ids;
    DEVINST node = 0;
    if (CM_Get_Child(&node, parent, 0) != CR_SUCCESS) return ids;
    // The first child is already in hand, so its id is stored before a sibling is sought. The
    // sibling call reads `node` and overwrites it; when it fails the loop ends and `node` is not
    // used again.
    do ids.push_back(deviceId(node));
    while (CM_Get_Sibling(&node, node, 0) == CR_SUCCESS);
    return ids;
}

// The expected side of the child comparisons: taken from the machine's description without any
// device call, in the order in which the machine lists its disks. It can be compared directly with
// childIds().
std::vector<std::string> disksOn(const sim::Machine& m, const std::string& controller) {
    std::vector<std::string> ids;
    for (const auto& d : m.disks())
        if (d.controller == controller) ids.push_back(d.instanceId);
    return ids;
}

// Zero stands for any failure and is no valid node: the configuration manager answers
// CR_INVALID_DEVNODE for it. The default flags find present devices; a device that has gone away
// needs CM_LOCATE_DEVNODE_PHANTOM.
DEVINST locate(const std::string& id, ULONG flags = CM_LOCATE_DEVNODE_NORMAL) {
    DEVINST node = 0;
    // The call takes a mutable character pointer, so it gets a private copy and not the caller's
    // constant string.
    std::string copy = id;
    return CM_Locate_DevNode_ExA(&node, copy.data(), flags, nullptr) == CR_SUCCESS ? node : 0;
}

bool opens(const std::string& path) {
    // Sharing both reading and writing keeps this probe from clashing with other handles on the
    // same device, and OPEN_EXISTING makes a missing device a failure. The handle is closed before
    // returning, so the probe leaves nothing open.
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
}

// A GUID is 16 bytes with no padding, so comparing the raw bytes compares the values.
bool sameGuid(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The bytes of a REG_SZ value, with the terminator counted as Windows counts it: "disk" becomes 5
// bytes.
Bytes text(const std::string& s) {
    Bytes b(s.begin(), s.end());
    b.push_back(0);
    return b;
}

// The bytes of a REG_MULTI_SZ value: each string with its terminator, then one more zero to end
// the list. {"SCSI\Disk", "SCSI\RAW"} gives 10 + 9 + 1 = 20 bytes, and an empty list gives a
// single zero.
Bytes multiText(const std::vector<std::string>& items) {
    Bytes b;
    for (const auto& s : items) {
        b.insert(b.end(), s.begin(), s.end());
        b.push_back(0);
    }
    b.push_back(0);
    return b;
}

// ---- Walks ---------------------------------------------------------------------------------------

TEST(DeviceTreeWalk, StoragePortsAndTheirDisksAgreeAcrossSetupApiAndTheConfigurationManager) {
    // Declared before the sets: locals are destroyed in reverse order, so the set handles are
    // closed before the machine goes. The other tests keep the same order.
    testsupport::InstalledMachine machine(treeMachine());
    InfoSet ports(&GUID_DEVINTERFACE_STORAGEPORT, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    ASSERT_NE(ports.set, INVALID_HANDLE_VALUE);
    auto members = ports.members();
    // This has to stop the test, because the loop below uses a member's position as an index into
    // the controllers.
    ASSERT_EQ(members.size(), machine->controllers().size());

    DEVINST root = 0;
    // A null id asks for the root of the tree.
    ASSERT_EQ(CM_Locate_DevNode_ExA(&root, nullptr, CM_LOCATE_DEVNODE_NORMAL, nullptr), CR_SUCCESS);
    EXPECT_EQ(deviceId(root), "HTREE\\ROOT\\0");
    // The odd starting value proves that a failed call clears its output: if the call left it
    // alone, 7 would remain. `below` starts at 9 further down for the same reason.
    DEVINST none = 7;
    EXPECT_EQ(CM_Get_Parent(&none, root, 0), CR_NO_SUCH_DEVNODE);
    EXPECT_EQ(none, 0u);

    std::vector<std::string> controllerIds;
    // Members and controllers are paired by position, so the set must list the ports in the
    // machine's order, not merely hold the same ones.
    for (size_t i = 0; i < members.size(); ++i) {
        const sim::Controller& c = machine->controllers()[i];
        std::string id = ports.instanceId(members[i]);
        controllerIds.push_back(id);
        EXPECT_EQ(id, c.instanceId);
        // Searching backwards from position 0 can match at the very start and nowhere else, so a
        // result of 0 means "starts with". The subsystem value and the rest of the id are left
        // open.
        EXPECT_EQ(id.rfind("PCI\\VEN_" + c.vendorId + "&DEV_" + c.deviceId + "&SUBSYS_", 0), 0u) << id;
        // The class follows the mode: ahci0 belongs to the HDC class, while raid0 and nvme0 both
        // count as SCSI adapters.
        EXPECT_TRUE(sameGuid(members[i].ClassGuid, c.mode == "ahci" ? GUID_DEVCLASS_HDC : GUID_DEVCLASS_SCSIADAPTER))
            << id;
        EXPECT_EQ(locate(id), members[i].DevInst) << id;
        // The first three letters, "PCI", are swapped for lower case and the rest of the id is
        // kept; the same node must come back.
        EXPECT_EQ(locate("pci" + id.substr(3)), members[i].DevInst) << "instance ids ignore case";
        EXPECT_EQ(deviceId(members[i].DevInst), id);
        DEVINST parent = 0;
        EXPECT_EQ(CM_Get_Parent(&parent, members[i].DevInst, 0), CR_SUCCESS);
        EXPECT_EQ(parent, root);

        // The links are checked in both directions: down from the port to its disks, then from
        // each disk back up to this port.
        auto children = childIds(members[i].DevInst);
        EXPECT_EQ(children, disksOn(*machine, c.name)) << id;
        for (const auto& child : children) {
            // The disk is located afresh from its id, so the lookup by id and the child links must
            // agree on the node. Disks are leaves, so asking for a child must fail.
            DEVINST disk = locate(child), below = 9;
            EXPECT_EQ(CM_Get_Parent(&parent, disk, 0), CR_SUCCESS);
            EXPECT_EQ(parent, members[i].DevInst);
            EXPECT_EQ(CM_Get_Child(&below, disk, 0), CR_NO_SUCH_DEVNODE);
            EXPECT_EQ(below, 0u);
        }
    }
    // The same ids in the same order: the root holds the controllers directly and nothing beside
    // them.
    EXPECT_EQ(childIds(root), controllerIds);
    DEVINST found = 0;
    EXPECT_EQ(CM_Locate_DevNode_ExA(&found, const_cast<char*>("PCI\\VEN_FFFF&DEV_0000\\0"), 0, nullptr),
              CR_NO_SUCH_DEVNODE);
    // The three refusals differ: a number that names no node, a flag bit where the call accepts
    // none, and a null pointer for the result.
    EXPECT_EQ(CM_Get_Child(&found, 4711, 0), CR_INVALID_DEVNODE);
    EXPECT_EQ(CM_Get_Child(&found, root, 1), CR_INVALID_FLAG);
    EXPECT_EQ(CM_Get_Sibling(nullptr, root, 0), CR_INVALID_POINTER);
}

TEST(DeviceTreeWalk, DiskInterfacesLeadToTheirDiskAndAPathThatOpens) {
    testsupport::InstalledMachine machine(treeMachine());
    InfoSet disks(&GUID_DEVINTERFACE_DISK, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    ASSERT_NE(disks.set, INVALID_HANDLE_VALUE);
    // Kept outside the loop because its final value, one past the last interface, is used for the
    // end-of-list check afterwards.
    DWORD index = 0;
    for (const auto& disk : machine->disks()) {
        SP_DEVICE_INTERFACE_DATA iface{};
        iface.cbSize = sizeof iface;
        // With no device record given, the index runs over the interfaces of the whole set, so
        // they must come in the order of the machine's disks.
        ASSERT_TRUE(SetupDiEnumDeviceInterfaces(disks.set, nullptr, &GUID_DEVINTERFACE_DISK, index++, &iface));
        EXPECT_TRUE(sameGuid(iface.InterfaceClassGuid, GUID_DEVINTERFACE_DISK));
        EXPECT_EQ(iface.Flags & SPINT_ACTIVE, SPINT_ACTIVE);

        DWORD required = 0;
        SetLastError(0);
        // The usual size query: a null record of size 0 fails with ERROR_INSUFFICIENT_BUFFER, yet
        // still reports the size needed.
        EXPECT_FALSE(SetupDiGetDeviceInterfaceDetailA(disks.set, &iface, nullptr, 0, &required, nullptr));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
        // The size counts from where the path starts, not from the size of the structure. With
        // DevicePath at offset 4, a path of 50 characters needs 4 + 50 + 1 = 55 bytes; adding to
        // the padded structure size of 8 would give 59.
        ASSERT_EQ(required, offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath) + disk.interfacePath.size() + 1);

        std::vector<BYTE> storage(required);
        auto* detail = reinterpret_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_A>(storage.data());
        // Each row breaks one thing. The first has room enough but a wrong cbSize; the second has
        // the right cbSize of 8 but one byte too little room. Each error can thus be traced to its
        // own cause.
        struct Misuse {
            const char* what;
            DWORD cbSize, size;
            DWORD error;
        } misuses[] = {
            {"cbSize of the whole buffer", required, required, ERROR_INVALID_USER_BUFFER},
            {"a byte short", 8, required - 1, ERROR_INSUFFICIENT_BUFFER},
        };
        for (const auto& m : misuses) {
            detail->cbSize = m.cbSize;
            // Last error is cleared before each call, since a successful or silent call may leave
            // an older value standing.
            SetLastError(0);
            EXPECT_FALSE(SetupDiGetDeviceInterfaceDetailA(disks.set, &iface, detail, m.size, nullptr, nullptr)) << m.what;
            EXPECT_EQ(GetLastError(), m.error) << m.what;
        }
        SetLastError(0);
        // A null record is a size query when the size is 0. With a size that claims a buffer it is
        // a misuse and gets a different error.
        EXPECT_FALSE(SetupDiGetDeviceInterfaceDetailA(disks.set, &iface, nullptr, required, nullptr, nullptr));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_USER_BUFFER));

        // cbSize describes the fixed structure, not the buffer: 4 bytes of size and one character,
        // padded to 8. It is set again here because the misuse rows wrote to the same field.
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
        EXPECT_EQ(detail->cbSize, 8u);
        SP_DEVINFO_DATA info{};
        info.cbSize = sizeof info;
        // The last argument receives the device that owns the interface, which links the interface
        // list to the device list. Its cbSize must already be set.
        ASSERT_TRUE(SetupDiGetDeviceInterfaceDetailA(disks.set, &iface, detail, required, nullptr, &info));
        EXPECT_EQ(std::string(detail->DevicePath), disk.interfacePath);
        EXPECT_EQ(disks.instanceId(info), disk.instanceId);
        EXPECT_TRUE(sameGuid(info.ClassGuid, GUID_DEVCLASS_DISKDRIVE));
        EXPECT_EQ(info.DevInst, locate(disk.instanceId));

        // The member found through the interface lists that interface, and only it.
        SP_DEVICE_INTERFACE_DATA own{};
        own.cbSize = sizeof own;
        EXPECT_TRUE(SetupDiEnumDeviceInterfaces(disks.set, &info, &GUID_DEVINTERFACE_DISK, 0, &own));
        EXPECT_FALSE(SetupDiEnumDeviceInterfaces(disks.set, &info, &GUID_DEVINTERFACE_DISK, 1, &own));

        // This open also asks for write access, which opens() does not, so the path has to serve
        // both kinds of request.
        HANDLE h = CreateFileA(detail->DevicePath, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
        EXPECT_NE(h, INVALID_HANDLE_VALUE) << detail->DevicePath;
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
    SP_DEVICE_INTERFACE_DATA past{};
    past.cbSize = sizeof past;
    SetLastError(0);
    // `index` now equals the number of disks, so this asks for the first entry past the end.
    EXPECT_FALSE(SetupDiEnumDeviceInterfaces(disks.set, nullptr, &GUID_DEVINTERFACE_DISK, index, &past));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_ITEMS));
}

TEST(DeviceTreeWalk, AnInterfaceSetOfAllClassesLeavesOutDevicesWithoutInterfaces) {
    json doc = treeMachine();
    doc["disks"][3]["interfaces"] = json::array();  // a pool member the pool hides
    testsupport::InstalledMachine machine(doc);
    // With a null class, DIGCF_ALLCLASSES is what makes the request valid.
    InfoSet all(nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE | DIGCF_ALLCLASSES);
    std::vector<std::string> ids;
    for (auto info : all.members()) ids.push_back(all.instanceId(info));
    // Three controllers and the three disks that still have an interface make six members.
    EXPECT_EQ(ids.size(), machine->controllers().size() + 3);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), machine->disks()[3].instanceId), 0);
    // Without its interface the disk cannot be opened by interface path, but its drive number
    // stays valid and is not handed to another disk.
    EXPECT_FALSE(opens(machine->disks()[3].interfacePath));
    EXPECT_TRUE(opens("\\\\.\\PHYSICALDRIVE3"));
}

TEST(DeviceTreeWalk, SetsByClassHoldTheClassAndBadHandlesOrRecordsAreRefused) {
    testsupport::InstalledMachine machine(treeMachine());
    {
        InfoSet diskDrives(&GUID_DEVCLASS_DISKDRIVE, DIGCF_PRESENT);
        EXPECT_EQ(diskDrives.members().size(), machine->disks().size());
        InfoSet hdc(&GUID_DEVCLASS_HDC, DIGCF_PRESENT);
        // ahci0 alone has the ahci mode, so the HDC class holds one device.
        ASSERT_EQ(hdc.members().size(), 1u);
        EXPECT_EQ(hdc.instanceId(hdc.members()[0]), machine->controllers()[0].instanceId);
        // Without DIGCF_DEVICEINTERFACE the set is built from devices, not interfaces: 4 disks and
        // 3 controllers make 7 members.
        InfoSet everything(nullptr, DIGCF_PRESENT | DIGCF_ALLCLASSES);
        EXPECT_EQ(everything.members().size(), machine->disks().size() + machine->controllers().size());
    }
    {
        // An enumerator names a bus, or for interface sets one device.
        HDEVINFO onPci = SetupDiGetClassDevsA(nullptr, "pci", nullptr, DIGCF_PRESENT | DIGCF_ALLCLASSES);
        SP_DEVINFO_DATA info{};
        info.cbSize = sizeof info;
        DWORD n = 0;
        while (SetupDiEnumDeviceInfo(onPci, n, &info)) ++n;
        // The enumerator is matched without regard to case. The controllers are on the PCI bus and
        // the disks are not, so the count stops at three.
        EXPECT_EQ(n, machine->controllers().size());
        SetupDiDestroyDeviceInfoList(onPci);

        // In an interface set the enumerator is a full instance id, and the set then holds that
        // one device.
        const std::string id = machine->disks()[1].instanceId;
        HDEVINFO one = SetupDiGetClassDevsA(&GUID_DEVINTERFACE_DISK, id.c_str(), nullptr,
                                            DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
        ASSERT_TRUE(SetupDiEnumDeviceInfo(one, 0, &info));
        EXPECT_EQ(info.DevInst, locate(id));
        EXPECT_FALSE(SetupDiEnumDeviceInfo(one, 1, &info));
        SetupDiDestroyDeviceInfoList(one);
    }
    SetLastError(0);
    // No class and no DIGCF_ALLCLASSES is an error, not an empty set. The failure value is
    // INVALID_HANDLE_VALUE, not null.
    EXPECT_EQ(SetupDiGetClassDevsA(nullptr, nullptr, nullptr, DIGCF_PRESENT), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    HDEVINFO set = SetupDiGetClassDevsA(&GUID_DEVCLASS_DISKDRIVE, nullptr, nullptr, DIGCF_PRESENT);
    SP_DEVINFO_DATA info{};
    // A size one byte off is refused; it is not taken for a nearby version of the record.
    info.cbSize = sizeof info - 1;
    SetLastError(0);
    EXPECT_FALSE(SetupDiEnumDeviceInfo(set, 0, &info));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_USER_BUFFER));
    info.cbSize = sizeof info;
    SetLastError(0);
    EXPECT_FALSE(SetupDiEnumDeviceInfo(set, static_cast<DWORD>(machine->disks().size()), &info));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_ITEMS));
    // Fills `info` with a valid record while the handle still works, so the refusals that follow
    // can be due to the handle alone.
    ASSERT_TRUE(SetupDiEnumDeviceInfo(set, 0, &info));
    EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));
    // The destroyed handle must be refused in the same way as null and INVALID_HANDLE_VALUE, with
    // ERROR_INVALID_HANDLE, rather than still reach the old set.
    for (HDEVINFO bad : {set, HDEVINFO{nullptr}, static_cast<HDEVINFO>(INVALID_HANDLE_VALUE)}) {
        SetLastError(0);
        EXPECT_FALSE(SetupDiEnumDeviceInfo(bad, 0, &info));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    }
}

// ---- Ids and properties --------------------------------------------------------------------------

TEST(DeviceTreeIds, ShortBuffersGiveTheSizeOrTheDocumentedPartialAnswer) {
    testsupport::InstalledMachine machine(treeMachine());
    const std::string id = machine->disks()[0].instanceId;
    DEVINST node = locate(id);
    ULONG length = 0;
    // This length leaves out the terminator, whereas the size SetupAPI reports for the same id
    // near the end of this test includes it.
    ASSERT_EQ(CM_Get_Device_ID_Size(&length, node, 0), CR_SUCCESS);
    ASSERT_EQ(length, id.size());  // without the terminator

    // The rows step down by one byte around the length of the id, to pin the two points where the
    // answer changes: the terminator is dropped first, and only below the id's own length does the
    // call fail.
    struct Case {
        const char* what;
        size_t room;
        CONFIGRET expected;
        // This may hold a zero byte: adding '\0' as a character lengthens the string by one, so
        // the comparison covers the terminator too.
        std::string contents;  // what the buffer holds afterwards, up to its end
    } cases[] = {
        {"room for the terminator", id.size() + 1, CR_SUCCESS, id + '\0'},
        {"exactly the id: no terminator", id.size(), CR_SUCCESS, id},
        {"one short: as much as fits", id.size() - 1, CR_BUFFER_SMALL, id.substr(0, id.size() - 1)},
    };
    for (const auto& c : cases) {
        // The buffer is exactly as long as the room offered and filled with '#'. Comparing all of
        // it shows which bytes were written, since an untouched one would still read '#'.
        std::string buffer(c.room, '#');
        EXPECT_EQ(CM_Get_Device_ID_ExA(node, buffer.data(), static_cast<ULONG>(c.room), 0, nullptr), c.expected)
            << c.what;
        EXPECT_EQ(buffer, c.contents) << c.what;
    }
    EXPECT_EQ(CM_Get_Device_ID_ExA(node, nullptr, 0, 0, nullptr), CR_INVALID_POINTER);
    char buffer[MAX_DEVICE_ID_LEN];
    EXPECT_EQ(CM_Get_Device_ID_ExA(0, buffer, sizeof buffer, 0, nullptr), CR_INVALID_DEVNODE);

    InfoSet set(&GUID_DEVCLASS_DISKDRIVE, DIGCF_PRESENT);
    SP_DEVINFO_DATA info = set.member(id);
    DWORD required = 0;
    SetLastError(0);
    // The same room that satisfies the configuration manager is too small here, because SetupAPI
    // insists on the terminator and reports the id's length plus one.
    EXPECT_FALSE(SetupDiGetDeviceInstanceIdA(set.set, &info, buffer, static_cast<DWORD>(id.size()), &required));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(required, id.size() + 1);
}

// The node a property case reads: a controller or a disk of the machine, by index.
struct NodeRef {
    bool disk;
    size_t index;
    // The id is looked up when the case runs, so the table can refer to devices by position and
    // need not spell out their instance ids.
    std::string id(const sim::Machine& m) const {
        return disk ? m.disks()[index].instanceId : m.controllers()[index].instanceId;
    }
};

TEST(DeviceTreeProperties, ReadAsTheMachineDescribesTheDeviceAndAsTheEnumKeyKeepsThem) {
    testsupport::InstalledMachine machine(treeMachine());
    // The machine gives this device as "a352" in lower case; the ids must carry it in upper case.
    const std::string pci = "PCI\\VEN_F1A0&DEV_A352";
    // Each expected value is read by two routes, the SetupAPI property and the Enum key, so a
    // change to either shows up here. Driver key numbers count within a class: nvme0 expects 0001
    // because raid0 shares its class, and the fourth disk expects 0003. The second disk has no
    // friendly name of its own, so its drive model is expected instead.
    struct Case {
        NodeRef node;
        DWORD property;
        DWORD type;
        // The complete value with its terminators, so its length is also the size that the calls
        // must report.
        Bytes value;
        const char* enumValue;  // its name under SYSTEM\CurrentControlSet\Enum\<id>
    } cases[] = {
        {{false, 0}, SPDRP_HARDWAREID, REG_MULTI_SZ,
         multiText({pci + "&SUBSYS_10281234&REV_10", pci + "&SUBSYS_10281234", pci + "&CC_010601", pci + "&CC_0106"}),
         "HardwareID"},
        {{false, 0}, SPDRP_COMPATIBLEIDS, REG_MULTI_SZ,
         multiText({pci + "&REV_10", pci, "PCI\\VEN_F1A0&CC_010601", "PCI\\VEN_F1A0&CC_0106", "PCI\\VEN_F1A0",
                    "PCI\\CC_010601", "PCI\\CC_0106"}),
         "CompatibleIDs"},
        {{false, 0}, SPDRP_SERVICE, REG_SZ, text("storahci"), "Service"},
        {{false, 1}, SPDRP_SERVICE, REG_SZ, text("qurxsvc"), "Service"},
        {{false, 0}, SPDRP_LOCATION_INFORMATION, REG_SZ, text("PCI bus 0, device 23, function 0"), "LocationInformation"},
        {{false, 0}, SPDRP_DEVICEDESC, REG_SZ, text("Standard SATA AHCI Controller"), "DeviceDesc"},
        {{false, 0}, SPDRP_DRIVER, REG_SZ, text("{4d36e96a-e325-11ce-bfc1-08002be10318}\\0000"), "Driver"},
        {{false, 2}, SPDRP_DRIVER, REG_SZ, text("{4d36e97b-e325-11ce-bfc1-08002be10318}\\0001"), "Driver"},
        {{true, 0}, SPDRP_HARDWAREID, REG_MULTI_SZ, multiText({"SCSI\\DiskFIRST___", "GenDisk"}), "HardwareID"},
        {{true, 0}, SPDRP_COMPATIBLEIDS, REG_MULTI_SZ, multiText({"SCSI\\Disk", "SCSI\\RAW"}), "CompatibleIDs"},
        {{true, 0}, SPDRP_FRIENDLYNAME, REG_SZ, text("First Disk"), "FriendlyName"},
        {{true, 1}, SPDRP_FRIENDLYNAME, REG_SZ, text("Second Disk"), "FriendlyName"},
        {{true, 1}, SPDRP_SERVICE, REG_SZ, text("disk"), "Service"},
        {{true, 1}, SPDRP_LOCATION_INFORMATION, REG_SZ, text("Bus Number 0, Target Id 1, LUN 0"), "LocationInformation"},
        {{true, 3}, SPDRP_DRIVER, REG_SZ, text("{4d36e967-e325-11ce-bfc1-08002be10318}\\0003"), "Driver"},
    };
    // One set of all classes holds controllers and disks alike, so the same set serves each row.
    InfoSet set(nullptr, DIGCF_PRESENT | DIGCF_ALLCLASSES);
    for (const auto& c : cases) {
        std::string id = c.node.id(*machine);
        SP_DEVINFO_DATA info = set.member(id);
        // member() returns cbSize 0 for an unknown id, so this stops the test before an empty
        // record reaches the property calls.
        ASSERT_EQ(info.cbSize, sizeof info) << id;
        DWORD type = 0, required = 0;
        SetLastError(0);
        EXPECT_FALSE(SetupDiGetDeviceRegistryPropertyA(set.set, &info, c.property, &type, nullptr, 0, &required));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
        // Checked before the buffer is made from it: a wrong size ends the test here instead of
        // confusing the comparison of the bytes.
        ASSERT_EQ(required, c.value.size()) << id << " property " << c.property;
        Bytes value(required);
        // Cleared so that the type checked below comes from the second call and not from the size
        // query.
        type = 0;
        ASSERT_TRUE(SetupDiGetDeviceRegistryPropertyA(set.set, &info, c.property, &type, value.data(), required, nullptr));
        EXPECT_EQ(type, c.type) << id << " property " << c.property;
        EXPECT_EQ(value, c.value) << id << " property " << c.property;

        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, ("SYSTEM\\CurrentControlSet\\Enum\\" + id).c_str(), 0, KEY_READ, &key),
                  ERROR_SUCCESS);
        // 256 bytes is enough for the table: its longest value, the hardware ids of ahci0, takes
        // 45 + 38 + 32 + 30 + 1 = 146. A longer new value needs a larger buffer.
        Bytes kept(256);
        DWORD keptSize = static_cast<DWORD>(kept.size()), keptType = 0;
        EXPECT_EQ(RegQueryValueExA(key, c.enumValue, nullptr, &keptType, kept.data(), &keptSize), ERROR_SUCCESS);
        // The query replaces the capacity in `keptSize` with the value's real size. Without this
        // cut the unused tail would spoil the comparison.
        kept.resize(keptSize);
        EXPECT_EQ(keptType, c.type) << id << " " << c.enumValue;
        EXPECT_EQ(kept, c.value) << id << " " << c.enumValue;
        RegCloseKey(key);
    }
}

TEST(DeviceTreeProperties, AMissingPropertyOrAShortBufferFailsWithItsError) {
    testsupport::InstalledMachine machine(treeMachine());
    InfoSet set(&GUID_DEVCLASS_HDC, DIGCF_PRESENT);
    SP_DEVINFO_DATA info = set.member(machine->controllers()[0].instanceId);
    BYTE buffer[8];
    DWORD type = 0, required = 0;
    SetLastError(0);
    // The machine gives ahci0 no friendly name. A missing property answers ERROR_INVALID_DATA,
    // which keeps it apart from one that merely does not fit.
    EXPECT_FALSE(SetupDiGetDeviceRegistryPropertyA(set.set, &info, SPDRP_FRIENDLYNAME, &type, buffer, sizeof buffer,
                                                   &required));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));

    SetLastError(0);
    // Four bytes are too few for the text, but the size and the type are still reported, so a
    // caller can allocate and ask again.
    EXPECT_FALSE(SetupDiGetDeviceRegistryPropertyA(set.set, &info, SPDRP_SERVICE, &type, buffer, 4, &required));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(required, 9u);  // "storahci" and its terminator
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));

    // A node that is not a member of the set.
    SP_DEVINFO_DATA stranger = info;
    // The disk's node is real and the rest of the record comes from a proper member, so the
    // refusal rests on the node alone: this set holds just the HDC class.
    stranger.DevInst = locate(machine->disks()[0].instanceId);
    SetLastError(0);
    EXPECT_FALSE(SetupDiGetDeviceRegistryPropertyA(set.set, &stranger, SPDRP_SERVICE, &type, buffer, sizeof buffer,
                                                   &required));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_SUCH_DEVINST));
}

// ---- Driver information --------------------------------------------------------------------------

// 100-nanosecond intervals from 1601-01-01 to midnight UTC of a day given in Unix seconds.
ULONGLONG fileTimeOf(ULONGLONG unixSeconds) { return (unixSeconds + 11644473600ull) * 10000000ull; }

// The outcome of readDriver(). `error` belongs to the enumeration, or to the preparation if that
// failed, and is worth reading when `ok` is false.
struct DriverRead {
    bool ok;
    DWORD error;
    // Kept as raw bytes so that the tests can check fixed offsets and see exactly how far a call
    // wrote.
    BYTE record[sizeof(SP_DRVINFO_DATA_V2_A)];
};

// Reads entry `index` of the installed-driver list of node `id` as the toolkit does: install
// parameters limited to the installed driver, a compatible-driver list, a zeroed 800-byte record.
DriverRead readDriver(const std::string& id, DWORD index = 0, DWORD cbSize = sizeof(SP_DRVINFO_DATA_V2_A)) {
    // Each read opens its own set, so install parameters and driver lists from an earlier read
    // cannot affect it.
    InfoSet ports(&GUID_DEVINTERFACE_STORAGEPORT, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    SP_DEVINFO_DATA info = ports.member(id);
    SP_DEVINSTALL_PARAMS_A params{};
    params.cbSize = sizeof params;
    // The flag must be in place before the list is built, because it decides what goes into the
    // list: just the installed driver, not all compatible ones.
    params.FlagsEx = DI_FLAGSEX_INSTALLEDDRIVER;
    DriverRead r{};
    // The second call runs only if the first succeeded. On failure the function returns with the
    // record all zero and with no list to destroy.
    if (!SetupDiSetDeviceInstallParamsA(ports.set, &info, &params) ||
        !SetupDiBuildDriverInfoList(ports.set, &info, SPDIT_COMPATDRIVER)) {
        r.error = GetLastError();
        return r;
    }
    // The whole record is filled with a marker, then the first cbSize bytes are cleared. Any byte
    // past cbSize that no longer reads 0xA5 was written by the call. cbSize must therefore not
    // exceed the size of the record.
    std::memset(r.record, 0xA5, sizeof r.record);
    std::memset(r.record, 0, cbSize);
    // The size is the first field of the record, so it goes into the first four bytes.
    std::memcpy(r.record, &cbSize, 4);
    SetLastError(0);
    r.ok = SetupDiEnumDriverInfoA(ports.set, &info, SPDIT_COMPATDRIVER, index,
                                  reinterpret_cast<PSP_DRVINFO_DATA_A>(r.record)) != FALSE;
    // Saved before the list is destroyed, because that call may change the last error.
    r.error = GetLastError();
    EXPECT_TRUE(SetupDiDestroyDriverInfoList(ports.set, &info, SPDIT_COMPATDRIVER));
    return r;
}

// Reads up to the first zero byte, so the field at this offset must be terminated.
std::string textAt(const BYTE* record, size_t offset) { return reinterpret_cast<const char*>(record + offset); }

// Copying the bytes avoids reading through a cast pointer, which a plain byte array need not be
// aligned for. T has to be a type that can be copied bytewise.
template <class T>
T valueAt(const BYTE* record, size_t offset) {
    T v;
    std::memcpy(&v, record + offset, sizeof v);
    return v;
}

TEST(DeviceTreeDrivers, TheInstalledDriverIsTheListsOnlyEntryWithItsTextsVersionAndDate) {
    testsupport::InstalledMachine machine(treeMachine());
    struct Case {
        size_t controller;
        const char* description;
        const char* manufacturer;
        const char* provider;
        // Four 16-bit parts with the major number on top: 10.0.19041.1 is 0x000A00004A610001.
        ULONGLONG version;
        ULONGLONG dayUnixSeconds;  // `date -u -d YYYY-MM-DD +%s`
    } cases[] = {
        {0, "Standard SATA AHCI Controller", "Standard SATA AHCI Controller", "Microsoft",
         (10ull << 48) | (0ull << 32) | (19041ull << 16) | 1ull, 1150848000ull},
        // Texts the machine leaves out are the controller's own.
        {1, "Storage controller", "Standard storage controllers", "Quarnell",
         (17ull << 48) | (9ull << 32) | (1ull << 16) | 1009ull, 1586649600ull},
    };
    for (const auto& c : cases) {
        DriverRead r = readDriver(machine->controllers()[c.controller].instanceId);
        ASSERT_TRUE(r.ok) << c.provider << ": " << r.error;
        // The offsets follow the 64-bit layout: 16 bytes of size, type and a reserved
        // pointer-sized field, then three texts of 256 bytes at 16, 272 and 528, the date at 784
        // and the version at 792, which ends at 800.
        EXPECT_EQ(valueAt<DWORD>(r.record, 0), 800u);
        EXPECT_EQ(valueAt<DWORD>(r.record, 4), static_cast<DWORD>(SPDIT_COMPATDRIVER));
        EXPECT_EQ(textAt(r.record, 16), c.description);
        EXPECT_EQ(textAt(r.record, 272), c.manufacturer);
        EXPECT_EQ(textAt(r.record, 528), c.provider);
        // For 2006-06-21 this is (1150848000 + 11644473600) * 10000000 = 127953216000000000. The
        // machine's date is read as midnight UTC, so a shift by the local time zone would fail
        // here.
        EXPECT_EQ(valueAt<ULONGLONG>(r.record, 784), fileTimeOf(c.dayUnixSeconds)) << c.provider;
        EXPECT_EQ(valueAt<ULONGLONG>(r.record, 792), c.version) << c.provider;

        // Index 1 must already be past the end, which proves that the list holds a single driver.
        DriverRead second = readDriver(machine->controllers()[c.controller].instanceId, 1);
        EXPECT_FALSE(second.ok);
        EXPECT_EQ(second.error, static_cast<DWORD>(ERROR_NO_MORE_ITEMS));
    }
}

TEST(DeviceTreeDrivers, OlderRecordsMissingDriversAndUnbuiltListsAreHandledAsWindowsDoes) {
    testsupport::InstalledMachine machine(treeMachine());
    const std::string ahci = machine->controllers()[0].instanceId;

    // The first version of the record ends before the date and version: nothing written past it.
    DriverRead v1 = readDriver(ahci, 0, sizeof(SP_DRVINFO_DATA_V1_A));
    ASSERT_TRUE(v1.ok);
    EXPECT_EQ(textAt(v1.record, 528), "Microsoft");
    for (size_t i = sizeof(SP_DRVINFO_DATA_V1_A); i < sizeof v1.record; ++i) ASSERT_EQ(v1.record[i], 0xA5) << i;

    // One byte short of the current record. The list itself builds without trouble, so this error
    // comes from the enumeration, which accepts known record sizes rather than whatever fits.
    DriverRead badSize = readDriver(ahci, 0, 799);
    EXPECT_FALSE(badSize.ok);
    EXPECT_EQ(badSize.error, static_cast<DWORD>(ERROR_INVALID_USER_BUFFER));

    // Building the list succeeds even so; it is merely empty, so index 0 is already past its end.
    DriverRead none = readDriver(machine->controllers()[2].instanceId);  // the machine names no driver
    EXPECT_FALSE(none.ok);
    EXPECT_EQ(none.error, static_cast<DWORD>(ERROR_NO_MORE_ITEMS));

    // A set opened here directly, because readDriver() would build the list first.
    InfoSet ports(&GUID_DEVINTERFACE_STORAGEPORT, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    SP_DEVINFO_DATA info = ports.member(ahci);
    SP_DRVINFO_DATA_A record{};
    record.cbSize = sizeof record;
    SetLastError(0);
    EXPECT_FALSE(SetupDiEnumDriverInfoA(ports.set, &info, SPDIT_COMPATDRIVER, 0, &record));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_ITEMS));  // no list built yet
    SetLastError(0);
    // Compatible drivers are those of one device, so building such a list without naming a device
    // is refused.
    EXPECT_FALSE(SetupDiBuildDriverInfoList(ports.set, nullptr, SPDIT_COMPATDRIVER));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// ---- State changes -----------------------------------------------------------------------------

// Asks the class installer for a state change of a node, as a driver reset does.
BOOL changeState(HDEVINFO set, SP_DEVINFO_DATA& info, DWORD state) {
    SP_PROPCHANGE_PARAMS params{};
    // The size of the header alone, not of the whole block. The whole size is passed to the call
    // as a separate argument.
    params.ClassInstallHeader.cbSize = sizeof(SP_CLASSINSTALL_HEADER);
    params.ClassInstallHeader.InstallFunction = DIF_PROPERTYCHANGE;
    params.StateChange = state;
    // The change applies to one hardware profile, and profile 0 stands for the current one.
    params.Scope = DICS_FLAG_CONFIGSPECIFIC;
    params.HwProfile = 0;
    // The header is the first member of the block, so its address serves for the whole. Installing
    // the parameters changes no device; the class installer call below does that. Whichever call
    // fails leaves its own last error for the caller.
    if (!SetupDiSetClassInstallParamsA(set, &info, &params.ClassInstallHeader, sizeof params)) return FALSE;
    return SetupDiCallClassInstaller(DIF_PROPERTYCHANGE, set, &info);
}

// A failed read returns all bits set, so a check that a bit is clear fails on it. To recognise the
// failure itself, compare with the whole value.
DWORD installFlags(HDEVINFO set, SP_DEVINFO_DATA& info) {
    SP_DEVINSTALL_PARAMS_A params{};
    params.cbSize = sizeof params;
    return SetupDiGetDeviceInstallParamsA(set, &info, &params) ? params.Flags : 0xFFFFFFFFu;
}

// Opens a new set on each call and so shows the interfaces as they are now, whereas a set opened
// before a state change was filled earlier.
std::vector<std::string> presentDiskInterfaces() {
    InfoSet disks(&GUID_DEVINTERFACE_DISK, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    std::vector<std::string> ids;
    for (auto info : disks.members()) ids.push_back(disks.instanceId(info));
    return ids;
}

TEST(DeviceTreeState, DisablingAControllerTakesItsDisksAwayUntilItIsEnabled) {
    testsupport::InstalledMachine machine(treeMachine());
    const sim::Controller& ahci = machine->controllers()[0];
    // Taken before the change and kept, so the list after enabling can be compared with it, order
    // included.
    const auto disks = disksOn(*machine, "ahci0");
    // Opened while the port runs. The same set and record must go on working after the port has
    // stopped, since the enabling call below uses them.
    InfoSet ports(&GUID_DEVINTERFACE_STORAGEPORT, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    SP_DEVINFO_DATA info = ports.member(ahci.instanceId);
    DEVINST node = info.DevInst, child = 0;

    ASSERT_TRUE(changeState(ports.set, info, DICS_DISABLE));
    EXPECT_EQ(CM_Get_Child(&child, node, 0), CR_NO_SUCH_DEVNODE);
    // The normal lookup finds present devices only. The phantom lookup still knows the disk, so it
    // has gone away but has not been forgotten.
    EXPECT_EQ(locate(disks[0]), 0u);
    EXPECT_NE(locate(disks[0], CM_LOCATE_DEVNODE_PHANTOM), 0u);
    EXPECT_EQ(locate(ahci.instanceId), node);  // a disabled device is still there, only stopped
    // Each way to reach the stopped hardware is tried: a drive number for the first disk, the
    // interface path for the second, and the SCSI port itself.
    EXPECT_FALSE(opens("\\\\.\\PHYSICALDRIVE0"));
    EXPECT_FALSE(opens(machine->disks()[1].interfacePath));
    EXPECT_FALSE(opens("\\\\.\\SCSI0:"));
    EXPECT_TRUE(opens("\\\\.\\PHYSICALDRIVE2"));  // the other controllers' disks stay
    EXPECT_EQ(presentDiskInterfaces(), (std::vector<std::string>{machine->disks()[2].instanceId,
                                                                 machine->disks()[3].instanceId}));
    {
        // A stopped port's interface is no longer active, so present-interface sets leave it out.
        InfoSet present(&GUID_DEVINTERFACE_STORAGEPORT, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
        EXPECT_EQ(present.member(ahci.instanceId).cbSize, 0u);
        // Without DIGCF_PRESENT the stopped port is still listed, in first place as before, but
        // its active bit is off.
        InfoSet all(&GUID_DEVINTERFACE_STORAGEPORT, DIGCF_DEVICEINTERFACE);
        SP_DEVICE_INTERFACE_DATA iface{};
        iface.cbSize = sizeof iface;
        ASSERT_TRUE(SetupDiEnumDeviceInterfaces(all.set, nullptr, &GUID_DEVINTERFACE_STORAGEPORT, 0, &iface));
        EXPECT_EQ(iface.Flags & SPINT_ACTIVE, 0u);
    }
    // ahci0 changes state without conditions, so no restart may be requested; nvme0 in the next
    // test is the opposite case.
    EXPECT_EQ(installFlags(ports.set, info) & (DI_NEEDREBOOT | DI_NEEDRESTART), 0u);

    ASSERT_TRUE(changeState(ports.set, info, DICS_ENABLE));
    EXPECT_EQ(childIds(node), disks);
    EXPECT_TRUE(opens("\\\\.\\PHYSICALDRIVE0"));
    EXPECT_TRUE(opens(machine->disks()[1].interfacePath));
    EXPECT_EQ(presentDiskInterfaces().size(), machine->disks().size());

    auto journal = machine->journal();
    // Exactly two entries: the lookups, opens and sets in between must not count as changes.
    ASSERT_EQ(journal.size(), 2u);
    EXPECT_EQ(journal[0].action, "device.disable");
    EXPECT_EQ(journal[0].target, ahci.instanceId);
    EXPECT_EQ(journal[1].action, "device.enable");
    EXPECT_EQ(journal[1].target, ahci.instanceId);
}

TEST(DeviceTreeState, TheMachinesRefusalsAndRebootsAreHonoured) {
    testsupport::InstalledMachine machine(treeMachine());
    InfoSet ports(&GUID_DEVINTERFACE_STORAGEPORT, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);

    // raid0 refuses to stop: nothing changes, and the refusal is on record.
    const std::string raid = machine->controllers()[1].instanceId;
    SP_DEVINFO_DATA info = ports.member(raid);
    SetLastError(0);
    EXPECT_FALSE(changeState(ports.set, info, DICS_DISABLE));
    // changeState() makes no further call after the failure, so the refusal's own error can still
    // be read here.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_DISABLEABLE));
    EXPECT_EQ(childIds(info.DevInst), disksOn(*machine, "raid0"));
    EXPECT_TRUE(opens("\\\\.\\PHYSICALDRIVE2"));

    // nvme0 changes state but asks for a reboot, which any later set sees too.
    const std::string nvme = machine->controllers()[2].instanceId;
    SP_DEVINFO_DATA nvmeInfo = ports.member(nvme);
    // Clear before the change, so the bit seen afterwards must come from the change and not from
    // the machine's description alone.
    EXPECT_EQ(installFlags(ports.set, nvmeInfo) & DI_NEEDREBOOT, 0u);
    ASSERT_TRUE(changeState(ports.set, nvmeInfo, DICS_DISABLE));
    EXPECT_NE(installFlags(ports.set, nvmeInfo) & DI_NEEDREBOOT, 0u);
    // Enabling does not withdraw the request for a reboot. It has to come before the next set is
    // opened, because a stopped port would be missing from it.
    ASSERT_TRUE(changeState(ports.set, nvmeInfo, DICS_ENABLE));
    InfoSet later(&GUID_DEVINTERFACE_STORAGEPORT, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    SP_DEVINFO_DATA laterInfo = later.member(nvme);
    // Read through a different set, so the reboot request must be kept with the device and not
    // with the set that made the change.
    EXPECT_NE(installFlags(later.set, laterInfo) & DI_NEEDREBOOT, 0u);

    auto journal = machine->journal();
    // A refused change has an entry of its own, so the journal holds one for raid0 and two for
    // nvme0.
    ASSERT_EQ(journal.size(), 3u);
    EXPECT_EQ(journal[0].action, "device.state-change-refused");
    EXPECT_EQ(journal[0].target, raid);
    EXPECT_EQ(journal[1].action, "device.disable");
    EXPECT_EQ(journal[2].action, "device.enable");
}

TEST(DeviceTreeState, TheClassInstallerNeedsWellFormedParametersFirst) {
    testsupport::InstalledMachine machine(treeMachine());
    InfoSet ports(&GUID_DEVINTERFACE_STORAGEPORT, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    SP_DEVINFO_DATA info = ports.member(machine->controllers()[0].instanceId);

    SetLastError(0);
    // Nothing has been installed for this device yet, so the class installer has no state to
    // apply.
    EXPECT_FALSE(SetupDiCallClassInstaller(DIF_PROPERTYCHANGE, ports.set, &info));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_CLASSINSTALL_PARAMS));

    struct Case {
        const char* what;
        // `headerSize` goes into the header and `size` into the call. The full block takes 8 + 3 *
        // 4 = 20 bytes; the 12 used below reach past the state but stop before the scope and
        // profile.
        DWORD headerSize, function, state, size;
        DWORD error;
    } cases[] = {
        {"header size of the whole block", sizeof(SP_PROPCHANGE_PARAMS), DIF_PROPERTYCHANGE, DICS_DISABLE,
         sizeof(SP_PROPCHANGE_PARAMS), ERROR_INVALID_USER_BUFFER},
        {"block size short", sizeof(SP_CLASSINSTALL_HEADER), DIF_PROPERTYCHANGE, DICS_DISABLE, 12, ERROR_INVALID_PARAMETER},
        {"unknown state", sizeof(SP_CLASSINSTALL_HEADER), DIF_PROPERTYCHANGE, 9, sizeof(SP_PROPCHANGE_PARAMS),
         ERROR_INVALID_PARAMETER},
    };
    for (const auto& c : cases) {
        SP_PROPCHANGE_PARAMS params{};
        params.ClassInstallHeader.cbSize = c.headerSize;
        params.ClassInstallHeader.InstallFunction = c.function;
        params.StateChange = c.state;
        params.Scope = DICS_FLAG_CONFIGSPECIFIC;
        SetLastError(0);
        EXPECT_FALSE(SetupDiSetClassInstallParamsA(ports.set, &info, &params.ClassInstallHeader, c.size)) << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
        SetLastError(0);
        // Calling the installer after each refusal shows that no part of the refused block was
        // kept.
        EXPECT_FALSE(SetupDiCallClassInstaller(DIF_PROPERTYCHANGE, ports.set, &info)) << c.what;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_CLASSINSTALL_PARAMS)) << c.what;
    }
    EXPECT_TRUE(machine->journal().empty());
    // ahci0 still has both disks, so the two rows that asked for a disable had no effect.
    EXPECT_EQ(childIds(info.DevInst).size(), 2u);

    // A refused block leaves the one installed before it in place, not half of itself.
    SP_PROPCHANGE_PARAMS enable{};
    enable.ClassInstallHeader = {sizeof(SP_CLASSINSTALL_HEADER), DIF_PROPERTYCHANGE};
    enable.StateChange = DICS_ENABLE;
    enable.Scope = DICS_FLAG_CONFIGSPECIFIC;
    ASSERT_TRUE(SetupDiSetClassInstallParamsA(ports.set, &info, &enable.ClassInstallHeader, sizeof enable));
    // Differs from the accepted block in its state alone. Had the refused block replaced it, the
    // class installer would now fail or do something else.
    SP_PROPCHANGE_PARAMS stop = enable;
    stop.StateChange = 9;
    EXPECT_FALSE(SetupDiSetClassInstallParamsA(ports.set, &info, &stop.ClassInstallHeader, sizeof stop));
    ASSERT_TRUE(SetupDiCallClassInstaller(DIF_PROPERTYCHANGE, ports.set, &info));
    // The entry exists although the device was already running: an enable is recorded even when it
    // has nothing to start.
    ASSERT_EQ(machine->journal().size(), 1u);
    EXPECT_EQ(machine->journal()[0].action, "device.enable");
}

// ---- Faults of the machine -----------------------------------------------------------------------

TEST(DeviceTreeFaults, EveryCallAFaultMayNameFailsWithItsErrorOnItsNodeOnly) {
    json doc = treeMachine();
    // The faults need the controller's id before the real machine exists, so a temporary machine
    // is built from the same description just to read it. This relies on the faults not affecting
    // the id.
    const std::string ahci = sim::Machine::fromJson(doc)->controllers()[0].instanceId;
    // A path ties a fault to one node, and without one it fits any node. "times" sets how many
    // matching calls fail; the entries without it stay in force.
    doc["faults"] = {
        {{"operation", "SetupDiGetDeviceRegistryPropertyA"}, {"path", ahci}, {"error", ERROR_GEN_FAILURE}},
        {{"operation", "SetupDiGetDeviceInstallParamsA"}, {"path", ahci}, {"error", ERROR_ACCESS_DENIED}},
        {{"operation", "SetupDiCallClassInstaller"}, {"path", ahci}, {"error", ERROR_IO_DEVICE}, {"times", 1}},
        {{"operation", "CM_Reenumerate_DevNode_Ex"}, {"error", CR_ACCESS_DENIED}, {"times", 1}},
        {{"operation", "CM_Locate_DevNode_ExA"}, {"path", "HTREE\\ROOT\\0"}, {"error", CR_FAILURE}},
    };
    testsupport::InstalledMachine machine(doc);
    InfoSet ports(&GUID_DEVINTERFACE_STORAGEPORT, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    SP_DEVINFO_DATA info = ports.member(ahci);
    SP_DEVINFO_DATA other = ports.member(machine->controllers()[1].instanceId);
    BYTE buffer[64];
    DWORD required = 0;
    SetLastError(0);
    EXPECT_FALSE(SetupDiGetDeviceRegistryPropertyA(ports.set, &info, SPDRP_SERVICE, nullptr, buffer, sizeof buffer,
                                                   &required));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_GEN_FAILURE));
    // The same call on another controller succeeds, so the fault stays with the node its path
    // names.
    EXPECT_TRUE(SetupDiGetDeviceRegistryPropertyA(ports.set, &other, SPDRP_SERVICE, nullptr, buffer, sizeof buffer,
                                                  &required));
    // The fault sits in the call that installFlags() makes, so the failure appears as its marker
    // value. The last error is read at once, before another call can replace it.
    EXPECT_EQ(installFlags(ports.set, info), 0xFFFFFFFFu);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    SetLastError(0);
    EXPECT_FALSE(changeState(ports.set, info, DICS_DISABLE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_DEVICE));
    // A failed call must not have done half its work: both disks are still there.
    EXPECT_EQ(childIds(info.DevInst).size(), 2u);
    EXPECT_TRUE(changeState(ports.set, info, DICS_DISABLE));  // the fault was for one call

    DEVINST root = 0;
    // The fault matches the id as it was passed. The next line reaches the same root through a
    // null id, which does not match the fault's path.
    EXPECT_EQ(CM_Locate_DevNode_ExA(&root, const_cast<char*>("HTREE\\ROOT\\0"), 0, nullptr), CR_FAILURE);
    ASSERT_EQ(CM_Locate_DevNode_ExA(&root, nullptr, 0, nullptr), CR_SUCCESS);
    EXPECT_EQ(CM_Reenumerate_DevNode_Ex(root, CM_REENUMERATE_NORMAL, nullptr), CR_ACCESS_DENIED);
    EXPECT_EQ(CM_Reenumerate_DevNode_Ex(root, CM_REENUMERATE_NORMAL, nullptr), CR_SUCCESS);
    auto journal = machine->journal();
    // Calls that failed by a fault leave no entry, so one disable and one rescan remain of the two
    // attempts at each.
    ASSERT_EQ(journal.size(), 2u);
    EXPECT_EQ(journal[0].action, "device.disable");
    EXPECT_EQ(journal[1].action, "rescan");
}

TEST(DeviceTreeFaults, AListOfSubkeysFailsOnItsKeyAsOftenAsTheFaultSays) {
    json doc = treeMachine();
    doc["faults"] = {{{"operation", "RegEnumKeyEx"}, {"path", "SYSTEM\\CurrentControlSet\\Enum"},
                      {"error", ERROR_IO_DEVICE}, {"times", 2}}};
    testsupport::InstalledMachine machine(doc);
    // Lists the first subkey and returns the status. A key that cannot be opened gives -1, so that
    // is not confused with an error of the listing, which is what the fault names.
    const auto firstSubkey = [](const char* path) {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return LSTATUS{-1};
        char name[256];
        DWORD size = sizeof name;
        const LSTATUS status = RegEnumKeyExA(key, 0, name, &size, nullptr, nullptr, nullptr, nullptr);
        RegCloseKey(key);
        return status;
    };
    // Another key, even one below it, lists as before.
    EXPECT_EQ(firstSubkey("SYSTEM\\CurrentControlSet\\Enum\\PCI"), ERROR_SUCCESS);
    // Fails and uses up the first of two times. The call on the PCI key above did not count, or
    // the third call below would not be the first to succeed.
    EXPECT_EQ(firstSubkey("SYSTEM\\CurrentControlSet\\Enum"), ERROR_IO_DEVICE);
    // The path is compared without regard to case, so this spelling uses up the second time.
    EXPECT_EQ(firstSubkey("system\\currentcontrolset\\enum"), ERROR_IO_DEVICE);
    EXPECT_EQ(firstSubkey("SYSTEM\\CurrentControlSet\\Enum"), ERROR_SUCCESS);
}

TEST(DeviceTreeFaults, AFaultOnACallThatTakesNoneIsABadMachine) {
    json doc = treeMachine();
    doc["faults"] = {{{"operation", "SetupDiEnumDeviceInterface"}, {"error", 5}}};  // the real name ends in "s"
    try {
        sim::Machine::fromJson(doc, "bad.json");
        // Loading must throw, so reaching this line is itself the failure.
        ADD_FAILURE() << "loaded";
    } catch (const sim::MachineError& e) {
        // Compares the start of the message only: the file name, the place of the fault and the
        // first permitted name. The list of names may grow without breaking this.
        EXPECT_EQ(std::string(e.what()).rfind("bad.json: faults[0].operation: expected one of open,", 0), 0u) << e.what();
    }
}

// ---- Rescans ------------------------------------------------------------------------------------

TEST(DeviceTreeRescan, EveryRescanIsCountedAndFailsWhereTheMachineSays) {
    for (bool fails : {false, true}) {
        // Built anew on each pass, so the two runs share neither a description nor a journal.
        json doc = treeMachine();
        doc["rescanFails"] = fails;
        testsupport::InstalledMachine machine(doc);
        DEVINST root = 0;
        ASSERT_EQ(CM_Locate_DevNode_ExA(&root, nullptr, CM_LOCATE_DEVNODE_NORMAL, nullptr), CR_SUCCESS);
        CONFIGRET expected = fails ? CR_FAILURE : CR_SUCCESS;
        // Called twice so that the count of two below shows each rescan recorded separately, with
        // repeats not merged.
        EXPECT_EQ(CM_Reenumerate_DevNode_Ex(root, CM_REENUMERATE_NORMAL, nullptr), expected);
        EXPECT_EQ(CM_Reenumerate_DevNode_Ex(root, CM_REENUMERATE_NORMAL, nullptr), expected);
        // A node that does not exist and an unknown flag are refused before any rescan starts,
        // with the same answer whether or not rescans fail, and neither adds to the journal.
        EXPECT_EQ(CM_Reenumerate_DevNode_Ex(4711, CM_REENUMERATE_NORMAL, nullptr), CR_INVALID_DEVNODE);
        EXPECT_EQ(CM_Reenumerate_DevNode_Ex(root, 0x100, nullptr), CR_INVALID_FLAG);
        auto journal = machine->journal();
        ASSERT_EQ(journal.size(), 2u) << "only the rescans that reached the tree count";
        for (const auto& entry : journal) {
            EXPECT_EQ(entry.action, "rescan");
            EXPECT_EQ(entry.target, "HTREE\\ROOT\\0");
            // With "rescanFails" a failed rescan is still recorded and marked as failed, unlike
            // one stopped by a fault, which leaves no entry.
            EXPECT_EQ(entry.detail, fails ? "failed" : "");
        }
        // A rescan changes nothing of the tree.
        EXPECT_EQ(childIds(root).size(), machine->controllers().size());
    }
}

}  // namespace device_tree_test_file
