// The physical scan over the disk and hidden-pool interface classes: which disks become
// devices, what each carries, and that one broken disk costs only itself.
#include <gtest/gtest.h>

#include <algorithm>

#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/Device.h"
#include "dravo/protocol_identifiers/protocol_identifier_unanswered/ProtocolIdentifier_Unanswered.h"
#include "tests/disk_finder/FinderMachine.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SimMachine.h"

namespace physical_scan_test_file {

using namespace findertest;
namespace attributes = dravo::core::attributes;
using dravo::device_finders::disk_drives::DeviceFinder;
using Strings = std::vector<std::string>;

// Counts messages, not occurrences: a message that holds the text twice counts once. Tests use it
// where a line must appear an exact number of times.
size_t countContaining(const dravo::testsupport::LogCapture& log, const std::string& part)
{
    auto messages = log.messages();
    return static_cast<size_t>(std::count_if(messages.begin(), messages.end(), [&](const std::string& m) {
        return m.find(part) != std::string::npos;
    }));
}

// 259 is ERROR_NO_MORE_ITEMS, the normal end of a SetupDi enumeration. The count of this warning
// therefore tells how many interface classes were walked to their end.
const std::string kEndWarning = "SetupDiEnumDeviceInfo failed. This might be expected: 259";
const std::string kPoolPass = "scanStorageSpaces: Entering";

// Runs one machine of six disks through five option settings. The second id is lower case and
// still passes as IDE, so the prefix comparison ignores case. The last id contains "SCSI\DISK" one
// character in and is refused by every setting here, so the prefix must stand at the start.
TEST(PhysicalScan, InstanceIdPrefixesPassByTheOptions)
{
    // One disk per enumerator, with explicit ids so the expected texts stand in the test.
    const Strings ids = {
        "IDE\\DISKQUARNELL_TEST_SSD______________QV01ABCD\\5&1&0&0.0.0",
        "ide\\diskquarnell_lower\\5&1&0&1.0.0",
        "SCSI\\DISK&VEN_&PROD_QUARNELL\\4&1&0&000200",
        "USBSTOR\\DISK&VEN_QUARNELL&PROD_STICK&REV_QV01\\0001&0",
        "STORAGE\\DISK\\{A0B1C2D3-0000-11E9-9C6E-000000000000}",
        "XSCSI\\DISK\\0001",
    };
    std::vector<nlohmann::json> disks;
    // The position in ids is also the position of the disk in the machine, which lets the cases
    // below name disks by index.
    for (size_t i = 0; i < ids.size(); ++i)
        disks.push_back(ahciDisk("SER" + std::to_string(i), {{"instanceId", ids[i]}}));
    testsupport::InstalledMachine machine(machineWith(disks));

    // The listed field holds indexes into ids, in the order in which the devices must come out.
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing; they change the
        // finder they are handed.
        void (*set)(DeviceFinder&);
        std::vector<size_t> listed;
    };
    // USB is off by default while IDE, SCSI and STORAGE\DISK are on, so the defaults drop index 3
    // (USBSTOR) and index 5 (XSCSI). Each later row changes one option from those defaults.
    Case cases[] = {
        {"defaults", [](DeviceFinder&) {}, {0, 1, 2, 4}},
        {"USB accepted", [](DeviceFinder& f) { f.acceptUSB = true; }, {0, 1, 2, 3, 4}},
        {"no IDE", [](DeviceFinder& f) { f.acceptIDE = false; }, {2, 4}},
        {"no SCSI", [](DeviceFinder& f) { f.acceptSCSI = false; }, {0, 1, 4}},
        {"no STORAGE\\DISK", [](DeviceFinder& f) { f.acceptStorageDisk = false; }, {0, 1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DeviceFinder finder;
        c.set(finder);
        dravo::testsupport::LogCapture log;
        auto devices = scan(finder);
        Strings expected;
        for (size_t i : c.listed) expected.push_back(ids[i]);
        EXPECT_EQ(pnpStrings(devices), expected);
        // Each disk must log exactly one verdict. With the defaults, 6 ids less 4 listed leaves 2
        // filtered out, and the next line expects 4 passes.
        EXPECT_EQ(countContaining(log, "Device filtered out"), ids.size() - c.listed.size());
        EXPECT_EQ(countContaining(log, "Passed filter criteria"), c.listed.size());
    }
}

// Both options are set to the opposite of their defaults, so a clone that fell back to the
// defaults would list the IDE disk instead of the USB one.
TEST(PhysicalScan, CloneCarriesTheOptionsAndTheName)
{
    testsupport::InstalledMachine machine(machineWith(
        {ahciDisk("USB00001", {{"idForm", "usb"}}), ahciDisk("IDE00001", {{"idForm", "ide"}})}));
    DeviceFinder configured;
    configured.acceptUSB = true;
    configured.acceptIDE = false;
    auto clone = configured.clone();
    configured.acceptUSB = false;  // the clone keeps what it was given
    EXPECT_EQ(clone->getName(), "DiskDrives");
    dravo::core::DeviceList devices;
    // Scanning through the clone shows that the copied options take effect, not merely that the
    // fields hold them.
    clone->scan(devices);
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0]->getAttributeString(attributes::PNPString()).rfind("USBSTOR\\DISK&VEN_", 0), 0u);

    // copyFrom is checked on its own, from the clone to a finder with default options, so both
    // values must change.
    DeviceFinder copied;
    copied.copyFrom(static_cast<const DeviceFinder&>(*clone));
    EXPECT_TRUE(copied.acceptUSB);
    EXPECT_FALSE(copied.acceptIDE);
}

TEST(PhysicalScan, DiskOfBothClassesIsListedOnceAndEachClassEndsWithOneWarning)
{
    // Disk 0 is registered in both classes, disk 1 in the pool class alone and disk 2 in the disk
    // class alone.
    testsupport::InstalledMachine machine(machineWith({
        ahciDisk("BOTH0001", {{"interfaces", {"disk", "pool"}}}),
        ahciDisk("POOL0001", {{"interfaces", {"pool"}}}),
        ahciDisk("DISK0001"),
    }));
    dravo::testsupport::LogCapture log;
    DeviceFinder finder;
    auto devices = scan(finder);

    // The disk class is walked first and gives drives 0 and 2; the pool class then adds drive 1.
    // The list keeps the order of discovery and is not sorted by number.
    EXPECT_EQ(devicePaths(devices),
              (Strings{"\\\\.\\PHYSICALDRIVE0", "\\\\.\\PHYSICALDRIVE2", "\\\\.\\PHYSICALDRIVE1"}));
    EXPECT_EQ(countContaining(log, "Not adding another drive for \\\\.\\PHYSICALDRIVE0 we already seem to have added one."),
              1u);
    // The message names the class of the second sighting. The pool class here proves that it was
    // the later walk that met drive 0 again and left the first device in place.
    EXPECT_EQ(countContaining(log, "GUID used to find this drive another time: "
                                   "GUID_DEVINTERFACE_STORAGE_SPACE_HIDDEN_DISK_POOL. I guess Windows enumerated it "
                                   "twice... odd."),
              1u);
    EXPECT_EQ(countContaining(log, kEndWarning), 2u);
    // The shorter text would match a refusal for any drive, so a count of one shows that drives 1
    // and 2 were not refused.
    EXPECT_EQ(countContaining(log, "Not adding another drive"), 1u);
}

TEST(PhysicalScan, EmptyMachineLogsOnlyTheClassLinesAndTheWarnings)
{
    // With no disks, each class walk ends at its first enumeration call, so both end warnings
    // still appear.
    testsupport::InstalledMachine machine(machineWith({}));
    dravo::testsupport::LogCapture log;
    DeviceFinder finder;
    EXPECT_TRUE(scan(finder).empty());
    EXPECT_EQ(countContaining(log, "Beginning to test via the 'Di Apis: GUID_DEVINTERFACE_DISK"), 1u);
    EXPECT_EQ(countContaining(log, "Beginning to test via the 'Di Apis: GUID_DEVINTERFACE_STORAGE_SPACE_HIDDEN_DISK_POOL"),
              1u);
    EXPECT_EQ(countContaining(log, kEndWarning), 2u);
    EXPECT_EQ(countContaining(log, "Found device: "), 0u);
}

// Breaks one call at a time on the middle disk of three. Whatever step fails, its neighbours must
// be listed, its handle closed and both class walks finished.
TEST(PhysicalScan, FailingCallSkipsOnlyThatDisk)
{
    const std::string faultyId = "SCSI\\DISK&VEN_&PROD_FAULTY\\4&1&0&000100";
    // The interface path belongs to faultyId: the id in lower case, with '#' for the backslashes,
    // followed by the disk class GUID. If one of the two constants changes, the other must follow,
    // or the open and ioctl faults would no longer hit this disk.
    const std::string faultyInterface = "\\\\?\\scsi#disk&ven_&prod_faulty#4&1&0&000100#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}";
    struct Case {
        const char* what;
        nlohmann::json fault;
        std::string logged;
        unsigned asked = 1;  // the disk's open and number request are asked once more
    };
    // The rows follow the order of the scan's steps. SetupDi faults are keyed by instance id,
    // whereas open and ioctl faults are keyed by interface path, since that is the name each call
    // works on.
    Case cases[] = {
        {"instance id", {{"operation", "SetupDiGetDeviceInstanceIdA"}, {"path", faultyId}, {"error", 13}},
         "SetupDiGetDeviceInstanceId failed: 13"},
        {"interfaces", {{"operation", "SetupDiEnumDeviceInterfaces"}, {"path", faultyId}, {"error", 259}},
         "SetupDiEnumDeviceInterfaces failed: 259"},
        {"interface detail", {{"operation", "SetupDiGetDeviceInterfaceDetailA"}, {"path", faultyId}, {"error", 1784}},
         "SetupDiGetDeviceInterfaceDetail failed: 1784"},
        {"open", {{"operation", "open"}, {"path", faultyInterface}, {"error", 5}}, "Connection failed: 5", 2},
        {"device number",
         {{"operation", "ioctl"}, {"path", faultyInterface}, {"ioctl", 0x2D1080}, {"error", 1}},
         "IOCTL_STORAGE_GET_DEVICE_NUMBER failed: 1", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::InstalledMachine machine(machineWith(
            {ahciDisk("GOOD0001"), ahciDisk("FAULTY01", {{"instanceId", faultyId}}), ahciDisk("GOOD0002")}, {c.fault}));
        dravo::testsupport::LogCapture log;
        DeviceFinder finder;
        auto devices = scan(finder);
        // The faulty disk keeps number 1, so the survivors are 0 and 2. A gap is expected; devices
        // are not renumbered.
        EXPECT_EQ(devicePaths(devices), (Strings{"\\\\.\\PHYSICALDRIVE0", "\\\\.\\PHYSICALDRIVE2"}));
        EXPECT_EQ(countContaining(log, c.logged), c.asked);
        // Matters most for the device number row, where the open succeeds and the failure comes
        // with the handle already held.
        EXPECT_EQ(sim::openDeviceHandles(faultyInterface), 0u);
        EXPECT_EQ(countContaining(log, kEndWarning), 2u);
    }
}

// The disks of a class whose list cannot be had are unknown, not absent: the list is said, and
// the other class is still walked.
TEST(PhysicalScan, ClassThatCannotBeListedIsSaidAndTheOtherClassIsStillWalked)
{
    // The fault path is the GUID of the disk class, so building that class's list fails with error
    // 8 before one disk is seen. The pool class has a different GUID and is untouched.
    testsupport::InstalledMachine machine(machineWith(
        {ahciDisk("DISK0001"), ahciDisk("POOL0001", {{"interfaces", {"pool"}}})},
        {{{"operation", "SetupDiGetClassDevsA"}, {"path", "{53f56307-b6bf-11d0-94f2-00a0c91efb8b}"}, {"error", 8}}}));
    dravo::testsupport::LogCapture log;
    DeviceFinder finder;
    auto devices = scan(finder);
    EXPECT_EQ(devicePaths(devices), (Strings{"\\\\.\\PHYSICALDRIVE1"}));
    EXPECT_EQ(countContaining(log, "SetupDiGetClassDevs failed: 8"), 1u);
    // One warning rather than two: the disk class had no list to run to its end, and only the pool
    // walk reached error 259.
    EXPECT_EQ(countContaining(log, kEndWarning), 1u);
    ASSERT_EQ(finder.unreadDevices.size(), 1u);
    // A whole class has no device path of its own, so the entry is named after the class, and its
    // status carries the code of the failed call.
    EXPECT_EQ(finder.unreadDevices.front().path, "The device list GUID_DEVINTERFACE_DISK");
    EXPECT_EQ(finder.unreadDevices.front().status.code, 8);
}

TEST(PhysicalScan, NewDeviceCarriesIdentityPathsAndItsOwnConnection)
{
    // The drive refuses ATA, SCSI and SMART requests, which leaves the scan without a transport
    // that could identify it.
    nlohmann::json refusing = {{"inbox", {{"transports", {{"ata", false}, {"scsi", false}, {"smart", false}}}}}};
    auto deaf = ahciDisk("DEAF0001");
    // Updated in place on the drive object. Passing this through ahciDisk's extra argument would
    // replace the drive and lose its serial and model.
    deaf["drive"].update(refusing);
    testsupport::InstalledMachine machine(machineWith({ahciDisk("AHCI0001"), deaf}));
    DeviceFinder finder;
    auto devices = scan(finder);
    ASSERT_EQ(devices.size(), 2u);

    const auto& answering = *devices[0];
    EXPECT_EQ(answering.getAttributeString(attributes::PNPString()), machine->disks()[0].instanceId);
    EXPECT_EQ(answering.getAttributeString(attributes::SerialNumber()), "AHCI0001");
    Strings paths;
    for (const auto& [name, path] : answering.getCommandPaths()) paths.push_back(name);
    // An AHCI disk answers on the ATA path, so no SCSI or SMART path is expected beside it.
    EXPECT_EQ(paths, (Strings{"ata::msft", "block::msft", "ioctl::generic"}));
    EXPECT_EQ(answering.getCommandSets().at("Block"), "block::msft");
    EXPECT_EQ(answering.getCommandSets().at("GenericIOCTL"), "ioctl::generic");
    EXPECT_EQ(answering.getCommandSets().at("ATA"), "ata::msft");
    // The System identifier first, then the one of the transport that answered.
    EXPECT_EQ(answering.getProtocolIdentifiers().size(), 2u);
    // Block and generic paths share the interface-path handle; the ATA path has its own.
    EXPECT_EQ(sim::openDeviceHandles(machine->disks()[0].interfacePath), 1u);
    // Handles are counted per path opened. The ATA path went through the drive number and so does
    // not appear in the count for the interface path above.
    EXPECT_EQ(sim::openDeviceHandles("\\\\.\\PHYSICALDRIVE0"), 1u);

    // A disk on which no transport answers is listed all the same.
    const auto& deafDevice = *devices[1];
    // The vector still holds the first device's names and must be emptied before it is used again.
    paths.clear();
    for (const auto& [name, path] : deafDevice.getCommandPaths()) paths.push_back(name);
    EXPECT_EQ(paths, (Strings{"block::msft", "ioctl::generic"}));
    // The System identifier, then the mark that no transport answered.
    EXPECT_EQ(deafDevice.getProtocolIdentifiers().size(), 2u);
    // A count of two would also fit a real transport identifier, so the type of the last one is
    // checked: it must be the one that marks a silent drive.
    EXPECT_NE(dynamic_cast<const dravo::protocol_identifiers::unanswered::ProtocolIdentifier*>(
                  deafDevice.getProtocolIdentifiers().back().get()),
              nullptr);
}

// Firmware is lengthened only when the REV_ field starts with the text already known. The rows pin
// the limits of that rule, and the scan at the end shows it applied to a real device.
TEST(PhysicalScan, FirmwareIsCompletedFromTheInstanceIdsRevisionField)
{
    struct Case {
        const char* firmware;
        const char* instanceId;
        const char* expected;
    };
    // "AB12" is a prefix of "AB12CD34" and grows to it; the field ends at the next backslash or at
    // the end of the id. "ZZ99" does not continue "AB12", and "ab12" differs in case, so both keep
    // their firmware. An empty firmware stays empty, although an empty text is a prefix of
    // everything.
    Case cases[] = {
        {"AB12", "SCSI\\DISK&VEN_X&PROD_Y&REV_AB12CD34\\4&1&0&000000", "AB12CD34"},
        {"AB12", "SCSI\\DISK&VEN_X&PROD_Y&REV_AB12", "AB12"},
        {"AB12", "SCSI\\DISK&VEN_X&PROD_Y&REV_AB12CD", "AB12CD"},
        {"AB12", "SCSI\\DISK&VEN_X&PROD_Y&REV_ZZ99", "AB12"},
        {"ab12", "SCSI\\DISK&VEN_X&PROD_Y&REV_AB12CD34", "ab12"},
        {"", "SCSI\\DISK&VEN_X&PROD_Y&REV_AB12CD34", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.instanceId);
        dravo::core::Device device;
        device.setAttributeString(attributes::Firmware(), c.firmware);
        device.setAttributeString(attributes::PNPString(), c.instanceId);
        // Called as a static function on a bare device, so the table needs neither a machine nor a
        // scan.
        DeviceFinder::completeFirmware(device);
        EXPECT_EQ(device.getAttributeString(attributes::Firmware()), c.expected);
    }

    // Through the scan: the descriptor reports 4 characters, the IDE id holds all 8.
    auto disk = ahciDisk("IDE00001", {{"idForm", "ide"}});
    // The storage descriptor is cut to "QV01" while the drive's firmware stays "QV01ABCD". The
    // missing four characters can then come from the instance id.
    disk["drive"]["storage"] = {{"revision", "QV01"}};
    testsupport::InstalledMachine machine(machineWith({disk}));
    DeviceFinder finder;
    auto devices = scan(finder);
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0]->getAttributeString(attributes::Firmware()), "QV01ABCD");
}

TEST(PhysicalScan, StorageDiskLosesItsPortAndStartsOnePoolPassPerClass)
{
    // Two virtual disks are in the disk class and one in the pool class, with one ordinary disk
    // among them. The uneven split separates a pass per class from a pass per disk.
    auto machineDoc = machineWith({
        ahciDisk("VDSK0001", {{"idForm", "storage"}}),
        ahciDisk("VDSK0002", {{"idForm", "storage"}, {"address", {{"target", 5}}}}),
        ahciDisk("DISK0001"),
        ahciDisk("VDSK0003", {{"idForm", "storage"}, {"address", {{"target", 6}}}, {"interfaces", {"pool"}}}),
    });
    testsupport::InstalledMachine machine(machineDoc);
    // Both rounds scan the same installed machine, so storageDiskCheck is the sole difference
    // between them.
    for (bool check : {true, false}) {
        SCOPED_TRACE(check ? "checked" : "not checked");
        dravo::testsupport::LogCapture log;
        DeviceFinder finder;
        finder.storageDiskCheck = check;
        auto devices = scan(finder);
        ASSERT_EQ(devices.size(), 4u);
        for (const auto& d : devices) {
            bool virtualDisk = d->getAttributeString(attributes::PNPString()).rfind("STORAGE\\DISK\\", 0) == 0;
            // The SCSI port number is missing only for a virtual disk with the check on. The
            // ordinary disk keeps it in both rounds, and with the check off so do the virtual
            // ones.
            EXPECT_EQ(d->hasAttribute(attributes::SCSIPortNumber()), !(check && virtualDisk))
                << d->getAttributeString(attributes::PNPString());
        }
        // Three virtual disks, two classes: a count of 2 means that the second virtual disk of the
        // disk class did not start another pass.
        EXPECT_EQ(countContaining(log, kPoolPass), check ? 2u : 0u);
    }
}

}  // namespace physical_scan_test_file
