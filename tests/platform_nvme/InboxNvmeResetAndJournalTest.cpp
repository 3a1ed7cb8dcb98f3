// The simulated inbox NVMe driver's bus reset, its namespace-scoped log page, a namespace disk
// that cannot be opened, and reading its requests back from the journal.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/sim/Sim.h"
#include "platform/sim/drives/Wire.h"
#include "platform/sim/nvme_inbox/NvmeInbox.h"
#include "platform/win/windows.h"
#include "tests/sim_drives/DriveTestSupport.h"
#include "tests/support/SimMachine.h"

namespace inbox_nvme_reset_and_journal_test_file {

using sim::drives::getLe;
using sim::drives::putLe;
using Buffer = std::vector<BYTE>;

// Windows packs the required handle access into bits 14 and 15 of a control code. Both are set in
// the download and activate codes (0xDC04 and 0xDC08), which is why open() asks for read and write
// access together.
constexpr DWORD kQuery = 0x2D1400, kDownload = 0x2DDC04, kActivate = 0x2DDC08, kResetBus = 0x2D5000;

// The drive has two firmware slots because stage() commits to slot 2. The lpa argument goes into
// the drive's log page attributes, where bit 0 says whether it keeps a health log per namespace.
nlohmann::json machineDoc(unsigned lpa = 0) {
    auto doc = nlohmann::json::parse(R"({
      "controllers": [{"name": "nvme0", "pci": {"vendor": "F2B0", "device": "174A"}, "service": "stornvme",
                       "mode": "nvme", "personality": "inbox-nvme"}],
      "disks": [{"controller": "nvme0", "stack": "inbox-nvme", "sectors": 2097152,
                 "drive": {"protocol": "NVMe", "model": "Saldrick NVMe 1TB", "serial": "NV1", "firmware": "BRZKS1",
                           "firmwareFamily": "Saldrick", "nvme": {"frmw": {"slots": 2}}}}]
    })");
    doc["disks"][0]["drive"]["nvme"]["lpa"] = lpa;
    // A driver of this build leaves the committed image for the host's reset.
    doc["kernelVersion"] = "10.0.10240.16404";
    return doc;
}

// Returns INVALID_HANDLE_VALUE on failure and leaves the reason in GetLastError(). The caller owns
// the handle and has to close it.
HANDLE open(const char* path) {
    return CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       0, nullptr);
}

// Sends b as both input and output, so a successful reply overwrites the request and a second call
// needs a freshly built buffer. The result is 0 on success, otherwise the Win32 error.
DWORD call(HANDLE h, DWORD code, Buffer& b, DWORD& bytes) {
    bytes = 0;
    if (DeviceIoControl(h, code, b.data(), static_cast<DWORD>(b.size()), b.data(), static_cast<DWORD>(b.size()),
                        &bytes, nullptr))
        return 0;
    return GetLastError();
}

// Builds a STORAGE_PROPERTY_QUERY whose protocol-specific block starts at byte 8. The query type
// at byte 4 stays 0, the standard query. The buffer must also hold the reply, which puts a 48-byte
// header before the data.
Buffer query(DWORD property, DWORD dataType, DWORD value, DWORD sub, DWORD length) {
    Buffer b(52 + length);
    putLe(b, 0, property, 4);
    // Protocol type 3 is NVMe.
    putLe(b, 8, 3, 4);
    putLe(b, 12, dataType, 4);
    putLe(b, 16, value, 4);
    putLe(b, 20, sub, 4);
    // The data offset counts from the protocol block, not from the buffer start: 8 + 40 puts the
    // payload at byte 48, where the readers below look for it.
    putLe(b, 24, 40, 4);
    putLe(b, 28, length, 4);
    return b;
}

std::string revision(HANDLE h) {
    // Property 49 addresses the adapter, and data type 1 with value 1 asks for Identify
    // Controller, so this works through the port handle as well as the disk handle.
    Buffer b = query(49, 1, 1, 0, 4096);
    DWORD bytes = 0;
    // This has to be an EXPECT, since a gtest ASSERT cannot be used in a function that returns a
    // value.
    EXPECT_EQ(call(h, kQuery, b, bytes), 0u);
    // The firmware revision is the 8 bytes from byte 64 of Identify Controller, padded with blanks
    // and without a terminator.
    std::string s(reinterpret_cast<const char*>(b.data() + 48 + 64), 8);
    // For a field of blanks only, find_last_not_of gives npos, and npos + 1 wraps to 0, so the
    // result is an empty string.
    return s.substr(0, s.find_last_not_of(' ') + 1);
}

// Downloads the image in one chunk and commits it to slot 2 for the next reset.
void stage(HANDLE h, const Buffer& image) {
    // 40 is the size of the download structure including its padded one-byte image array. The
    // image itself starts at byte 32, so the last 8 bytes of the buffer stay zero. The image
    // offset at byte 16 also stays 0.
    Buffer chunk(40 + image.size());
    putLe(chunk, 0, 40, 4);
    putLe(chunk, 4, chunk.size(), 4);
    putLe(chunk, 24, image.size(), 8);
    std::copy(image.begin(), image.end(), chunk.begin() + 32);
    DWORD bytes = 0;
    // A failing ASSERT leaves only this helper. The calling test goes on, and its later revision
    // or journal checks fail as well.
    ASSERT_EQ(call(h, kDownload, chunk, bytes), 0u);
    Buffer activate(16);
    putLe(activate, 0, 16, 4);
    putLe(activate, 4, 16, 4);
    // Byte 12 is the slot number. The flags at byte 8 stay 0, as the journal test confirms.
    activate[12] = 2;
    ASSERT_EQ(call(h, kActivate, activate, bytes), 0u);
}

TEST(InboxNvmeBusReset, ResetsTheControllerFromEitherHandle) {
    for (const char* path : {"\\\\.\\SCSI0:", "\\\\.\\PHYSICALDRIVE0"}) {
        // A new machine for each path, because the first reset already moves its drive to BRZKS2.
        testsupport::InstalledMachine machine(machineDoc());
        HANDLE h = open(path);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        stage(h, sim::drives::test::makeImage("Saldrick", "BRZKS2", 4096));
        // The commit succeeded, yet the old revision still runs, so the change seen further down
        // can only come from the reset.
        EXPECT_EQ(revision(h), "BRZKS1") << path;

        DWORD bytes = 0;
        // Without any buffer the request is refused. A single byte is enough for the call below to
        // succeed.
        EXPECT_EQ(DeviceIoControl(h, kResetBus, nullptr, 0, nullptr, 0, &bytes, nullptr), FALSE) << path;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << path;

        Buffer reset(1);
        ASSERT_EQ(call(h, kResetBus, reset, bytes), 0u) << path;
        EXPECT_EQ(revision(h), "BRZKS2") << path;
        bool journaled = false;
        // One matching entry anywhere in the journal suffices; its position is not checked.
        for (const auto& e : machine->journal()) journaled |= e.action == "bus-reset" && e.detail == "nvme0";
        EXPECT_TRUE(journaled) << path;
        CloseHandle(h);
    }
}

TEST(InboxNvmeNamespaceLog, DevicePropertyReadsTheNamespaceHealthWhenTheControllerKeepsOne) {
    struct Case {
        unsigned lpa;
        DWORD error;
    } cases[] = {{1, 0}, {0, ERROR_IO_DEVICE}};
    for (const auto& c : cases) {
        testsupport::InstalledMachine machine(machineDoc(c.lpa));
        HANDLE disk = open("\\\\.\\PHYSICALDRIVE0");
        ASSERT_NE(disk, INVALID_HANDLE_VALUE);
        // Property 50 addresses the namespace's own device, data type 2 is a log page, and page
        // 0x02 is the 512-byte health log.
        Buffer b = query(50, 2, 0x02, 0, 512);
        DWORD bytes = 0;
        EXPECT_EQ(call(disk, kQuery, b, bytes), c.error) << "lpa " << c.lpa;
        if (c.error == 0) {
            // 48 bytes of header plus the 512 bytes of the log make 560.
            EXPECT_EQ(bytes, 560u);
            EXPECT_GT(getLe(b, 48 + 1, 2), 273u);  // composite temperature in kelvin
        }
        CloseHandle(disk);
    }
}

TEST(InboxNvmeOpenFault, TheNamespaceDiskFailsToOpenWhileThePortStillAnswers) {
    auto doc = machineDoc();
    // The fault is tied to the disk's path, so the port path is unaffected. Error 2 is
    // ERROR_FILE_NOT_FOUND, which the failed open has to report.
    doc["faults"] = {{{"operation", "open"}, {"path", "\\\\.\\PHYSICALDRIVE0"}, {"error", 2}}};
    testsupport::InstalledMachine machine(doc);
    EXPECT_EQ(open("\\\\.\\PHYSICALDRIVE0"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    HANDLE port = open("\\\\.\\SCSI0:");
    ASSERT_NE(port, INVALID_HANDLE_VALUE);
    EXPECT_EQ(revision(port), "BRZKS1");
    CloseHandle(port);
}

TEST(InboxNvmeJournal, RequestsComeBackWithTheFieldsTheDriverRead) {
    testsupport::InstalledMachine machine(machineDoc());
    HANDLE port = open("\\\\.\\SCSI0:");
    ASSERT_NE(port, INVALID_HANDLE_VALUE);
    Buffer image = sim::drives::test::makeImage("Saldrick", "BRZKS2", 4096);
    stage(port, image);
    // Value and sub-value differ from each other and from the data type, so a mix-up of the fields
    // would show in the journal.
    Buffer q = query(49, 3, 0x04, 7, 4096);
    DWORD bytes = 0;
    ASSERT_EQ(call(port, kQuery, q, bytes), 0u);
    CloseHandle(port);

    auto all = sim::nvme_inbox::requests(*machine);
    // Download, activate and query, in the order sent. This is an ASSERT because the entries are
    // indexed below.
    ASSERT_EQ(all.size(), 3u);
    const auto& download = all[0];
    EXPECT_EQ(download.target, "port0");
    EXPECT_EQ(download.code, kDownload);
    EXPECT_EQ(download["Size"], 40u + 4096u);
    EXPECT_EQ(download["BufferSize"], 4096u);
    // The recorded data is exactly the 4096 image bytes, without the 8 spare bytes at the end of
    // the chunk.
    EXPECT_EQ(download.data, image);
    EXPECT_EQ(all[1]["Slot"], 2u);
    EXPECT_EQ(all[1]["Flags"], 0u);
    auto features = sim::nvme_inbox::requests(*machine, kQuery);
    ASSERT_EQ(features.size(), 1u);
    EXPECT_EQ(features[0]["DataType"], 3u);
    EXPECT_EQ(features[0]["RequestSubValue"], 7u);
    EXPECT_EQ(features[0].data.size(), 4096u);
    // Offset belongs to a download, not to a query. Asking for a field the request lacks throws
    // instead of giving 0.
    EXPECT_THROW(features[0]["Offset"], std::out_of_range);
}

}  // namespace inbox_nvme_reset_and_journal_test_file
