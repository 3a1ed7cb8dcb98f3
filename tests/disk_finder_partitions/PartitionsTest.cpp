// The partition records of the disk-drive finder's scan: drive letters whose volumes lie on a
// disk, "_" records of unlettered disks, the operating-system mark, and what a failing or
// malformed answer of Windows leaves of them.
#include <gtest/gtest.h>

#include <optional>

#include "dravo/connections/win/connection_path/Connection_Path.h"
#include "dravo/core/Memory.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/Device.h"
#include "tests/disk_finder/FinderMachine.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SimMachine.h"

namespace partitions_test_file {

using namespace findertest;
namespace attributes = dravo::core::attributes;
using dravo::device_finders::disk_drives::DeviceFinder;
using nlohmann::json;
using Strings = std::vector<std::string>;

// The control code that the fault rows match on. A fault with this code makes the partition table
// request fail, which the scan logs as IOCTL_DISK_GET_DRIVE_LAYOUT, while the code below does the
// same for a volume's extents.
constexpr unsigned kLayout = 0x7400C;
constexpr unsigned kExtents = 0x560000;
// Sizes in bytes of the fixed head and of one record in the two answers. The rows use them to cut
// an answer at a chosen place: kExtentsHead + kExtent is 32 bytes, exactly one whole extent.
constexpr unsigned kLayoutHead = 8, kLayoutEntry = 32, kExtentsHead = 8, kExtent = 24;

// The n-th 64 KiB partition of a test disk, with a volume letter or none.
json part(int n, const std::string& volume = "")
{
    // Partitions with neighbouring numbers adjoin without overlapping, and the first 64 KiB stay
    // free: part(0) starts at 65536, part(2) at 196608.
    json p = {{"offset", 65536 * (n + 1)}, {"length", 65536}};
    // An unlettered partition has no "volume" key at all, rather than an empty one. Partitions
    // that share a letter, on one disk or on several, are the extents of one volume.
    if (!volume.empty()) p["volume"] = volume;
    return p;
}

// `storage` overrides how the simulated disk answers storage requests, such as with the result of
// layout(). The default is JSON null, which leaves the drive description as ahciDisk made it.
json disk(const std::string& serial, const std::vector<json>& partitions, const json& storage = nullptr)
{
    json d = ahciDisk(serial, {{"partitions", partitions}});
    if (!storage.is_null()) d["drive"]["storage"] = storage;
    return d;
}

// A disk that the finder filters out with its default options.
json usbDisk(const std::string& serial, const std::vector<json>& partitions)
{
    return ahciDisk(serial, {{"partitions", partitions}, {"idForm", "usb"}});
}

// Wraps the settings in the shape that disk() takes as `storage`, so they end up under drive,
// storage, layout.
json layout(const json& settings) { return {{"layout", settings}}; }

// Each device's records by `Path`, "*" marking `OS`.
std::vector<Strings> partitionsOf(const dravo::core::DeviceList& devices)
{
    // The outer list follows the order of the devices and the inner ones the order of their
    // records, so a comparison checks order as well as content. A device without records still
    // adds an empty list, which keeps the positions aligned.
    std::vector<Strings> out;
    for (const auto& device : devices) {
        Strings records;
        for (const auto& p : device->getPartitions())
            records.push_back(p.getString(attributes::Path()) + (p.getBoolean(attributes::OS()) ? "*" : ""));
        out.push_back(records);
    }
    return out;
}

// One simulated machine and what its scan must give. The rows fill the fields by position and stop
// early where the defaults suit, so a new field belongs at the end. `expected` has one list per
// listed device; a disk that the finder filters out has none.
struct Case {
    const char* what;
    std::vector<json> disks;
    json volumes = json::object();
    std::vector<json> faults = {};
    std::vector<Strings> expected = {};
    std::string logged = "";  // a message the scan must log, when not empty
    // When not set, the directory stays as machineWith gives it, and the rows that rely on this
    // expect the mark on C.
    std::optional<std::string> windowsDirectory = std::nullopt;
};

// Builds a new machine, log capture and finder for each case, so no fault or message carries over
// to the next. The document must be complete before the machine is made from it, and the capture
// must exist before the scan whose messages it checks.
void runCases(const std::vector<Case>& cases)
{
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        json doc = machineWith(c.disks, c.faults);
        doc["volumes"] = c.volumes;
        if (c.windowsDirectory) doc["windowsDirectory"] = *c.windowsDirectory;
        testsupport::InstalledMachine machine(doc);
        dravo::testsupport::LogCapture log;
        DeviceFinder finder;
        // Without this flag the scan lists the disks but gives them no partition records, as
        // NoRecordsWithoutTheLogicalScan shows.
        finder.logicalDeviceScan = true;
        auto devices = scan(finder);
        // A mismatch does not end the loop, so the remaining cases still run, and the trace names
        // the one that failed.
        EXPECT_EQ(partitionsOf(devices), c.expected);
        if (!c.logged.empty()) {
            EXPECT_TRUE(log.hasMessageContaining(c.logged)) << c.logged;
        }
    }
}

// Letters come from asking volumes which disks they lie on, not from the partition table: a table
// of F, D, E yields D, E, F. In the row with four letters that are not fixed, none is asked for
// its extents, so PD0 falls back to one "_" for each of its four partitions. The USB disk is not
// listed, so the extent of D: that names drive 1 is logged but finds no device to go to.
TEST(Partitions, LettersByVolumeExtents)
{
    runCases({
        {"a volume on two disks gives each disk the letter",
         {disk("PD0", {part(0, "C:")}), disk("PD1", {part(0, "C:")})},
         json::object(), {}, {{"C*"}, {"C*"}}},
        {"two extents on one disk give it the letter twice",
         {disk("PD0", {part(0, "C:"), part(1, "C:")}), disk("PD1", {})},
         json::object(), {}, {{"C*", "C*"}, {}}},
        {"letters in letter order, not in the order of the table",
         {disk("PD0", {part(0, "F:"), part(1, "D:"), part(2, "E:")})},
         json::object(), {}, {{"D", "E", "F"}}},
        {"removable, optical, network and RAM letters are not looked at; the disk counts as unlettered",
         {disk("PD0", {part(0, "E:"), part(1, "F:"), part(2, "G:"), part(3, "H:")}), disk("PD1", {part(0, "C:")})},
         {{"E:", {{"type", "removable"}}}, {"F:", {{"type", "cdrom"}}}, {"G:", {{"type", "remote"}}},
          {"H:", {{"type", "ramdisk"}}}},
         {}, {{"_", "_", "_", "_"}, {"C*"}}, "Drive type is not fixed (2). Not checking for logical/physical extents"},
        {"a fixed letter without extents adds nothing",
         {disk("PD0", {part(0, "C:")})}, {{"K:", {{"type", "fixed"}}}}, {}, {{"C*"}}},
        {"a letter on a disk the finder did not list adds nothing",
         {disk("PD0", {part(0, "C:")}), usbDisk("PD1", {part(0, "D:")})},
         json::object(), {}, {{"C*"}}, "Associated with \\\\.\\PHYSICALDRIVE1"},
    });
}

// The "_" records are a fallback for a disk that got no letter, and they come from its partition
// table. Entry types 7, 0, 0x83, 0 give two records, as type 0 marks an empty entry. For the GPT
// disk the request fails with error 1, so the disk has no records although its table has entries.
TEST(Partitions, UnletteredDisksGetOneRecordPerUsedEntry)
{
    runCases({
        {"a lettered disk gets no \"_\" however many other partitions it has",
         {disk("PD0", {part(0), part(1, "C:"), part(2)}), disk("PD1", {part(0), part(1)})},
         json::object(), {}, {{"C*"}, {"_", "_"}}},
        {"used entries of any type count, empty ones do not",
         {disk("PD0", {part(0, "C:")}), disk("PD1", {}, layout({{"entries", {7, 0, 0x83, 0}}}))},
         json::object(), {}, {{"C*"}, {"_", "_"}}},
        {"a disk without partitions gets nothing",
         {disk("PD0", {part(0, "C:")}), disk("PD1", {})}, json::object(), {}, {{"C*"}, {}}},
        {"the classic layout request knows no GPT disk",
         {disk("PD0", {part(0, "C:")}), disk("PD1", {}, layout({{"style", "gpt"}, {"entries", {"msr", "data"}}}))},
         json::object(), {}, {{"C*"}, {}}, "IOCTL_DISK_GET_DRIVE_LAYOUT failed: 1"},
    });
}

// The mark goes by comparing letters, so a volume with several extents is marked on each of its
// records. In the first row the table order C, D, C becomes C, C, D, and the unlettered PD2 keeps
// a plain "_". A network path has no drive letter to compare, and a failed query gives none
// either; in both rows the records stay, without the mark.
TEST(Partitions, OperatingSystemMark)
{
    runCases({
        {"every record of the Windows directory's letter is marked, on every disk",
         {disk("PD0", {part(0, "C:"), part(1, "D:"), part(2, "C:")}), disk("PD1", {part(0, "C:")}),
          disk("PD2", {part(0)})},
         json::object(), {}, {{"C*", "C*", "D"}, {"C*"}, {"_"}}, "Found operating system partition: C"},
        {"Windows on another letter",
         {disk("PD0", {part(0, "C:")}), disk("PD1", {part(0, "D:")})},
         json::object(), {}, {{"C"}, {"D*"}}, "Looking for drive with partition D:", "D:\\Windows"},
        {"a Windows directory without a drive marks nothing",
         {disk("PD0", {part(0, "C:")})}, json::object(), {}, {{"C"}}, "Drive letter is longer than 2 characters",
         "\\\\server\\share\\Windows"},
        {"a failing directory query marks nothing",
         {disk("PD0", {part(0, "C:")})}, json::object(),
         {{{"operation", "GetWindowsDirectory"}, {"error", 5}}}, {{"C"}}, "GetWindowsDirectory failed: 5"},
    });
}

// Each fault names one path, so the same request to the other disk or volume still succeeds. When
// the extents of C: cannot be read, PD0 counts as unlettered and its table gives two "_", one of
// them for the partition that C: lies on. When the layout itself fails there is nothing left to
// fall back on, and the disk stays listed with an empty list.
TEST(Partitions, FailingRequestsCostOnlyTheirOwnRecords)
{
    runCases({
        {"the layout request failing on one disk",
         {disk("PD0", {part(0)}), disk("PD1", {part(0)})}, json::object(),
         {{{"operation", "ioctl"}, {"path", "\\\\.\\PHYSICALDRIVE0"}, {"ioctl", kLayout}, {"error", 1117}}},
         {{}, {"_"}}, "IOCTL_DISK_GET_DRIVE_LAYOUT failed: 1117"},
        {"the disk not opening for its layout",
         {disk("PD0", {part(0)}), disk("PD1", {part(0)})}, json::object(),
         {{{"operation", "open"}, {"path", "\\\\.\\PHYSICALDRIVE1"}, {"error", 5}}},
         {{"_"}, {}}, "Connection failed: 5"},
        {"the extents request failing leaves the disk unlettered",
         {disk("PD0", {part(0, "C:"), part(1)}), disk("PD1", {part(0, "D:")})}, json::object(),
         {{{"operation", "ioctl"}, {"path", "\\\\.\\C:"}, {"ioctl", kExtents}, {"error", 1}}},
         {{"_", "_"}, {"D"}}, "IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS failed: 1"},
        {"the volume not opening",
         {disk("PD0", {part(0, "C:")}), disk("PD1", {part(0, "D:")})}, json::object(),
         {{{"operation", "open"}, {"path", "\\\\.\\D:"}, {"error", 2}}},
         {{"C*"}, {"_"}}, "Connection failed: 2"},
    });
}

// Drivers state counts their answers do not hold; only what lies in the returned bytes counts.
// The simulated drivers write every record in full, so reading past the byte count would show.
TEST(Partitions, MalformedAnswersAreReadWithinTheirBytes)
{
    // In the first two rows the volume lies on drive 1 and PD0 is empty, because an extent misread
    // from zero bytes would name disk 0 and give PD0 a false letter. In the third, 32 bytes hold
    // one extent, so PD1 loses its letter and falls back to "_". The row with four entries returns
    // 8 + 2 * 32 + 31 = 103 bytes, one short of a third entry, so two count. Six bytes do not fill
    // the head of 8, so nothing is read.
    runCases({
        {"an extent count above the extents returned",
         {disk("PD0", {}), disk("PD1", {part(0, "C:")})}, {{"C:", {{"reportedExtents", 40}}}}, {},
         {{}, {"C*"}}},
        {"an extent count above what the buffer holds",
         {disk("PD0", {}), disk("PD1", {part(0, "C:")})}, {{"C:", {{"reportedExtents", 0xFFFFFFFFu}}}}, {},
         {{}, {"C*"}}},
        {"extents beyond the returned bytes",
         {disk("PD0", {part(0, "C:")}), disk("PD1", {part(0, "C:")})},
         {{"C:", {{"bytesReturned", kExtentsHead + kExtent}}}}, {}, {{"C*"}, {"_"}}},
        {"an answer too short for its count",
         {disk("PD0", {part(0, "C:")}), disk("PD1", {part(0, "C:")})},
         {{"C:", {{"bytesReturned", 4}}}}, {}, {{"_"}, {"_"}}},
        {"a partition count above what the buffer holds",
         {disk("PD0", {}, layout({{"entries", {7, 7}}, {"reportedCount", 0xFFFFFFFFu}}))}, json::object(), {},
         {{"_", "_"}}},
        {"entries beyond the returned bytes",
         {disk("PD0", {}, layout({{"entries", {7, 7, 7, 7}}, {"bytesReturned", kLayoutHead + 2 * kLayoutEntry + 31}}))},
         json::object(), {}, {{"_", "_"}}},
        {"a layout answer without a whole head",
         {disk("PD0", {}, layout({{"entries", {7, 7}}, {"bytesReturned", 6}}))}, json::object(), {}, {{}}},
    });
}

// The partition table is the disk class driver's, so a disk on any stack answers it alike.
TEST(Partitions, UnletteredDisksOnEveryStack)
{
    const json nvmeDrive = {{"protocol", "NVMe"}, {"model", "Saldrick NV 1TB"}, {"serial", "NV0000000001"},
                            {"firmware", "BRZ1"}, {"capacityBlocks", 4096}};
    // No partition has a letter, so each disk must take the path that reads its partition table.
    const std::vector<json> unlettered = {part(0), part(1)};
    std::vector<json> disks;
    for (const char* stack : {"ahci", "sat", "smart"}) {
        json d = ahciDisk(std::string("PD") + stack, {{"stack", stack}});
        d["partitions"] = unlettered;
        disks.push_back(d);
    }
    disks.push_back({{"controller", "sas0"}, {"stack", "sas"}, {"sectors", 4096}, {"drive", scsiDrive("PDSAS")},
                     {"partitions", unlettered}});
    disks.push_back({{"controller", "nvme0"}, {"stack", "inbox-nvme"}, {"sectors", 4096}, {"drive", nvmeDrive},
                     {"partitions", unlettered}});
    json doc = machineWith(disks);
    // This controller must be added before the machine is made, since the last disk refers to it
    // by name.
    doc["controllers"].push_back({{"name", "nvme0"}, {"pci", {{"vendor", "F2B0"}, {"device", "174A"}}},
                                  {"service", "stornvme"}, {"mode", "nvme"}, {"personality", "inbox-nvme"},
                                  {"port", 2}});
    testsupport::InstalledMachine machine(doc);
    DeviceFinder finder;
    finder.logicalDeviceScan = true;
    auto devices = scan(finder);
    // Checks that all five disks were found, in the order they were added. Otherwise a difference
    // in the records below could come from a missing disk.
    EXPECT_EQ(devicePaths(devices), (Strings{"\\\\.\\PHYSICALDRIVE0", "\\\\.\\PHYSICALDRIVE1",
                                              "\\\\.\\PHYSICALDRIVE2", "\\\\.\\PHYSICALDRIVE3",
                                              "\\\\.\\PHYSICALDRIVE4"}));
    EXPECT_EQ(partitionsOf(devices), std::vector<Strings>(5, Strings{"_", "_"}));
}

// With the logical scan on, these same disks would give a C record and a "_". Here both are still
// listed, each with an empty list.
TEST(Partitions, NoRecordsWithoutTheLogicalScan)
{
    json doc = machineWith({disk("PD0", {part(0, "C:")}), disk("PD1", {part(0)})});
    testsupport::InstalledMachine machine(doc);
    DeviceFinder finder;
    auto devices = scan(finder);
    EXPECT_EQ(partitionsOf(devices), (std::vector<Strings>{{}, {}}));
}

// The connection's answer to whether its disk holds partitions, from answers that state more
// entries than they return.
TEST(Partitions, ConnectionReadsLayoutsWithinTheirBytes)
{
    // `code` is what isPartitioned() must return: 2 when a used entry lies within the returned
    // bytes, 3 when none does.
    struct Row {
        const char* what;
        json layout;
        int code;
    };
    // In the first row 48 + 144 bytes end after the "empty" entry, so the "data" entry behind it
    // must not count; the second row returns it and the code changes to 2. An "msr" entry alone
    // still gives 3. In the first classic row 8 + 32 = 40 bytes hold just the entry of type 0, and
    // the 7 is cut off.
    const Row rows[] = {
        {"extended: a used entry past the returned bytes",
         {{"style", "gpt"}, {"entries", {"empty", "data"}}, {"bytesReturned", 48 + 144}}, 3},
        {"extended: the same entry within them", {{"style", "gpt"}, {"entries", {"empty", "data"}}}, 2},
        {"extended: a count far above the buffer", {{"style", "gpt"}, {"entries", {"msr"}}, {"reportedCount", 100000}}, 3},
        {"classic: a used entry past the returned bytes",
         {{"entries", {0, 7}}, {"exError", 1}, {"bytesReturned", kLayoutHead + kLayoutEntry}}, 3},
        {"classic: a count far above the buffer", {{"entries", {0, 0}}, {"exError", 1}, {"reportedCount", 100000}}, 3},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        testsupport::InstalledMachine machine(machineWith({disk("PD0", {}, layout(row.layout))}));
        dravo::connections::path::Connection connection("\\\\.\\PHYSICALDRIVE0");
        // The query needs an open connection. A failure here ends the whole test, so the later
        // rows do not run.
        ASSERT_EQ(connection.open().code, 0);
        EXPECT_EQ(connection.isPartitioned().code, row.code);
    }
}

TEST(Partitions, RecordsWithinAnAnswer)
{
    using dravo::core::memory::recordsWithin;
    // The expected number is the smallest of three: the stated count, the whole records that fit
    // in the buffer and the whole records in the returned bytes. A buffer of 1600 has room for
    // (1600 - 8) / 24 = 66, the remainder dropped, and 8 + 47 returned bytes hold one. A returned
    // size larger than the buffer does not raise the limit. Where either size is below the head of
    // 8, the result must be 0, as an unsigned subtraction would wrap to a huge number.
    struct Row {
        std::uint64_t stated;
        std::size_t buffer, returned, expected;
    };
    // A head of 8 bytes and records of 24, as the extents answer has.
    const Row rows[] = {
        {2, 1600, 8 + 48, 2},       {3, 1600, 8 + 48, 2},     {3, 1600, 8 + 47, 1}, {0xFFFFFFFF, 1600, 1600, 66},
        {5, 1600, 1 << 20, 5},      {70, 1600, 1 << 20, 66},  {1, 1600, 7, 0},      {1, 4, 8 + 24, 0},
    };
    for (const auto& r : rows)
        EXPECT_EQ(recordsWithin(r.stated, r.buffer, r.returned, 8, 24), r.expected)
            << r.stated << " stated, " << r.buffer << " room, " << r.returned << " returned";
}

}  // namespace partitions_test_file
