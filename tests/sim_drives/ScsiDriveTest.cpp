/*
 * Sends SCSI commands to a simulated SAS drive and to a simulated SATA drive behind the SAT layer,
 * then checks the data, the sense and the firmware state that result. Both sides are driven as a
 * ScsiTarget, so the same CDB builders and the inquiry and sendImage helpers serve both. The tests
 * build their own drives from two JSON profiles, some with fields changed, so no state passes from
 * one test to another. Within a test the order matters, because image chunks, deferred activation
 * and faults depend on earlier commands. Where sg3_utils is installed, its tools decode many
 * answers as a second opinion.
 */
#include <gtest/gtest.h>

#include "platform/sim/drives/AtaDrive.h"
#include "platform/sim/drives/SatLayer.h"
#include "platform/sim/drives/ScsiDrive.h"
#include "tests/sim_drives/DriveTestSupport.h"

namespace sim::drives {
namespace scsi_drive_test_file {

using test::makeImage;

// The tests repeat values from this profile: the capacity gives the last block address 1562824367,
// the two sector sizes give 8 logical blocks per physical block, and the temperature returns in
// the log page. Page C0h is given as raw bytes and must be answered unchanged.
constexpr const char* kSas = R"({
  "protocol": "SCSI", "model": "Saldrick SAS 800", "serial": "SAS0042", "firmware": "ZKS2",
  "wwn": "0x5000c500a1b2c3d4", "capacityBlocks": 1562824368, "logicalSectorSize": 512,
  "physicalSectorSize": 4096, "firmwareFamily": "Saldrick",
  "health": {"temperatureC": 38, "percentageUsed": 4},
  "scsi": {"vendor": "SALDRICK", "product": "SAS SSD 800", "vpd": {"0xC0": "00c0000401020304"}}
})";

// The model has 18 characters, two more than the INQUIRY product field holds, so a translated
// answer shows whether it is cut there and kept whole in page 83h.
constexpr const char* kSata = R"({
  "protocol": "ATA", "model": "Saldrick SSD 512GB", "serial": "SN12345678", "firmware": "ZKS2",
  "wwn": "0x5001b44a1234abcd", "capacityBlocks": 1000215216, "firmwareFamily": "Saldrick",
  "health": {"temperatureC": 41}
})";

// The allocation length goes big-endian into bytes 3 and 4: 1024 becomes 04h 00h.
Bytes cdb6(uint8_t op, uint8_t b1 = 0, uint8_t b2 = 0, uint16_t alloc = 0) {
    return {op, b1, b2, static_cast<uint8_t>(alloc >> 8), static_cast<uint8_t>(alloc), 0};
}

// Offset and length are 24-bit big-endian fields in bytes 3-5 and 6-8, so an offset of 8192 is
// sent as 00h 20h 00h and neither value may reach 16 MiB.
Bytes writeBuffer(uint8_t mode, std::size_t offset, std::size_t length, uint8_t bufferId = 0) {
    Bytes c(10, 0);
    c[0] = 0x3B;
    c[1] = mode;
    c[2] = bufferId;
    putBe(c, 3, offset, 3);
    putBe(c, 6, length, 3);
    return c;
}

// Sends the image in order from offset 0 and returns the first result that is not good, or else
// that of the last chunk. 10000 bytes in chunks of 4096 go out as 4096, 4096 and 1808. The image
// is taken by value because execute needs a writable span. An empty image sends no command and
// returns a default result.
ScsiResult sendImage(ScsiTarget& t, std::vector<uint8_t> img, uint8_t mode, std::size_t chunk = 4096) {
    ScsiResult r;
    for (std::size_t off = 0; off < img.size(); off += chunk) {
        std::size_t len = std::min(chunk, img.size() - off);
        r = t.execute(writeBuffer(mode, off, len), std::span<uint8_t>(img.data() + off, len));
        // Stopping here keeps the failing chunk's sense or outcome for the caller; later chunks
        // would overwrite it.
        if (!r.ok()) return r;
    }
    return r;
}

// For pages that must be answered, as a refusal is recorded as a test failure. The allocation
// length is cut to 16 bits, so it must stay below 65536.
Bytes inquiry(ScsiTarget& t, bool evpd, uint8_t page, std::size_t alloc = 1024) {
    Bytes data(alloc, 0);
    ScsiResult r = t.execute(cdb6(0x12, evpd ? 1 : 0, page, static_cast<uint16_t>(alloc)), data);
    EXPECT_TRUE(r.ok());
    // Trimmed to what was transferred, so that size() tells the length of the answer and not that
    // of the buffer.
    data.resize(r.bytesTransferred);
    return data;
}

// Goes through senseKey(), so it serves the fixed format of the SAS drive and the descriptor
// format of the SAT layer alike.
void expectSense(const ScsiResult& r, uint8_t key, uint8_t asc, uint8_t ascq) {
    EXPECT_EQ(r.status, scsi::kCheckCondition);
    Sense s = r.senseKey();
    EXPECT_EQ(s.key, key);
    EXPECT_EQ(s.asc, asc);
    EXPECT_EQ(s.ascq, ascq);
}

std::string decode(const std::string& tool, const Bytes& bytes, const std::string& args = "") {
    return test::sg3Decode(tool, bytes, args);
}

// sg_decode_sense takes the sense bytes as separate hex arguments, so 72h 0Bh is passed as " 72
// 0b". The buffer has room for two digits and the terminating zero.
std::string decodeSense(const Bytes& sense) {
    std::string args;
    char b[4];
    for (uint8_t x : sense) {
        std::snprintf(b, sizeof b, "%02x", x);
        args += " ";
        args += b;
    }
    return test::run("sg_decode_sense" + args + " 2>&1");
}

TEST(ScsiInquiry, StandardAndVpdDataDecodeIndependently) {
    // The skip comes first because the checks that follow read the text the tools print.
    if (!test::toolAvailable("sg_inq") || !test::toolAvailable("sg_vpd")) GTEST_SKIP() << "sg3_utils not installed";
    ScsiDrive d(test::profileFrom(kSas));
    std::string inq = decode("sg_inq", inquiry(d, false, 0));
    EXPECT_NE(inq.find("Vendor identification: SALDRICK"), std::string::npos) << inq;
    EXPECT_NE(inq.find("Product identification: SAS SSD 800"), std::string::npos) << inq;
    EXPECT_NE(inq.find("Product revision level: ZKS2"), std::string::npos) << inq;
    EXPECT_NE(inq.find("PDT=0"), std::string::npos) << inq;

    std::string serial = decode("sg_vpd", inquiry(d, true, 0x80));
    EXPECT_NE(serial.find("Unit serial number: SAS0042"), std::string::npos) << serial;
    std::string ids = decode("sg_vpd", inquiry(d, true, 0x83));
    EXPECT_NE(ids.find("0x5000c500a1b2c3d4"), std::string::npos) << ids;
    EXPECT_NE(ids.find("vendor id: SALDRICK"), std::string::npos) << ids;
    std::string bl = decode("sg_vpd", inquiry(d, true, 0xB1));
    EXPECT_NE(bl.find("Non-rotating medium"), std::string::npos) << bl;
    // Page 00h lists the supported pages; the vendor page from the profile has to be listed there
    // as well as answered.
    std::string pages = decode("sg_vpd", inquiry(d, true, 0x00));
    EXPECT_NE(pages.find("0xc0"), std::string::npos) << pages;
}

TEST(ScsiInquiry, AllocationLengthAndBadFields) {
    ScsiDrive d(test::profileFrom(kSas));
    // 36 bytes cut the answer short, but byte 4 must not shrink with it: 91 plus the five bytes up
    // to it describes a full answer of 96 bytes.
    Bytes shortInq = inquiry(d, false, 0, 36);
    EXPECT_EQ(shortInq.size(), 36u);
    EXPECT_EQ(shortInq[4], 91);  // the additional length still tells the whole
    Bytes vendorPage = inquiry(d, true, 0xC0);
    EXPECT_EQ(toHex(vendorPage), "00c0000401020304");
    Bytes data(256);
    expectSense(d.execute(cdb6(0x12, 0, 0x80, 255), data), scsi::kIllegalRequest, 0x24, 0x00);  // page without EVPD
    expectSense(d.execute(cdb6(0x12, 1, 0x89, 255), data), scsi::kIllegalRequest, 0x24, 0x00);  // SAT page on SAS
}

TEST(ScsiCapacity, ReadCapacity10And16) {
    ScsiDrive d(test::profileFrom(kSas));
    Bytes rc10(8), rc16(32);
    ASSERT_TRUE(d.execute(Bytes{0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, rc10).ok());
    // The command returns the address of the last block and not the number of blocks, hence one
    // less than the profile's capacity.
    EXPECT_EQ(getBe(rc10, 0, 4), 1562824367u);
    EXPECT_EQ(getBe(rc10, 4, 4), 512u);
    Bytes c16(16, 0);
    // Opcode 9Eh is shared by several commands; the service action 10h in byte 1 selects READ
    // CAPACITY (16). The allocation length is in bytes 10-13.
    c16[0] = 0x9E;
    c16[1] = 0x10;
    putBe(c16, 10, 32, 4);
    ASSERT_TRUE(d.execute(c16, rc16).ok());
    EXPECT_EQ(getBe(rc16, 0, 8), 1562824367u);
    EXPECT_EQ(getBe(rc16, 8, 4), 512u);
    // The low four bits are an exponent: 4096 / 512 = 8 = 2 to the power 3.
    EXPECT_EQ(rc16[13] & 0x0F, 3);  // 8 logical blocks per physical block
}

// LBPME of READ CAPACITY (16) follows the Logical Block Provisioning page: set only when page
// B2h is both listed in page 00h and answered.
TEST(ScsiCapacity, ProvisioningEnabledOnlyWithPageB2h) {
    // The third case answers page B2h but has a recorded page 00h naming 00h, 80h and 83h, so the
    // answer alone must not set LBPME.
    struct Case {
        const char* what;
        nlohmann::json vpd;
        bool lbpme;
    } cases[] = {
        {"no page B2h", nlohmann::json::object(), false},
        {"page B2h answered and listed", {{"0xB2", "00b200040080000000"}}, true},
        {"page B2h answered, a recorded list without it", {{"0xB2", "00b200040080000000"}, {"0x00", "00000003008083"}},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        nlohmann::json p = nlohmann::json::parse(kSas);
        p["recorded"]["vpd"] = c.vpd;
        ScsiDrive d(DriveProfile::fromJson(p));
        Bytes c16(16, 0), rc16(32);
        c16[0] = 0x9E;
        c16[1] = 0x10;
        putBe(c16, 10, 32, 4);
        ASSERT_TRUE(d.execute(c16, rc16).ok());
        // LBPME is the top bit of byte 14.
        EXPECT_EQ((rc16[14] & 0x80) != 0, c.lbpme);
    }
}

// A recorded supported-pages list is the drive's own: answered byte for byte, never listing
// itself twice, and sg_vpd prints it once.
TEST(ScsiVpd, RecordedSupportedPagesAnsweredAsRecorded) {
    nlohmann::json p = nlohmann::json::parse(kSas);
    // A four-byte header whose length field says 4, then the page codes 00h, 80h, 83h and C0h.
    const Bytes recorded{0x00, 0x00, 0x00, 0x04, 0x00, 0x80, 0x83, 0xC0};
    p["recorded"]["vpd"] = {{"0x00", "00000004008083c0"}};
    ScsiDrive d(DriveProfile::fromJson(p));
    const Bytes page = inquiry(d, true, 0x00);
    EXPECT_EQ(page, recorded);
    // The byte comparison above needs no tool, so it has already run when the rest is skipped.
    if (!test::toolAvailable("sg_vpd")) GTEST_SKIP() << "sg3_utils not installed";
    const std::string out = test::sg3Decode("sg_vpd", page, "--page=sv");
    const std::string entry = "Supported VPD pages [sv]";
    // This must be an ASSERT: if the entry were missing, npos + 1 below would wrap to 0 and the
    // second search would start at the front.
    ASSERT_NE(out.find(entry), std::string::npos) << out;
    // Searching from one character past the first hit finds a second entry, if there is one.
    EXPECT_EQ(out.find(entry, out.find(entry) + 1), std::string::npos) << out;
    EXPECT_NE(out.find("Device identification [di]"), std::string::npos) << out;
}

TEST(ScsiSense, UnknownOpcodeAndDecodedSense) {
    ScsiDrive d(test::profileFrom(kSas));
    ScsiResult r = d.execute(Bytes{0xC7, 0, 0, 0, 0, 0}, {});
    expectSense(r, scsi::kIllegalRequest, 0x20, 0x00);
    // Fixed-format sense is 18 bytes here: 8 up to the additional length, and the 10 that it
    // counts.
    ASSERT_EQ(r.sense.size(), 18u);
    if (!test::toolAvailable("sg_decode_sense")) GTEST_SKIP() << "sg3_utils not installed";
    std::string fixed = decodeSense(r.sense);
    EXPECT_NE(fixed.find("Fixed format"), std::string::npos) << fixed;
    EXPECT_NE(fixed.find("Illegal Request"), std::string::npos) << fixed;
    EXPECT_NE(fixed.find("Invalid command operation code"), std::string::npos) << fixed;
    // This sense is built directly and not taken from the drive, which answered the command above
    // in fixed format.
    std::string desc = decodeSense(descriptorSense({scsi::kIllegalRequest, 0x26, 0x00}));
    EXPECT_NE(desc.find("Descriptor format"), std::string::npos) << desc;
    EXPECT_NE(desc.find("Invalid field in parameter list"), std::string::npos) << desc;
    // The error 04h and the status 51h are chosen to be found again in the decoded text as
    // error=0x4 and status=0x51.
    AtaStatusReturn a{true, 0x04, 0x0001, 0x0000C24F00, 0x40, 0x51};
    std::string ata = decodeSense(descriptorSense({scsi::kAbortedCommand, 0x00, 0x00}, &a));
    EXPECT_NE(ata.find("ATA Status Return"), std::string::npos) << ata;
    EXPECT_NE(ata.find("error=0x4"), std::string::npos) << ata;
    EXPECT_NE(ata.find("status=0x51"), std::string::npos) << ata;
}

TEST(ScsiModeAndLog, CachingPageTemperatureAndSavedValues) {
    ScsiDrive d(test::profileFrom(kSas));
    Bytes data(255);
    // MODE SENSE (6) for page 08h with byte 1 zero, which leaves the block descriptor in. The page
    // therefore starts at byte 12, after a 4-byte header and an 8-byte descriptor.
    ScsiResult r = d.execute(Bytes{0x1A, 0x00, 0x08, 0x00, 0xFF, 0x00}, data);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(data[3], 8);         // block descriptor length
    // The descriptor holds the number of blocks, so unlike READ CAPACITY this is the full count.
    EXPECT_EQ(getBe(data, 4, 4), 1562824368u);
    EXPECT_EQ(data[12], 0x08);     // caching page after header and descriptor
    EXPECT_EQ(data[14] & 0x04, 0x04);  // WCE
    // The mode data length does not count its own byte.
    EXPECT_EQ(data[0], r.bytesTransferred - 1);
    // C8h is page 08h with the top two bits set, which asks for saved values; the drive keeps none
    // and says so with 39h, while a page it does not have, 2Bh below, gives 24h.
    expectSense(d.execute(Bytes{0x1A, 0x00, 0xC8, 0x00, 0xFF, 0x00}, data), scsi::kIllegalRequest, 0x39, 0x00);
    expectSense(d.execute(Bytes{0x1A, 0x00, 0x2B, 0x00, 0xFF, 0x00}, data), scsi::kIllegalRequest, 0x24, 0x00);

    Bytes log(255);
    // The 4Dh in byte 2 is page 0Dh with the page control bits set to 01b, for current cumulative
    // values. Bytes 7 and 8 hold the allocation length of 255.
    ASSERT_TRUE(d.execute(Bytes{0x4D, 0x00, 0x4D, 0x00, 0, 0, 0, 0x00, 0xFF, 0}, log).ok());
    EXPECT_EQ(log[0], 0x0D);
    EXPECT_EQ(getBe(log, 4, 2), 0u);  // parameter 0000h: temperature
    // The page header takes bytes 0-3 and the parameter header bytes 4-7; after one reserved byte
    // comes the temperature from the profile.
    EXPECT_EQ(log[9], 38);
    ASSERT_TRUE(d.execute(Bytes{0x4D, 0x00, 0x40, 0x00, 0, 0, 0, 0x00, 0xFF, 0}, log).ok());
    // Page 00h lists the log pages; skipping the 4-byte header leaves 00h, 0Dh, 11h and 2Fh.
    EXPECT_EQ(toHex(std::span<const uint8_t>(log).subspan(4, 4)), "000d112f");
}

struct WbCase {
    const char* name;
    uint8_t mode;
    // The family the image is built for; the drive's own is Saldrick, and an image of another one
    // must be refused.
    std::string family;
    std::size_t chunk;
    bool corrupt;
    uint8_t asc;  // 0: accepted
    // The revision that must be running when the last chunk has been sent, with no activation or
    // power cycle in between.
    const char* runningAfter;
};

class ScsiWriteBuffer : public ::testing::TestWithParam<WbCase> {};

// Also checks the running firmware after a refusal, since a drive that reported an error and still
// switched would be wrong.
TEST_P(ScsiWriteBuffer, ModesAndImageChecks) {
    const WbCase& c = GetParam();
    ScsiDrive d(test::profileFrom(kSas));
    auto img = makeImage(c.family, "ZKS3", 10000);
    // Byte 9000 lies in the third chunk, 8192-9999, so the first two chunks arrive intact.
    if (c.corrupt) img[9000] ^= 0x40;
    ScsiResult r = sendImage(d, img, c.mode, c.chunk);
    if (c.asc == 0) {
        EXPECT_TRUE(r.ok());
    } else {
        expectSense(r, scsi::kIllegalRequest, c.asc, 0x00);
    }
    EXPECT_EQ(d.runningFirmware(), c.runningAfter);
}

// The deferred modes 0Dh and 0Eh accept the image and go on running ZKS2. Mode 05h gets a chunk as
// large as the image, so everything goes in one command. The case names use underscores because
// GoogleTest allows only letters, digits and underscores in them.
INSTANTIATE_TEST_SUITE_P(Cases, ScsiWriteBuffer,
                         ::testing::Values(WbCase{"offsets_save_activate", 0x07, "Saldrick", 4096, false, 0, "ZKS3"},
                                           WbCase{"whole_image", 0x05, "Saldrick", 10000, false, 0, "ZKS3"},
                                           WbCase{"deferred", 0x0E, "Saldrick", 4096, false, 0, "ZKS2"},
                                           WbCase{"deferred_select_events", 0x0D, "Saldrick", 4096, false, 0, "ZKS2"},
                                           WbCase{"foreign", 0x07, "Vardeck", 4096, false, 0x26, "ZKS2"},
                                           WbCase{"corrupt", 0x07, "Saldrick", 4096, true, 0x26, "ZKS2"},
                                           WbCase{"unsupported_mode", 0x02, "Saldrick", 4096, false, 0x24, "ZKS2"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ScsiWriteBufferOrder, GapsDeferredActivationAndBufferId) {
    ScsiDrive d(test::profileFrom(kSas));
    auto img = makeImage("Saldrick", "ZKS3", 10000);
    expectSense(d.execute(writeBuffer(0x0F, 0, 0), {}), scsi::kIllegalRequest, 0x2C, 0x00);  // nothing deferred
    ASSERT_TRUE(d.execute(writeBuffer(0x07, 0, 4096), std::span<uint8_t>(img.data(), 4096)).ok());
    // The drive holds bytes 0-4095, so a chunk at 8192 would leave a gap of 4096 bytes and is
    // refused.
    expectSense(d.execute(writeBuffer(0x07, 8192, 1808), std::span<uint8_t>(img.data() + 8192, 1808)),
                scsi::kIllegalRequest, 0x24, 0x00);
    expectSense(d.execute(writeBuffer(0x07, 0, 4096, 1), img), scsi::kIllegalRequest, 0x24, 0x00);
    EXPECT_EQ(d.runningFirmware(), "ZKS2");

    // Starting again at offset 0 is accepted although the transfer above was left unfinished.
    ASSERT_TRUE(sendImage(d, img, 0x0E).ok());
    EXPECT_EQ(d.state().pendingFirmware, "ZKS3");
    // Bytes 32-35 of the INQUIRY answer are the revision, which has to stay the old one until the
    // activation below.
    EXPECT_EQ(getAscii(inquiry(d, false, 0), 32, 4), "ZKS2");
    ASSERT_TRUE(d.execute(writeBuffer(0x0F, 0, 0), {}).ok());
    EXPECT_EQ(getAscii(inquiry(d, false, 0), 32, 4), "ZKS3");
}

TEST(ScsiFaults, SenseFaultAndDrop) {
    nlohmann::json j = nlohmann::json::parse(kSas);
    // The subcode 7 matches the WRITE BUFFER mode, and "after" lets one such command pass, so the
    // drive disappears at the second chunk.
    j["faults"] = {{{"opcode", "0x25"}, {"senseKey", 3}, {"asc", "0x11"}, {"ascq", 0}},
                   {{"opcode", "0x3B"}, {"subcode", 7}, {"after", 1}, {"action", "disappear"}}};
    ScsiDrive d(DriveProfile::fromJson(j));
    Bytes rc(8);
    expectSense(d.execute(Bytes{0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, rc), scsi::kMediumError, 0x11, 0x00);
    EXPECT_EQ(sendImage(d, makeImage("Saldrick", "ZKS3", 10000), 0x07).outcome, Outcome::Gone);
    d.powerCycle();
    // Read after the power cycle, to show that the partial image is not activated by it either.
    EXPECT_EQ(d.runningFirmware(), "ZKS2");
}

TEST(ScsiFaults, ALostAnswerStillChangesTheDrive) {
    nlohmann::json j = nlohmann::json::parse(kSas);
    // Two chunks pass and the third, the one that completes the image, is carried out but loses
    // its answer. The host sees a timeout, yet the drive already runs ZKS3, so a timeout does not
    // prove that nothing changed.
    j["faults"] = {{{"opcode", "0x3B"}, {"subcode", 7}, {"after", 2}, {"times", 1}, {"action", "lost"}}};
    ScsiDrive d(DriveProfile::fromJson(j));
    EXPECT_EQ(sendImage(d, makeImage("Saldrick", "ZKS3", 10000), 0x07).outcome, Outcome::TimedOut);
    EXPECT_EQ(d.runningFirmware(), "ZKS3");
}

TEST(SatInquiry, TranslatedIdentityDecodesIndependently) {
    AtaDrive ata(test::profileFrom(kSata));
    SatLayer sat(ata);
    Bytes std_ = inquiry(sat, false, 0);
    EXPECT_EQ(getAscii(std_, 8, 8), "ATA");
    // The product field is 16 bytes wide, so "GB" is cut off; page 83h below still gives the whole
    // model.
    EXPECT_EQ(getAscii(std_, 16, 16), "Saldrick SSD 512");
    EXPECT_EQ(getAscii(std_, 32, 4), "ZKS2");
    Bytes ai = inquiry(sat, true, 0x89);
    // A 60-byte header and the 512 bytes of IDENTIFY DEVICE data, which must equal the drive's own
    // answer.
    ASSERT_EQ(ai.size(), 572u);
    EXPECT_EQ(Bytes(ai.begin() + 60, ai.end()), ata.identifyDevice());
    // The ATA command the data came from, IDENTIFY DEVICE.
    EXPECT_EQ(ai[56], 0xEC);
    if (!test::toolAvailable("sg_inq") || !test::toolAvailable("sg_vpd")) GTEST_SKIP() << "sg3_utils not installed";
    std::string inq = decode("sg_inq", std_);
    EXPECT_NE(inq.find("Vendor identification: ATA"), std::string::npos) << inq;
    EXPECT_NE(inq.find("Product identification: Saldrick SSD 512"), std::string::npos) << inq;
    std::string sn = decode("sg_vpd", inquiry(sat, true, 0x80));
    EXPECT_NE(sn.find("Unit serial number: SN12345678"), std::string::npos) << sn;
    std::string ids = decode("sg_vpd", inquiry(sat, true, 0x83));
    EXPECT_NE(ids.find("0x5001b44a1234abcd"), std::string::npos) << ids;
    EXPECT_NE(ids.find("Saldrick SSD 512GB"), std::string::npos) << ids;
    std::string atainfo = decode("sg_vpd", ai);
    EXPECT_NE(atainfo.find("SN12345678"), std::string::npos) << atainfo;
    EXPECT_NE(atainfo.find("ZKS2"), std::string::npos) << atainfo;
    Bytes rc(8);
    ASSERT_TRUE(sat.execute(Bytes{0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, rc).ok());
    EXPECT_EQ(getBe(rc, 0, 4), 1000215215u);
}

// A translated drive that takes TRIM answers the Logical Block Provisioning page and lists it;
// LBPME follows the page, never the IDENTIFY word alone.
TEST(SatCapacity, ProvisioningEnabledOnlyWithPageB2h) {
    struct Case {
        const char* what;
        bool trim;
        bool lbpme;
    } cases[] = {{"without TRIM", false, false}, {"with TRIM", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        nlohmann::json p = nlohmann::json::parse(kSata);
        p["features"] = {{"trim", c.trim}};
        AtaDrive ata(DriveProfile::fromJson(p));
        SatLayer sat(ata);
        Bytes c16(16, 0), rc16(32);
        c16[0] = 0x9E;
        c16[1] = 0x10;
        putBe(c16, 10, 32, 4);
        ASSERT_TRUE(sat.execute(c16, rc16).ok());
        EXPECT_EQ((rc16[14] & 0x80) != 0, c.lbpme);
        const Bytes supported = inquiry(sat, true, 0x00);
        // The page codes start after the 4-byte header, so the answer must have at least four
        // bytes for this range to be valid. Skipping the header keeps its bytes from being taken
        // for page codes.
        const bool listed = std::find(supported.begin() + 4, supported.end(), 0xB2) != supported.end();
        EXPECT_EQ(listed, c.lbpme);
        Bytes page(64, 0);
        // Sent with execute and not with inquiry(), which would record the refusal expected
        // without TRIM as a failure.
        ScsiResult b2 = sat.execute(cdb6(0x12, 1, 0xB2, 64), page);
        if (!c.lbpme) {
            expectSense(b2, scsi::kIllegalRequest, 0x24, 0x00);
            continue;
        }
        ASSERT_TRUE(b2.ok());
        page.resize(b2.bytesTransferred);
        // A skip leaves the whole test and not just this pass; the case with TRIM stands last, so
        // no case is lost.
        if (!test::toolAvailable("sg_vpd")) GTEST_SKIP() << "sg3_utils not installed";
        const std::string list = decode("sg_vpd", supported);
        EXPECT_NE(list.find("Logical block provisioning"), std::string::npos) << list;
        const std::string lbp = decode("sg_vpd", page);
        EXPECT_NE(lbp.find("Unmap command supported (LBPU): 1"), std::string::npos) << lbp;
        EXPECT_NE(lbp.find("LBPRZ): 1"), std::string::npos) << lbp;
        EXPECT_NE(lbp.find("thin provisioned"), std::string::npos) << lbp;
    }
}

// Builds ATA PASS-THROUGH (16). The protocol is shifted past bit 0, so protocol 4 gives 08h and
// the EXTEND bit stays clear. COUNT is split over bytes 5 and 6; for the other registers only the
// low-order bytes are filled, as 28-bit commands use no more.
Bytes ata16(uint8_t protocol, uint8_t flags, uint8_t command, uint8_t features = 0, uint16_t count = 0,
            uint8_t lbaMid = 0, uint8_t lbaHigh = 0, uint8_t lbaLow = 0) {
    Bytes c(16, 0);
    c[0] = 0x85;
    c[1] = static_cast<uint8_t>(protocol << 1);
    c[2] = flags;
    c[4] = features;
    c[5] = static_cast<uint8_t>(count >> 8);
    c[6] = static_cast<uint8_t>(count);
    c[8] = lbaLow;
    c[10] = lbaMid;
    c[12] = lbaHigh;
    c[13] = 0x40;
    c[14] = command;
    return c;
}

TEST(SatPassThrough, DataInNonDataAndAtaErrors) {
    AtaDrive ata(test::profileFrom(kSata));
    SatLayer sat(ata);
    Bytes id(512);
    // PIO data-in, T_DIR from device, BYT_BLOK, length in COUNT.
    ScsiResult r = sat.execute(ata16(4, 0x0E, 0xEC, 0, 1), id);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(id, ata.identifyDevice());

    // SMART RETURN STATUS with CK_COND: the registers come back in the ATA Status Return descriptor.
    ScsiResult s = sat.execute(ata16(3, 0x20, 0xB0, 0xDA, 0, 0x4F, 0xC2), {});
    // CK_COND makes even a successful command end in CHECK CONDITION: recovered error with 00h/1Dh
    // means that ATA registers are attached, not that something failed.
    expectSense(s, scsi::kRecoveredError, 0x00, 0x1D);
    // An 8-byte header and one 14-byte descriptor; offsets written as 8 + n below count from the
    // start of that descriptor.
    ASSERT_EQ(s.sense.size(), 22u);
    EXPECT_EQ(s.sense[8], 0x09);
    EXPECT_EQ(s.sense[8 + 9], 0x4F);   // LBA 15:8
    EXPECT_EQ(s.sense[8 + 11], 0xC2);  // LBA 23:16
    EXPECT_EQ(s.sense[8 + 13], 0x50);  // status

    // CK_COND is not set here, yet the registers come back, because the ATA command itself failed.
    ScsiResult bad = sat.execute(ata16(3, 0x00, 0xF1), {});
    expectSense(bad, scsi::kAbortedCommand, 0x00, 0x00);
    EXPECT_EQ(bad.sense[0], 0x72);
    EXPECT_EQ(bad.sense[8 + 3], 0x04);  // ABRT
    EXPECT_EQ(bad.sense[8 + 13], 0x51);
    if (test::toolAvailable("sg_decode_sense")) {
        std::string text = decodeSense(bad.sense);
        EXPECT_NE(text.find("Aborted Command"), std::string::npos) << text;
        EXPECT_NE(text.find("ATA Status Return"), std::string::npos) << text;
    }

    // The 12-byte form has single-byte registers at other places: features in byte 3, count in 4,
    // LBA in 5-7, device in 8 and command in 9. This one is SMART READ DATA.
    Bytes c12{0xA1, static_cast<uint8_t>(4 << 1), 0x0E, 0xD0, 1, 0, 0x4F, 0xC2, 0x40, 0xB0, 0, 0};
    Bytes smart(512);
    ASSERT_TRUE(sat.execute(c12, smart).ok());
    EXPECT_EQ(smart[0], 0x10);  // SMART data revision
    expectSense(sat.execute(ata16(4, 0x06, 0xEC, 0, 1), id), scsi::kIllegalRequest, 0x24, 0x00);  // data-in without T_DIR
    expectSense(sat.execute(ata16(4, 0x0E, 0xEC, 0, 2), id), scsi::kIllegalRequest, 0x24, 0x00);  // buffer too small
}

TEST(SatWriteBuffer, TranslatesToDownloadMicrocode) {
    AtaDrive ata(test::profileFrom(kSata));
    SatLayer sat(ata);
    // 1808 bytes are not a whole number of 512-byte blocks, and the final chunk must be taken all
    // the same.
    ASSERT_TRUE(sendImage(sat, makeImage("Saldrick", "ZKS3", 10000), 0x07).ok());  // last chunk 1808 bytes
    EXPECT_EQ(ata.runningFirmware(), "ZKS3");
    EXPECT_EQ(getAscii(inquiry(sat, false, 0), 32, 4), "ZKS3");

    expectSense(sendImage(sat, makeImage("Other", "ZKS4", 10000), 0x07), scsi::kIllegalRequest, 0x26, 0x00);
    ASSERT_TRUE(sendImage(sat, makeImage("Saldrick", "ZKS4", 10000), 0x0E).ok());
    EXPECT_EQ(ata.runningFirmware(), "ZKS3");
    ASSERT_TRUE(sat.execute(writeBuffer(0x0F, 0, 0), {}).ok());
    EXPECT_EQ(ata.runningFirmware(), "ZKS4");
    // The activation above used up the deferred image, so a second one finds nothing to activate.
    expectSense(sat.execute(writeBuffer(0x0F, 0, 0), {}), scsi::kIllegalRequest, 0x2C, 0x00);
    auto img = makeImage("Saldrick", "ZKS5", 4096);
    expectSense(sat.execute(writeBuffer(0x07, 100, 512), img), scsi::kIllegalRequest, 0x24, 0x00);  // not on a block
}

TEST(SatCommands, UnknownAndSecurityWithoutSupport) {
    AtaDrive ata(test::profileFrom(kSata));
    SatLayer sat(ata);
    expectSense(sat.execute(Bytes{0xC7, 0, 0, 0, 0, 0}, {}), scsi::kIllegalRequest, 0x20, 0x00);
    Bytes sp(12, 0);
    // SECURITY PROTOCOL IN for protocol 0, the list of supported protocols, with the allocation
    // length in bytes 6-9. Without the tcg feature the opcode itself is unknown, hence 20h and not
    // 24h.
    sp[0] = 0xA2;
    putBe(sp, 6, 512, 4);
    Bytes data(512);
    expectSense(sat.execute(sp, data), scsi::kIllegalRequest, 0x20, 0x00);
    nlohmann::json j = nlohmann::json::parse(kSata);
    j["features"] = {{"tcg", true}};
    AtaDrive tcg(DriveProfile::fromJson(j));
    SatLayer tsat(tcg);
    ASSERT_TRUE(tsat.execute(sp, data).ok());
    // The list starts at byte 8 with protocol 00h, so byte 9 is its second entry, the TCG protocol
    // 01h.
    EXPECT_EQ(data[9], 0x01);
}

}  // namespace scsi_drive_test_file
}  // namespace sim::drives
