/*
 * Drives a simulated ATA drive through raw task files and checks the registers, data sectors and
 * saved state it answers with. A JSON profile builds the drive, small helpers pack command
 * registers, and the tests pass these to execute() with a 512-byte-block buffer, or an empty span
 * where no data moves. Much of the behaviour depends on order: some commands need an earlier one,
 * firmware segments must follow on, and a reset and a power cycle have different effects. Tests
 * build their own drives, so they share only the constant profile text and the helpers.
 */
#include <gtest/gtest.h>

#include "platform/sim/drives/AtaDrive.h"
#include "tests/sim_drives/DriveTestSupport.h"

namespace sim::drives {
namespace ata_drive_test_file {

using test::makeImage;

// The assertions below repeat these values, so a change here needs matching changes there. The
// capacity is deliberately too large for a 28-bit sector count, and attribute 5 has threshold 10
// so that a current value of 9 counts as failed. Attribute 194 has no threshold.
constexpr const char* kProfile = R"({
  "protocol": "ATA", "model": "Saldrick SSD 512GB", "serial": "SN12345678", "firmware": "ZKS2",
  "wwn": "0x5001b44a1234abcd", "capacityBlocks": 1000215216, "logicalSectorSize": 512,
  "physicalSectorSize": 4096, "firmwareFamily": "Saldrick",
  "features": {"lba48": true, "smart": true, "trim": true, "downloadMicrocodeModes": [3, 7, 14, 15]},
  "health": {"temperatureC": 41, "powerOnHours": 1234,
             "smartAttributes": [{"id": 5, "flags": "0x0033", "current": 100, "threshold": 10, "raw": 7},
                                 {"id": 194, "flags": "0x0022", "current": 59, "raw": 41}]}
})";

// Fills only the low command, feature and count registers; the address registers keep the defaults
// of AtaTaskFile, and callers set them when a command needs an address.
AtaTaskFile tf(uint8_t command, uint8_t features = 0, uint8_t count = 0) {
    AtaTaskFile t;
    t.command = command;
    t.features = features;
    t.count = count;
    return t;
}

// SMART commands carry the subcommand in the feature register and are accepted only with the key
// 4Fh/C2h in the middle and high address registers. A test that wants a refusal spoils the key
// afterwards.
AtaTaskFile smartTf(uint8_t sub) {
    AtaTaskFile t = tf(0xB0, sub, 1);
    t.lbaMid = 0x4F;
    t.lbaHigh = 0xC2;
    return t;
}

// Page and count are 16 bits wide and split over a register and its extended twin. Page 0x0102
// gives lbaMid 0x02 and lbaMidExp 0x01. The log address goes in lbaLow. Log writes use the same
// layout, so tests reuse this and replace the command byte.
AtaTaskFile readLogExt(uint8_t address, uint16_t page, uint16_t count) {
    AtaTaskFile t = tf(0x2F, 0, static_cast<uint8_t>(count));
    t.countExp = static_cast<uint8_t>(count >> 8);
    t.lbaLow = address;
    t.lbaMid = static_cast<uint8_t>(page);
    t.lbaMidExp = static_cast<uint8_t>(page >> 8);
    return t;
}

// The high byte of the block count travels in lbaLow, not in an extended register: 256 blocks
// become count 0x00 and lbaLow 0x01. The offset is also in 512-byte blocks, low byte first in
// lbaMid.
AtaTaskFile download(uint8_t mode, uint16_t blocks, uint16_t offset) {
    AtaTaskFile t = tf(0x92, mode, static_cast<uint8_t>(blocks));
    t.lbaLow = static_cast<uint8_t>(blocks >> 8);
    t.lbaMid = static_cast<uint8_t>(offset);
    t.lbaHigh = static_cast<uint8_t>(offset >> 8);
    return t;
}

// Sends an image in chunks of `chunkBlocks` 512-byte blocks, zero-padding the last one.
AtaResult sendImage(AtaDrive& d, std::vector<uint8_t> img, uint8_t mode, uint16_t chunkBlocks) {
    // The image is taken by value, so padding does not alter the caller's copy. 5000 bytes round
    // up to 5120, which is 10 blocks; 4096 bytes are already 8 whole blocks and stay as they are.
    img.resize((img.size() + 511) / 512 * 512, 0);
    const std::size_t blocks = img.size() / 512;
    AtaResult r;
    // chunkBlocks must not be zero, or the loop never advances. An empty image sends nothing and
    // returns a default result.
    for (std::size_t b = 0; b < blocks; b += chunkBlocks) {
        // The last command may be shorter: 10 blocks in chunks of 4 go out as 4, 4 and 2.
        uint16_t n = static_cast<uint16_t>(std::min<std::size_t>(chunkBlocks, blocks - b));
        r = d.execute(download(mode, n, static_cast<uint16_t>(b)), std::span<uint8_t>(img.data() + b * 512, n * 512u));
        // Stopping at the first failure hands the caller the registers or outcome of the command
        // that failed, not those of a later one.
        if (!r.ok()) return r;
    }
    return r;
}

// A failed command is recorded as a test failure but does not stop the test, so the caller still
// gets a 512-byte buffer to look at.
Bytes identify(AtaDrive& d) {
    Bytes b(512);
    EXPECT_TRUE(d.execute(tf(0xEC, 0, 1), b).ok());
    return b;
}

TEST(AtaIdentify, FieldsAtTheirWordsAndIntegrityWord) {
    AtaDrive d(test::profileFrom(kProfile));
    Bytes id = identify(d);
    // Offsets are in bytes, twice the ATA word number: the serial number at word 10 is byte 20,
    // the firmware at word 23 is byte 46, and the model at word 27 is byte 54.
    EXPECT_EQ(getAtaString(id, 20, 20), "SN12345678");
    EXPECT_EQ(getAtaString(id, 46, 8), "ZKS2");
    EXPECT_EQ(getAtaString(id, 54, 40), "Saldrick SSD 512GB");
    EXPECT_EQ(id[54], 'a');  // byte-swapped: "Sa" travels as 'a','S'
    EXPECT_EQ(getLe(id, 200, 8), 1000215216u);
    // The 28-bit sector count at word 60 cannot hold 1000215216, so it stays at its maximum, while
    // the 48-bit count at word 100 gives the real figure.
    EXPECT_EQ(getLe(id, 120, 4), 0x0FFFFFFFu);
    EXPECT_EQ(getLe(id, 2 * 106, 2), 0x6003u);  // 8 logical sectors per physical
    EXPECT_EQ(getLe(id, 2 * 108, 2), 0x5001u);
    // Word 217 holds the rotation rate; the value 1 means a non-rotating device.
    EXPECT_EQ(getLe(id, 2 * 217, 2), 1u);
    // A5h marks the checksum in byte 511 as present. That byte is chosen so that the 512 bytes add
    // up to zero modulo 256.
    EXPECT_EQ(id[510], 0xA5);
    uint8_t sum = 0;
    for (uint8_t b : id) sum = static_cast<uint8_t>(sum + b);
    EXPECT_EQ(sum, 0);
}

TEST(AtaIdentify, HdparmReadsIdentityCapacityAndFeatures) {
    if (!test::toolAvailable("hdparm")) GTEST_SKIP() << "hdparm not installed";
    AtaDrive d(test::profileFrom(kProfile));
    // Having an external decoder read the sector checks the layout independently of the getters
    // used in the other tests. The expected strings include its column spacing, so they depend on
    // its output format.
    std::string out = test::hdparmIdentify(identify(d));
    EXPECT_NE(out.find("Model Number:       Saldrick SSD 512GB"), std::string::npos) << out;
    EXPECT_NE(out.find("Serial Number:      SN12345678"), std::string::npos) << out;
    EXPECT_NE(out.find("Firmware Revision:  ZKS2"), std::string::npos) << out;
    EXPECT_NE(out.find("LBA48  user addressable sectors:  1000215216"), std::string::npos) << out;
    EXPECT_NE(out.find("Physical Sector size:                  4096 bytes"), std::string::npos) << out;
    EXPECT_NE(out.find("Solid State Device"), std::string::npos) << out;
    EXPECT_NE(out.find("*\tSMART feature set"), std::string::npos) << out;
    EXPECT_NE(out.find("*\t48-bit Address feature set"), std::string::npos) << out;
    EXPECT_NE(out.find("*\tDOWNLOAD_MICROCODE"), std::string::npos) << out;
    EXPECT_NE(out.find("Data Set Management TRIM supported"), std::string::npos) << out;
    EXPECT_NE(out.find("5001b44a1234abcd"), std::string::npos) << out;
    EXPECT_NE(out.find("Checksum: correct"), std::string::npos) << out;
}

TEST(AtaIdentify, RecordedIdentifyIsAnsweredUnchangedButForOwnedFields) {
    AtaDrive source(test::profileFrom(kProfile));
    Bytes captured = identify(source);
    captured[2 * 200] = 0x12;  // a vendor word the engine knows nothing about
    // Lowering the checksum by the amount just added keeps the sector sum at zero. This holds
    // because the changed byte was zero before.
    captured[511] = static_cast<uint8_t>(captured[511] - 0x12);
    // The profile gives no model, serial number or capacity, so the two values checked next can
    // only come from the recorded sector.
    nlohmann::json j = {{"protocol", "ATA"}, {"firmwareFamily", "Saldrick"},
                        {"recorded", {{"identifyDevice", toHex(captured)}}}};
    AtaDrive d(DriveProfile::fromJson(j));
    EXPECT_EQ(d.profile().model, "Saldrick SSD 512GB");
    EXPECT_EQ(d.profile().capacityBlocks, 1000215216u);
    EXPECT_EQ(identify(d), captured);

    std::vector<uint8_t> img = makeImage("Saldrick", "ZKS3");
    ASSERT_TRUE(sendImage(d, img, 0x03, 4).ok());
    Bytes after = identify(d);
    EXPECT_EQ(getAtaString(after, 46, 8), "ZKS3");
    // Bytes 46 to 53 hold the firmware revision and must change; the loop ends before the
    // integrity word at 510, whose checksum has to change with it. Everything else must match the
    // recording, including the vendor word.
    for (std::size_t i = 0; i < 510; ++i)
        if (i < 46 || i >= 54) {
            EXPECT_EQ(after[i], captured[i]) << "byte " << i;
        }
    uint8_t sum = 0;
    for (uint8_t b : after) sum = static_cast<uint8_t>(sum + b);
    EXPECT_EQ(sum, 0);
    if (test::toolAvailable("hdparm")) {
        std::string out = test::hdparmIdentify(after);
        EXPECT_NE(out.find("Model Number:       Saldrick SSD 512GB"), std::string::npos) << out;
        EXPECT_NE(out.find("Firmware Revision:  ZKS3"), std::string::npos) << out;
    }
}

TEST(AtaSmart, DataThresholdsAndReturnStatus) {
    AtaDrive d(test::profileFrom(kProfile));
    Bytes data(512);
    ASSERT_TRUE(d.execute(smartTf(0xD0), data).ok());
    // The attribute table starts at byte 2 with 12 bytes per entry, so the second entry is at 14.
    // Within an entry the current value is at offset 3 and the six-byte raw value at offset 5.
    EXPECT_EQ(data[2], 5);
    EXPECT_EQ(getLe(data, 2 + 5, 6), 7u);
    EXPECT_EQ(data[14], 194);
    EXPECT_EQ(data[14 + 3], 59);
    uint8_t sum = 0;
    for (uint8_t b : data) sum = static_cast<uint8_t>(sum + b);
    EXPECT_EQ(sum, 0);
    ASSERT_TRUE(d.execute(smartTf(0xD1), data).ok());
    EXPECT_EQ(data[2], 5);
    // The threshold sector uses the same 12-byte spacing, with the threshold right after the
    // attribute id.
    EXPECT_EQ(data[3], 10);

    // This subcommand moves no data; its verdict is in the address registers. An unchanged 4Fh/C2h
    // means healthy.
    AtaResult ok = d.execute(smartTf(0xDA), {});
    EXPECT_EQ(ok.registers.lbaMid, 0x4F);
    EXPECT_EQ(ok.registers.lbaHigh, 0xC2);

    DriveProfile worn = test::profileFrom(kProfile);
    // 9 is below the threshold of 10, so the key comes back as F4h/2Ch. The command itself still
    // succeeds, so a caller that looks only at ok() misses the failing drive.
    worn.health.smartAttributes[0].current = 9;
    AtaDrive w(worn);
    AtaResult bad = w.execute(smartTf(0xDA), {});
    ASSERT_TRUE(bad.ok());
    EXPECT_EQ(bad.registers.lbaMid, 0xF4);
    EXPECT_EQ(bad.registers.lbaHigh, 0x2C);
}

TEST(AtaSmart, DisabledOrWrongKeyAborts) {
    AtaDrive d(test::profileFrom(kProfile));
    Bytes data(512);
    AtaTaskFile noKey = smartTf(0xD0);
    noKey.lbaHigh = 0;
    EXPECT_EQ(d.execute(noKey, data).registers.error(), ata::kErrorAbort);
    ASSERT_TRUE(d.execute(smartTf(0xD9), {}).ok());
    EXPECT_FALSE(d.state().smartEnabled);
    // Bit 0 of word 85 says whether SMART is enabled now, so IDENTIFY has to follow the state
    // change and not just the profile.
    EXPECT_EQ(getLe(identify(d), 2 * 85, 2) & 1, 0u);
    EXPECT_FALSE(d.execute(smartTf(0xD0), data).ok());
    // Enabling must be accepted while SMART is off, or the drive could not leave that state.
    ASSERT_TRUE(d.execute(smartTf(0xD8), {}).ok());
    EXPECT_TRUE(d.execute(smartTf(0xD0), data).ok());
}

TEST(AtaLogs, DirectoryStatisticsAndIdentifyLog) {
    AtaDrive d(test::profileFrom(kProfile));
    Bytes dir(512);
    ASSERT_TRUE(d.execute(readLogExt(0x00, 0, 1), dir).ok());
    // Word 0 of the directory is its version. After that, the word at twice a log's address gives
    // its length in pages, such as 8 pages for log 04h at byte 8.
    EXPECT_EQ(getLe(dir, 0, 2), 1u);
    EXPECT_EQ(getLe(dir, 2 * 0x04, 2), 8u);
    EXPECT_EQ(getLe(dir, 2 * 0x30, 2), 4u);
    EXPECT_EQ(getLe(dir, 2 * 0x9A, 2), 16u);
    EXPECT_EQ(getLe(dir, 2 * 0xE0, 2), 1u);

    Bytes stats(512);
    ASSERT_TRUE(d.execute(readLogExt(0x04, 1, 1), stats).ok());
    EXPECT_EQ(stats[2], 1);
    // A statistic is a quadword with flags in its top bits and the value below them, so the flags
    // are shifted down on their own and the value is read from the low six bytes.
    EXPECT_EQ(getLe(stats, 16, 8) >> 62, 3u);  // supported and valid
    EXPECT_EQ(getLe(stats, 16, 6), 1234u);      // power-on hours
    ASSERT_TRUE(d.execute(readLogExt(0x04, 5, 1), stats).ok());
    // Page 5 carries the temperature, and its low byte must equal the 41 degrees in the profile.
    EXPECT_EQ(stats[8], 41);

    Bytes caps(512);
    ASSERT_TRUE(d.execute(readLogExt(0x30, 3, 1), caps).ok());
    uint64_t dm = getLe(caps, 16, 8);
    EXPECT_TRUE(dm >> 63);
    EXPECT_EQ((dm >> 32) & 7, 7u);  // offsets immediate, immediate, offsets deferred

    Bytes two(1024);
    ASSERT_TRUE(d.execute(readLogExt(0x30, 0, 2), two).ok());
    // A two-page read starting at page 0 returns page 1 in the second half, and that page must be
    // the same sector IDENTIFY DEVICE returns.
    EXPECT_EQ(Bytes(two.begin() + 512, two.end()), identify(d));
}

TEST(AtaLogs, HostLogWrittenPersistsAndOutOfRangeAborts) {
    AtaDrive d(test::profileFrom(kProfile));
    int changes = 0;
    d.setStateListener([&] { ++changes; });
    Bytes ppid(512, 0);
    putAtaString(ppid, 0, "CN0ABCDE1234567890XYZ", 24);
    AtaTaskFile w = readLogExt(0x9A, 0, 1);
    // Turns the read into a write of the same page; the other registers mean the same for both.
    w.command = 0x3F;
    ASSERT_TRUE(d.execute(w, ppid).ok());
    // One successful write must notify the listener exactly once.
    EXPECT_EQ(changes, 1);
    Bytes back(512);
    ASSERT_TRUE(d.execute(readLogExt(0x9A, 0, 1), back).ok());
    EXPECT_EQ(back, ppid);

    // Written pages have to survive serialisation, since the state is what carries them from one
    // drive object to the next.
    DriveState s = DriveState::fromJson(d.state().toJson());
    EXPECT_EQ(s.writtenLogs.at(ataLogKey(0x9A, 0)), ppid);

    Bytes big(512 * 2);
    EXPECT_FALSE(d.execute(readLogExt(0x9A, 15, 2), big).ok());  // page 16 does not exist
    EXPECT_FALSE(d.execute(readLogExt(0x55, 0, 1), back).ok());  // unsupported address
    AtaTaskFile vendorWrite = readLogExt(0xA5, 0, 1);
    vendorWrite.command = 0x3F;
    EXPECT_FALSE(d.execute(vendorWrite, ppid).ok());  // device vendor logs are read-only
}

TEST(AtaLogs, VendorPagesFromProfile) {
    nlohmann::json j = nlohmann::json::parse(kProfile);
    // The key is log address and page, and the value is hex bytes. Only page 1 is given, yet a
    // read of pages 0 and 1 must succeed, with the five bytes starting at offset 512 and zeros
    // after them.
    j["logs"] = {{"0xC0:1", "0102030405"}};
    AtaDrive d(DriveProfile::fromJson(j));
    Bytes page(1024);
    ASSERT_TRUE(d.execute(readLogExt(0xC0, 0, 2), page).ok());
    EXPECT_EQ(page[512], 1);
    EXPECT_EQ(page[516], 5);
    EXPECT_EQ(page[517], 0);
}

TEST(AtaPower, StandbyThenCheckPowerMode) {
    AtaDrive d(test::profileFrom(kProfile));
    // The mode comes back in the count register: FFh for active and 00h for standby.
    EXPECT_EQ(d.execute(tf(0xE5), {}).registers.count, 0xFF);
    ASSERT_TRUE(d.execute(tf(0xE0), {}).ok());
    EXPECT_EQ(d.execute(tf(0xE5), {}).registers.count, 0x00);
    Bytes data(512);
    // Only the side effect matters here: a log read takes the drive out of standby, so the next
    // query reports it active.
    d.execute(readLogExt(0x04, 1, 1), data);
    EXPECT_EQ(d.execute(tf(0xE5), {}).registers.count, 0xFF);
}

TEST(AtaMaxAddress, SetMaxNeedsReadNativeMaxFirst) {
    AtaDrive d(test::profileFrom(kProfile));
    AtaTaskFile set = tf(0x37, 0, 0x01);  // non-volatile
    // The register takes the last reachable address, not a count, so 999999 leaves 1000000
    // sectors. In the same way the native maximum reads one less than the capacity.
    set.setLba48(999999);
    EXPECT_FALSE(d.execute(set, {}).ok());

    AtaResult native = d.execute(tf(0x27), {});
    ASSERT_TRUE(native.ok());
    EXPECT_EQ(native.registers.lba48(), 1000215215u);
    ASSERT_TRUE(d.execute(set, {}).ok());
    EXPECT_EQ(getLe(identify(d), 200, 8), 1000000u);
    EXPECT_EQ(d.state().maxAddress, 1000000u);
    // One READ NATIVE MAX allows one SET MAX.
    EXPECT_FALSE(d.execute(set, {}).ok());

    // The earlier read was used up by the successful set, so a new one is needed; without it the
    // next set would be refused for its order and not for its address.
    ASSERT_TRUE(d.execute(tf(0x27), {}).ok());
    AtaTaskFile beyond = tf(0x37, 0, 0x01);
    // One past the last native address, 1000215215, so the error is "address not found" and not an
    // abort.
    beyond.setLba48(1000215216);
    EXPECT_EQ(d.execute(beyond, {}).registers.error(), ata::kErrorIdnf);

    d.powerCycle();
    EXPECT_EQ(getLe(identify(d), 200, 8), 1000000u);  // non-volatile survives
}

TEST(AtaMaxAddress, VolatileMaxRevertsAtPowerCycle) {
    AtaDrive d(test::profileFrom(kProfile));
    ASSERT_TRUE(d.execute(tf(0xF8), {}).ok());
    // Count bit 0 clear asks for a volatile limit. It reduces the accessible capacity at once but
    // leaves the saved maxAddress at 0, which is why the power cycle undoes it.
    AtaTaskFile set = tf(0xF9, 0, 0x00);
    set.setLba28(4999);
    ASSERT_TRUE(d.execute(set, {}).ok());
    EXPECT_EQ(d.accessibleCapacity(), 5000u);
    EXPECT_EQ(d.state().maxAddress, 0u);
    Bytes data(512);
    AtaTaskFile read = tf(0x25, 0, 1);
    // Addresses 0 to 4999 are still reachable, so 5000 is the first one that must be refused.
    read.setLba48(5000);
    EXPECT_EQ(d.execute(read, data).registers.error(), ata::kErrorIdnf);
    d.powerCycle();
    EXPECT_EQ(d.accessibleCapacity(), 1000215216u);
}

TEST(AtaMaxAddress, AccessibleMaxAddressConfiguration) {
    nlohmann::json j = nlohmann::json::parse(kProfile);
    j["features"]["accessibleMaxAddress"] = true;
    AtaDrive d(DriveProfile::fromJson(j));
    EXPECT_EQ(getLe(identify(d), 2 * 119, 2) & 0x0100, 0x0100u);
    // The feature register picks the operation of command 78h: 0 reads the native maximum, 1 sets
    // the limit and 2 freezes it.
    AtaTaskFile get = tf(0x78, 0x00);
    EXPECT_EQ(d.execute(get, {}).registers.lba48(), 1000215215u);
    AtaTaskFile set = tf(0x78, 0x01);
    set.setLba48(123455);
    ASSERT_TRUE(d.execute(set, {}).ok());  // no ordering rule for this one
    EXPECT_EQ(d.accessibleCapacity(), 123456u);
    ASSERT_TRUE(d.execute(tf(0x78, 0x02), {}).ok());
    EXPECT_FALSE(d.execute(set, {}).ok());  // frozen until power-on
    d.powerCycle();
    // The power cycle lifts the freeze but keeps the limit, so both are checked: the capacity is
    // still 123456 and a new set is accepted.
    EXPECT_EQ(d.accessibleCapacity(), 123456u);
    EXPECT_TRUE(d.execute(set, {}).ok());
}

// One row of the download table. size is in bytes before padding, chunk is in 512-byte blocks per
// command, and family is what the image claims, which must match the profile to be accepted. name
// becomes part of the test name, so it must be unique and use only letters, digits and
// underscores.
struct DownloadCase {
    const char* name;
    std::string family;
    std::size_t size;
    uint8_t mode;
    uint16_t chunk;
    bool corrupt;
    bool accepted;
};

class AtaDownload : public ::testing::TestWithParam<DownloadCase> {};

TEST_P(AtaDownload, ImageIsCheckedBeforeItRuns) {
    const DownloadCase& c = GetParam();
    AtaDrive d(test::profileFrom(kProfile));
    std::vector<uint8_t> img = makeImage(c.family, "ZKS3", c.size);
    // Damages one byte of the image after it has been built, so whatever the builder computed over
    // the contents no longer matches.
    if (c.corrupt) img[200] ^= 0xFF;
    AtaResult r = sendImage(d, img, c.mode, c.chunk);
    EXPECT_EQ(r.ok(), c.accepted);
    if (!c.accepted) {
        EXPECT_EQ(r.registers.error(), ata::kErrorAbort);
    }
    // The running revision is checked in both outcomes, because a refused image must leave the old
    // one running.
    EXPECT_EQ(d.runningFirmware(), c.accepted ? "ZKS3" : "ZKS2");
}

// 5000 bytes are 10 blocks: chunks of 2 make five commands, while a chunk of 64 sends everything
// at once, as mode 07h needs. The 4096-byte case fills its blocks exactly, so it covers an image
// without padding.
INSTANTIATE_TEST_SUITE_P(Cases, AtaDownload,
                         ::testing::Values(DownloadCase{"segmented", "Saldrick", 5000, 0x03, 2, false, true},
                                           DownloadCase{"one_command", "Saldrick", 5000, 0x07, 64, false, true},
                                           DownloadCase{"whole_block", "Saldrick", 4096, 0x03, 1, false, true},
                                           DownloadCase{"foreign_family", "Other", 5000, 0x03, 2, false, false},
                                           DownloadCase{"corrupt_body", "Saldrick", 5000, 0x03, 2, true, false},
                                           DownloadCase{"corrupt_one_command", "Saldrick", 5000, 0x07, 64, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AtaDownloadOrder, GapsOverlapsAndTruncationAreRefused) {
    AtaDrive d(test::profileFrom(kProfile));
    std::vector<uint8_t> img = makeImage("Saldrick", "ZKS3", 4096);
    // Takes the offset before the block count, the reverse of download(). Both are in blocks, so
    // offset 2 points at byte 1024 of the 8-block image.
    auto chunk = [&](uint16_t offset, uint16_t blocks) {
        return d.execute(download(0x03, blocks, offset), std::span<uint8_t>(img.data() + offset * 512, blocks * 512u));
    };
    ASSERT_TRUE(chunk(0, 2).ok());
    EXPECT_FALSE(chunk(3, 1).ok());  // gap: block 2 missing
    // Offset 0 starts a new download, so the refused segment before it does not block another
    // attempt.
    ASSERT_TRUE(chunk(0, 2).ok());
    ASSERT_TRUE(chunk(2, 2).ok());
    // Blocks 0 to 3 have arrived, so only offset 4 would continue the download.
    EXPECT_FALSE(chunk(3, 2).ok());  // overlap
    EXPECT_EQ(d.runningFirmware(), "ZKS2");

    // A download that stops short leaves nothing to activate.
    ASSERT_TRUE(d.execute(download(0x0E, 4, 0), std::span<uint8_t>(img.data(), 2048)).ok());
    // Only 4 of the 8 blocks were sent, so the image is incomplete and activation must fail.
    EXPECT_FALSE(d.execute(download(0x0F, 0, 0), {}).ok());
    EXPECT_EQ(d.runningFirmware(), "ZKS2");
}

TEST(AtaDownloadDeferred, RunsOnlyAfterActivateOrPowerCycle) {
    AtaDrive d(test::profileFrom(kProfile));
    std::vector<uint8_t> img = makeImage("Saldrick", "ZKS3", 5000);
    // Mode 0Eh stores the image without running it. At 256 blocks per command the 10 blocks go out
    // in one piece.
    AtaResult r = sendImage(d, img, 0x0E, 256);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(d.runningFirmware(), "ZKS2");
    EXPECT_EQ(d.state().pendingFirmware, "ZKS3");
    EXPECT_EQ(getAtaString(identify(d), 46, 8), "ZKS2");
    // Activation sends no data, and the drive accepts it even though the block count registers are
    // not zero.
    AtaTaskFile activate = download(0x0F, 256, 0);
    ASSERT_TRUE(d.execute(activate, {}).ok());
    EXPECT_EQ(getAtaString(identify(d), 46, 8), "ZKS3");
    EXPECT_FALSE(d.execute(activate, {}).ok());  // nothing left to activate

    AtaDrive p(test::profileFrom(kProfile));
    ASSERT_TRUE(sendImage(p, makeImage("Saldrick", "ZKS4"), 0x0E, 256).ok());
    // A reset is not a power cycle: the stored image stays pending through it and runs only once
    // power has been removed.
    p.reset();
    EXPECT_EQ(p.runningFirmware(), "ZKS2");
    p.powerCycle();
    EXPECT_EQ(p.runningFirmware(), "ZKS4");
}

TEST(AtaDownloadModes, UnsupportedModeAborts) {
    nlohmann::json j = nlohmann::json::parse(kProfile);
    // With only mode 7 listed, segmented and deferred downloads must abort, and bit 4 of word 119
    // must not advertise segments. The image is exactly 2 blocks, so the same buffer then succeeds
    // in mode 07h.
    j["features"]["downloadMicrocodeModes"] = nlohmann::json::array({7});
    AtaDrive d(DriveProfile::fromJson(j));
    std::vector<uint8_t> img = makeImage("Saldrick", "ZKS3", 1024);
    EXPECT_FALSE(d.execute(download(0x03, 2, 0), img).ok());
    EXPECT_FALSE(d.execute(download(0x0E, 2, 0), img).ok());
    EXPECT_EQ(getLe(identify(d), 2 * 119, 2) & 0x10, 0u);
    EXPECT_TRUE(d.execute(download(0x07, 2, 0), img).ok());
}

TEST(AtaFaults, DropDuringDownloadKeepsOldFirmware) {
    nlohmann::json j = nlohmann::json::parse(kProfile);
    j["faults"] = {{{"opcode", "0x92"}, {"after", 2}, {"times", 1}, {"action", "disappear"}}};
    AtaDrive d(DriveProfile::fromJson(j));
    // The image needs five commands of 2 blocks, so a drop after two of them leaves it incomplete.
    AtaResult r = sendImage(d, makeImage("Saldrick", "ZKS3", 5000), 0x03, 2);
    EXPECT_EQ(r.outcome, Outcome::Gone);
    EXPECT_FALSE(d.present());
    // The drive stays gone for other commands too, until the power cycle brings it back.
    EXPECT_EQ(d.execute(tf(0xEC), {}).outcome, Outcome::Gone);
    d.powerCycle();
    EXPECT_EQ(getAtaString(identify(d), 46, 8), "ZKS2");
    // The fault fired once; a fresh download now goes through.
    EXPECT_TRUE(sendImage(d, makeImage("Saldrick", "ZKS3", 5000), 0x03, 2).ok());
    EXPECT_EQ(d.runningFirmware(), "ZKS3");
}

TEST(AtaFaults, StatusAndTimeoutFaults) {
    nlohmann::json j = nlohmann::json::parse(kProfile);
    // The first fault is tied to subcode D0h and sets the exact status and error registers; the
    // second has no subcode and is limited to one firing.
    j["faults"] = {{{"opcode", "0xB0"}, {"subcode", "0xD0"}, {"action", "status"}, {"ataStatus", "0x51"}, {"ataError", "0x40"}},
                   {{"opcode", "0xE5"}, {"action", "timeout"}, {"times", 1}}};
    AtaDrive d(DriveProfile::fromJson(j));
    Bytes data(512);
    AtaResult r = d.execute(smartTf(0xD0), data);
    EXPECT_EQ(r.registers.status(), 0x51);
    EXPECT_EQ(r.registers.error(), 0x40);
    EXPECT_TRUE(d.execute(smartTf(0xD1), data).ok());  // other subcommands unaffected
    EXPECT_EQ(d.execute(tf(0xE5), {}).outcome, Outcome::TimedOut);
    EXPECT_EQ(d.execute(tf(0xE5), {}).outcome, Outcome::Completed);
}

TEST(AtaFaults, ALostAnswerStillChangesTheDrive) {
    nlohmann::json j = nlohmann::json::parse(kProfile);
    j["faults"] = {{{"opcode", "0xB0"}, {"subcode", "0xD9"}, {"action", "lost"}, {"times", 1}}};
    AtaDrive d(DriveProfile::fromJson(j));
    // The caller sees a timeout although the command took effect, so a timeout does not prove that
    // the drive is unchanged.
    EXPECT_EQ(d.execute(smartTf(0xD9), {}).outcome, Outcome::TimedOut);
    EXPECT_FALSE(d.smartEnabled());
}

TEST(AtaCommands, UnknownAndPlaceholderCommandsAbort) {
    AtaDrive d(test::profileFrom(kProfile));
    Bytes data(512);
    // 5Ch and 5Eh abort here because the profile does not enable tcg; the second drive below turns
    // it on and accepts 5Ch.
    for (uint8_t opcode : {0x00, 0x5C, 0x5E, 0xF1, 0xB1, 0x12}) {
        AtaResult r = d.execute(tf(opcode, 0, 1), data);
        EXPECT_EQ(r.registers.status(), ata::kStatusError) << int(opcode);
        EXPECT_EQ(r.registers.error(), ata::kErrorAbort) << int(opcode);
    }
    nlohmann::json j = nlohmann::json::parse(kProfile);
    j["features"]["tcg"] = true;
    AtaDrive t(DriveProfile::fromJson(j));
    AtaResult r = t.execute(tf(0x5C, 0x00, 1), data);
    ASSERT_TRUE(r.ok());
    // The protocol list is big-endian, unlike the log pages. Its length of 3 is at byte 6 and the
    // entries start at byte 8, so bytes 9 and 10 are the second and third.
    EXPECT_EQ(getBe(data, 6, 2), 3u);
    EXPECT_EQ(data[9], 0x01);
    EXPECT_EQ(data[10], 0x02);
    EXPECT_FALSE(t.execute(tf(0x5C, 0x01, 1), data).ok());  // ComID 0000h is none of the TPer's
    EXPECT_EQ(getLe(identify(t), 2 * 48, 2), 0x4001u);
}

TEST(AtaSct, StatusErrorRecoveryAndTemperatureTable) {
    AtaDrive d(test::profileFrom(kProfile));
    Bytes status(512);
    ASSERT_TRUE(d.execute(readLogExt(0xE0, 0, 1), status).ok());
    EXPECT_EQ(getLe(status, 0, 2), 3u);
    EXPECT_EQ(status[200], 41);

    // The key sector is a row of little-endian words: action, function, selection and value. putLe
    // takes the offset, the value and then the width in bytes.
    Bytes key(512, 0);
    putLe(key, 0, 3, 2);  // error recovery control
    putLe(key, 2, 1, 2);  // set
    putLe(key, 4, 1, 2);  // read timer
    // The timer counts in units of 100 ms, so 70 is 7 seconds.
    putLe(key, 6, 70, 2);
    // The key is sent as a SMART log write, so the log address E0h goes in lbaLow on top of the
    // usual SMART key.
    AtaTaskFile send = smartTf(0xD6);
    send.lbaLow = 0xE0;
    ASSERT_TRUE(d.execute(send, key).ok());
    putLe(key, 2, 2, 2);  // get
    AtaResult got = d.execute(send, key);
    ASSERT_TRUE(got.ok());
    // The timer comes back in registers and not in the buffer: low byte in count, high byte in
    // lbaLow.
    EXPECT_EQ(got.registers.count | (got.registers.lbaLow << 8), 70);

    putLe(key, 0, 5, 2);
    putLe(key, 2, 1, 2);
    putLe(key, 4, 2, 2);
    // This only selects the temperature table; the data is fetched by the read of log E1h that
    // follows, so the order matters.
    ASSERT_TRUE(d.execute(send, key).ok());
    Bytes table(512);
    ASSERT_TRUE(d.execute(readLogExt(0xE1, 0, 1), table).ok());
    // The table has a 34-byte header and one byte per sample, which leaves 512 - 34 = 478 samples
    // in the sector.
    EXPECT_EQ(getLe(table, 30, 2), 478u);
    EXPECT_EQ(table[34], 41);

    putLe(key, 0, 9, 2);  // no such action
    EXPECT_FALSE(d.execute(send, key).ok());
}

TEST(AtaState, SurvivesJsonRoundTrip) {
    AtaDrive d(test::profileFrom(kProfile));
    // Leaves two unfinished matters in the state before saving it: a pending image and a lowered
    // capacity, where last address 99 means 100 sectors.
    ASSERT_TRUE(sendImage(d, makeImage("Saldrick", "ZKS3"), 0x0E, 256).ok());
    ASSERT_TRUE(d.execute(tf(0x27), {}).ok());
    AtaTaskFile set = tf(0x37, 0, 1);
    set.setLba48(99);
    ASSERT_TRUE(d.execute(set, {}).ok());
    nlohmann::json j = nlohmann::json::parse(kProfile);
    // The state goes back in as part of the profile. Loading must not count as a power cycle, so
    // the old revision still runs until powerCycle() is called.
    j["state"] = d.state().toJson();
    AtaDrive reloaded(DriveProfile::fromJson(j));
    EXPECT_EQ(reloaded.runningFirmware(), "ZKS2");
    EXPECT_EQ(reloaded.state().pendingFirmware, "ZKS3");
    EXPECT_EQ(reloaded.accessibleCapacity(), 100u);
    reloaded.powerCycle();
    EXPECT_EQ(reloaded.runningFirmware(), "ZKS3");
}

}  // namespace ata_drive_test_file
}  // namespace sim::drives
