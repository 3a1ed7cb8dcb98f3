// The simulated inbox NVMe driver, reached the way the toolkit reaches it: request bytes through
// CreateFileA and DeviceIoControl, answers checked against the drive's profile.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/sim/Sim.h"
#include "platform/sim/drives/AttachedDrive.h"
#include "platform/sim/drives/Wire.h"
#include "platform/win/windows.h"
#include "tests/sim_drives/DriveTestSupport.h"
#include "tests/support/SimMachine.h"

namespace inbox_nvme_driver_test_file {

using sim::drives::getLe;
using sim::drives::putLe;
using Buffer = std::vector<BYTE>;

// The driver of a build that leaves a committed image for the host's reset; the driver's own
// activation on later builds is InboxNvmeSelfActivationTest's.
nlohmann::json machineDoc() {
    // The vendor id appears twice in different bases: F2B0 for the PCI device is 62128 in the NVMe
    // part, which the identify test checks. Two firmware slots allow an update to go to slot 2
    // while slot 1 is active.
    return nlohmann::json::parse(R"({
      "kernelVersion": "10.0.10240.16404",
      "controllers": [{"name": "nvme0", "pci": {"vendor": "F2B0", "device": "174A"}, "service": "stornvme",
                       "mode": "nvme", "personality": "inbox-nvme"}],
      "disks": [{"controller": "nvme0", "stack": "inbox-nvme", "sectors": 2097152,
                 "drive": {"protocol": "NVMe", "model": "Saldrick NVMe 1TB", "serial": "NV1", "firmware": "BRZKS1",
                           "firmwareFamily": "Saldrick", "nvme": {"vid": 62128, "frmw": {"slots": 2}}}}]
    })");
}

// Gives each case its own machine with a port handle and a disk handle open. A request is a byte
// buffer filled at fixed offsets and sent through call(), which puts the answer in the same
// buffer. engine() goes past the driver to the simulated controller, to compare an answer with it
// or to reset it.
class InboxNvmeDriver : public ::testing::Test {
protected:
    InboxNvmeDriver() : machine_(machineDoc()) {}
    void SetUp() override {
        port_ = open("\\\\.\\SCSI0:");
        disk_ = open("\\\\.\\PHYSICALDRIVE0");
        ASSERT_NE(port_, INVALID_HANDLE_VALUE);
        ASSERT_NE(disk_, INVALID_HANDLE_VALUE);
    }
    // Runs before the members are destroyed, so the handles are closed while their machine is
    // still installed.
    void TearDown() override {
        CloseHandle(port_);
        CloseHandle(disk_);
    }
    static HANDLE open(const char* path) {
        return CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    }
    // One call with the buffer as input and output; the error code, or 0.
    static DWORD call(HANDLE h, DWORD code, Buffer& b, DWORD& bytes, size_t outSize = 0) {
        // Cleared first, so a count from an earlier call cannot pass for this one's.
        bytes = 0;
        // A zero outSize offers the whole buffer; a smaller size tests a shortened answer while
        // the input keeps its full length.
        DWORD out = static_cast<DWORD>(outSize ? outSize : b.size());
        if (DeviceIoControl(h, code, b.data(), static_cast<DWORD>(b.size()), b.data(), out, &bytes, nullptr)) return 0;
        return GetLastError();
    }
    // Builds a property query whose protocol block starts at byte 8. The data offset of 40 counts
    // from that block, so the answer's data begins at byte 48, where the tests read it.
    static Buffer query(DWORD property, DWORD dataType, DWORD value, DWORD sub, DWORD length, DWORD sub4 = 0) {
        Buffer b(52 + length);
        putLe(b, 0, property, 4);
        putLe(b, 8, 3, 4);
        putLe(b, 12, dataType, 4);
        putLe(b, 16, value, 4);
        putLe(b, 20, sub, 4);
        putLe(b, 24, 40, 4);
        putLe(b, 28, length, 4);
        putLe(b, 44, sub4, 4);
        return b;
    }
    // Identify strings are padded with spaces, which are cut off here. For a field of spaces only,
    // the search finds nothing, and adding one wraps to zero, which gives an empty string.
    static std::string text(const Buffer& b, size_t at, size_t n) {
        std::string s(reinterpret_cast<const char*>(b.data() + at), n);
        return s.substr(0, s.find_last_not_of(' ') + 1);
    }
    Buffer identifyController() {
        Buffer b = query(49, 1, 1, 0, 4096);
        DWORD bytes = 0;
        EXPECT_EQ(call(port_, 0x2D1400, b, bytes), 0u);
        // 48 bytes of head and 4096 of data.
        EXPECT_EQ(bytes, 4144u);
        // Drops the head, so offsets in the result are those of the identify data itself.
        return Buffer(b.begin() + 48, b.begin() + 48 + 4096);
    }
    sim::drives::NvmeController& engine() {
        return *sim::drives::attachDrive(*machine_, machine_->disks()[0])->nvme();
    }

    testsupport::InstalledMachine machine_;
    HANDLE port_ = INVALID_HANDLE_VALUE;
    HANDLE disk_ = INVALID_HANDLE_VALUE;
};

TEST_F(InboxNvmeDriver, IdentifyControllerThroughTheQueryCarriesTheProfile) {
    Buffer id = identifyController();
    // The offsets are those of the NVMe identify controller data: vendor id at 0, serial at 4,
    // model at 24 and firmware revision at 64.
    EXPECT_EQ(getLe(id, 0, 2), 62128u);
    EXPECT_EQ(text(id, 4, 20), "NV1");
    EXPECT_EQ(text(id, 24, 40), "Saldrick NVMe 1TB");
    EXPECT_EQ(text(id, 64, 8), "BRZKS1");

    // An output shorter than the data gets what fits and no more.
    Buffer b = query(49, 1, 1, 0, 4096);
    DWORD bytes = 0;
    // 148 bytes leave room for the 48-byte head and the first 100 bytes of data.
    EXPECT_EQ(call(port_, 0x2D1400, b, bytes, 148), 0u);
    EXPECT_EQ(bytes, 148u);
}

TEST_F(InboxNvmeDriver, QueryRefusals) {
    struct Case {
        const char* what;
        bool onDisk;
        Buffer request;
        DWORD error;
    } cases[] = {
        {"Identify CNS 2", false, query(49, 1, 2, 0, 4096), ERROR_NOT_SUPPORTED},
        {"device property on the port", false, query(50, 2, 2, 0, 512), ERROR_NOT_SUPPORTED},
        {"data length beyond the buffer", false, query(49, 1, 1, 0, 4096), ERROR_INVALID_PARAMETER},
    };
    // Claims 8192 bytes of data in a buffer of 4148. The index refers to the last row, so it has
    // to follow any change in the table's order.
    putLe(cases[2].request, 28, 8192, 4);
    for (auto& c : cases) {
        DWORD bytes = 0;
        EXPECT_EQ(call(c.onDisk ? disk_ : port_, 0x2D1400, c.request, bytes), c.error) << c.what;
    }
}

TEST_F(InboxNvmeDriver, AdapterLogPageIsTheControllerWideOne) {
    Buffer b = query(49, 2, 2, 0, 512);
    DWORD bytes = 0;
    ASSERT_EQ(call(disk_, 0x2D1400, b, bytes), 0u);
    EXPECT_EQ(bytes, 560u);
    // The same log is fetched straight from the controller, so the driver's answer is compared
    // with the source and not with a fixed number.
    Buffer direct(512);
    sim::drives::NvmeCommand c;
    c.opcode = 0x02;
    c.nsid = 0xFFFFFFFFu;
    // The upper half is a count of four-byte units less one: 127 stands for 128 units, the 512
    // bytes of the buffer.
    c.cdw[0] = 0x02 | (127u << 16);
    ASSERT_TRUE(engine().submitAdmin(c, direct).ok());
    EXPECT_EQ(getLe(b, 48 + 1, 2), getLe(direct, 1, 2));  // composite temperature
}

TEST_F(InboxNvmeDriver, TemperatureThresholdRoundTripsThroughGetFeatures) {
    Buffer t(16);
    putLe(t, 0, 16, 4);
    putLe(t, 4, 16, 4);
    putLe(t, 12, 70, 2);  // 70 degrees Celsius, over-temperature
    t[14] = 1;
    DWORD bytes = 0;
    ASSERT_EQ(call(port_, 0x2DD200, t, bytes), 0u);

    Buffer g = query(49, 3, 0x04, 0, 4096);
    ASSERT_EQ(call(port_, 0x2D1400, g, bytes), 0u);
    // The threshold went in as Celsius and comes back in kelvins: 70 + 273 = 343. It is returned
    // in the head at byte 32, not in the data, and only its low 16 bits hold the temperature.
    EXPECT_EQ(getLe(g, 32, 4) & 0xFFFF, 343u);
}

// Wraps a raw NVMe command for the driver: 80 bytes of head, the 64-byte command at 80, and the
// returned data at 80 + 64 = 144. fromLength is the amount of data expected back, zero for a
// command without any.
Buffer protocolCommand(const sim::drives::NvmeCommand& c, DWORD fromLength, DWORD specific = 1) {
    Buffer b(144 + fromLength);
    putLe(b, 0, 1, 4);
    putLe(b, 4, 84, 4);
    putLe(b, 8, 3, 4);
    putLe(b, 24, 64, 4);
    putLe(b, 36, fromLength, 4);
    putLe(b, 48, 144 + fromLength, 4);
    putLe(b, 52, 144, 4);
    putLe(b, 56, specific, 4);
    auto sqe = c.toBytes();
    std::memcpy(b.data() + 80, sqe.data(), 64);
    return b;
}

TEST_F(InboxNvmeDriver, ProtocolCommandVerdicts) {
    sim::drives::NvmeCommand identify;
    identify.opcode = 0x06;
    identify.cdw[0] = 1;
    sim::drives::NvmeCommand aer;
    aer.opcode = 0x0C;
    // A copy of the good command with one field changed, so nothing else can be the cause of the
    // drive's error.
    sim::drives::NvmeCommand badField = identify;
    badField.cdw[0] = 0x7F;  // a CNS the controller does not know
    struct Case {
        const char* what;
        Buffer request;
        DWORD returnStatus;
        bool driveError;
    } cases[] = {
        {"identify", protocolCommand(identify, 4096), 1, false},
        {"drive error", protocolCommand(badField, 4096), 2, true},
        // A command the driver does not pass on is refused as not supported (FFh).
        {"asynchronous event request", protocolCommand(aer, 0), 0xFF, false},
        {"I/O command", protocolCommand(identify, 4096, 2), 0xFF, false},
    };
    for (auto& c : cases) {
        DWORD bytes = 0;
        // The call itself succeeds in each row, even for a refused command. The verdict is in the
        // returned buffer, so a caller that checks only the call would miss it.
        ASSERT_EQ(call(port_, 0x2DD3C0, c.request, bytes), 0u) << c.what;
        EXPECT_EQ(getLe(c.request, 16, 4), c.returnStatus) << c.what;
        // In an NVMe status word the lowest bit is the phase tag, and the eleven bits above it
        // hold the status code and its type. The mask keeps those eleven.
        EXPECT_EQ((getLe(c.request, 20, 4) & 0x0FFE) != 0, c.driveError) << c.what;
    }
    EXPECT_EQ(text(cases[0].request, 144 + 4, 20), "NV1");
}

// Wraps one piece of an image, with its position in the image at byte 16 and its length at 24. The
// caller must keep at + length within the image, because the copy does not check it.
Buffer hwDownload(const Buffer& image, size_t at, size_t length) {
    Buffer b(40 + length);
    putLe(b, 0, 40, 4);
    putLe(b, 4, 40 + length, 4);
    putLe(b, 16, at, 8);
    putLe(b, 24, length, 8);
    // The image bytes start at 32, within the 40 bytes counted for the head.
    std::memcpy(b.data() + 32, image.data() + at, length);
    return b;
}

// Builds three parts in a row: a 28-byte head, a 24-byte firmware request and, from 28 + 24 = 52,
// the data for that function.
Buffer firmwareSrb(DWORD function, const Buffer& data, const char* signature = "FIRMWARE") {
    Buffer b(52 + data.size());
    putLe(b, 0, 28, 4);
    // Copies exactly eight characters without a terminator, so a signature must have at least
    // eight.
    std::memcpy(b.data() + 4, signature, 8);
    putLe(b, 12, 60, 4);
    putLe(b, 16, 0x1B0780, 4);
    // The head announces only what follows it, hence the total less 28.
    putLe(b, 24, b.size() - 28, 4);
    putLe(b, 28, 1, 4);
    putLe(b, 32, 24, 4);
    putLe(b, 36, function, 4);
    putLe(b, 40, 1, 4);
    putLe(b, 44, 52, 4);
    putLe(b, 48, data.size(), 4);
    std::copy(data.begin(), data.end(), b.begin() + 52);
    return b;
}

TEST_F(InboxNvmeDriver, StorageFirmwareRequestsUpdateTheDriveAtTheNextReset) {
    Buffer image = sim::drives::test::makeImage("Saldrick", "BRZKS2", 8192);
    DWORD bytes = 0;
    // Sends the image in two pieces, at 0 and 4096. The fixed step needs an image length that is a
    // multiple of 4096.
    for (size_t at = 0; at < image.size(); at += 4096) {
        Buffer chunk = hwDownload(image, at, 4096);
        ASSERT_EQ(call(port_, 0x2DDC04, chunk, bytes), 0u) << at;
    }
    Buffer activate(16);
    putLe(activate, 0, 16, 4);
    putLe(activate, 4, 16, 4);
    activate[12] = 2;
    ASSERT_EQ(call(port_, 0x2DDC08, activate, bytes), 0u);
    // The new image is committed but not yet running, so the old revision is still reported until
    // the reset below.
    EXPECT_EQ(text(identifyController(), 64, 8), "BRZKS1");
    engine().reset(sim::drives::ResetKind::Controller);
    EXPECT_EQ(text(identifyController(), 64, 8), "BRZKS2");
}

TEST_F(InboxNvmeDriver, ForeignImageIsRefusedByTheDrive) {
    Buffer image = sim::drives::test::makeImage("Otherco", "X1", 4096);
    DWORD bytes = 0;
    Buffer chunk = hwDownload(image, 0, 4096);
    // The result is kept and not checked yet, because the drive may refuse the image at the
    // download or only at the commit. The test accepts either.
    DWORD downloaded = call(port_, 0x2DDC04, chunk, bytes);
    Buffer activate(16);
    putLe(activate, 0, 16, 4);
    putLe(activate, 4, 16, 4);
    activate[12] = 2;
    DWORD committed = call(port_, 0x2DDC08, activate, bytes);
    EXPECT_TRUE(downloaded == ERROR_IO_DEVICE || committed == ERROR_IO_DEVICE);
    // Whichever step failed, the running firmware must be the old one.
    EXPECT_EQ(text(identifyController(), 64, 8), "BRZKS1");
}

TEST_F(InboxNvmeDriver, FirmwareSrbGetInfoDownloadAndActivate) {
    DWORD bytes = 0;
    // Room for 16 bytes of head and one 16-byte record for each of the two slots.
    Buffer info = firmwareSrb(1, Buffer(16 + 2 * 16));
    ASSERT_EQ(call(disk_, 0x4D008, info, bytes), 0u);
    EXPECT_EQ(bytes, 52u + 48u);
    EXPECT_EQ(getLe(info, 20, 4), 0u);  // ReturnCode
    EXPECT_EQ(getLe(info, 52, 4), 1u);  // version 1
    EXPECT_EQ(info[52 + 9], 2u);        // slot count
    EXPECT_EQ(info[52 + 10], 1u);       // active slot
    // The first slot record follows the 16-byte head, and its revision text starts 8 bytes into
    // the record.
    EXPECT_EQ(text(info, 52 + 16 + 8, 8), "BRZKS1");

    // The head alone, as a caller that only checks the interface asks for it.
    Buffer head = firmwareSrb(1, Buffer(16));
    ASSERT_EQ(call(port_, 0x4D008, head, bytes), 0u);
    // 52 bytes of wrapping and the 16-byte head, with no slot records.
    EXPECT_EQ(bytes, 68u);

    Buffer image = sim::drives::test::makeImage("Saldrick", "BRZKS3", 4096);
    // The image follows a 24-byte head that gives its length.
    Buffer dl(24 + image.size());
    putLe(dl, 0, 1, 4);
    putLe(dl, 4, 24, 4);
    putLe(dl, 16, image.size(), 8);
    std::copy(image.begin(), image.end(), dl.begin() + 24);
    Buffer download = firmwareSrb(2, dl);
    ASSERT_EQ(call(port_, 0x4D008, download, bytes), 0u);
    // The success of the call says only that the request was delivered; this field says whether
    // the firmware function worked.
    EXPECT_EQ(getLe(download, 20, 4), 0u);
    Buffer act(12);
    putLe(act, 0, 1, 4);
    putLe(act, 4, 12, 4);
    act[8] = 2;
    Buffer activate = firmwareSrb(3, act);
    ASSERT_EQ(call(port_, 0x4D008, activate, bytes), 0u);
    EXPECT_EQ(getLe(activate, 20, 4), 0u);
    engine().reset(sim::drives::ResetKind::Controller);
    EXPECT_EQ(text(identifyController(), 64, 8), "BRZKS3");

    // Slot 7 does not exist on a two-slot drive: the call goes through, the SRB says no.
    act[8] = 7;
    Buffer refused = firmwareSrb(3, act);
    ASSERT_EQ(call(port_, 0x4D008, refused, bytes), 0u);
    EXPECT_NE(getLe(refused, 20, 4), 0u);

    // Other miniport interfaces are not this driver's.
    Buffer other = firmwareSrb(1, Buffer(16), "NvmeMini");
    // An unknown signature fails the call itself, unlike the bad slot above, where only the
    // returned code is set.
    EXPECT_EQ(call(port_, 0x4D008, other, bytes), static_cast<DWORD>(ERROR_INVALID_FUNCTION));
}

TEST(InboxNvmeDriverSettings, ForcedBytesReturnedAndProtocolStatus) {
    auto doc = machineDoc();
    // The forced byte count is listed under its control code. 67 is one less than the 68 that this
    // request returns without the setting, so the override is plain to see.
    doc["controllers"][0]["settings"] = {{"bytesReturned", {{"0x4D008", 67}}}, {"returnStatus", 5}};
    testsupport::InstalledMachine machine(doc);
    HANDLE port = CreateFileA("\\\\.\\SCSI0:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(port, INVALID_HANDLE_VALUE);
    Buffer info = firmwareSrb(1, Buffer(16));
    DWORD bytes = 0;
    ASSERT_TRUE(DeviceIoControl(port, 0x4D008, info.data(), 68, info.data(), 68, &bytes, nullptr));
    EXPECT_EQ(bytes, 67u);
    sim::drives::NvmeCommand identify;
    identify.opcode = 0x06;
    identify.cdw[0] = 1;
    Buffer cmd = protocolCommand(identify, 4096);
    ASSERT_TRUE(DeviceIoControl(port, 0x2DD3C0, cmd.data(), static_cast<DWORD>(cmd.size()), cmd.data(),
                                static_cast<DWORD>(cmd.size()), &bytes, nullptr));
    // The same identify command gives 1 here without the setting.
    EXPECT_EQ(getLe(cmd, 16, 4), 5u);
    CloseHandle(port);
}

}  // namespace inbox_nvme_driver_test_file
