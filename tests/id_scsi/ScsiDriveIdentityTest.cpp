// What the simulated SAS drive answers to the identification commands, read back with the
// independent decoders of sg3_utils and at the SBC offsets.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/sim/drives/ScsiDrive.h"
#include "tests/sim_drives/DriveTestSupport.h"

namespace scsi_drive_identity_test_file {

using namespace sim::drives;

// The values are picked to strain the answers: 5,000,000,000 blocks exceed the 32-bit LBA field of
// READ CAPACITY(10), and the 12-character serial is longer than the 8 bytes that standard INQUIRY
// data has for it.
const char* kDrive = R"({"protocol": "SCSI", "model": "Kestrel SAS 4TB", "serial": "KS000042ABCD",
                         "firmware": "K101", "capacityBlocks": 5000000000, "logicalSectorSize": 4096,
                         "scsi": {"vendor": "KESTREL"}})";

DriveProfile profile(const nlohmann::json& scsi = nlohmann::json::object(), const nlohmann::json& faults = nullptr)
{
    nlohmann::json j = nlohmann::json::parse(kDrive);
    // update() merges by key, so the vendor KESTREL survives unless a test passes a vendor of its
    // own.
    j["scsi"].update(scsi);
    if (!faults.is_null()) j["faults"] = faults;
    return DriveProfile::fromJson(j);
}

ScsiResult run(ScsiDrive& d, Bytes cdb, Bytes& data)
{
    return d.execute(cdb, data);
}

Bytes inquiryCdb(bool evpd, std::uint8_t page)
{
    // Bytes 3 and 4 are the big-endian allocation length, 0x0080 = 128, the size of the buffers
    // the tests pass.
    return {0x12, static_cast<std::uint8_t>(evpd ? 1 : 0), page, 0x00, 0x80, 0x00};
}

TEST(ScsiDriveIdentity, SerialInTheVendorSpecificBytesOrBlank)
{
    if (!test::toolAvailable("sg_inq")) GTEST_SKIP() << "sg3_utils not installed";
    for (bool inInquiry : {true, false}) {
        SCOPED_TRACE(inInquiry);
        ScsiDrive d(profile({{"serialInInquiry", inInquiry}}));
        // The 0xEE filler tells bytes the drive wrote from bytes it left alone; the check for
        // zeros below can pass only if the drive cleared them.
        Bytes data(128, 0xEE);
        ScsiResult r = run(d, inquiryCdb(false, 0), data);
        ASSERT_TRUE(r.ok());
        // Cuts off the filler behind the transferred bytes, so the decoder sees the answer alone.
        data.resize(r.bytesTransferred);
        std::string text = test::sg3Decode("sg_inq", data, "-s");
        EXPECT_NE(text.find("Vendor identification: KESTREL"), std::string::npos) << text;
        EXPECT_NE(text.find("Product identification: Kestrel SAS 4TB"), std::string::npos) << text;
        EXPECT_NE(text.find("Product revision level: K101"), std::string::npos) << text;
        // Comparing two booleans checks both directions: the first 8 serial characters must show
        // up when the option is on and be missing when it is off.
        EXPECT_EQ(text.find("Vendor specific: KS000042") != std::string::npos, inInquiry) << text;
        if (!inInquiry) {
            EXPECT_EQ(Bytes(data.begin() + 36, data.begin() + 44), Bytes(8, 0));
        }
    }
}

TEST(ScsiDriveIdentity, AllZeroInquiryKeepsThePagesAndTheCapacity)
{
    if (!test::toolAvailable("sg_vpd")) GTEST_SKIP() << "sg3_utils not installed";
    ScsiDrive d(profile({{"zeroInquiry", true}}));
    Bytes standard(128, 0xEE);
    ScsiResult r = run(d, inquiryCdb(false, 0), standard);
    ASSERT_TRUE(r.ok());
    standard.resize(r.bytesTransferred);
    EXPECT_EQ(standard, Bytes(standard.size(), 0));
    // The comparison above takes its length from the answer and would also pass for no bytes at
    // all, so a non-empty answer is required separately.
    EXPECT_FALSE(standard.empty());

    Bytes page(128, 0);
    r = run(d, inquiryCdb(true, 0x80), page);
    ASSERT_TRUE(r.ok());
    page.resize(r.bytesTransferred);
    std::string text = test::sg3Decode("sg_vpd", page);
    EXPECT_NE(text.find("Unit serial number: KS000042ABCD"), std::string::npos) << text;
}

TEST(ScsiDriveIdentity, CapacityTenOverflowsAndSixteenCarriesIt)
{
    ScsiDrive d(profile());
    Bytes ten(8, 0xEE);
    ASSERT_TRUE(run(d, {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, ten).ok());
    // SBC: the last LBA saturates at FFFFFFFFh, the block length follows big-endian.
    EXPECT_EQ(ten, (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x10, 0x00}));

    Bytes sixteen(32, 0xEE);
    // Byte 1 holds the service action 0x10, and bytes 10 to 13 the allocation length, 0x20 = 32,
    // matching the buffer.
    ASSERT_TRUE(run(d, {0x9E, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x20, 0, 0}, sixteen).ok());
    // 5,000,000,000 blocks: last LBA 4,999,999,999 = 0x12A05F1FF.
    EXPECT_EQ(Bytes(sixteen.begin(), sixteen.begin() + 12),
              (Bytes{0x00, 0x00, 0x00, 0x01, 0x2A, 0x05, 0xF1, 0xFF, 0x00, 0x00, 0x10, 0x00}));
}

TEST(ScsiDriveIdentity, FaultsHitThePageOrTheCapacityAlone)
{
    // Subcode 1 is the EVPD bit of byte 1: the unit serial number page fails, the standard
    // INQUIRY does not.
    ScsiDrive d(profile(nlohmann::json::object(), nlohmann::json::array({{{"opcode", 0x12}, {"subcode", 1}}, {{"opcode", 0x25}}})));
    Bytes data(128, 0);
    EXPECT_TRUE(run(d, inquiryCdb(false, 0), data).ok());
    EXPECT_FALSE(run(d, inquiryCdb(true, 0x80), data).ok());
    Bytes ten(8, 0);
    EXPECT_FALSE(run(d, {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, ten).ok());
    Bytes sixteen(32, 0);
    // The 0x25 entry covers the 10-byte command alone, so the 16-byte one must still answer.
    EXPECT_TRUE(run(d, {0x9E, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x20, 0, 0}, sixteen).ok());
}

}  // namespace scsi_drive_identity_test_file
