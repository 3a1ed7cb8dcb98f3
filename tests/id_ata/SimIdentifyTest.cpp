// The simulated SATA drive's IDENTIFY DEVICE data, read by hdparm where it decodes the words
// and at the ATA/ACS offsets where they are vendor specific or hdparm is silent.
#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "platform/sim/drives/AtaDrive.h"
#include "tests/sim_drives/DriveTestSupport.h"

namespace sim_identify_test_file {

using sim::drives::AtaDrive;
using sim::drives::AtaTaskFile;
using sim::drives::Bytes;
using sim::drives::DriveProfile;
using sim::drives::getLe;

// Sends IDENTIFY DEVICE (ECh) for one sector. The buffer starts zeroed, so bytes beyond a short
// transfer read as zero, which the fault test relies on. EXPECT is used because a fatal ASSERT
// cannot stand in a function that returns a value.
Bytes identify(AtaDrive& drive, std::size_t* transferred = nullptr)
{
    Bytes data(512, 0);
    AtaTaskFile tf;
    tf.command = 0xEC;
    tf.count = 1;
    auto r = drive.execute(tf, data);
    EXPECT_TRUE(r.ok());
    if (transferred) *transferred = r.bytesTransferred;
    return data;
}

// Words are little-endian in the data, so word n starts at byte 2n.
std::uint16_t word(const Bytes& id, std::size_t n) { return static_cast<std::uint16_t>(getLe(id, 2 * n, 2)); }

// The smallest profile shared by the tests; each one adds only what it checks. The capacity
// exceeds the 28-bit limit, so both sector counts of the answer come into play.
nlohmann::json base()
{
    return {{"protocol", "ATA"}, {"model", "Orvik Test SSD 1TB"}, {"serial", "OV00001"}, {"firmware", "OV10"},
            {"capacityBlocks", 1953525168}};
}

// The texts are searched verbatim in hdparm's output, so tabs and asterisks matter: "*" marks an
// enabled feature, and "not" before a word denies it.
struct Profile {
    const char* what;
    nlohmann::json drive;
    std::vector<std::string> present;  // lines hdparm prints
    std::vector<std::string> absent;
};

TEST(SimAtaIdentify, HdparmReadsTheProfileWords)
{
    if (!sim::drives::test::toolAvailable("hdparm")) GTEST_SKIP() << "hdparm not installed";
    nlohmann::json first = base();
    first["logicalSectorSize"] = 4096;
    // The security state is left out here, so the expected "not enabled", "not locked" and
    // "frozen" lines check the simulator's defaults; the second profile overrides them.
    first["features"] = {{"security", true}, {"sanitize", true}};
    first["ata"] = {{"sataGenerations", {1, 2}},
                    {"dipm", {{"supported", true}, {"enabled", true}}},
                    {"writeCache", {{"supported", true}, {"enabled", false}}},
                    {"securityErase", {{"normal", 15}, {"enhanced", 30}}},
                    {"ieee1667", true},
                    {"trimMaxBlocks", 16},
                    {"sanitizeBlockErase", false}};
    nlohmann::json second = base();
    second["rotationRate"] = 7200;
    second["features"] = {{"security", true}, {"trim", false}};
    // An erase time of 300 units does not fit in eight bits, so it needs the extended form. hdparm
    // prints two minutes per unit: 300 becomes 600min and 2 becomes 4min.
    second["ata"] = {{"securityErase", {{"normal", 300}, {"enhanced", 2}, {"extended", true}}},
                     {"security", {{"enabled", true}, {"locked", true}, {"frozen", false}, {"enhancedErase", false}}}};
    // In the first case the 28-bit count stops at 268435455 while LBA48 shows all 1953525168
    // sectors. The write cache line has no asterisk, as the cache is supported but switched off.
    // Block erase must be missing although the sanitize set is present.
    const Profile cases[] = {
        {"sanitize, DIPM, cache off, 4K",
         first,
         {"Model Number:       Orvik Test SSD 1TB", "Serial Number:      OV00001", "Firmware Revision:  OV10",
          "LBA    user addressable sectors:   268435455", "LBA48  user addressable sectors:  1953525168",
          "Logical  Sector size:                  4096 bytes", "Solid State Device", "*\tGen1 signaling speed",
          "*\tGen2 signaling speed", "*\tDevice-initiated interface power management", "    \tWrite cache",
          "*\tSANITIZE feature set", "*\tCRYPTO_SCRAMBLE_EXT command", "*\tIEEE 1667",
          "TRIM supported (limit 16 blocks)", "\tsupported\n", "\tnot\tenabled", "\tnot\tlocked", "\t\tfrozen",
          "\t\tsupported: enhanced erase", "30min for SECURITY ERASE UNIT. 60min for ENHANCED SECURITY ERASE UNIT.",
          "Checksum: correct"},
         {"Gen3 signaling speed", "BLOCK_ERASE_EXT"}},
        {"rotating, locked, no enhanced erase",
         second,
         {"Nominal Media Rotation Rate: 7200", "*\tGen3 signaling speed", "*\tWrite cache", "\t\tenabled",
          "\t\tlocked", "\tnot\tfrozen", "\tnot\tsupported: enhanced erase",
          "600min for SECURITY ERASE UNIT. 4min for ENHANCED SECURITY ERASE UNIT.", "Checksum: correct"},
         {"Device-initiated interface power management", "TRIM supported", "SANITIZE feature set", "IEEE 1667"}},
    };
    for (const auto& c : cases) {
        AtaDrive drive(DriveProfile::fromJson(c.drive));
        const std::string out = sim::drives::test::hdparmIdentify(identify(drive));
        for (const auto& line : c.present) EXPECT_NE(out.find(line), std::string::npos) << c.what << ": " << line << "\n" << out;
        for (const auto& line : c.absent) EXPECT_EQ(out.find(line), std::string::npos) << c.what << ": " << line << "\n" << out;
    }
}

// Reads the raw words at their offsets, first with the vendor settings given and then from a plain
// profile, so a value that is always set would be caught as well.
TEST(SimAtaIdentify, WordsHdparmDoesNotDecode)
{
    nlohmann::json drive = base();
    drive["features"] = {{"tcg", true}};
    drive["ata"] = {{"negotiatedSpeed", 2},
                    {"vendor",
                     {{"sscEnabled", true}, {"phyConfig", "0x1234"}, {"errorText", "SELF CHECK 7"},
                      {"digitalFence", true}, {"remoteSecureErase", true}}}};
    AtaDrive drive1(DriveProfile::fromJson(drive));
    Bytes id = identify(drive1);
    EXPECT_EQ(word(id, 48) & 0x0001, 1u);
    // The speed sits in bits 3:1, so it is shifted down by one before the comparison with the
    // profile's 2.
    EXPECT_EQ((word(id, 77) >> 1) & 7, 2u);
    EXPECT_EQ(word(id, 129), 0x0002u);
    EXPECT_EQ(word(id, 138), 0x1234u);
    EXPECT_EQ(word(id, 140), ('S' << 8) | 'E');  // first character in the high byte
    // This helper takes a byte offset: word 140 starts at byte 280, and the text area is 20 bytes
    // long.
    EXPECT_EQ(sim::drives::getAtaString(id, 280, 20), "SELF CHECK 7");
    // Digital fence is bit 0 and remote erase bit 1; with both on, the word is 3.
    EXPECT_EQ(word(id, 157), 0x0003u);

    AtaDrive plain(DriveProfile::fromJson(base()));
    Bytes none = identify(plain);
    EXPECT_EQ(word(none, 48) & 0x0001, 0u);
    EXPECT_EQ(word(none, 129), 0u);
    EXPECT_EQ(word(none, 157), 0u);
    EXPECT_EQ(sim::drives::getAtaString(none, 280, 20), "");
}

// Byte 510 holds the signature and byte 511 the checksum that brings the sum of all 512 bytes to
// zero modulo 256. Each case changes one part through the profile and checks the bytes first, then
// hdparm's verdict.
TEST(SimAtaIdentify, IntegrityWordAndTransferFaults)
{
    struct Case {
        const char* what;
        nlohmann::json fault;
        std::uint8_t signature;
        bool sumsToZero;
        std::size_t bytes;
        const char* hdparmSays;  // nullptr: no checksum line at all
    };
    // With signature 5Ah the sum still comes to zero, yet hdparm prints no checksum line, since it
    // looks for A5h. The short answer ends at byte 200, so its last two bytes keep the buffer's
    // zeros.
    const Case cases[] = {
        {"sealed", nlohmann::json::object(), 0xA5, true, 512, "Checksum: correct"},
        {"bad checksum", {{"badChecksum", true}}, 0xA5, false, 512, "Checksum: incorrect"},
        {"no signature", {{"signature", 0}}, 0x00, false, 512, nullptr},
        {"another signature", {{"signature", "0x5A"}}, 0x5A, true, 512, nullptr},
        {"short answer", {{"bytes", 200}}, 0x00, false, 200, nullptr},
    };
    for (const auto& c : cases) {
        nlohmann::json drive = base();
        drive["ata"] = {{"identify", c.fault}};
        AtaDrive d(DriveProfile::fromJson(drive));
        std::size_t transferred = 0;
        Bytes id = identify(d, &transferred);
        EXPECT_EQ(transferred, c.bytes) << c.what;
        EXPECT_EQ(id[510], c.signature) << c.what;
        std::uint8_t sum = 0;
        for (auto b : id) sum = static_cast<std::uint8_t>(sum + b);
        // Without a signature the sum carries no meaning, so sumsToZero is not consulted and the
        // checksum byte itself must be zero.
        if (c.signature != 0) {
            EXPECT_EQ(sum == 0, c.sumsToZero) << c.what;
        } else {
            EXPECT_EQ(id[511], 0) << c.what;
        }
        // Everything past the transferred bytes must still be zero: 312 bytes for the 200-byte
        // answer. For a full transfer the range is empty and both sides are 0.
        const auto tail = std::count(id.begin() + static_cast<long>(c.bytes), id.end(), 0);
        EXPECT_EQ(tail, 512 - static_cast<long>(c.bytes)) << c.what;
        // Moves on to the next case rather than skipping the test, so the byte checks run for
        // every case even without hdparm.
        if (!sim::drives::test::toolAvailable("hdparm")) continue;
        const std::string out = sim::drives::test::hdparmIdentify(id);
        if (c.hdparmSays) {
            EXPECT_NE(out.find(c.hdparmSays), std::string::npos) << c.what << "\n" << out;
        } else {
            EXPECT_EQ(out.find("Checksum:"), std::string::npos) << c.what << "\n" << out;
        }
    }
    // One byte more than the sector holds is refused while the profile is read, before a drive
    // exists.
    EXPECT_THROW(DriveProfile::fromJson(nlohmann::json::parse(R"({"ata": {"identify": {"bytes": 513}}})")),
                 std::invalid_argument);
    // Placed last so that the skip only reports the missing decoding, after all the byte checks
    // have run.
    if (!sim::drives::test::toolAvailable("hdparm")) GTEST_SKIP() << "hdparm not installed: the answers were not decoded";
}

}  // namespace sim_identify_test_file
