// Firmware state the engines keep apart from the running firmware: a boot package replaces the
// boot loader only, in every engine and on every road to activation; a zero-filled image is
// refused everywhere; a SCSI drive that starts new microcode tells the host once with a unit
// attention.
#include <gtest/gtest.h>

#include "platform/sim/drives/AtaDrive.h"
#include "platform/sim/drives/NvmeController.h"
#include "platform/sim/drives/ScsiDrive.h"
#include "tests/sim_drives/DriveTestSupport.h"

namespace sim::drives {
namespace boot_package_and_attention_test_file {

using test::makeImage;

// The family in these three profiles has to match the family given to makeImage, because a drive
// refuses an image of another family.
constexpr const char* kAta = R"({"protocol": "ATA", "model": "Saldrick SSD 512GB", "serial": "SN1",
  "firmware": "ZKS2", "capacityBlocks": 1000215216, "firmwareFamily": "Saldrick"})";
constexpr const char* kScsi = R"({"protocol": "SCSI", "model": "Saldrick SAS 800", "serial": "SAS1",
  "firmware": "ZKS2", "capacityBlocks": 1562824368, "firmwareFamily": "Saldrick",
  "scsi": {"vendor": "SALDRICK", "product": "SAS SSD 800"}})";
constexpr const char* kNvme = R"({"protocol": "NVMe", "model": "Saldrick NVMe 1TB", "serial": "NV1",
  "firmware": "ZKS2", "capacityBlocks": 1953525168, "firmwareFamily": "Saldrick",
  "nvme": {"frmw": {"slots": 2}}})";

// At 5000 bytes the package is no multiple of 512, so the ATA path has to pad it, while it already
// is a whole number of dwords for NVMe.
std::vector<uint8_t> bootPackage() { return makeImage("Saldrick", "54K2263", 5000, fwimage::Kind::BootPackage); }

// Sends the image with one DOWNLOAD MICROCODE command. It takes a copy because it pads to whole
// blocks: 5000 bytes become 5120, which is 10 blocks. The low byte of the block count goes into
// count and the high byte into LBA low. Mode 03h starts the image at once, 0Eh saves it for later.
AtaResult ataImage(AtaDrive& d, std::vector<uint8_t> img, uint8_t mode) {
    img.resize((img.size() + 511) / 512 * 512, 0);
    AtaTaskFile t;
    t.command = 0x92;
    t.features = mode;
    const auto blocks = static_cast<uint16_t>(img.size() / 512);
    t.count = static_cast<uint8_t>(blocks);
    t.lbaLow = static_cast<uint8_t>(blocks >> 8);
    return d.execute(t, img);
}

// Mode 0Fh carries no data and starts what an earlier mode 0Eh download left waiting; with nothing
// waiting the drive refuses it.
AtaResult ataActivate(AtaDrive& d) {
    AtaTaskFile t;
    t.command = 0x92;
    t.features = 0x0F;
    return d.execute(t, {});
}

// The length is a big-endian 24-bit field at bytes 6 to 8, so 5000 becomes 00 13 88. Buffer ID and
// offset stay zero, which means the whole image has to go in one command.
Bytes writeBuffer(uint8_t mode, std::size_t length) {
    Bytes c(10, 0);
    c[0] = 0x3B;
    c[1] = mode;
    putBe(c, 6, length, 3);
    return c;
}

// The array starts at command dword 10, so cdw[0] is CDW10 and cdw[1] is CDW11.
NvmeCommand nvme(uint8_t opcode, uint32_t cdw10, uint32_t cdw11 = 0) {
    NvmeCommand c;
    c.opcode = opcode;
    c.cdw[0] = cdw10;
    c.cdw[1] = cdw11;
    return c;
}

// Firmware Image Download counts in dwords and from zero: 5000 bytes are 1250 dwords and CDW10
// holds 1249. CDW11, the offset, stays 0 because the image goes in one piece.
NvmeResult nvmeImage(NvmeController& n, std::vector<uint8_t> img) {
    img.resize((img.size() + 3) / 4 * 4, 0);
    return n.submitAdmin(nvme(0x11, static_cast<uint32_t>(img.size() / 4 - 1)), img);
}

TEST(BootPackage, AtaReplacesOnlyTheBootLoaderAtOnceOrWhenActivated) {
    AtaDrive now(test::profileFrom(kAta));
    ASSERT_TRUE(ataImage(now, bootPackage(), 0x03).ok());
    EXPECT_EQ(now.runningFirmware(), "ZKS2");
    EXPECT_EQ(now.state().bootLoader, "54K2263");

    AtaDrive later(test::profileFrom(kAta));
    ASSERT_TRUE(ataImage(later, bootPackage(), 0x0E).ok());
    // A waiting package shows up neither as the boot loader nor as pending firmware, so code that
    // looks at pendingFirmware alone does not see it.
    EXPECT_EQ(later.state().bootLoader, "");
    EXPECT_EQ(later.state().pendingFirmware, "");
    ASSERT_TRUE(ataActivate(later).ok());
    EXPECT_EQ(later.state().bootLoader, "54K2263");
    EXPECT_EQ(later.runningFirmware(), "ZKS2");
    EXPECT_FALSE(ataActivate(later).ok());  // nothing waits any more

    // A firmware image and a boot package saved one after the other both start at power-on.
    AtaDrive both(test::profileFrom(kAta));
    // The package goes first, so this also proves that the later firmware download does not
    // discard what already waits.
    ASSERT_TRUE(ataImage(both, bootPackage(), 0x0E).ok());
    ASSERT_TRUE(ataImage(both, makeImage("Saldrick", "ZKS3", 5000), 0x0E).ok());
    both.powerCycle();
    EXPECT_EQ(both.runningFirmware(), "ZKS3");
    EXPECT_EQ(both.state().bootLoader, "54K2263");
}

TEST(BootPackage, NvmeKeepsTheSlotsFirmwareAndStartsTheBootLoaderWithTheReset) {
    // Action 0 stores the package without activating it, so even the reset changes nothing. Action
    // 1 waits for the reset. Action 3 starts it at once if the controller can activate without a
    // reset, and otherwise acts like action 1.
    struct Case {
        uint8_t action;
        bool activateWithoutReset;
        const char* afterCommit;
        const char* afterReset;
    } cases[] = {{0, false, "", ""}, {1, false, "", "54K2263"}, {3, true, "54K2263", "54K2263"},
                 {3, false, "", "54K2263"}};
    for (const Case& c : cases) {
        DriveProfile p = test::profileFrom(kNvme);
        p.nvme.activateWithoutReset = c.activateWithoutReset;
        NvmeController n(p);
        ASSERT_TRUE(nvmeImage(n, bootPackage()).ok());
        // CDW10 holds the slot in bits 0 to 2 and the action in bits 3 to 5: slot 2 with action 3
        // gives 2 | 24 = 0x1A.
        NvmeResult r = n.submitAdmin(nvme(0x10, 2u | (uint32_t{c.action} << 3)), {});
        // A commit that took the package but needs a reset reports that as a command specific
        // status, not as success, so both answers count as accepted here.
        EXPECT_TRUE(r.ok() || (r.cqe.sct() == 1 && r.cqe.sc() == nvme::kScActivationNeedsReset)) << int(c.action);
        EXPECT_EQ(n.state().bootLoader, c.afterCommit) << int(c.action);
        // Slots are numbered from 1 and the array from 0, so this is slot 2, the commit's target.
        // It stays empty because a boot package is not slot firmware.
        EXPECT_EQ(n.state().slots[1], "") << int(c.action);
        n.reset(ResetKind::Controller);
        EXPECT_EQ(n.state().bootLoader, c.afterReset) << int(c.action);
        EXPECT_EQ(n.runningFirmware(), "ZKS2") << int(c.action);
    }
}

TEST(BootPackage, ScsiReplacesOnlyTheBootLoaderAndSurvivesReload) {
    ScsiDrive d(test::profileFrom(kScsi));
    auto img = bootPackage();
    ASSERT_TRUE(d.execute(writeBuffer(0x05, img.size()), img).ok());
    EXPECT_EQ(d.runningFirmware(), "ZKS2");
    EXPECT_EQ(d.state().bootLoader, "54K2263");

    // The boot loader has to go through the JSON form as well, or a reloaded drive would forget
    // the package.
    DriveState reloaded = DriveState::fromJson(d.state().toJson());
    EXPECT_EQ(reloaded.bootLoader, "54K2263");
    EXPECT_EQ(reloaded.firmware, "ZKS2");
}

TEST(ZeroFilledImage, EveryEngineRefusesItAndKeepsItsFirmware) {
    // 4096 bytes are 8 blocks and 1024 dwords, so none of the engines' helpers pads the image and
    // each drive sees exactly these zeros.
    std::vector<uint8_t> zeros(4096, 0);
    AtaDrive ata(test::profileFrom(kAta));
    EXPECT_FALSE(ataImage(ata, zeros, 0x03).ok());
    // The refused download must leave nothing behind that an activation could start.
    EXPECT_FALSE(ataActivate(ata).ok());
    EXPECT_EQ(ata.runningFirmware(), "ZKS2");

    ScsiDrive scsi(test::profileFrom(kScsi));
    ScsiResult s = scsi.execute(writeBuffer(0x05, zeros.size()), zeros);
    EXPECT_EQ(s.senseKey().key, scsi::kIllegalRequest);
    EXPECT_EQ(s.senseKey().asc, 0x26);
    EXPECT_EQ(scsi.runningFirmware(), "ZKS2");

    NvmeController n(test::profileFrom(kNvme));
    ASSERT_TRUE(nvmeImage(n, zeros).ok());  // the download itself is only bytes
    // Slot 2 with action 3. The NVMe engine judges the image at this commit, where the ATA and
    // SCSI engines already refuse the download.
    NvmeResult c = n.submitAdmin(nvme(0x10, 2u | (3u << 3)), {});
    EXPECT_EQ(c.cqe.sct(), nvme::kSctCommandSpecific);
    EXPECT_EQ(c.cqe.sc(), nvme::kScInvalidFirmwareImage);
    EXPECT_EQ(n.runningFirmware(), "ZKS2");
}

TEST(ScsiUnitAttention, NewMicrocodeIsReportedOnceToTheNextCommandButInquiry) {
    ScsiDrive d(test::profileFrom(kScsi));
    auto img = makeImage("Saldrick", "ZKS3", 5000);
    ASSERT_TRUE(d.execute(writeBuffer(0x07, img.size()), img).ok());

    // INQUIRY has to work while the attention is pending and must not consume it, or the next
    // command could not report it. Bytes 32 to 35 hold the revision, already the new one.
    Bytes inquiry(96);
    ASSERT_TRUE(d.execute(Bytes{0x12, 0, 0, 0, 96, 0}, inquiry).ok());
    EXPECT_EQ(getAscii(inquiry, 32, 4), "ZKS3");

    Bytes capacity(8);
    const Bytes readCapacity{0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // The attention takes the place of the command's result, so the host has to send the same
    // command again, and that one succeeds. 3Fh/01h is the code for changed microcode.
    ScsiResult first = d.execute(readCapacity, capacity);
    EXPECT_EQ(first.status, scsi::kCheckCondition);
    EXPECT_EQ(first.senseKey().key, scsi::kUnitAttention);
    EXPECT_EQ(first.senseKey().asc, 0x3F);
    EXPECT_EQ(first.senseKey().ascq, 0x01);
    EXPECT_TRUE(d.execute(readCapacity, capacity).ok());

    // REQUEST SENSE takes the condition as its data instead.
    ASSERT_TRUE(d.execute(writeBuffer(0x07, img.size()), img).ok());
    // Loading the same revision again raises the condition anew. In fixed-format sense data the
    // key is the low half of byte 2 and the additional code is byte 12; the command itself ends
    // with good status.
    Bytes sense(18);
    ScsiResult asked = d.execute(Bytes{0x03, 0, 0, 0, 18, 0}, sense);
    ASSERT_TRUE(asked.ok());
    EXPECT_EQ(sense[2] & 0x0F, scsi::kUnitAttention);
    EXPECT_EQ(sense[12], 0x3F);
    EXPECT_TRUE(d.execute(readCapacity, capacity).ok());
    if (!test::toolAvailable("sg_decode_sense")) GTEST_SKIP() << "sg3_utils not installed";
    std::string args;
    // Room for a space, two hex digits and the terminating zero.
    char b[4];
    for (uint8_t x : first.sense) {
        std::snprintf(b, sizeof b, " %02x", x);
        args += b;
    }
    std::string decoded = test::run("sg_decode_sense" + args + " 2>&1");
    EXPECT_NE(decoded.find("Unit Attention"), std::string::npos) << decoded;
    EXPECT_NE(decoded.find("Microcode has been changed"), std::string::npos) << decoded;
}

TEST(ScsiUnitAttention, ARefusedOrDeferredImageRaisesNone) {
    ScsiDrive d(test::profileFrom(kScsi));
    auto foreign = makeImage("Vardeck", "ZKS3", 5000);
    // A foreign family is refused before any new microcode starts, so there is no change to
    // report.
    EXPECT_FALSE(d.execute(writeBuffer(0x07, foreign.size()), foreign).ok());
    auto img = makeImage("Saldrick", "ZKS3", 5000);
    ASSERT_TRUE(d.execute(writeBuffer(0x0E, img.size()), img).ok());
    Bytes capacity(8);
    EXPECT_TRUE(d.execute(Bytes{0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, capacity).ok());
    // The condition belongs to the start of the microcode and not to its transfer: mode 0Eh leaves
    // the next command alone, and this activation, which carries no data, raises it.
    ASSERT_TRUE(d.execute(writeBuffer(0x0F, 0), {}).ok());
    EXPECT_EQ(d.execute(Bytes{0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, capacity).senseKey().key, scsi::kUnitAttention);
}

}  // namespace boot_package_and_attention_test_file
}  // namespace sim::drives
