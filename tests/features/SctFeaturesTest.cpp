// SCT feature control and data tables against the simulated Gen3 SATA drive: the key sectors
// as the drive received them, the states it keeps and the tables it returns.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dravo/core/FeatureStatuses.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/attributes/FeatureAttributes.h"
#include "dravo/features/sct/DataTable.h"
#include "dravo/features/sct/FeatureControl.h"
#include "tests/features/AtaRig.h"
#include "tests/features/SctRig.h"
#include "tests/support/SimMachine.h"

namespace sct_features_test_file {

using dravo::core::Status;
using dravo::features::sct::data_table::DataTable;
using dravo::features::sct::feature_control::FeatureControl;
using featuretest::AtaRig;
using featuretest::SctRecord;
using nlohmann::json;
namespace attrs = dravo::core::attributes;
namespace sctattrs = dravo::features::sct::attributes;

// The rig's drive as product identification leaves one of the maker's Gen3 SATA drives.
struct Gen3Rig : AtaRig {
    // Describes a new drive in memory; the other constructor takes a machine already loaded, which
    // the reload test needs to see a saved state.
    explicit Gen3Rig(const json& drive = featuretest::sctDrive()) : AtaRig(featuretest::ataMachine(drive)) { mark(); }
    explicit Gen3Rig(std::shared_ptr<sim::Machine> loaded) : AtaRig(std::move(loaded)) { mark(); }
    // A plain AtaRig leaves this attribute unset, and feature control then refuses before sending
    // anything. It belongs to the device object, not the drive, so it must be set again after a
    // reload.
    void mark() { device->setAttributeBoolean(attrs::QuarnellGen3SATA(), true); }
    std::vector<SctRecord> sct() const { return featuretest::sctRecords(*machine); }
};

// The first n 16-bit words of a key sector, widened so that they compare directly with lists of
// literals.
std::vector<unsigned> words(const SctRecord& r, std::size_t n)
{
    std::vector<unsigned> w;
    for (std::size_t i = 0; i < n; ++i) w.push_back(r.word(i));
    return w;
}

// Takes an offset in bytes, not words: after five checked words the rest starts at 10, after three
// at 6. An offset at or past the end of the sector also gives true, so this does not prove that a
// sector was sent.
bool zeroFrom(const SctRecord& r, std::size_t byte)
{
    for (std::size_t i = byte; i < r.keySector.size(); ++i)
        if (r.keySector[i] != 0) return false;
    return true;
}

// Word 1 is 1 for a set and 2 for a read, word 2 carries the feature code and word 3 the new
// state. Word 4 is 1 when the state is to persist and 0 when it is volatile; persistent is what a
// caller gets without setting the flag.
TEST(SctFeatureControl, KeySectorsOfSetAndRead)
{
    struct Case {
        const char* name;
        bool volatileFlag;
        std::vector<unsigned> setWords;
    } cases[] = {
        {"persistent", false, {0x0004, 0x0001, 0xD804, 0x0001, 0x0001}},
        {"volatile", true, {0x0004, 0x0001, 0xD804, 0x0001, 0x0000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Gen3Rig rig;
        FeatureControl set(rig.device, 0xD804);
        if (c.volatileFlag) set.attributes.setBoolean(sctattrs::VolatileFlag(), true);
        ASSERT_EQ(set.setValue(1), Status());
        FeatureControl read(rig.device, 0xD804);
        // Starts at a value the drive never returns here, so a read that succeeds without storing
        // a result would show.
        std::uint16_t value = 0xFFFF;
        ASSERT_EQ(read.readValue(value), Status());
        EXPECT_EQ(value, 1);

        const auto sent = rig.sct();
        ASSERT_EQ(sent.size(), 2u) << "no data read after either key sector";
        EXPECT_EQ(words(sent[0], 5), c.setWords);
        EXPECT_TRUE(zeroFrom(sent[0], 10));
        // A read leaves the state and option words at zero, whichever way the value was set
        // before.
        EXPECT_EQ(words(sent[1], 5), std::vector<unsigned>({0x0004, 0x0002, 0xD804, 0, 0}));
        EXPECT_TRUE(zeroFrom(sent[1], 10));
    }
}

// The expected states are those sctDrive puts in its profile, so the two lists must be changed
// together.
TEST(SctFeatureControl, ReadsTheDrivesStates)
{
    Gen3Rig rig;
    struct Case {
        std::uint16_t code;
        std::uint16_t state;
    } cases[] = {{0xD001, 1}, {0xD003, 4500}, {0xD004, 3200}, {0xD804, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        FeatureControl control(rig.device, c.code);
        std::uint16_t value = 0;
        ASSERT_EQ(control.readValue(value), Status());
        EXPECT_EQ(value, c.state);
    }
    // Comes after the loop because the loop expects 0xD001 still at its initial 1. One object
    // serves for both the set and the read, so a control can be used again.
    FeatureControl mode(rig.device, 0xD001);
    ASSERT_EQ(mode.setValue(2), Status());
    std::uint16_t value = 0;
    ASSERT_EQ(mode.readValue(value), Status());
    EXPECT_EQ(value, 2);
}

// Each row gets a fresh drive that refuses for a reason of its own. The last one switches feature
// control off through sctDrive's patch, which leaves the features and tables in the profile.
TEST(SctFeatureControl, DriveRefusalsReachTheCallerAndLeaveTheValue)
{
    struct Case {
        const char* name;
        json drive;
        std::uint16_t code;
        bool set;
        std::uint16_t state;
    } cases[] = {
        {"a state outside the allowed ones", featuretest::sctDrive(), 0xD001, true, 3},
        {"a read-only code", featuretest::sctDrive(), 0xD003, true, 10},
        {"a code the drive lacks", featuretest::sctDrive(), 0xD0AA, false, 0},
        {"no feature control in word 206", featuretest::sctDrive({{"sct", {{"featureControl", false}}}}), 0xD804,
         false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Gen3Rig rig(c.drive);
        FeatureControl control(rig.device, c.code);
        // A marker value that must survive a failed read. The rows that set a state never pass it
        // on.
        std::uint16_t value = 0x5A5A;
        const Status status = c.set ? control.setValue(c.state) : control.readValue(value);
        EXPECT_EQ(status.code, 10) << status.toString();
        EXPECT_EQ(value, 0x5A5A);
    }
}

// Sets one feature persistently and another volatile on a drive loaded from a file, then loads the
// file again. 0xD804 keeps its new 1 instead of the profile's 0, while 0xD001 falls back from 2 to
// the profile's 1.
TEST(SctFeatureControl, PersistentSetSurvivesAReloadVolatileDoesNot)
{
    ::testsupport::TempDir dir;
    const std::string file = dir.file("machine.json");
    ::testsupport::writeFile(file, featuretest::ataMachine(featuretest::sctDrive()).dump());
    {
        Gen3Rig rig(sim::Machine::fromFile(file));
        ASSERT_EQ(FeatureControl(rig.device, 0xD804).setValue(1), Status());
        FeatureControl mode(rig.device, 0xD001);
        mode.attributes.setBoolean(sctattrs::VolatileFlag(), true);
        ASSERT_EQ(mode.setValue(2), Status());
        std::uint16_t value = 0;
        ASSERT_EQ(FeatureControl(rig.device, 0xD001).readValue(value), Status());
        EXPECT_EQ(value, 2) << "a volatile state holds while the drive runs";
    }
    // The first rig ended with the block, so only what reached the file is left.
    Gen3Rig reloaded(sim::Machine::fromFile(file));
    std::uint16_t tracking = 0, mode = 0;
    ASSERT_EQ(FeatureControl(reloaded.device, 0xD804).readValue(tracking), Status());
    ASSERT_EQ(FeatureControl(reloaded.device, 0xD001).readValue(mode), Status());
    EXPECT_EQ(tracking, 1);
    EXPECT_EQ(mode, 1) << "the profile's state again";
}

// The three blocks follow the order of the checks: Gen3 SATA first, then the maker, then the
// feature code. Each expects an empty command log, so a refusal costs the drive nothing.
TEST(SctFeatureControl, RefusedBeforeAnythingIsSent)
{
    {
        SCOPED_TRACE("not a Gen3 SATA drive");
        // The plain rig is used on purpose: the drive is the same, but the Gen3 attribute is
        // missing.
        AtaRig rig(featuretest::ataMachine(featuretest::sctDrive()));
        FeatureControl control(rig.device, 0xD804);
        EXPECT_EQ(control.canRun(), dravo::features::statuses::featureNotSupportedByDrive());
        EXPECT_EQ(control.getStatus(), Status()) << "canRun keeps no status";
        EXPECT_EQ(control.setValue(1), dravo::features::statuses::featureNotSupportedByDrive());
        EXPECT_TRUE(rig.sent().empty());
    }
    {
        SCOPED_TRACE("Gen3 but not the maker's: the transport's check follows");
        Gen3Rig rig;
        rig.device->setAttributeBoolean(attrs::Quarnell(), false);
        EXPECT_EQ(FeatureControl(rig.device, 0xD804).setValue(1), dravo::features::statuses::notQuarnellSsd());
        EXPECT_TRUE(rig.sent().empty());
    }
    {
        SCOPED_TRACE("no feature code");
        Gen3Rig rig;
        FeatureControl control(rig.device, 0xD804);
        // The constructor stores its code as an attribute, so removing that attribute is how this
        // case is reached.
        control.attributes.remove(sctattrs::FeatureCode());
        const Status status = control.setValue(1);
        EXPECT_EQ(status, Status(10, 56, ""));
        // The comparison above succeeds although its message is empty, so equality of statuses
        // ignores the text and the message needs a check of its own.
        EXPECT_EQ(status.message, "Invalid SCT Feature Control command.");
        EXPECT_TRUE(rig.sent().empty());
    }
}

// A table read takes two commands: a key sector naming the table, then a log read that fetches one
// 512-byte sector from log 0xE1.
TEST(SctDataTable, ReadsTheProfilesTables)
{
    for (std::uint16_t table : {0xC005, 0xC006}) {
        SCOPED_TRACE(table);
        Gen3Rig rig;
        DataTable reader(rig.device);
        reader.setTableId(table);
        ASSERT_EQ(reader.readDataTable(), Status());
        const auto sent = rig.sct();
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_EQ(words(sent[0], 3), std::vector<unsigned>({0x0005, 0x0001, table}));
        EXPECT_TRUE(zeroFrom(sent[0], 6));
        EXPECT_EQ(std::vector<int>({sent[1].features, sent[1].count, sent[1].lbaLow}), std::vector<int>({0xD5, 1, 0xE1}));
        // The low byte of the table id is the seed sctDrive used for it: 0xC005 gives 5 and 0xC006
        // gives 6.
        std::vector<std::uint8_t> expected = featuretest::latencyTable(table & 0xFF);
        expected.resize(512, 0);
        ASSERT_EQ(reader.sct.data.size(), 512u);
        EXPECT_EQ(std::vector<std::uint8_t>(reader.sct.data.data(), reader.sct.data.data() + 512), expected);
    }
}

TEST(SctDataTable, FailuresSendNoRead)
{
    {
        SCOPED_TRACE("no table id");
        Gen3Rig rig;
        DataTable reader(rig.device);
        const Status status = reader.readDataTable();
        EXPECT_EQ(status, Status(10, 55, ""));
        EXPECT_EQ(status.message, "Invalid SCT Data Table command.");
        EXPECT_TRUE(rig.sent().empty());
    }
    {
        SCOPED_TRACE("the key sector is aborted");
        // Makes the drive abort the write of the key sector. The journal still records the aborted
        // command, so one entry means that the data read never followed.
        Gen3Rig rig(featuretest::sctDrive({{"faults", {{{"opcode", "0xB0"}, {"subcode", "0xD6"}}}}}));
        DataTable reader(rig.device);
        reader.setTableId(0xC005);
        EXPECT_EQ(reader.readDataTable().code, 10);
        const auto sent = rig.sct();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].features, 0xD6);
        EXPECT_EQ(reader.sct.data.size(), 0u);
    }
    {
        SCOPED_TRACE("a table the drive lacks");
        Gen3Rig rig;
        DataTable reader(rig.device);
        // The profile holds 0xC005, 0xC006 and 0xC0FF only. The key sector does go out, and the
        // drive's refusal stops the read.
        reader.setTableId(0xC007);
        EXPECT_EQ(reader.readDataTable().code, 10);
        EXPECT_EQ(rig.sct().size(), 1u);
    }
}

}  // namespace sct_features_test_file
