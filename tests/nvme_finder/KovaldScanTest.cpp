// The chipset RAID driver's Kovald disks: counted and described through "NvmeRAID", tied to the
// found device at their address or made devices of their own on the RAID path.
#include <gtest/gtest.h>

#include <algorithm>

#include "dravo/command_paths/CommandPathNames.h"
#include "dravo/connections/win/connection_path/Connection_Path.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/CommandSet.h"
#include "dravo/device_finder_extensions/win/device_finder_extension_nvme/DeviceFinderExtension_NVME.h"
#include "platform/sim/qurx/Qurx.h"
#include "tests/nvme_finder/NvmeFinderMachine.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SimMachine.h"

namespace kovald_scan_test_file {

using namespace nvmefindertest;
namespace attrs = dravo::core::attributes;
namespace names = dravo::command_paths::names;
using Extension = dravo::device_finder_extensions::nvme::DeviceFinderExtension;

// In both count and information pairs here the information code is the count code plus 4:
// E0002028h and E000202Ch, E0002030h and E0002034h. The tests pick requests out of the driver's
// record by these values, so a changed code would make a filter return an empty list.
constexpr std::uint32_t PASS_COUNT = 0xE0002028u, PASS_INFO = 0xE000202Cu, JOURNAL_COUNT = 0xE0002030u,
                        JOURNAL_INFO = 0xE0002034u, SPARE_COUNT = 0xE0002020u;

// A null `kovald` leaves the settings key out, while an empty object still sets it. The difference
// matters: a port without the key fails its disk counts, and a port with an empty object answers
// them with the driver's defaults.
nlohmann::json kovaldPort(const std::string& name, int port, const nlohmann::json& kovald)
{
    auto c = controller(name, "qurx", port, "qurxsvc");
    c["mode"] = "raid";
    if (!kovald.is_null()) c["settings"]["kovald"] = kovald;
    return c;
}

// nvmeDisk() writes path 0, so the path is replaced afterwards. In these tests it picks the Kovald
// port the disk sits behind: path 1, target 0 becomes disk id 86010000h.
nlohmann::json kovaldDisk(const std::string& controllerName, int path, int target, const std::string& serial)
{
    auto d = nvmeDisk(controllerName, "qurx", target, serial);
    d["address"]["path"] = path;
    d["hidden"] = true;
    return d;
}

// Two disks behind the first Kovald port: ids 86000000h and 86000100h.
nlohmann::json twoDisks(unsigned recordSize = 92)
{
    // The default of 92 is the record size the extension asks for first, so a machine built
    // without an argument is read with one information request. Passing 108 makes the driver
    // refuse that first size.
    return machine({kovaldPort("raid0", 1, {{"recordSize", recordSize}})},
                   {kovaldDisk("raid0", 0, 0, "QN860K000001"), kovaldDisk("raid0", 0, 1, "QN860K000002")});
}

// The kept requests stay in the order of the driver's record, so tests can take info[0] as the
// first one sent. The result is a copy and does not grow with later requests.
std::vector<sim::qurx::Request> withCode(const sim::Machine& m, std::uint32_t code)
{
    auto all = sim::qurx::requests(m);
    std::vector<sim::qurx::Request> kept;
    std::copy_if(all.begin(), all.end(), std::back_inserter(kept), [&](const auto& r) { return r.controlCode == code; });
    return kept;
}

// EXPECT is used because gtest's ASSERT macros return without a value and so do not compile in a
// function that returns one. A failed open is therefore reported, and the connection is still
// handed back.
std::shared_ptr<dravo::connections::path::Connection> openPort(int port)
{
    auto c = std::make_shared<dravo::connections::path::Connection>("\\\\.\\SCSI" + std::to_string(port) + ":");
    EXPECT_EQ(c->open().code, 0);
    return c;
}

// Checks width and value in one comparison. An attribute that is not exactly one byte long gives
// FFFFh, which no byte can equal, so an address stored as a 4-byte value, as foundDisk() stores
// it, fails the test instead of passing on its low byte.
std::uint32_t firstByte(const dravo::core::Device& d, const dravo::core::Attribute& a)
{
    return d.getAttributes().getSize(a) == 1 ? *d.getAttributes().getBytePointer(a) : 0xFFFFu;
}

// Starts from an empty device list, so both disks must become devices of their own. It then reads
// the driver's record to pin down the exact requests that led there.
TEST(KovaldScan, EachDiskBecomesADeviceOnTheRaidPath)
{
    testsupport::InstalledMachine installed(twoDisks());
    dravo::core::DeviceList devices;
    dravo::testsupport::LogCapture log;
    Extension().scan(devices);
    ASSERT_EQ(devices.size(), 2u);
    const char* serials[] = {"QN860K000001", "QN860K000002"};
    const char* paths[] = {"\\\\.\\SCSI1:Kovald:0x86000000", "\\\\.\\SCSI1:Kovald:0x86000100"};
    for (std::uint32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const auto& d = *devices[i];
        EXPECT_EQ(d.getAttributeString(attrs::DevicePath()), paths[i]);
        EXPECT_EQ(firstByte(d, attrs::TargetID()), i);
        EXPECT_EQ(firstByte(d, attrs::PathID()), 0u);
        EXPECT_EQ(firstByte(d, attrs::Lun()), 0u);
        EXPECT_EQ(d.getAttributeUInt32(attrs::SCSIPortNumber()), 1u);
        // The target moves the id by 100h: target 0 gives 86000000h and target 1 gives 86000100h,
        // the same numbers that end the two device paths above.
        EXPECT_EQ(d.getAttributeUInt32(attrs::QurxeDiskId()), 0x86000000u + i * 0x100u);
        EXPECT_EQ(d.getAttributeString(attrs::SerialNumber()), serials[i]);
        EXPECT_EQ(d.getAttributeString(attrs::ModelNumber()), "ORVIK QN860 NVMe 2TB");
        EXPECT_EQ(d.getAttributeString(attrs::Firmware()), "QN30");
        EXPECT_TRUE(d.getAttributeBoolean(attrs::IsCommandPathNVMeQurxe()));
        ASSERT_EQ(d.getCommandSets().count(dravo::core::commandset::NVME), 1u);
        EXPECT_EQ(d.getCommandSets().at(dravo::core::commandset::NVME), names::NVME_QURXE_RAID);
    }
    EXPECT_TRUE(log.hasMessageContaining("Found Qurxe Disk Id: 86000100"));
    const auto info = withCode(*installed, PASS_INFO);
    ASSERT_EQ(info.size(), 1u);
    // Two records of 92 bytes and 36 bytes around them: 2 * 92 + 36 = 220. The length field
    // checked next is 28 less than that, 192.
    EXPECT_EQ(info.front().size, 220u);
    EXPECT_EQ(info.front().length, 192u);
    EXPECT_EQ(info.front().timeout, 5u);
    EXPECT_EQ(info.front().signature, "NvmeRAID");
    // The other kinds are still asked; with no disk of theirs the information request is 36 bytes.
    EXPECT_EQ(withCode(*installed, JOURNAL_COUNT).size(), 1u);
    EXPECT_EQ(withCode(*installed, SPARE_COUNT).size(), 1u);
    ASSERT_EQ(withCode(*installed, JOURNAL_INFO).size(), 1u);
    EXPECT_EQ(withCode(*installed, JOURNAL_INFO).front().size, 36u);
    // 2 * 108 + 36 = 252 would be the request for the longer records. The driver accepted 92-byte
    // records, so the second size must not be tried.
    for (const auto& r : sim::qurx::requests(*installed)) EXPECT_NE(r.size, 2u * 108u + 36u);
}

TEST(KovaldScan, AFoundDriveAtTheDisksAddressIsCompletedInPlace)
{
    testsupport::InstalledMachine installed(twoDisks());
    // Drive 5 is at port 1, path 0, target 1, which is the address of the second disk, 86000100h.
    // The first disk has no counterpart in the list.
    dravo::core::DeviceList devices{foundDisk(5, 1, 1)};
    Extension().scan(devices);
    // Two entries, not three: the matched disk adds nothing and keeps its PHYSICALDRIVE path,
    // while the unmatched one is appended behind it.
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0]->getAttributeString(attrs::DevicePath()), "\\\\.\\PHYSICALDRIVE5");
    EXPECT_EQ(devices[0]->getAttributeUInt32(attrs::QurxeDiskId()), 0x86000100u);
    EXPECT_EQ(devices[0]->getCommandSets().at(dravo::core::commandset::NVME), names::NVME_QURXE_RAID);
    EXPECT_EQ(devices[1]->getAttributeString(attrs::DevicePath()), "\\\\.\\SCSI1:Kovald:0x86000000");
}

TEST(KovaldScan, ADeviceWithoutAnAddressNeverMatches)
{
    testsupport::InstalledMachine installed(twoDisks());
    // Only the port is known: read as target 0 and lun 0 it would take disk 86000000h.
    auto portOnly = std::make_shared<dravo::core::Device>();
    // Built by hand because foundDisk() would also set path, target and lun, and the device would
    // then match a disk.
    portOnly->setAttributeString(attrs::DevicePath(), "\\\\.\\PHYSICALDRIVE9");
    portOnly->setAttributeUInt32(attrs::SCSIPortNumber(), 1);
    dravo::core::DeviceList devices{portOnly};
    Extension().scan(devices);
    EXPECT_FALSE(portOnly->hasAttribute(attrs::QurxeDiskId()));
    // The untouched device plus one new device for each of the two disks.
    EXPECT_EQ(devices.size(), 3u);
}

TEST(KovaldScan, TheSecondAnsweringPortIsKovaldPortOne)
{
    // Both ports get an empty settings object, which is enough to make them answer. The second
    // disk is given path 1 because its controller is the second port to answer, although its SCSI
    // port number is 2.
    auto doc = machine({kovaldPort("raid0", 1, nlohmann::json::object()), kovaldPort("raid1", 2, nlohmann::json::object())},
                       {kovaldDisk("raid0", 0, 0, "QN860K000001"), kovaldDisk("raid1", 1, 0, "QN860K000002")});
    testsupport::InstalledMachine installed(doc);
    // The found drive says path 0 while the driver's disk is at path 1, and they must still match.
    // The tie therefore rests on the SCSI port that answered and on the target, not on equal path
    // numbers.
    dravo::core::DeviceList devices{foundDisk(7, 2, 0)};
    Extension().scan(devices);
    EXPECT_EQ(devices[0]->getAttributeUInt32(attrs::QurxeDiskId()), 0x86010000u);
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[1]->getAttributeString(attrs::DevicePath()), "\\\\.\\SCSI1:Kovald:0x86000000");
}

TEST(KovaldScan, ADriverOfLongerRecordsListsEachDiskOnce)
{
    // With 108-byte records the first request size is refused, so the answer used is the one to
    // the second size. Reading it in steps of 92 bytes would misplace the second disk, which the
    // serial numbers below would show.
    testsupport::InstalledMachine installed(twoDisks(108));
    dravo::core::DeviceList devices;
    Extension().scan(devices);
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0]->getAttributeString(attrs::SerialNumber()), "QN860K000001");
    EXPECT_EQ(devices[1]->getAttributeString(attrs::SerialNumber()), "QN860K000002");
    // The refusal of the shorter records is asked once more, as every failed scan request is.
    const auto info = withCode(*installed, PASS_INFO);
    // The sizes in order are 220, 220 and 252 for two disks: the 92-byte size, its repeat, and
    // then the 108-byte size, which succeeds at once.
    ASSERT_EQ(info.size(), 3u);
    EXPECT_EQ(info[0].size, 2u * 92u + 36u);
    EXPECT_EQ(info[1].size, 2u * 92u + 36u);
    EXPECT_EQ(info[2].size, 2u * 108u + 36u);
}

TEST(KovaldScan, PortsThatDoNotAnswerOrAnswerBadly)
{
    // `answered` is the expected result of scanQurxeKovald() and also decides whether the port is
    // remembered in kovaldPorts. `passInfoRequests` counts requests for records, so 0 means that
    // the scan stopped at the count.
    struct Case {
        const char* what;
        nlohmann::json settings;
        bool answered;
        std::size_t passInfoRequests;
    };
    const Case cases[] = {
        {"no disk interface: every count fails", nlohmann::json::object(), false, 0},
        {"every count failing by fault", {{"kovald", nlohmann::json::object()}, {"faults", {{{"returnCode", 1}}}}}, false, 0},
        // A count no controller holds is not asked for its records.
        {"a huge count", {{"kovald", nlohmann::json::object()}, {"faults", {{{"controlCode", PASS_COUNT}, {"count", 0x10000000}}}}},
         true, 0},
        // Records of no size are records of any size: the other size is not asked.
        {"no disk at all", {{"kovald", nlohmann::json::object()}}, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto port = controller("raid0", "qurx", 1, "qurxsvc");
        port["mode"] = "raid";
        // An empty object counts as empty here, so the first case builds a port with no settings
        // at all, not one with empty Kovald settings.
        if (!c.settings.empty()) port["settings"] = c.settings;
        testsupport::InstalledMachine installed(machine({port}));
        Extension extension;
        // The found drive sits at port 1, target 0, where disk 86000000h would be. If a bad answer
        // were taken for a disk, it would show either in `added` or as a disk id on this drive.
        dravo::core::DeviceList devices{foundDisk(0, 1, 0)}, added;
        // Calls the port step directly, on a connection that is already open, because scan() does
        // not show whether the port answered. The extension is a named object so that kovaldPorts
        // can be read after the call.
        EXPECT_EQ(extension.scanQurxeKovald(openPort(1), devices, added), c.answered);
        // Answering is enough to be remembered: a port with no disks, or with a count that is
        // turned down, is still entered.
        EXPECT_EQ(extension.kovaldPorts.size(), c.answered ? 1u : 0u);
        EXPECT_TRUE(added.empty());
        EXPECT_FALSE(devices[0]->hasAttribute(attrs::QurxeDiskId()));
        EXPECT_EQ(withCode(*installed, PASS_INFO).size(), c.passInfoRequests);
    }
}

TEST(KovaldScan, AnAnswerThatDoesNotFitLeavesThePortUnreadAndMakesNoDisk)
{
    // The two faults enter at different levels. `machineFault` goes into the machine's own list
    // and makes the I/O call fail, while `driverFault` goes into the controller's settings and
    // changes what the driver answers.
    struct Case {
        const char* what;
        nlohmann::json machineFault;  // null: none
        nlohmann::json driverFault;   // null: none
        std::vector<std::string> serials;
        bool unread;
    };
    // Without a "times" entry the fault applies to each ioctl on the port. The copy below is
    // limited to one, so the repeat of the failed request gets through.
    const nlohmann::json ioError = {{"operation", "ioctl"}, {"path", "\\\\.\\SCSI1:"}, {"error", 1117}};
    nlohmann::json once = ioError;
    once["times"] = 1;
    const Case cases[] = {
        // Asked once more, the port answers; an I/O error is no refusal of the record size.
        {"the first request fails once", once, nullptr, {"QN860K000001", "QN860K000002"}, false},
        {"every request fails", ioError, nullptr, {}, true},
        // A third record the driver does not fill: disk id 0 is not of the driver's form.
        {"a count above the records", nullptr, {{"controlCode", PASS_COUNT}, {"count", 3}}, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto document = twoDisks();
        if (!c.machineFault.is_null()) document["faults"] = nlohmann::json::array({c.machineFault});
        // Index 0 is "raid0", the one controller twoDisks() builds.
        if (!c.driverFault.is_null()) document["controllers"][0]["settings"]["faults"] = nlohmann::json::array({c.driverFault});
        testsupport::InstalledMachine installed(document);
        Extension extension;
        dravo::core::DeviceList devices;
        extension.scan(devices);
        std::vector<std::string> serials;
        for (const auto& d : devices) serials.push_back(d->getAttributeString(attrs::SerialNumber()));
        // The answer is taken whole or not at all. With a count of 3 the first two records are
        // good disks, yet no device is expected, because the third record makes the entire answer
        // unusable.
        EXPECT_EQ(serials, c.serials);
        ASSERT_EQ(extension.unreadDevices.size(), c.unread ? 1u : 0u);
        if (c.unread) {
            // The unread entry names the port, since no disk behind it became known.
            EXPECT_EQ(extension.unreadDevices[0].path, "\\\\.\\SCSI1:");
        }
        // The driver's records are 92 bytes, and it never refused that size.
        for (const auto& r : withCode(*installed, PASS_INFO)) EXPECT_EQ((r.size - 36u) % 92u, 0u) << r.size;
    }
}

// A code outside the table must give a printable text with the value in upper-case hexadecimal,
// not an empty name.
TEST(KovaldScan, ControlCodeNames)
{
    Extension extension;
    EXPECT_EQ(extension.getKovaldIoctlName(0xE0002028u), "NVME_GET_NUMBER_OF_PASSTHROUGH_DISKS");
    EXPECT_EQ(extension.getKovaldIoctlName(0xE0002024u), "NVME_GET_SPARE_DISKS_INFORMATION");
    EXPECT_EQ(extension.getKovaldIoctlName(0xDEADBEEFu), "Unknown IOCTL Code: 0xDEADBEEF");
}

}  // namespace kovald_scan_test_file
