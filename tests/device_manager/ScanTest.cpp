/*
 * Runs a DeviceManager against scripted finders, extensions and identifiers and checks what a scan
 * leaves in its device list, its registrations and the log. A typical case registers doubles that
 * append prepared devices or note their label in a shared call log, runs scan(), then compares the
 * list, the call order or the captured messages. Together the cases trace a scan: finders, then
 * extensions by priority, then sorting and numbering, identification when it is switched on, and
 * the dropping of LSI duplicates followed by a second numbering. Doubles are registered before
 * scan(), and because the manager stores clones, the tests observe them through shared pointers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/Device.h"
#include "dravo/core/device/DeviceManager.h"
#include "dravo/device_finders/win/device_finder_disk_drives/DeviceFinder_DiskDrives.h"
#include "dravo/features/product_identifiers/product_identifiers_orvikssd/ProductIdentifier_QuarnellSSD.h"
#include "tests/support/DeviceDoubles.h"
#include "tests/support/DiscoveryDoubles.h"
#include "tests/support/LogCapture.h"
#include "tests/support/UpdaterConfiguration.h"

namespace dravo::core {
namespace scan_test_file {

using testsupport::CallLog;
using testsupport::DiscoveryScript;
using testsupport::IdentifierScript;
using testsupport::LogCapture;
using testsupport::makeDevice;
using testsupport::RecordingProductIdentifier;
using testsupport::RecordingProtocolIdentifier;
using testsupport::ScriptedCommandPath;
using testsupport::ScriptedDeviceFinder;
using testsupport::ScriptedDeviceFinderExtension;

// Prefix of the disk paths; a test appends the number as text, so paths compare as strings and
// "10" comes before "2".
const std::string DRIVE = "\\\\.\\PHYSICALDRIVE";

// The log sits behind a shared pointer, so a double and the clone the manager makes of it write to
// the same vector. That lets one comparison show the order across finders, extensions and
// identifiers.
CallLog newLog()
{
    return std::make_shared<std::vector<std::string>>();
}

// A finder that appends the given devices.
ScriptedDeviceFinder finderOf(const std::string& name, std::vector<std::shared_ptr<Device>> found, CallLog calls = nullptr)
{
    // The lambda holds its own copy of the pointer vector, so the finder can scan repeatedly and
    // append the same Device objects each time. Tests can therefore check a device through the
    // pointer they kept.
    return ScriptedDeviceFinder(name, DiscoveryScript{name, std::move(calls), [found](DeviceList& devices) {
                                                          devices.insert(devices.end(), found.begin(), found.end());
                                                      }});
}

// The script has no action, so this extension leaves the device list alone and shows up just
// through its name in the call log.
ScriptedDeviceFinderExtension extensionOf(const std::string& name, std::uint8_t priority, CallLog calls)
{
    return ScriptedDeviceFinderExtension(name, priority, DiscoveryScript{name, std::move(calls), nullptr});
}

// Keeps list order, one text per device, so comparing the result checks order and count together.
std::vector<std::string> textsOf(const DeviceList& devices, const Attribute& key)
{
    std::vector<std::string> texts;
    for (const auto& device : devices) {
        texts.push_back(device->getAttributeString(key));
    }
    return texts;
}

std::vector<std::string> serialsOf(const DeviceList& devices)
{
    return textsOf(devices, attributes::SerialNumber());
}

// The index attribute has to equal the position, without gaps: three devices carry 0, 1 and 2. An
// empty list passes.
void expectIndexedInOrder(const DeviceList& devices)
{
    for (std::size_t i = 0; i < devices.size(); ++i) {
        EXPECT_EQ(devices[i]->getAttributeInt32(attributes::Index()), static_cast<std::int32_t>(i));
    }
}

// Position of the first message from start on containing the text; npos when none.
std::size_t positionOf(const std::vector<std::string>& messages, const std::string& text, std::size_t start = 0)
{
    // Matches a substring, not the whole message. Passing an earlier result plus one as start
    // finds the next line after it.
    for (std::size_t i = start; i < messages.size(); ++i) {
        if (messages[i].find(text) != std::string::npos) {
            return i;
        }
    }
    return std::string::npos;
}

// Counts messages, not occurrences: a message that contains the text twice still adds one.
std::size_t countOf(const std::vector<std::string>& messages, const std::string& text)
{
    return static_cast<std::size_t>(std::count_if(messages.begin(), messages.end(), [&text](const std::string& message) {
        return message.find(text) != std::string::npos;
    }));
}

// Lower priorities run first and equal priorities keep registration order, so CSMI at 99 precedes
// the two extensions at 100, and LSI::Win precedes NVME because it was added earlier.
TEST(DeviceManagerRegistration, ExtensionsRunByPriorityAndReRegistrationMovesANameToTheEnd)
{
    auto calls = newLog();
    DeviceManager manager;
    manager.addDeviceFinderExtension(extensionOf("CSMI", 99, calls));
    manager.addDeviceFinderExtension(extensionOf("LSI::Win", 100, calls));
    manager.addDeviceFinderExtension(extensionOf("NVME", 100, calls));
    manager.scan();
    EXPECT_EQ(*calls, (std::vector<std::string>{"CSMI", "LSI::Win", "NVME"}));

    // Clearing empties the vector that the stored clones still point to; a new log would not be
    // seen by the extensions registered above.
    calls->clear();
    // Registered last among the new names but with priority 50, so it must run ahead of CSMI at
    // 99.
    manager.addDeviceFinderExtension(extensionOf("Early", 50, calls));
    // The same name at the same priority: the old entry goes and the new one joins behind NVME, so
    // the two extensions at 100 swap places and the count is four, not five.
    manager.addDeviceFinderExtension(extensionOf("LSI::Win", 100, calls));
    manager.scan();
    EXPECT_EQ(*calls, (std::vector<std::string>{"Early", "CSMI", "NVME", "LSI::Win"}));
    EXPECT_EQ(manager.deviceFinderExtensions.size(), 4u) << "a re-registered name replaces its entry";

    // Names compare exactly: another spelling is another extension.
    calls->clear();
    manager.addDeviceFinderExtension(extensionOf("nvme", 100, calls));
    manager.scan();
    EXPECT_EQ(*calls, (std::vector<std::string>{"Early", "CSMI", "NVME", "LSI::Win", "nvme"}));
}

// Finders come before extensions whatever the priority: Low has priority 1 and is registered
// first, yet it runs last.
TEST(DeviceManagerRegistration, FindersRunInRegistrationOrderBeforeExtensionsAndAreClones)
{
    auto calls = newLog();
    DeviceManager manager;
    auto first = finderOf("DiskDrives", {}, calls);
    manager.addDeviceFinderExtension(extensionOf("Low", 1, calls));
    manager.addDeviceFinder(first);
    manager.addDeviceFinder(finderOf("Other", {}, calls));
    // The caller's object is not the manager's: changing it afterwards reaches nothing.
    first.script.label = "changed after registration";
    manager.scan();
    EXPECT_EQ(*calls, (std::vector<std::string>{"DiskDrives", "Other", "Low"}));

    // Re-registering replaces the stored clone with the new one and moves it behind "Other".
    calls->clear();
    // Changing the label left the finder's name at "DiskDrives", so this replaces the stored entry
    // instead of adding a third finder. The log shows the label, which is how the new clone can be
    // told from the old one.
    manager.addDeviceFinder(first);
    manager.scan();
    EXPECT_EQ(*calls, (std::vector<std::string>{"Other", "changed after registration", "Low"}));
    ASSERT_EQ(manager.deviceFinders.size(), 2u);
}

// The lookup returns the manager's own object, not another clone, so a caller can adjust a
// registered extension in place.
TEST(DeviceManagerRegistration, GetDeviceFinderExtensionGivesTheStoredCloneByExactName)
{
    auto calls = newLog();
    DeviceManager manager;
    manager.addDeviceFinderExtension(extensionOf("LSI::Win", 100, calls));
    manager.addDeviceFinderExtension(extensionOf("NVME", 100, calls));

    // Differs from the registered name in case alone, and the lookup does not fold case. An
    // unknown name likewise gives a null pointer rather than an exception.
    EXPECT_EQ(manager.getDeviceFinderExtension("lsi::win"), nullptr);
    EXPECT_EQ(manager.getDeviceFinderExtension("Missing"), nullptr);
    auto stored = manager.getDeviceFinderExtension("NVME");
    ASSERT_NE(stored, nullptr);
    // Pointer equality proves that the handle and the list entry are one object; an equal copy
    // would fail here.
    EXPECT_EQ(stored, manager.deviceFinderExtensions[1]);

    // A change through the handle takes effect at the next scan.
    stored->setPriority(7);
    // Priority 7 now beats the 100 of LSI::Win, although NVME was registered second. The order
    // therefore has to follow the priorities as they stand when the scan starts, not as they were
    // at registration.
    manager.scan();
    EXPECT_EQ(*calls, (std::vector<std::string>{"NVME", "LSI::Win"}));
}

TEST(DeviceManagerScan, WithNothingRegisteredTheListIsEmptyAndNothingIsLogged)
{
    DeviceManager manager;
    // Stands in for a result left by an earlier scan; with no finder to replace it, the list must
    // still end up empty.
    manager.devices.push_back(std::make_shared<Device>());
    LogCapture log;
    manager.scan();
    EXPECT_TRUE(manager.devices.empty()) << "a scan starts from nothing";
    EXPECT_EQ(positionOf(log.messages(), "Calling device finder"), std::string::npos);
    EXPECT_EQ(positionOf(log.messages(), "Device "), std::string::npos);
}

// Three rules apply in turn: RAID members go behind the others, paths sort by bytes within each
// group, and equal paths keep their arrival order.
TEST(DeviceManagerScan, DevicesAreOrderedNonMembersFirstThenByPathBytesAndNumbered)
{
    // Shares its path with disk0 on purpose. If the path were compared before membership, the two
    // would end up side by side instead of in different groups.
    auto raidMember = makeDevice({{attributes::DevicePath(), DRIVE + "0"}, {attributes::SerialNumber(), "member"}});
    raidMember->setAttributeBoolean(attributes::RAIDMember(), true);
    auto raidPathless = makeDevice({{attributes::SerialNumber(), "member without path"}});
    raidPathless->setAttributeBoolean(attributes::RAIDMember(), true);
    // Written as false: only a true member goes behind.
    auto notMember = makeDevice({{attributes::DevicePath(), DRIVE + "3"}, {attributes::SerialNumber(), "disk3"}});
    notMember->setAttributeBoolean(attributes::RAIDMember(), false);

    DeviceManager manager;
    // The devices are handed over out of order, so the expected list can come from sorting alone.
    // Eight arrive here and the extension adds two more.
    manager.addDeviceFinder(finderOf(
        "First", {makeDevice({{attributes::DevicePath(), DRIVE + "1"}, {attributes::SerialNumber(), "disk1"}}), raidMember,
                  makeDevice({{attributes::DevicePath(), DRIVE + "0"}, {attributes::SerialNumber(), "disk0"}}),
                  makeDevice({{attributes::DevicePath(), DRIVE + "2"}, {attributes::SerialNumber(), "disk2"}}),
                  makeDevice({{attributes::DevicePath(), DRIVE + "10"}, {attributes::SerialNumber(), "disk10"}}),
                  makeDevice({{attributes::DevicePath(), "\\\\.\\SCSI1:"}, {attributes::SerialNumber(), "tie a"}}),
                  raidPathless, notMember}));
    // Equal paths keep the order the finders and extensions left them in.
    manager.addDeviceFinderExtension(ScriptedDeviceFinderExtension(
        "Late", 100, DiscoveryScript{"Late", nullptr, [](DeviceList& devices) {
                                         // Has the same path as "tie a" but arrives later through
                                         // the extension, so a stable sort must leave it second.
                                         devices.push_back(makeDevice({{attributes::DevicePath(), "\\\\.\\SCSI1:"},
                                                                       {attributes::SerialNumber(), "tie b"}}));
                                         // A missing path sorts like an empty one, ahead of the
                                         // other paths in its group; "member without path" does
                                         // the same among the RAID members.
                                         devices.push_back(makeDevice({{attributes::SerialNumber(), "no path"}}));
                                     }}));

    LogCapture log;
    manager.scan();

    // Traced by bytes: "1" is a prefix of "10", which comes before "2", and PHYSICALDRIVE paths
    // precede SCSI1 because P is below S. The two members close the list, the pathless one first.
    EXPECT_EQ(serialsOf(manager.devices),
              (std::vector<std::string>{"no path", "disk0", "disk1", "disk10", "disk2", "disk3", "tie a", "tie b",
                                        "member without path", "member"}));
    expectIndexedInOrder(manager.devices);
    const auto messages = log.messages();
    EXPECT_LT(positionOf(messages, "Calling device finder: First"), positionOf(messages, "Calling device finder extension: Late"));
    // Ten devices are numbered from 0, so the last one is logged as Device 9.
    EXPECT_NE(positionOf(messages, "Device 9"), std::string::npos);
}

// Runs the same setup with identification off and on. Sorting the product identifiers, handing
// them to the device, numbering and logging happen in both runs; the identifiers themselves are
// called in the second alone.
TEST(DeviceManagerScan, IdentificationRunsOnlyWhenAskedWithProductIdentifiersByPriority)
{
    for (const bool identify : {false, true}) {
        SCOPED_TRACE(identify ? "identifyDevices true" : "identifyDevices false");
        auto calls = newLog();
        auto device = makeDevice({{attributes::DevicePath(), DRIVE + "0"}});
        // The label "protocol" goes into the call log when this identifier runs, which shows its
        // place relative to the product identifiers.
        device->addProtocolIdentifier(RecordingProtocolIdentifier(IdentifierScript{"protocol", calls, {}, {}, {}, {}}));

        DeviceManager manager;
        manager.identifyDevices = identify;
        // Pushed before the identifier with priority 20 and left at its default priority, so the
        // list starts in the wrong order and the scan has to sort it.
        manager.productIdentifiers.push_back(
            std::make_shared<RecordingProductIdentifier>(IdentifierScript{"product 100", calls, {}, {}, {}, {}}));
        auto early = std::make_shared<RecordingProductIdentifier>(IdentifierScript{"product 20", calls, {}, {}, {}, {}});
        early->setPriority(20);
        manager.productIdentifiers.push_back(early);
        manager.addDeviceFinder(finderOf("DiskDrives", {device}));

        LogCapture log;
        manager.scan();

        ASSERT_EQ(manager.devices.size(), 1u);
        EXPECT_EQ(manager.productIdentifiers.front(), early) << "the manager's list is sorted in place";
        // Compares vectors of shared pointers, so equality means the same objects in the same
        // order, not merely identifiers that look alike.
        EXPECT_EQ(device->getProductIdentifiers(), manager.productIdentifiers) << "shared, not cloned";
        EXPECT_EQ(device->getAttributeInt32(attributes::Index()), 0);
        EXPECT_TRUE(log.hasMessageContaining("Device 0"));
        EXPECT_TRUE(log.hasMessageContaining("Device Path = " + DRIVE + "0"));
        if (identify) {
            // The device's protocol identifier runs before the product identifiers, which then
            // follow by ascending priority, 20 before 100.
            EXPECT_EQ(*calls, (std::vector<std::string>{"protocol", "product 20", "product 100"}));
            EXPECT_EQ(device->getAttributeString(attributes::DeviceStatus()), "Healthy");
        } else {
            EXPECT_TRUE(calls->empty());
            // The status is set during identification, so a plain scan leaves the attribute absent
            // rather than empty.
            EXPECT_FALSE(device->hasAttribute(attributes::DeviceStatus()));
        }
    }
}

// Checks the order of a device's log lines, not their exact neighbours: other messages may stand
// between the expected ones.
TEST(DeviceManagerScan, TheDeviceLogListsAttributesByUpperCasedNameThenPartitionsSetsAndPaths)
{
    auto device = makeDevice({{attributes::SerialNumber(), "SN1"}, {attributes::DevicePath(), DRIVE + "4"}});
    // Its name starts with a lower-case letter, which plain byte order would put behind the
    // upper-case names. Comparing upper-cased names puts it first, and the log prints the second
    // argument, "Lower-case key", rather than the name.
    device->setAttributeString(Attribute("aardvark", "Lower-case key", "string"), "first");
    AttributeCollection lettered;
    lettered.setString(attributes::Path(), "C");
    device->getPartitions().push_back(lettered);
    // A partition without a path still gets a line, with nothing after the colon.
    device->getPartitions().push_back(AttributeCollection());
    // Paths and command sets are added with scsi before ata, while the log is expected to show ata
    // first, so the output cannot simply follow insertion order.
    device->addCommandPath(std::make_shared<ScriptedCommandPath>("scsi::msft"));
    device->addCommandPath(std::make_shared<ScriptedCommandPath>("ata::msft"));
    device->setCommandSet("SCSI", "scsi::msft");
    device->setCommandSet("ATA", "ata::msft");

    DeviceManager manager;
    manager.addDeviceFinder(finderOf("DiskDrives", {device}));
    LogCapture log;
    manager.scan();

    const auto messages = log.messages();
    const std::vector<std::string> expected = {
        "Lower-case key = first",
        "Device Path = " + DRIVE + "4",
        "Index = 0",
        "Serial Number = SN1",
        "Partition: C",
        "Partition: ",
        "Command Set = ATA supported by Command Path = ata::msft",
        "Command Set = SCSI supported by Command Path = scsi::msft",
        "Command Path: ata::msft",
        "Command Path: scsi::msft",
    };
    std::size_t previous = positionOf(messages, "Device 0");
    ASSERT_NE(previous, std::string::npos);
    for (const auto& line : expected) {
        // Starting one past the previous hit forces the order and keeps one message from serving
        // twice. Without it, "Partition: " would match the "Partition: C" line again.
        const std::size_t at = positionOf(messages, line, previous + 1);
        ASSERT_NE(at, std::string::npos) << line << " after the line before it";
        previous = at;
    }
}

// One device of the LSI cases: its path, serial number and whether it stays.
struct LsiDevice {
    std::string path;
    std::string serial;
    // True when the device must still be in the list after duplicates are dropped.
    bool stays;
};

struct LsiCase {
    const char* name;
    std::vector<LsiDevice> found;
};

// A device with an LSI path goes when another device with a different path has the same non-empty
// serial number, case ignored. Between LSI look-alikes with no other drive to match, the first one
// stays.
TEST(DeviceManagerLsiDuplicates, AnLsiCopyOfAnotherDriveIsDroppedAndTheRestRenumbered)
{
    // In the first case LSI3 with "ser2" matches the disk with "SER2" and goes, leaving LSI4,
    // drive 1 and drive 2 as 0, 1 and 2. In the last case LSI1 and lsi1 count as one path, so the
    // equal serials do not make either a copy.
    const std::vector<LsiCase> cases = {
        {"LSI copy of a disk, serials differing in case",
         {{DRIVE + "2", "SER2", true}, {DRIVE + "1", "SER1", true}, {"LSI3", "ser2", false}, {"LSI4", "SER4", true}}},
        {"LSI-only look-alikes keep the first",
         {{"LSI1", "TWIN", true}, {"LSI2", "twin", false}, {DRIVE + "0", "OTHER", true}}},
        {"LSI look-alikes of a disk all go",
         {{"LSI1", "TWIN", false}, {"LSI2", "TWIN", false}, {DRIVE + "0", "TWIN", true}}},
        {"empty serials are not alike",
         {{"LSI1", "", true}, {DRIVE + "0", "", true}, {"lsi2", "", true}}},
        {"the same path is the device itself, not a copy", {{"LSI1", "S", true}, {"lsi1", "S", true}}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        auto calls = newLog();
        std::vector<std::shared_ptr<Device>> found;
        std::vector<std::string> expected;
        for (const auto& entry : testCase.found) {
            auto device = makeDevice({{attributes::DevicePath(), entry.path}, {attributes::SerialNumber(), entry.serial}});
            // Labelled with the device's path as spelled in the case, so the log can be counted
            // per device, and "LSI1" stays distinct from "lsi1".
            device->addProtocolIdentifier(RecordingProtocolIdentifier(IdentifierScript{entry.path, calls, {}, {}, {}, {}}));
            found.push_back(device);
        }
        DeviceManager manager;
        // Needed for the counts at the end: without identification the call log would stay empty.
        manager.identifyDevices = true;
        manager.addDeviceFinder(finderOf("DiskDrives", found));
        manager.scan();

        // Expected: the kept devices in device order; these paths are plain ASCII, so byte
        // order is std::string's order.
        std::vector<std::shared_ptr<Device>> kept;
        bool anyDropped = false;
        for (std::size_t i = 0; i < found.size(); ++i) {
            if (testCase.found[i].stays) {
                kept.push_back(found[i]);
            } else {
                anyDropped = true;
            }
        }
        // Upper-case LSI paths sort ahead of the disk paths, because L is below the backslash,
        // while lower-case "lsi2" sorts behind them.
        std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) {
            return a->getAttributeString(attributes::DevicePath()) < b->getAttributeString(attributes::DevicePath());
        });
        EXPECT_EQ(textsOf(manager.devices, attributes::DevicePath()), textsOf(kept, attributes::DevicePath()));
        expectIndexedInOrder(manager.devices);
        // Dropping renumbers and identifies the remaining devices again.
        for (const auto& device : kept) {
            const auto path = device->getAttributeString(attributes::DevicePath());
            // One identification belongs to the scan itself. When something was dropped, each kept
            // device is identified once more, so its path appears twice.
            EXPECT_EQ(std::count(calls->begin(), calls->end(), path), anyDropped ? 2 : 1) << path;
        }
    }
}

// Equal serial numbers alone are no reason to drop a device: neither path here is an LSI path, so
// both disks stay.
TEST(DeviceManagerLsiDuplicates, WithoutLsiPathsNothingIsComparedOrLogged)
{
    DeviceManager manager;
    manager.addDeviceFinder(finderOf(
        "DiskDrives", {makeDevice({{attributes::DevicePath(), DRIVE + "1"}, {attributes::SerialNumber(), "SAME"}}),
                       makeDevice({{attributes::DevicePath(), DRIVE + "0"}, {attributes::SerialNumber(), "SAME"}})}));
    LogCapture log;
    manager.scan();
    EXPECT_EQ(serialsOf(manager.devices), (std::vector<std::string>{"SAME", "SAME"}));
    expectIndexedInOrder(manager.devices);
    EXPECT_FALSE(log.hasMessageContaining("DevicePath A"));
    EXPECT_FALSE(log.hasMessageContaining("Serial Number A"));
    // A second numbering would log Device 0 again, so one message shows that the list was numbered
    // just once.
    EXPECT_EQ(countOf(log.messages(), "Device 0"), 1u);
}

TEST(DeviceManagerLsiDuplicates, TheDroppedDeviceIsNamedInTheLog)
{
    DeviceManager manager;
    manager.addDeviceFinder(finderOf(
        "DiskDrives", {makeDevice({{attributes::DevicePath(), DRIVE + "2"}, {attributes::SerialNumber(), "SER2"}}),
                       makeDevice({{attributes::DevicePath(), "LSI3"}, {attributes::SerialNumber(), "SER2"}})}));
    LogCapture log;
    manager.scan();
    ASSERT_EQ(manager.devices.size(), 1u);
    EXPECT_TRUE(log.hasMessageContaining("LSI DevicePath = LSI3"));
    EXPECT_TRUE(log.hasMessageContaining("LSI Serial Number: SER2"));
    // LSI3 sorts first and is Device 0 at the first numbering. Once it is dropped, drive 2 moves
    // up and is logged as Device 0 in turn.
    EXPECT_EQ(countOf(log.messages(), "Device 0"), 2u) << "numbered once by the scan, once after dropping";
}

// An identifier that fails the way a decoder of a garbled answer does.
class ThrowingProtocolIdentifier : public ProtocolIdentifier {
public:
    // The flag picks the exception: true throws a Status, false a std::out_of_range, so both kinds
    // can be tried on the guard around identification.
    explicit ThrowingProtocolIdentifier(bool throwStatus) : throwStatus(throwStatus) {}

    Status identify(Device&) override
    {
        if (throwStatus) {
            throw Status(14, "Payload index out of range.");
        }
        throw std::out_of_range("Cast (with offsets) with payload data out of range!");
    }

    std::unique_ptr<ProtocolIdentifier> clone() const override
    {
        // The copy carries the flag along; otherwise a cloned identifier could fail with the other
        // exception.
        return std::make_unique<ThrowingProtocolIdentifier>(throwStatus);
    }

    bool throwStatus;
};

// Each failure must stay confined to the finder, extension or device that caused it, and must be
// logged as an error while the scan carries on.
TEST(DeviceManagerGuard, AThrowingFinderExtensionOrIdentifyLeavesTheOtherDevicesListed)
{
    auto calls = newLog();
    DeviceManager manager;
    manager.identifyDevices = true;
    manager.addDeviceFinder(ScriptedDeviceFinder(
        "Broken", DiscoveryScript{"Broken", calls, [](DeviceList& devices) {
                                      // Appended before the throw, so it is already in the list
                                      // when the finder fails and must be kept.
                                      devices.push_back(makeDevice({{attributes::DevicePath(), DRIVE + "5"}}));
                                      throw Status(14, "Payload index out of range.");
                                  }}));
    auto statusThrower = makeDevice({{attributes::DevicePath(), DRIVE + "1"}});
    statusThrower->addProtocolIdentifier(ThrowingProtocolIdentifier(true));
    auto rangeThrower = makeDevice({{attributes::DevicePath(), DRIVE + "2"}});
    rangeThrower->addProtocolIdentifier(ThrowingProtocolIdentifier(false));
    auto healthy = makeDevice({{attributes::DevicePath(), DRIVE + "3"}});
    healthy->addProtocolIdentifier(RecordingProtocolIdentifier(IdentifierScript{"healthy", calls, {}, {}, {}, {}}));
    manager.addDeviceFinder(finderOf("Working", {statusThrower, rangeThrower, healthy}, calls));
    // Priority 10 makes it run before After at 100, so After appearing in the log shows that the
    // loop continued past the exception.
    manager.addDeviceFinderExtension(ScriptedDeviceFinderExtension(
        "BrokenExtension", 10, DiscoveryScript{"BrokenExtension", calls, [](DeviceList&) {
                                                   throw std::runtime_error("driver answered nonsense");
                                               }}));
    manager.addDeviceFinderExtension(extensionOf("After", 100, calls));

    LogCapture log;
    manager.scan();

    // The throwing identifiers write nothing to the log, so "healthy" at the end shows that
    // identification went on to the third device after two failures.
    EXPECT_EQ(*calls, (std::vector<std::string>{"Broken", "Working", "BrokenExtension", "After", "healthy"}));
    // Three devices from Working plus the one Broken had appended. Sorted by path they are drives
    // 1, 2, 3 and 5, which fixes the positions checked below.
    ASSERT_EQ(manager.devices.size(), 4u);
    EXPECT_EQ(manager.devices[0], statusThrower);
    EXPECT_EQ(manager.devices[1], rangeThrower);
    EXPECT_EQ(manager.devices[2], healthy);
    EXPECT_EQ(manager.devices[3]->getAttributeString(attributes::DevicePath()), DRIVE + "5")
        << "what the throwing finder had found is kept";
    expectIndexedInOrder(manager.devices);
    EXPECT_EQ(healthy->getAttributeString(attributes::DeviceStatus()), "Healthy");

    std::vector<std::string> errors;
    for (const auto& record : log.records()) {
        if (record.severity == "error") {
            errors.push_back(record.message);
        }
    }
    // One error per failure, in the order the scan meets them: finder, extension, then the devices
    // at index 0 and 1. The Status thrower is device 0 because its path sorts first.
    ASSERT_EQ(errors.size(), 4u);
    EXPECT_NE(errors[0].find("Broken"), std::string::npos);
    EXPECT_NE(errors[0].find("Code: 14"), std::string::npos);
    EXPECT_NE(errors[1].find("driver answered nonsense"), std::string::npos);
    EXPECT_NE(errors[2].find("device 0"), std::string::npos);
    EXPECT_NE(errors[3].find("Cast (with offsets)"), std::string::npos);
}

TEST(DeviceManagerConfiguration, TheUpdatersConfigurationIdentifiesOnScanWithTheDiskDrivesFinder)
{
    DeviceManager manager;
    testsupport::configureLikeUpdater(manager);
    EXPECT_TRUE(manager.identifyDevices);
    // Has to be an ASSERT: front() below is undefined on an empty vector, and an EXPECT would let
    // the test run on.
    ASSERT_EQ(manager.deviceFinders.size(), 1u);
    // The cast gives null when the registered finder is of another type, so the check that follows
    // tests the type and also protects the later dereferences.
    const auto* diskDrives =
        dynamic_cast<const device_finders::disk_drives::DeviceFinder*>(manager.deviceFinders.front().get());
    ASSERT_NE(diskDrives, nullptr);
    EXPECT_EQ(diskDrives->getName(), "DiskDrives");
    EXPECT_TRUE(diskDrives->logicalDeviceScan);
    ASSERT_EQ(manager.productIdentifiers.size(), 1u);
    const auto* maker = dynamic_cast<const features::product_identifiers::quarnell_ssd::ProductIdentifier*>(
        manager.productIdentifiers.front().get());
    ASSERT_NE(maker, nullptr);
    EXPECT_EQ(maker->getPriority(), 100);
}

}  // namespace scan_test_file
}  // namespace dravo::core
