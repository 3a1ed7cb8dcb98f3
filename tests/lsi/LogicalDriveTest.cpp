// LSI logical drives: members marked from the adapter's lists, and merged into the disk that
// Windows shows for the logical drive.
#include <gtest/gtest.h>

#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/Device.h"
#include "dravo/device_finder_extensions/win/device_finder_extension_lsi/DeviceFinderExtension_LSI_Win.h"
#include "tests/lsi/LsiRig.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SimMachine.h"

namespace logical_drive_test_file {

using namespace lsitest;
namespace attributes = dravo::core::attributes;

// Built here from its key, which has to match the attribute that the extension sets on the
// members.
const dravo::core::Attribute osDiskName("LSIOSDiskName", "LSI OS Disk Name", "string");

// Controller 3 with drives 3, 4 and 6 and the logical drives given.
nlohmann::json machineWith(const nlohmann::json& logical, const nlohmann::json& faults = nlohmann::json::array())
{
    // Drive 6 is there to belong to no logical drive, which lets a test check that drives outside
    // the volumes stay unmarked. The faults go into the adapter section, next to the controllers.
    return {{"lsiAdapter",
             {{"controllers",
               {{{"id", 3},
                 {"driver", {{"name", "orvsas3"}, {"version", "7.705.16.00"}}},
                 {"physical",
                  {{{"deviceId", 3}, {"drive", ataDrive("QN545L000003")}},
                   {{"deviceId", 4}, {"drive", ataDrive("QN545L000004")}},
                   {{"deviceId", 6}, {"drive", ataDrive("QN545L000006")}}}},
                 {"logical", logical}}}},
              {"faults", faults}}}};
}

std::shared_ptr<dravo::core::Device> osDisk(const std::string& path)
{
    auto disk = std::make_shared<dravo::core::Device>();
    disk->setAttributeString(attributes::DevicePath(), path);
    disk->setAttributeString(attributes::ControllerDescription(), "ORVIK SAS RAID adapter");
    disk->setAttributeString(attributes::DriverVersion(), "10.0.1");
    disk->setAttributeBoolean(attributes::HDD(), true);
    dravo::core::AttributeCollection partition;
    partition.setString(dravo::core::Attribute("Path", "Path", "string"), "D");
    disk->getPartitions().push_back(partition);
    return disk;
}

// Scans with the extension itself and no clone, since unreadDevices is then read from the same
// object that did the scan.
dravo::core::DeviceList scan(dravo::core::DeviceList devices, dravo::core::UnreadDeviceList* unread = nullptr)
{
    dravo::device_finder_extensions::lsi::DeviceFinderExtension extension;
    extension.lsiLibraryPath = {LSI_TEST_LIBRARY};
    extension.scan(devices);
    if (unread != nullptr) *unread = extension.unreadDevices;
    return devices;
}

// Looks for the attribute before reading it, because the disks of Windows in the same list have no
// LSI device id. It returns the first match, which is enough here with a single controller, and
// null when the drive was not found.
std::shared_ptr<dravo::core::Device> byId(const dravo::core::DeviceList& devices, std::uint16_t id)
{
    for (const auto& d : devices)
        if (d->getAttributes().contains(attributes::LSIDeviceId()) && d->getAttributes().getUInt16(attributes::LSIDeviceId()) == id)
            return d;
    return nullptr;
}

// The target id 5 and the disk number 2 differ on purpose: the members must carry 2, the number
// Windows uses, and it is this number that leads to PHYSICALDRIVE2.
TEST(LsiLogicalDrives, MembersAreMarkedAndMergedIntoTheirDisk)
{
    testsupport::InstalledMachine machine{
        machineWith({{{"targetId", 5}, {"osDisk", 2}, {"name", "VD01"}, {"members", {3, 4}}}})};
    const auto devices = scan({osDisk("\\\\.\\PHYSICALDRIVE2")});
    // The disk was passed in first and the drives are added after it, so it is still at index 0.
    const auto& disk = devices[0];
    for (std::uint16_t id : {3, 4}) {
        SCOPED_TRACE(id);
        auto member = byId(devices, id);
        ASSERT_NE(member, nullptr);
        EXPECT_EQ(member->getAttributes().getInt32(attributes::LSILogicalNumber()), 2);
        EXPECT_EQ(member->getAttributeString(osDiskName), "VD01");
        EXPECT_TRUE(member->getAttributeBoolean(attributes::RAIDMember()));
        EXPECT_EQ(member->getAttributeString(attributes::ControllerDescription()), "ORVIK SAS RAID adapter");
        // The adapter's own driver replaces the disk's, which the merge copied first.
        EXPECT_EQ(member->getAttributeString(attributes::DriverVersion()), "7.705.16.00");
        // Absent on the disk: present and empty on the member.
        EXPECT_TRUE(member->hasAttribute(attributes::ControllerService()));
        // The partition comes from the disk, as the physical drive record has none.
        EXPECT_EQ(member->getPartitions().size(), 1u);
    }
    // Drive 6 is on the same controller but in no member list, so it must not pick up the number
    // of its neighbours' volume.
    EXPECT_FALSE(byId(devices, 6)->hasAttribute(attributes::LSILogicalNumber()));
    EXPECT_EQ(disk->getMemberDevices().size(), 2u);
    EXPECT_TRUE(disk->getAttributeBoolean(attributes::RAID()));
    // Both members are the maker's SSDs: so is the volume, which is no hard disk.
    EXPECT_TRUE(disk->getAttributeBoolean(attributes::OrvikRAID()));
    EXPECT_FALSE(disk->getAttributeBoolean(attributes::HDD()));
    EXPECT_EQ(disk->getAttributeString(attributes::DevicePath()), "\\\\.\\PHYSICALDRIVE2");
}

// Calls the merge directly, without a library or a scan, to see how the members add up. The volume
// counts as the maker's only if each member does: in the second case the first drive is not and
// the second one is, and the result must stay false rather than follow the last member merged.
TEST(LsiLogicalDrives, VolumeOfTheMakersDrivesIsNoHardDisk)
{
    dravo::device_finder_extensions::lsi::DeviceFinderExtension extension;
    struct Case {
        bool firstIsOrvik;
        bool orvikRaid;
        bool hdd;
    };
    for (const Case& c : {Case{true, true, false}, Case{false, false, true}}) {
        SCOPED_TRACE(c.firstIsOrvik);
        auto disk = osDisk("\\\\.\\PHYSICALDRIVE2");
        dravo::core::Device first, second;
        // Otherwise the attribute is left unset rather than set to false, so a missing value has
        // to count as no.
        if (c.firstIsOrvik) first.setAttributeBoolean(attributes::Orvik(), true);
        second.setAttributeBoolean(attributes::Orvik(), true);
        extension.mergeLogicalDevice(*disk, first);
        extension.mergeLogicalDevice(*disk, second);
        EXPECT_EQ(disk->getAttributeBoolean(attributes::OrvikRAID()), c.orvikRaid);
        // osDisk() sets HDD to true, so true here means that the merges left it alone.
        EXPECT_EQ(disk->getAttributeBoolean(attributes::HDD()), c.hdd);
        EXPECT_TRUE(disk->getAttributeBoolean(attributes::RAID()));
    }
}

// Distribution records are matched to logical drives by position in the list and not by target id.
// Target 5 comes first and so takes record 0 with disk 7, and target 2 takes record 1 with disk 8.
// Pairing the records in order of target id would swap the two numbers.
TEST(LsiLogicalDrives, DistributionRecordFollowsTheListPositionAndNamesLoseTheirPadding)
{
    // Only the first name is given padding, and both must come back without any trailing fill.
    testsupport::InstalledMachine machine{machineWith({
        {{"targetId", 5}, {"osDisk", 7}, {"name", "FIRST"}, {"padding", "blank"}, {"members", {3}}},
        {{"targetId", 2}, {"osDisk", 8}, {"name", "SECOND"}, {"members", {4}}},
    })};
    // No disk of Windows is passed in, so the drives can be marked but there is nothing to merge
    // them into.
    const auto devices = scan({});
    EXPECT_EQ(byId(devices, 3)->getAttributes().getInt32(attributes::LSILogicalNumber()), 7);
    EXPECT_EQ(byId(devices, 3)->getAttributeString(osDiskName), "FIRST");
    EXPECT_EQ(byId(devices, 4)->getAttributes().getInt32(attributes::LSILogicalNumber()), 8);
    EXPECT_EQ(byId(devices, 4)->getAttributeString(osDiskName), "SECOND");
    // Not merged anywhere: no disk has those numbers.
    EXPECT_FALSE(byId(devices, 3)->getAttributeBoolean(attributes::RAIDMember()));
}

// Near misses for disk number 1, of which none may take the member. The case where the number does
// match is covered by the merge test above.
TEST(LsiLogicalDrives, OnlyTheDiskOfThatNumberTakesTheMembers)
{
    testsupport::InstalledMachine machine{
        machineWith({{{"targetId", 0}, {"osDisk", 1}, {"name", "VD"}, {"members", {3}}}})};
    // In order: the prefix without a number, the number 10, which merely begins with 1, a path
    // that has a 1 but not the prefix, and the prefix in lower case.
    const auto devices = scan({osDisk("\\\\.\\PHYSICALDRIVE"), osDisk("\\\\.\\PHYSICALDRIVE10"),
                               osDisk("\\\\.\\SCSI1:"), osDisk("\\\\.\\physicaldrive1")});
    EXPECT_TRUE(devices[0]->getMemberDevices().empty());
    EXPECT_TRUE(devices[1]->getMemberDevices().empty());
    EXPECT_TRUE(devices[2]->getMemberDevices().empty());
    // Found ignoring case, but the number is read only where the exact text was removed.
    EXPECT_TRUE(devices[3]->getMemberDevices().empty());
}

TEST(LsiLogicalDrives, FailuresLeaveTheDrivesUnmarked)
{
    // Each logical drive has one member, so the mark on drive 3 or drive 4 tells which of the two
    // survived the fault.
    const nlohmann::json two = {{{"targetId", 5}, {"osDisk", 2}, {"name", "A"}, {"members", {3}}},
                                {{"targetId", 6}, {"osDisk", 2}, {"name", "B"}, {"members", {4}}}};
    struct Case {
        const char* what;
        // Type and command select the request, and a target narrows it further: the mapping fault
        // for target 5 leaves target 6 answering, so drive 4 is still marked. The member count
        // fault names no target and hits both.
        nlohmann::json fault;
        // Whether drive 3, the member of target 5, and drive 4, the member of target 6, carry a
        // logical number afterwards.
        bool firstMarked, secondMarked;
        const char* logged;
        // False only for the shortened distribution list. A count of 1 is an answer that its
        // buffer can hold, so position 0 is served, position 1 has no record, and the controller
        // still counts as read. The count 0xFFFFFFFF is different: read as a signed number it is
        // -1, which a check against the upper limit alone would let through.
        bool controllerUnread = true;
    };
    // A count that its answer cannot hold makes the list no answer: the controller is said, and
    // no drive is tied to a record the library never wrote.
    const Case cases[] = {
        {"logical list", {{"type", 1}, {"command", 0x0D}, {"returnCode", 2}}, false, false, "Failed to get logical list"},
        {"distribution", {{"type", 1}, {"command", 0x0C}, {"returnCode", 2}}, false, false,
         "Failed to get drive distribution"},
        {"one mapping", {{"type", 3}, {"command", 0x0B}, {"target", 5}, {"returnCode", 2}}, false, true,
         "Failed to get list of physical drives in logical drive 5"},
        {"fewer distribution records", {{"type", 1}, {"command", 0x0C}, {"count", 1}}, true, false,
         "Logical index is greater than the total mapped devices count", false},
        {"negative distribution count", {{"type", 1}, {"command", 0x0C}, {"count", 0xFFFFFFFF}}, false, false,
         "The library reports -1 distribution records but its answer holds 300"},
        {"member count beyond its buffer", {{"type", 3}, {"command", 0x0B}, {"count", 100000}}, false, false,
         "The library reports 100000 member drives but its answer holds 256"},
        {"logical count beyond its buffer", {{"type", 1}, {"command", 0x0D}, {"count", 100000}}, false, false,
         "The library reports 100000 logical drives but its answer holds 256"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::InstalledMachine machine{machineWith(two, nlohmann::json::array({c.fault}))};
        dravo::testsupport::LogCapture log;
        dravo::core::UnreadDeviceList unread;
        const auto devices = scan({osDisk("\\\\.\\PHYSICALDRIVE2")}, &unread);
        // The result is used without a null check, so each case also requires that the physical
        // drives are still found when their logical data is not.
        EXPECT_EQ(byId(devices, 3)->hasAttribute(attributes::LSILogicalNumber()), c.firstMarked);
        EXPECT_EQ(byId(devices, 4)->hasAttribute(attributes::LSILogicalNumber()), c.secondMarked);
        EXPECT_TRUE(log.hasMessageContaining(c.logged));
        // One entry for the controller, however many of its requests fail: the oversized member
        // count breaks both mappings and still gives 1.
        EXPECT_EQ(unread.size(), c.controllerUnread ? 1u : 0u);
        if (!unread.empty()) {
            // A position of 0 means that the path begins with this text, so the entry names the
            // controller and not a drive.
            EXPECT_EQ(unread.front().path.rfind("LSI controller ", 0), 0u);
        }
    }
}

// With the version request failing, nothing replaces what the merge copied, so member 3 keeps the
// disk's 10.0.1. Drive 4 is in no logical drive, has no disk to copy from, and stays without the
// attribute.
TEST(LsiLogicalDrives, WithoutTheDriverVersionMembersKeepTheDisks)
{
    testsupport::InstalledMachine machine{machineWith({{{"targetId", 5}, {"osDisk", 2}, {"members", {3}}}},
                                                      {{{"type", 1}, {"command", 0x13}, {"returnCode", 1}}})};
    const auto devices = scan({osDisk("\\\\.\\PHYSICALDRIVE2")});
    EXPECT_EQ(byId(devices, 3)->getAttributeString(attributes::DriverVersion()), "10.0.1");
    EXPECT_FALSE(byId(devices, 4)->hasAttribute(attributes::DriverVersion()));
}

}  // namespace logical_drive_test_file
