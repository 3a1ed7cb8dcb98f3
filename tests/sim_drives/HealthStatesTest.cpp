// The drives' health answers at the standards' offsets: NVMe page 02h with every field the
// profile sets, the maker's pages CAh and C5h, the timed-workload resets of both protocols, and
// the machine-file shorthands for drives in a given state.
#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "platform/sim/drives/AtaDrive.h"
#include "platform/sim/drives/NvmeController.h"
#include "platform/sim/drives/ProfileSchema.h"
#include "tests/sim_drives/DriveTestSupport.h"

namespace sim::drives {
namespace health_states_test_file {

using nlohmann::json;

json nvmeProfile(const json& health)
{
    return {{"protocol", "NVMe"}, {"model", "ORVIK QN760 NVMe 1TB"}, {"serial", "QN760H1"}, {"firmware", "QN20"},
            {"capacityBlocks", 1000000},  {"nvme", {{"vid", "0x2B1A"}}},         {"health", health}};
}

json ataProfile(const json& health)
{
    return {{"protocol", "ATA"},   {"model", "ORVIK QN545 SATA 512GB"}, {"serial", "QN545H1"},
            {"firmware", "QN10"},  {"capacityBlocks", 1000000},        {"health", health}};
}

NvmeCommand command(uint8_t opcode, uint32_t cdw10, uint32_t cdw11 = 0)
{
    NvmeCommand c;
    c.opcode = opcode;
    c.nsid = 0xFFFFFFFF;
    c.cdw[0] = cdw10;
    c.cdw[1] = cdw11;
    return c;
}

NvmeResult readLog(NvmeController& n, uint8_t lid, uint32_t bytes, Bytes& out)
{
    out.assign(bytes, 0xEE);
    const uint32_t numd = (bytes + 3) / 4 - 1;
    return n.submitAdmin(command(0x02, lid | ((numd & 0xFFFF) << 16), numd >> 16).toBytes(), out);
}

AtaTaskFile smart(uint8_t subcommand, uint8_t lbaLow = 0)
{
    AtaTaskFile t{};
    t.command = 0xB0;
    t.features = subcommand;
    t.count = 1;
    t.lbaLow = lbaLow;
    t.lbaMid = 0x4F;
    t.lbaHigh = 0xC2;
    return t;
}

// The raw value of attribute `id` in a SMART READ DATA sector or page CAh (12-byte entries,
// raw at bytes 5-10), or -1 when the table lacks it.
int64_t rawOf(const Bytes& table, std::size_t first, std::size_t entries, uint8_t id)
{
    for (std::size_t n = 0; n < entries; ++n)
        if (table[first + 12 * n] == id) return static_cast<int64_t>(getLe(table, first + 12 * n + 5, 6));
    return -1;
}

TEST(HealthStates, HealthPageCarriesEveryProfileField)
{
    NvmeController n(DriveProfile::fromJson(nvmeProfile(
        {{"temperatureC", 30}, {"enduranceGroupWarning", 0x0D}, {"warningTemperatureTime", 11},
         {"criticalTemperatureTime", 12}, {"temperatureSensorsC", {31, 32, -20}}, {"thermalManagement", {1, 2, 3, 4}},
         {"powerOnHours", 5}, {"high", {{"powerOnHours", 9}, {"mediaErrors", 2}}}})));
    Bytes page;
    ASSERT_TRUE(readLog(n, 0x02, 512, page).ok());
    EXPECT_EQ(getLe(page, 1, 2), 303u);
    EXPECT_EQ(page[6], 0x0D);
    EXPECT_EQ(getLe(page, 128, 8), 5u);
    EXPECT_EQ(getLe(page, 136, 8), 9u);
    EXPECT_EQ(getLe(page, 168, 8), 2u);
    EXPECT_EQ(getLe(page, 192, 4), 11u);
    EXPECT_EQ(getLe(page, 196, 4), 12u);
    EXPECT_EQ(getLe(page, 200, 2), 304u);
    EXPECT_EQ(getLe(page, 202, 2), 305u);
    EXPECT_EQ(getLe(page, 204, 2), 253u);
    EXPECT_EQ(getLe(page, 206, 2), 0u);  // sensor 4 not implemented
    EXPECT_EQ(getLe(page, 216, 4), 1u);
    EXPECT_EQ(getLe(page, 228, 4), 4u);
}

TEST(HealthStates, VendorPagesAndTheirAbsence)
{
    NvmeController n(DriveProfile::fromJson(
        nvmeProfile({{"temperatureStatistics", {35, 0, 1, 70, 20, 0, 0, 0, 0, 0, 85, 0, 0, -5}},
                     {"smartAttributes", {{{"id", 0xE2}, {"raw", 4096}}, {{"id", 0x09}, {"raw", 7}}}}})));
    Bytes page;
    ASSERT_TRUE(readLog(n, 0xC5, 112, page).ok());
    EXPECT_EQ(getLe(page, 24, 8), 70u);
    EXPECT_EQ(getLe(page, 80, 8), 85u);
    EXPECT_EQ(getLe(page, 104, 8), static_cast<uint64_t>(-5));
    ASSERT_TRUE(readLog(n, 0xCA, 516, page).ok());
    EXPECT_EQ(rawOf(page, 0, 43, 0xE2), 4096);
    EXPECT_EQ(page[12], 0x09);
    EXPECT_EQ(page[24], 0x00);

    NvmeController bare(DriveProfile::fromJson(nvmeProfile(json::object())));
    const NvmeResult none = readLog(bare, 0xC5, 112, page);
    EXPECT_EQ(none.cqe.sct(), 1);
    EXPECT_EQ(none.cqe.sc(), 0x09);  // Invalid Log Page
    ASSERT_TRUE(readLog(bare, 0xCA, 516, page).ok());
    EXPECT_EQ(rawOf(page, 0, 43, 0xE2), 0xFFFF);  // a measurement never started
}

TEST(HealthStates, VendorFeatureD5RestartsTheTimedWorkload)
{
    NvmeController n(DriveProfile::fromJson(nvmeProfile(
        {{"smartAttributes", {{{"id", 0xE2}, {"raw", 4096}}, {{"id", 0xE3}, {"raw", 40}}, {{"id", 0xE4}, {"raw", 600}}}}})));
    Bytes none;
    EXPECT_FALSE(n.submitAdmin(command(0x09, 0xD5, 3).toBytes(), none).ok());
    ASSERT_TRUE(n.submitAdmin(command(0x09, 0xD5, 1).toBytes(), none).ok());
    Bytes page;
    ASSERT_TRUE(readLog(n, 0xCA, 516, page).ok());
    EXPECT_EQ(rawOf(page, 0, 43, 0xE2), 0xFFFF);
    EXPECT_EQ(rawOf(page, 0, 43, 0xE3), 0xFFFF);
    EXPECT_EQ(rawOf(page, 0, 43, 0xE4), 0);
}

TEST(HealthStates, OffLineSubcommand40hRestartsTheTimedWorkload)
{
    AtaDrive d(DriveProfile::fromJson(ataProfile(
        {{"smartAttributes", {{{"id", 0xE2}, {"raw", 4096}}, {{"id", 0xE3}, {"raw", 40}}, {{"id", 0xE4}, {"raw", 600}}}}})));
    Bytes sector(512);
    ASSERT_TRUE(d.execute(smart(0xD4, 0x01), {}).ok());  // another off-line routine changes nothing
    ASSERT_TRUE(d.execute(smart(0xD0), sector).ok());
    EXPECT_EQ(rawOf(sector, 2, 30, 0xE2), 4096);
    ASSERT_TRUE(d.execute(smart(0xD4, 0x40), {}).ok());
    ASSERT_TRUE(d.execute(smart(0xD0), sector).ok());
    EXPECT_EQ(rawOf(sector, 2, 30, 0xE2), 0xFFFF);
    EXPECT_EQ(rawOf(sector, 2, 30, 0xE3), 0xFFFF);
    EXPECT_EQ(rawOf(sector, 2, 30, 0xE4), 0);
    uint8_t sum = 0;
    for (uint8_t b : sector) sum = static_cast<uint8_t>(sum + b);
    EXPECT_EQ(sum, 0);
}

TEST(HealthStates, ShorthandsSetTheFieldsOfEitherProtocol)
{
    {
        AtaDrive d(DriveProfile::fromJson(ataProfile({{"conditions", {"failingAttribute", "wornOut", "belowFreezing"}},
                                                      {"errorString", "SELF TEST FAILED"}})));
        Bytes sector(512), thresholds(512), id(512);
        ASSERT_TRUE(d.execute(smart(0xD0), sector).ok());
        ASSERT_TRUE(d.execute(smart(0xD1), thresholds).ok());
        bool prefailureAtThreshold = false;
        for (std::size_t n = 0; n < 30; ++n) {
            const std::size_t at = 2 + 12 * n;
            if (sector[at] != 0 && (sector[at + 1] & 1) && sector[at + 3] <= thresholds[at + 1]) prefailureAtThreshold = true;
        }
        EXPECT_TRUE(prefailureAtThreshold);
        EXPECT_EQ(rawOf(sector, 2, 30, 0xE4), 0);
        EXPECT_GT(rawOf(sector, 2, 30, 0xE2), 0);
        EXPECT_EQ(rawOf(sector, 2, 30, 0xC2) & 0xFFFF, 0xFFF6);
        AtaTaskFile identify{};
        identify.command = 0xEC;
        ASSERT_TRUE(d.execute(identify, id).ok());
        // The maker's words 140-149 hold the text as an ATA string.
        EXPECT_EQ(getAtaString(id, 2 * 140, 20).substr(0, 16), "SELF TEST FAILED");
    }
    {
        NvmeController n(DriveProfile::fromJson(
            nvmeProfile({{"conditions", {"backupFailed", "belowFreezing"}}, {"errorString", "SELF TEST FAILED"}})));
        Bytes page;
        ASSERT_TRUE(readLog(n, 0x02, 512, page).ok());
        EXPECT_EQ(page[0], 0x10);
        EXPECT_EQ(getLe(page, 1, 2), 263u);
        Bytes identify(4096);
        ASSERT_TRUE(n.submitAdmin(command(0x06, 0x01).toBytes(), identify).ok());
        EXPECT_EQ(std::string(identify.begin() + 3072 + 5, identify.begin() + 3072 + 21), "SELF TEST FAILED");
    }
}

TEST(HealthStates, UnknownShorthandIsRefusedAtLoad)
{
    EXPECT_THROW(validateProfile(nvmeProfile({{"conditions", {"melted"}}}), "."), std::exception);
    EXPECT_NO_THROW(validateProfile(nvmeProfile({{"conditions", {"readOnly"}}, {"errorString", "X"}}), "."));
    // One composite temperature cannot be over its threshold and below freezing at once.
    try {
        validateProfile(nvmeProfile({{"conditions", {"temperatureExceeded", "belowFreezing"}}}), ".");
        ADD_FAILURE() << "a drive both over its temperature threshold and below freezing was taken";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("health.conditions"), std::string::npos) << e.what();
    }
}

// The NVMe warnings of tests/machines/health-states.json as a host reads page 02h, decoded here
// at the base specification's offsets: critical warning (byte 0), composite temperature in
// kelvins (bytes 1-2), available spare (3) and its threshold (4). Each warning bit agrees with
// the fields it stands for, the over threshold being what Get Features 04h answers; a host that
// raises that threshold above the temperature sees the bit clear.
TEST(HealthStates, NvmeWarningBitsAgreeWithTheFieldsOfThePage)
{
    std::ifstream in(std::string(VANTREL_SOURCE_DIR) + "/tests/machines/health-states.json");
    const json machine = json::parse(in);
    auto driveOf = [&machine](const std::string& serial) {
        for (const auto& disk : machine["disks"])
            if (disk["drive"].value("serial", "") == serial) return disk["drive"];
        ADD_FAILURE() << "no drive " << serial;
        return json::object();
    };
    auto overThreshold = [](NvmeController& n) {
        Bytes none(4096);
        return n.submitAdmin(command(0x0A, 0x04).toBytes(), none).cqe.dw0 & 0xFFFF;
    };
    struct Case {
        const char* serial;
        uint8_t warning;  // the bits of byte 0 that the drive's state sets
    } cases[] = {
        {"QN760H000011", 0x00},
        {"QN760H000012", 0x01},
        {"QN760H000013", 0x02},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.serial);
        NvmeController n(DriveProfile::fromJson(driveOf(c.serial)));
        Bytes page;
        ASSERT_TRUE(readLog(n, 0x02, 512, page).ok());
        const unsigned kelvin = page[1] | page[2] << 8;
        const unsigned spare = page[3];
        const unsigned spareThreshold = page[4];
        const unsigned over = overThreshold(n);
        EXPECT_EQ(page[0] & 0x03, c.warning);
        EXPECT_EQ((page[0] & 0x01) != 0, spare < spareThreshold) << spare << "% against " << spareThreshold << "%";
        EXPECT_EQ((page[0] & 0x02) != 0, kelvin >= over) << kelvin << " K against " << over << " K";

        // Raised above the temperature, the threshold is no longer exceeded.
        ASSERT_TRUE(n.submitAdmin(command(0x09, 0x04, kelvin + 10).toBytes(), page).ok());
        ASSERT_TRUE(readLog(n, 0x02, 512, page).ok());
        EXPECT_EQ(page[0] & 0x02, 0);
        EXPECT_EQ(page[0] & 0x01, c.warning & 0x01);
    }
    struct Edge {
        const char* what;
        json health;
        uint8_t warning;
    } edges[] = {
        // A spare threshold of 0 has no spare below it: the condition makes it 1.
        {"a spare threshold of 0", {{"conditions", {"spareBelowThreshold"}}, {"availableSpareThreshold", 0}}, 0x01},
        {"a spare at its threshold", {{"availableSpare", 10}, {"availableSpareThreshold", 10}}, 0x00},
        // 70 degrees C is 343 K, the over threshold a controller starts with.
        {"a temperature at its threshold", {{"temperatureC", 70}}, 0x02},
        {"a temperature below its threshold", {{"temperatureC", 69}}, 0x00},
    };
    for (const auto& e : edges) {
        SCOPED_TRACE(e.what);
        NvmeController n(DriveProfile::fromJson(nvmeProfile(e.health)));
        Bytes page;
        ASSERT_TRUE(readLog(n, 0x02, 512, page).ok());
        EXPECT_EQ(page[0] & 0x03, e.warning);
        EXPECT_EQ((page[0] & 0x01) != 0, page[3] < page[4]);
        EXPECT_EQ((page[0] & 0x02) != 0, static_cast<unsigned>(page[1] | page[2] << 8) >= overThreshold(n));
    }
}

}  // namespace health_states_test_file
}  // namespace sim::drives
