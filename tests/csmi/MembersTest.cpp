// The member devices the extension makes from each set's configuration: which drives become
// members, their addresses after the old drivers' fix, their texts and RAID facts, and the
// answers of drivers that do not fit the buffer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dravo/command_paths/CommandPathNames.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/CommandSet.h"
#include "dravo/core/device/Device.h"
#include "dravo/device_finder_extensions/win/device_finder_extension_csmi/DeviceFinderExtension_CSMI.h"
#include "tests/csmi/CsmiMachine.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SimMachine.h"

namespace members_test_file {

using namespace csmitest;
namespace attrs = dravo::core::attributes;
using dravo::device_finder_extensions::csmi::DeviceFinderExtension;

// Builds the machine the document describes, runs only this extension's scan on it and returns
// what it found. The machine is a local, so it is gone before the caller sees the list: callers
// can read the attributes the scan stored, but must not expect a returned device to reach its
// drive. A test that needs the machine or the extension after the scan sets them up itself.
dravo::core::DeviceList membersOf(const nlohmann::json& doc)
{
    testsupport::InstalledMachine machine(doc);
    dravo::core::DeviceList devices;
    DeviceFinderExtension().scan(devices);
    return devices;
}

// Copies the stored address out so that it can be compared as a whole. A device without the
// attribute gives an empty vector, which fails the comparison instead of reading through a null
// pointer.
std::vector<unsigned char> addressOf(const dravo::core::Device& d)
{
    const auto& a = d.getAttributes();
    const auto* p = a.getBytePointer(attrs::SASAddress());
    return p ? std::vector<unsigned char>(p, p + a.getSize(attrs::SASAddress())) : std::vector<unsigned char>{};
}

TEST(CsmiMembers, TheOldDriversAddressFix)
{
    struct Case {
        const char* description;
        int major, minor;
        bool fixed;
    };
    // The fix depends on the description and the major version together. The Enterprise text takes
    // it at major 6 and not at 7, in capitals and without the closing word too; the Storage text
    // takes it at 7 and not at 6 or 8. The minor version does not change the outcome: 7.0 and 7.6
    // are both fixed.
    const Case cases[] = {
        {"Orvik Enterprise RAID Driver", 6, 9, true},
        {"ORVIK ENTERPRISE RAID", 6, 0, true},
        {"Orvik Enterprise RAID Driver", 7, 7, false},
        {"Orvik RAID Storage Driver", 7, 0, true},
        {"Orvik RAID Storage Driver", 7, 6, true},
        {"Orvik RAID Storage Driver", 6, 9, false},
        {"Orvik RAID Storage Driver", 8, 0, false},
    };
    for (const auto& c : cases) {
        // All rows run inside one test, so the trace is what tells which row a failed check
        // belongs to.
        SCOPED_TRACE(std::string(c.description) + " " + std::to_string(c.major) + "." + std::to_string(c.minor));
        auto doc = raidMachine({{"description", c.description}, {"major", c.major}, {"minor", c.minor}});
        // The drive at target 5 behind port identifier 2: an old driver reports 00 05 00 02.
        doc["disks"][MEMBER_A]["address"]["target"] = 5;
        // Replaces the whole drive list, which leaves one member in the set. Target 5 and port
        // identifier 2 differ on purpose: a mix-up of the two would show in the values checked
        // below.
        doc["controllers"][1]["settings"]["csmi"]["sets"][0]["drives"] = {{{"disk", MEMBER_A}, {"portIdentifier", 2}}};
        // Must exist before the scan to catch its messages. A new one for each row keeps the
        // message of a fixed driver from counting for the next row.
        dravo::testsupport::LogCapture log;
        const auto members = membersOf(doc);
        EXPECT_EQ(log.hasMessageContaining("The driver is old and needs the workaround"), c.fixed);
        // Either way the address the driver routes STP by is found, so the drive answers.
        ASSERT_EQ(members.size(), 1u);
        const auto& m = *members[0];
        // The fix swaps the third and fourth bytes: 00 05 00 02 becomes 00 05 02 00. A driver that
        // is not old gives this order already, so one expected value serves both kinds of row. The
        // last byte is the disk's own number, which tells the drives apart.
        EXPECT_EQ(addressOf(m), (std::vector<unsigned char>{0x00, 0x05, 0x02, 0x00, 0x50, 0x2B, 0x1A, MEMBER_A}));
        EXPECT_EQ(m.getAttributeInt32(attrs::PathID()), 0);
        EXPECT_EQ(m.getAttributeInt32(attrs::TargetID()), 5);
        EXPECT_EQ(m.getAttributeInt32(attrs::Lun()), 0);
        EXPECT_EQ(m.getAttributes().getUInt16(attrs::PortIdentifier()), 2);
        EXPECT_EQ(m.getAttributeInt32(attrs::PortNumber()), 2);
        // The number after the first P follows the port number: 2 here, 3 and 0 in the next two
        // tests.
        EXPECT_EQ(m.getAttributeString(attrs::DevicePath()), "CSMI_C2R0P2P0");
    }
}

TEST(CsmiMembers, FromVersion15ThePortComesFromTheTargetByte)
{
    // No port identifier is given here, only a target. At major 15 target 3 alone must yield port
    // 3, whereas the older drivers above kept target 5 and port 2 apart.
    auto doc = raidMachine({{"major", 15}, {"minor", 0}});
    doc["disks"][MEMBER_B]["address"]["target"] = 3;
    const auto members = membersOf(doc);
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(members[1]->getAttributes().getUInt16(attrs::PortIdentifier()), 3);
    EXPECT_EQ(members[1]->getAttributeInt32(attrs::PortNumber()), 3);
    EXPECT_EQ(members[1]->getAttributeString(attrs::DevicePath()), "CSMI_C2R0P3P0");
}

TEST(CsmiMembers, AttributesOfAMember)
{
    const auto members = membersOf(raidMachine());
    ASSERT_EQ(members.size(), 2u);
    const auto& m = *members[0];
    const auto& a = m.getAttributes();
    // The width is checked separately, because the 32-bit read on the next line says nothing about
    // how many bytes are stored.
    EXPECT_EQ(a.getSize(attrs::SCSIPortNumber()), 8u);
    EXPECT_EQ(m.getAttributeInt32(attrs::SCSIPortNumber()), RAID_PORT);
    EXPECT_TRUE(m.getAttributeBoolean(attrs::RAIDMember()));
    EXPECT_TRUE(m.getAttributeBoolean(attrs::CSMI()));
    EXPECT_EQ(a.getUInt32(attrs::RAIDCapacity()), 1000000000u);
    EXPECT_EQ(a.getUInt32(attrs::RAIDStripeSize()), 128u);
    EXPECT_EQ(a.getUInt16(attrs::RAIDType()), 1);
    EXPECT_EQ(a.getUInt16(attrs::RAIDDriveCount()), 2);
    EXPECT_EQ(a.getUInt32(attrs::RAIDSetIndex()), 0u);
    EXPECT_EQ(m.getAttributeString(attrs::RAIDVolumeName()), "Volume0");
    EXPECT_EQ(m.getAttributeString(attrs::DevicePath()), "CSMI_C2R0P0P0");
    // One path, the ATA set on it, and the identity IDENTIFY DEVICE gave.
    ASSERT_EQ(m.getCommandPaths().size(), 1u);
    // A missing ATA entry makes at() throw, which fails the test here rather than comparing
    // against an empty name.
    EXPECT_EQ(m.getCommandSets().at(dravo::core::commandset::ATA), dravo::command_paths::names::ATA_CSMI);
    EXPECT_EQ(m.getAttributeString(attrs::SerialNumber()), "QN545R000001");
    EXPECT_EQ(m.getAttributeString(attrs::Firmware()), "ZKS2");
    EXPECT_TRUE(m.getAttributeBoolean(attrs::TrimSupported()));
}

TEST(CsmiMembers, WhichDrivesOfWhichSetsBecomeMembers)
{
    // The serials are the members expected, in list order. An empty logged text means that the row
    // asks nothing of the log.
    struct Case {
        const char* what;
        nlohmann::json csmi;
        std::vector<std::string> serials;
        const char* logged;
    };
    // One drive in each set, so the serial that remains tells which set was read.
    const nlohmann::json twoSets = {{{"name", "A"}, {"drives", {{{"disk", MEMBER_A}}}}},
                                    {{"name", "B"}, {"drives", {{{"disk", MEMBER_B}}}}}};
    // One set holding both drives, with the first status for MEMBER_A and the second for MEMBER_B.
    // For example (2, 0) drops the drive at index 0 and leaves only QN545R000002.
    auto withStatus = [](int a, int b) {
        return nlohmann::json{{"sets", {{{"name", "V"}, {"drives", {{{"disk", MEMBER_A}, {"status", a}}, {{"disk", MEMBER_B}, {"status", b}}}}}}}};
    };
    // Two kinds of fault are used on control code 11: a returnCode is an answer in which the
    // driver reports failure, while an error makes the request itself fail with that system code.
    // In the last row the base matters: "040" read as octal would be 32, which just fits the
    // limit, and the expected message about 40 PHYs would not appear.
    const Case cases[] = {
        {"rebuilding and degraded drives are members", withStatus(1, 3), {"QN545R000001", "QN545R000002"}, ""},
        {"a failed drive is not", withStatus(2, 0), {"QN545R000002"},
         "Drive status reported as failing. Member index: 0"},
        {"a set the driver refuses does not stop the next",
         {{"sets", twoSets}, {"faults", {{{"controlCode", 11}, {"set", 0}, {"returnCode", 1}}}}},
         {"QN545R000002"}, "CSMI failure reported: 1"},
        {"nor does a set whose request fails",
         {{"sets", twoSets}, {"faults", {{{"controlCode", 11}, {"set", 0}, {"error", 31}}}}},
         {"QN545R000002"}, "On index 0, IOCTL_SCSI_MINIPORT for CC_CSMI_SAS_GET_RAID_CONFIG failed: 31"},
        // A refused second set must not show the first set's drives again.
        {"a refused set adds no stale drive",
         {{"sets", twoSets}, {"faults", {{{"controlCode", 11}, {"set", 1}, {"returnCode", 1}}}}},
         {"QN545R000001"}, ""},
        // A count its answer cannot hold is no answer: nothing of it is read (the port is said).
        {"a stated count beyond the entries is not read",
         {{"maxDrivesPerSet", 1}, {"sets", {{{"name", "V"}, {"driveCount", 200}, {"drives", {{{"disk", MEMBER_A}}, {{"disk", MEMBER_B}}}}}}}},
         {}, "The driver reports 200 drives in set 0; the answer holds 2"},
        {"no set of more than 256 drives is read", {{"maxDrivesPerSet", 300}}, {},
         "The driver reports 300 drives per set"},
        {"more than 32 PHYs", {{"phys", 40}}, {}, "The driver reports 40 PHYs; the answer holds 32"},
        {"no sets", {{"sets", nlohmann::json::array()}}, {}, "Number of RAID sets: 0"},
        // Read as the machine file's check reads it: decimal, never octal.
        {"a count written as text with a leading zero", {{"phys", "040"}}, {},
         "The driver reports 40 PHYs; the answer holds 32"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dravo::testsupport::LogCapture log;
        auto doc = raidMachine();
        // The patch changes only the keys the row names, so a row that sets just the PHY count
        // keeps the sets of the standard machine.
        doc["controllers"][1]["settings"]["csmi"].merge_patch(c.csmi);
        if (c.csmi.contains("sets")) doc["controllers"][1]["settings"]["csmi"]["sets"] = c.csmi["sets"];
        const auto members = membersOf(doc);
        std::vector<std::string> serials;
        for (const auto& m : members) serials.push_back(m->getAttributeString(attrs::SerialNumber()));
        // Compares the whole list, so a missing, extra or reordered member fails.
        EXPECT_EQ(serials, c.serials);
        if (*c.logged) {
            EXPECT_TRUE(log.hasMessageContaining(c.logged));
        }
    }
}

// The path is chosen on one command per road: a member whose IDENTIFY DEVICE failed once is
// asked again and reached; one that fails both times stays in the list under what the driver
// reported of it, without a road and not identified, and the other member is untouched.
// An answer whose count and length disagree leaves the port unread, said under its path.
TEST(CsmiMembers, ACountTheAnswerCannotHoldLeavesThePortUnread)
{
    // Two separate counts are tried: 33 PHYs, one above the 32 an answer holds, and a set that
    // states three drives but lists one.
    for (const nlohmann::json& csmi :
         {nlohmann::json{{"phys", 33}},
          nlohmann::json{{"maxDrivesPerSet", 1}, {"sets", {{{"name", "V"}, {"driveCount", 3}, {"drives", {{{"disk", MEMBER_A}}}}}}}}}) {
        SCOPED_TRACE(csmi.dump());
        auto doc = raidMachine();
        doc["controllers"][1]["settings"]["csmi"].merge_patch(csmi);
        if (csmi.contains("sets")) doc["controllers"][1]["settings"]["csmi"]["sets"] = csmi["sets"];
        testsupport::InstalledMachine machine(doc);
        dravo::core::DeviceList devices;
        // Kept as a named object because the unread ports are read from it after the scan.
        DeviceFinderExtension extension;
        extension.scan(devices);
        EXPECT_TRUE(devices.empty());
        ASSERT_EQ(extension.unreadDevices.size(), 1u);
        // Searching backwards from position 0 can match only at the start, so a result of 0 means
        // that the path begins with this prefix.
        EXPECT_EQ(extension.unreadDevices.front().path.rfind("\\\\.\\SCSI", 0), 0u);
        EXPECT_EQ(extension.unreadDevices.front().status, dravo::core::statuses::driverInvalidAnswer());
    }
}

TEST(CsmiMembers, AMemberWhoseFirstIdentifyFailsIsAskedOnceMore)
{
    // One fault is used up by the first request, so the second succeeds; two faults use up both
    // attempts.
    const struct Case {
        int failures;
        bool reached;
    } cases[] = {{1, true}, {2, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.failures) + " failed IDENTIFY DEVICE");
        auto doc = raidMachine();
        // 0xEC is the ATA opcode of IDENTIFY DEVICE. The fault sits on MEMBER_A alone, which
        // leaves MEMBER_B as the control.
        doc["disks"][MEMBER_A]["drive"]["faults"] = {{{"opcode", 0xEC}, {"times", c.failures}}};
        const auto members = membersOf(doc);
        std::vector<std::string> serials;
        for (const auto& m : members) serials.push_back(m->getAttributeString(attrs::SerialNumber()));
        // The serial is expected even when both requests fail, so it cannot depend on the drive's
        // answer. A wrong list ends the test here, before the members are used by index.
        ASSERT_EQ(serials, (std::vector<std::string>{"QN545R000001", "QN545R000002"}));
        const dravo::core::Device& failing = *members[0];
        EXPECT_EQ(failing.supportsCommandSet(dravo::core::commandset::ATA), c.reached);
        EXPECT_EQ(failing.getIdentificationStatus() == dravo::core::statuses::success(), c.reached);
        if (!c.reached) {
            EXPECT_EQ(failing.getIdentificationStatus(), dravo::core::statuses::driveNotIdentified());
            EXPECT_TRUE(failing.getCommandPaths().empty());
            EXPECT_EQ(failing.getAttributeString(attrs::DevicePath()).rfind("CSMI_C", 0), 0u);
            EXPECT_TRUE(failing.getAttributeBoolean(attrs::RAIDMember()));
        }
        EXPECT_TRUE(members[1]->supportsCommandSet(dravo::core::commandset::ATA));
        EXPECT_EQ(members[1]->getIdentificationStatus(), dravo::core::statuses::success());
    }
}

TEST(CsmiMembers, TextsOfTheEntryAreMadePrintable)
{
    auto doc = raidMachine();
    // The two spaces inside the model must survive; only padding at the end may go.
    doc["disks"][MEMBER_A]["drive"]["model"] = "ORVIK  SLD ZK512G";
    doc["controllers"][1]["settings"]["csmi"]["sets"][0]["drives"] = {{{"disk", MEMBER_A}, {"pad", "blank"}},
                                                                      {{"disk", MEMBER_B}}};
    doc["controllers"][1]["settings"]["csmi"]["sets"][0]["name"] = "AVolumeNameOfTwentyFourC";
    dravo::testsupport::LogCapture log;
    const auto members = membersOf(doc);
    ASSERT_EQ(members.size(), 2u);
    EXPECT_TRUE(log.hasMessageContaining("Model: ORVIK  SLD ZK512G"));
    // The check above finds part of a message, so it would pass with padding left on. This one
    // fails if a blank follows the model.
    EXPECT_FALSE(log.hasMessageContaining("Model: ORVIK  SLD ZK512G "));
    EXPECT_TRUE(log.hasMessageContaining("Serial: QN545R000001"));
    // The name fills the 20 bytes with no terminator; nothing past them is read.
    EXPECT_EQ(members[0]->getAttributeString(attrs::RAIDVolumeName()), "AVolumeNameOfTwentyF");
}

TEST(CsmiMembers, ADriveTheDiskFinderShowsIsNotAddedTwice)
{
    // The driver lists a drive in its set that Windows also shows as a plain disk.
    auto doc = raidMachine();
    // Without the hidden mark the drive also appears as a plain disk. The volume then names only
    // MEMBER_A, while the driver's set still lists both drives.
    doc["disks"][MEMBER_B].erase("hidden");
    doc["disks"][VOLUME]["members"] = {MEMBER_A};
    doc["controllers"][1]["settings"]["csmi"]["sets"][0]["drives"] = {{{"disk", MEMBER_A}}, {{"disk", MEMBER_B}}};
    testsupport::InstalledMachine machine(doc);
    dravo::testsupport::LogCapture log;
    // The extension's scan alone could not show the duplicate, since the plain disk has to come
    // from the disk finder as well.
    const auto devices = scanLikeUpdater();
    std::size_t seen = 0;
    // Counts by serial number, because the two finders list the same drive under different paths.
    for (const auto& d : devices) seen += d->getAttributeString(attrs::SerialNumber()) == "QN545R000002" ? 1 : 0;
    EXPECT_EQ(seen, 1u);
    // The count alone does not tell why there is one entry; the message shows that the second
    // drive of the set was found and matched to the plain disk.
    EXPECT_TRUE(log.hasMessageContaining("This CSMI device: CSMI_C2R0P1P0 appears to be the same as: \\\\.\\PHYSICALDRIVE2"));
}

}  // namespace members_test_file
