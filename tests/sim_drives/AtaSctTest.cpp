// The drive's side of SCT: what log E0h reports after an abort, how log E1h hands over the
// data of the last command, and word 206 following the profile.
#include <gtest/gtest.h>

#include "platform/sim/drives/AtaDrive.h"
#include "tests/sim_drives/DriveTestSupport.h"

namespace sim::drives {
namespace ata_sct_test_file {

// The table is written as hex bytes in the order they go over the wire, so 01 00 02 00 comes back
// as the little-endian value 0x00020001. Feature 0xD001 starts at 1 and 0xD804 at 0, which lets
// the tests tell a profile default from a state that was set.
constexpr const char* kProfile = R"({
  "protocol": "ATA", "model": "ORVIK SSDGV1080GA", "serial": "QN545S000001", "firmware": "QN10",
  "capacityBlocks": 1000215216,
  "sct": {"features": {"0xD001": 1, "0xD804": 0}, "tables": {"0xC005": "0100020011223344"}}
})";

// SMART is command B0h and needs the signature 4Fh/C2h in LBA mid and high. Subcommand D5h reads a
// log and D6h writes one; the log address goes into LBA low and count is in sectors of 512 bytes.
AtaTaskFile smartLog(uint8_t sub, uint8_t address, uint8_t count) {
    AtaTaskFile t;
    t.command = 0xB0;
    t.features = sub;
    t.count = count;
    t.lbaLow = address;
    t.lbaMid = 0x4F;
    t.lbaHigh = 0xC2;
    return t;
}

// Builds the key sector that a write to log E0h carries as a command. The fields are little-endian
// words at bytes 0, 2, 4 and 6; bit 0 of the option byte asks for a persistent feature state.
Bytes key(uint16_t action, uint16_t function, uint16_t code, uint16_t state = 0, uint8_t options = 0) {
    Bytes k(512, 0);
    putLe(k, 0, action, 2);
    putLe(k, 2, function, 2);
    putLe(k, 4, code, 2);
    putLe(k, 6, state, 2);
    k[8] = options;
    return k;
}

// The extended status that the SCT status sector (log E0h) reports now.
uint16_t extendedStatus(AtaDrive& d) {
    Bytes status(512);
    EXPECT_TRUE(d.execute(smartLog(0xD5, 0xE0, 1), status).ok());
    return static_cast<uint16_t>(getLe(status, 14, 2));
}

TEST(AtaSctCommands, AbortsSetTheExtendedStatus) {
    struct Case {
        const char* name;
        Bytes key;
        uint16_t extended;
    } cases[] = {
        {"unknown action", key(0x99, 1, 0), 0x0010},
        {"feature control function", key(4, 7, 0xD001), 0x000C},
        {"unknown feature code", key(4, 2, 0xD0AA), 0x000D},
        {"state out of range", key(4, 1, 0xD001, 3, 1), 0x000E},
        {"unknown table", key(5, 1, 0xC0AA), 0x0011},
    };
    // Each key has one wrong field, so the status names that field. A fresh drive for each case
    // keeps the status of an earlier abort from passing for the current one.
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        AtaDrive d(test::profileFrom(kProfile));
        AtaResult r = d.execute(smartLog(0xD6, 0xE0, 1), c.key);
        EXPECT_FALSE(r.ok());
        EXPECT_EQ(r.registers.error(), ata::kErrorAbort);
        EXPECT_EQ(extendedStatus(d), c.extended);
    }
}

TEST(AtaSctCommands, DataLogHandsOverThePendingTableOnce) {
    AtaDrive d(test::profileFrom(kProfile));
    Bytes data(1024);
    EXPECT_FALSE(d.execute(smartLog(0xD5, 0xE1, 1), data).ok()) << "nothing pending";
    EXPECT_EQ(extendedStatus(d), 0x000B);

    Bytes k = key(5, 1, 0xC005);
    ASSERT_TRUE(d.execute(smartLog(0xD6, 0xE0, 1), k).ok());
    // The buffer holds two sectors, so its size is no reason for the refusal: one sector is
    // pending and two are asked for.
    EXPECT_FALSE(d.execute(smartLog(0xD5, 0xE1, 2), data).ok()) << "more sectors than pending";
    ASSERT_TRUE(d.execute(smartLog(0xD5, 0xE1, 1), data).ok()) << "the refused read consumed nothing";
    EXPECT_EQ(getLe(data, 0, 4), 0x00020001u);
    EXPECT_EQ(getLe(data, 4, 4), 0x44332211u);
    EXPECT_EQ(data[8], 0);
    EXPECT_FALSE(d.execute(smartLog(0xD5, 0xE1, 1), data).ok()) << "read once";
}

TEST(AtaSctCommands, VolatileStatesEndAtPowerOnPersistentOnesAreState) {
    AtaDrive d(test::profileFrom(kProfile));
    // Function 2 returns the feature's state in the registers, low byte in count and high byte in
    // LBA low, and moves no data back.
    auto state = [&d](uint16_t code) {
        Bytes k = key(4, 2, code);
        AtaResult r = d.execute(smartLog(0xD6, 0xE0, 1), k);
        EXPECT_TRUE(r.ok());
        return r.registers.count | (r.registers.lbaLow << 8);
    };
    Bytes volatileSet = key(4, 1, 0xD001, 2, 0);
    Bytes persistentSet = key(4, 1, 0xD804, 1, 1);
    ASSERT_TRUE(d.execute(smartLog(0xD6, 0xE0, 1), volatileSet).ok());
    ASSERT_TRUE(d.execute(smartLog(0xD6, 0xE0, 1), persistentSet).ok());
    EXPECT_EQ(state(0xD001), 2);
    EXPECT_EQ(state(0xD804), 1);
    EXPECT_EQ(d.state().sctFeatures.at(0xD804), 1);
    // A volatile state stays out of the saved drive state, so storing and loading the drive cannot
    // turn it into a persistent one.
    EXPECT_FALSE(d.state().sctFeatures.count(0xD001));
    d.powerCycle();
    // Power-on brings back the profile's 1, not zero and not the volatile 2.
    EXPECT_EQ(state(0xD001), 1);
    EXPECT_EQ(state(0xD804), 1);
    EXPECT_EQ(DriveState::fromJson(d.state().toJson()).sctFeatures, d.state().sctFeatures);
}

TEST(AtaSctCommands, Word206FollowsTheProfile) {
    struct Case {
        const char* extra;
        uint16_t word;
    } cases[] = {
        {R"({})", 0x003D},
        {R"({"sct": {"featureControl": false}})", 0x002D},
        {R"({"sct": {"dataTables": false}})", 0x001D},
        {R"({"features": {"sct": false}})", 0x0000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extra);
        nlohmann::json j = nlohmann::json::parse(kProfile);
        // A merge patch changes the named member and leaves its siblings. Clearing featureControl
        // takes 0x10 out of 0x003D and clearing dataTables takes out 0x20.
        j.merge_patch(nlohmann::json::parse(c.extra));
        AtaDrive d(DriveProfile::fromJson(j));
        EXPECT_EQ(getLe(d.identifyDevice(), 2 * 206, 2), c.word);
    }
    // Feature 0xD001 remains in this profile, so the refusal comes from the switched-off feature
    // control and not from an unknown code.
    nlohmann::json j = nlohmann::json::parse(kProfile);
    j["sct"]["featureControl"] = false;
    AtaDrive gated(DriveProfile::fromJson(j));
    Bytes k = key(4, 2, 0xD001);
    EXPECT_FALSE(gated.execute(smartLog(0xD6, 0xE0, 1), k).ok());
}

}  // namespace ata_sct_test_file
}  // namespace sim::drives
