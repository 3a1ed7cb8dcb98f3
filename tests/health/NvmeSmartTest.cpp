// NVMe SMART against the simulated controller: the maker's attribute page, the SMART / Health
// records with their identifiers and version gates, the checks and the timed-workload reset.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dravo/commands/nvme/Command.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/CommandResult.h"
#include "dravo/features/smart/NVMeSMART.h"
#include "dravo/features/smart/SMART.h"
#include "tests/features/NvmeRig.h"
#include "tests/health/SmartLookup.h"

namespace nvme_smart_test_file {

using dravo::core::Status;
using dravo::features::smart::NVMeSMART;
using dravo::features::smart::SmartAttributeList;
using featuretest::NvmeRig;
using nlohmann::json;
namespace coreattrs = dravo::core::attributes;
namespace sa = dravo::features::smart::attributes;

// Keeps every exchange, so the tests can read back what was sent.
struct Rig : NvmeRig {
    // The default argument lets a test write plain Rig for the stock machine, while explicit keeps
    // a json document from turning into a rig by accident.
    explicit Rig(const json& document = featuretest::nvmeMachine()) : NvmeRig(document)
    {
        // Raised here, before a test sends its own commands, because pagesRead and the reset test
        // look into the history afterwards. If the limit were too short, the older of two log
        // reads could be gone by then and the page lists would no longer match.
        device->getCommandHistory().setLimit(64);
    }
};

// The given object replaces the drive's whole "health" entry and is not merged into it. Keys a
// test leaves out therefore do not come from nvmeDrive(), and a test has to name each health value
// it relies on.
json driveWithHealth(const json& health)
{
    json drive = featuretest::nvmeDrive();
    drive["health"] = health;
    return drive;
}

// The log identifiers of the Get Log Page commands the device sent, in order.
std::vector<unsigned> pagesRead(const dravo::core::Device& device)
{
    std::vector<unsigned> out;
    for (const auto& r : device.getCommandHistory().getResults()) {
        // The history holds commands through their base type, so the cast yields null for one that
        // is not an NVMe command, and such entries are passed over.
        const auto* c = dynamic_cast<const dravo::commands::nvme::Command*>(r.command.get());
        // The opcode is the low byte of CDW0 and 02h is Get Log Page; the log identifier is the
        // low byte of CDW10. The higher bits of both words carry other fields, such as the command
        // identifier and the transfer length, so the comparisons need the masks.
        if (c && (c->submissionEntry.cdw0 & 0xFF) == 0x02) out.push_back(c->submissionEntry.cdw10 & 0xFF);
    }
    return out;
}

// Reads the ID attribute, not the record's name member that find() compares. Order and duplicates
// are kept, so comparing the result with a list checks the sequence as well as the content.
std::vector<std::string> ids(const SmartAttributeList& list)
{
    std::vector<std::string> out;
    for (const auto& r : list) out.push_back(r->attributes.getString(sa::ID()));
    return out;
}

// The pointer belongs to the list and dies with it, so callers keep the list in a named variable
// instead of passing the temporary from getSmartAttributes(). The match is exact and the first one
// wins; null means no record has that name.
const dravo::features::smart::SmartAttributeRecord* find(const SmartAttributeList& list, const std::string& id)
{
    for (const auto& r : list)
        if (r->name == id) return r.get();
    return nullptr;
}

TEST(NvmeSmart, TheMakersPageUpToItsLastEntry)
{
    json table = json::array();
    // Fills 43 entries with the identifiers 40h to 6Ah; the lines below then overwrite the first
    // three and the last. Index 42 has to come back intact, which fails if the decoder stops one
    // entry early.
    for (int i = 0; i < 43; ++i) table.push_back({{"id", 0x40 + i}, {"current", 90}, {"raw", i}});
    table[0] = {{"id", 0xF4}, {"current", 100}, {"raw", 3}};
    table[1] = {{"id", 0xF5}, {"raw", 0xFFFFFFFFFFFFull}};
    table[2] = {{"id", 0xF6}, {"raw", 3}};
    table[42] = {{"id", 0x09}, {"current", 100}, {"raw", 10000}};
    Rig rig(featuretest::nvmeMachine(driveWithHealth({{"smartAttributes", table}})));
    NVMeSMART smart(rig.device);
    ASSERT_EQ(smart.readSmart(), Status());
    // The health switch was not touched, so the vendor page is the sole log read, and further down
    // only its payload is present.
    EXPECT_EQ(pagesRead(*rig.device), (std::vector<unsigned>{0xCA}));
    const SmartAttributeList list = smart.getSmartAttributes();
    ASSERT_EQ(list.size(), 43u);
    // F4 counts in units of 2^25 bytes: 3 * 33554432 = 100663296.
    EXPECT_EQ(list[0]->attributes.getUInt64(sa::RawBytes()), 100663296u);
    // 48 bits of raw value shifted by 25 do not fit 64 bits: the byte count holds at the top.
    EXPECT_EQ(list[1]->attributes.getUInt64(sa::RawBytes()), ~0ull);
    // F6 carries the same raw value 3 as F4 but gets no byte count, so RawBytes depends on the
    // identifier and not on the value.
    EXPECT_FALSE(list[2]->attributes.contains(sa::RawBytes()));
    const auto& last = *list[42];
    // The identifier is text with two hexadecimal digits, so 09h keeps its leading zero. A lookup
    // with "9" would not find it.
    EXPECT_EQ(last.attributes.getString(sa::ID()), "09");
    EXPECT_EQ(last.attributes.getUInt64(sa::Raw()), 10000u);
    EXPECT_EQ(last.attributes.getUInt32(sa::Normalized()), 100u);
    EXPECT_EQ(last.attributes.getString(sa::Action()), "Pass");
    EXPECT_EQ(last.attributes.getString(sa::Description()), "Power-On Hours Count");
    EXPECT_EQ(smart.getSmartPayloads().count("SMART_Attributes"), 1u);
    EXPECT_EQ(smart.getSmartPayloads().count("SMART_Health"), 0u);
}

TEST(NvmeSmart, HealthRecordsInOrderWithTheVersionGates)
{
    // The 27 records that need no version flag. The order is the one the decoder emits and is not
    // numeric: FF comes after the counters and before the warning bits 300 to 304.
    const std::vector<std::string> always = {"100", "102", "104", "11F", "12F", "13F", "14F", "15F", "16F",
                                             "17F", "18F", "19F", "1AF", "1C7", "1C9", "1CB", "1CD", "1CF",
                                             "1D1", "1D3", "1D5", "FF",  "300", "301", "302", "303", "304"};
    // The same list plus ten gated records: 105, 308, 309, 30A, 1BF, 1C3, 1D7, 1DB, 1DF and 1E3.
    // They sit in the middle and not at the end, for instance 308 to 30A directly after 105, so a
    // new record must be placed here exactly where the decoder emits it.
    const std::vector<std::string> all = {"100", "102", "104", "105", "308", "309", "30A", "11F", "12F", "13F",
                                          "14F", "15F", "16F", "17F", "18F", "19F", "1AF", "1BF", "1C3", "1C7",
                                          "1C9", "1CB", "1CD", "1CF", "1D1", "1D3", "1D5", "1D7", "1DB", "1DF",
                                          "1E3", "FF",  "300", "301", "302", "303", "304"};
    struct Case {
        const char* name;
        bool v12, v13, v14;
        std::vector<std::string> expected;
    } cases[] = {
        {"no version", false, false, false, always},
        {"every version", true, true, true, all},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.device->setAttributeBoolean(coreattrs::NVMe1Point2OrGreater(), c.v12);
        rig.device->setAttributeBoolean(coreattrs::NVMe1Point3OrGreater(), c.v13);
        rig.device->setAttributeBoolean(coreattrs::NVMe1Point4OrGreater(), c.v14);
        // Turns the vendor page off, so that only log 02h is read and the identifiers can be
        // compared with the health records alone.
        rig.device->setAttributeBoolean(coreattrs::QuarnellNVMe(), false);
        NVMeSMART smart(rig.device);
        smart.setIncludeNVMeSmartHealthLog(true);
        ASSERT_EQ(smart.readSmart(), Status());
        EXPECT_EQ(pagesRead(*rig.device), (std::vector<unsigned>{0x02}));
        EXPECT_EQ(ids(smart.getSmartAttributes()), c.expected);
    }
    // A default rig with just the 1.3 flag set must list 1D7 but neither 1BF nor 105. A single
    // gate shared by all the extra records would pass the two cases above and fail here. The
    // vendor page is not switched off this time, hence the search by name instead of a comparison
    // of the full list.
    Rig rig;
    rig.device->setAttributeBoolean(coreattrs::NVMe1Point3OrGreater(), true);
    NVMeSMART smart(rig.device);
    smart.setIncludeNVMeSmartHealthLog(true);
    ASSERT_EQ(smart.readSmart(), Status());
    const SmartAttributeList list = smart.getSmartAttributes();
    EXPECT_NE(find(list, "1D7"), nullptr);
    EXPECT_EQ(find(list, "1BF"), nullptr);
    EXPECT_EQ(find(list, "105"), nullptr);
}

// One identifier looked up gives the record the whole list holds first under it, field for
// field: the maker's page before the health records (both can hold "FF"), an identifier twice on
// the page, a health record alone, and one that neither holds.
TEST(NvmeSmart, ALookupGivesTheListsFirstRecordOfThatIdentifier)
{
    // AB appears twice with raw values 1 and 3, so a lookup that took the last match would return
    // the wrong record. FF is on the page and also among the health records.
    const json table = json::array({{{"id", 0xAB}, {"current", 90}, {"raw", 1}},
                                     {{"id", 0xFF}, {"current", 80}, {"raw", 2}},
                                     {{"id", 0xAB}, {"current", 70}, {"raw", 3}},
                                     {{"id", 0xF4}, {"current", 100}, {"raw", 4}}});
    for (const bool health : {false, true}) {
        SCOPED_TRACE(health ? "with the health records" : "the maker's page alone");
        Rig rig(featuretest::nvmeMachine(driveWithHealth({{"smartAttributes", table}})));
        // Makes 1D7 part of the health records, so that the lookup also covers a record behind a
        // version gate.
        rig.device->setAttributeBoolean(coreattrs::NVMe1Point3OrGreater(), true);
        NVMeSMART smart(rig.device);
        smart.setIncludeNVMeSmartHealthLog(health);
        ASSERT_EQ(smart.readSmart(), Status());
        // With the switch off, "100" and "1D7" have no record and the lookup must give null; with
        // it on, both must be found. "0A" is null in both rounds.
        smart_lookup::expectLookupsMatchTheList(smart, {"AB", "FF", "F4", "100", "1D7", "0A"});
    }
}

TEST(NvmeSmart, HealthFieldsAndWarningBits)
{
    // In the first case 1Fh sets bits 0 to 4, which fails 300 to 304 and makes FF read 5; 0Dh sets
    // bits 0, 2 and 3, which fails 308 to 30A and makes 105 read 3. The second case sets only bit
    // 5 and bit 1, which no record looks at, so both summaries stay 0 and nothing fails.
    struct Case {
        const char* name;
        int critical, endurance;
        std::uint64_t ff;
        const char* ffAction;
        std::vector<std::string> failingBits;
        std::uint64_t summary;
    } cases[] = {
        {"all five warnings", 0x1F, 0x0D, 5, "Fail", {"300", "301", "302", "303", "304", "308", "309", "30A"}, 3},
        {"bits the records do not read", 0x20, 0x02, 0, "Pass", {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(featuretest::nvmeMachine(driveWithHealth(
            {{"criticalWarning", c.critical}, {"enduranceGroupWarning", c.endurance}, {"temperatureC", 27},
             {"availableSpare", 90}, {"availableSpareThreshold", 10}, {"dataUnitsRead", 2},
             {"powerOnHours", 7}, {"high", {{"powerOnHours", 1}}}, {"warningTemperatureTime", 11},
             {"thermalManagement", {1, 2, 3, 4}}, {"temperatureSensorsC", {30, 31}}})));
        // The version flags are needed for 105, 308 to 30A and the other gated records read below.
        // The two lambdas dereference find() without a null check, so a record that is absent
        // would crash the test instead of failing it.
        rig.device->setAttributeBoolean(coreattrs::NVMe1Point4OrGreater(), true);
        rig.device->setAttributeBoolean(coreattrs::NVMe1Point2OrGreater(), true);
        NVMeSMART smart(rig.device);
        smart.setIncludeNVMeSmartHealthLog(true);
        ASSERT_EQ(smart.readSmart(), Status());
        const SmartAttributeList list = smart.getSmartAttributes();
        const auto raw = [&](const char* id) { return find(list, id)->attributes.getUInt64(sa::Raw()); };
        const auto action = [&](const char* id) { return find(list, id)->attributes.getString(sa::Action()); };
        EXPECT_EQ(raw("FF"), c.ff);
        EXPECT_EQ(action("FF"), c.ffAction);
        EXPECT_EQ(raw("105"), c.summary);
        std::vector<std::string> failing;
        // The identifiers are visited in the order the expected lists use, because the vectors are
        // compared element by element.
        for (const char* bit : {"300", "301", "302", "303", "304", "308", "309", "30A"})
            if (action(bit) == "Fail") failing.push_back(bit);
        EXPECT_EQ(failing, c.failingBits);

        EXPECT_EQ(raw("100"), 27u);
        // The signed type is what lets the same record hold a temperature below zero.
        EXPECT_EQ(find(list, "100")->attributes.get(sa::Raw()).getType(), "sint64");
        EXPECT_EQ(find(list, "100")->attributes.getString(dravo::core::Attribute("Units", "", "")), "degree C");
        EXPECT_EQ(raw("102"), 90u);
        EXPECT_EQ(find(list, "102")->attributes.getUInt64(sa::Threshold()), 10u);
        EXPECT_EQ(raw("11F"), 2u);
        // A data unit stands for 1000 blocks of 512 bytes, so 2 units are 2 * 512000 = 1024000
        // bytes.
        EXPECT_EQ(find(list, "11F")->attributes.getUInt64(sa::RawBytes()), 1024000u);
        EXPECT_EQ(raw("17F"), 7u);  // the upper half of the counter is not read
        EXPECT_EQ(raw("1BF"), 11u);
        // 30 degrees C plus 273 gives 303, whereas record 100 above is converted and reads 27.
        EXPECT_EQ(raw("1C7"), 303u);  // sensors stay in kelvin
        EXPECT_EQ(raw("1C9"), 304u);
        // The drive was given the thermal values 1, 2, 3, 4; distinct numbers show that 1DB takes
        // the second and 1E3 the fourth.
        EXPECT_EQ(raw("1DB"), 2u);
        EXPECT_EQ(raw("1E3"), 4u);
        EXPECT_EQ(find(list, "11F")->attributes.getString(sa::Description()), "Data Units Read");
    }
}

TEST(NvmeSmart, BelowFreezingTheTemperatureRecordIsNegative)
{
    Rig rig(featuretest::nvmeMachine(driveWithHealth({{"temperatureC", -10}})));
    NVMeSMART smart(rig.device);
    smart.setIncludeNVMeSmartHealthLog(true);
    ASSERT_EQ(smart.readSmart(), Status());
    const SmartAttributeList list = smart.getSmartAttributes();
    // Read as text because an unsigned read could not show the sign. The log holds kelvin, so -10
    // is stored as 263 and the record has to keep the negative result of 263 - 273.
    EXPECT_EQ(find(list, "100")->attributes.get(sa::Raw()).toString(), "-10");
}

TEST(NvmeSmart, ChecksAndWhatEachSwitchReads)
{
    {
        Rig rig;
        // With the vendor page off and the health switch left alone there is no page to read.
        // canRun() and readSmart() then give the same status, no log command goes out, and the
        // getters return empty results instead of failing.
        rig.device->setAttributeBoolean(coreattrs::QuarnellNVMe(), false);
        NVMeSMART smart(rig.device);
        EXPECT_EQ(smart.canRun(), Status(10, 3, ""));
        EXPECT_EQ(smart.readSmart(), Status(10, 3, ""));
        EXPECT_TRUE(pagesRead(*rig.device).empty());
        EXPECT_TRUE(smart.getSmartAttributes().empty());
        EXPECT_EQ(smart.getSmartAttribute("100"), nullptr);
        EXPECT_TRUE(smart.getSmartPayloads().empty());
    }
    {
        // The vendor page's own check refuses a foreign drive; the health page's does too.
        Rig rig;
        rig.device->setAttributeBoolean(coreattrs::Quarnell(), false);
        NVMeSMART smart(rig.device);
        smart.setIncludeNVMeSmartHealthLog(true);
        EXPECT_EQ(smart.canRun(), Status(10, 1, ""));
    }
    {
        Rig rig;
        NVMeSMART smart(rig.device);
        smart.setIncludeNVMeSmartHealthLog(true);
        ASSERT_EQ(smart.readSmart(), Status());
        // The vendor page is read first, which matches the order of the records in the list.
        EXPECT_EQ(pagesRead(*rig.device), (std::vector<unsigned>{0xCA, 0x02}));
        const SmartAttributeList first = smart.getSmartAttributes();
        SmartAttributeList second = smart.getSmartAttributes();
        ASSERT_EQ(first.size(), second.size());
        ASSERT_EQ(first.size(), 11u + 27u);  // the default vendor page, then the health records
        // Changing a record of the second list must not show in the first: each call hands out
        // records of its own, which the caller may alter freely.
        second[0]->setValue(sa::Action(), "Fail");
        EXPECT_EQ(first[0]->attributes.getString(sa::Action()), "Pass");
        EXPECT_EQ(smart.getSmartPayloads().size(), 2u);
    }
}

TEST(NvmeSmart, FacadePicksNvmeAndTheResetRestartsTheTimedWorkload)
{
    // The three counters start at values that differ from those after a reset, so the checks at
    // the end cannot pass unless the command took effect.
    Rig rig(featuretest::nvmeMachine(driveWithHealth(
        {{"smartAttributes",
          json::array({{{"id", 0xE2}, {"raw", 4096}}, {{"id", 0xE3}, {"raw", 40}}, {{"id", 0xE4}, {"raw", 600}}})}})));
    dravo::features::smart::SMART smart(rig.device);
    ASSERT_EQ(smart.getStatus(), Status());
    ASSERT_EQ(smart.resetTimedWorkloadAttributes(), Status());
    // Taken before readSmart() adds commands of its own, so the last entry is the one the reset
    // sent. The variable also keeps that command alive while set points to it.
    const auto history = rig.device->getCommandHistory().getResults();
    ASSERT_FALSE(history.empty());
    const auto* set = dynamic_cast<const dravo::commands::nvme::Command*>(history.back().command.get());
    ASSERT_NE(set, nullptr);
    // 09h is Set Features; CDW10 names the feature, D5h, and CDW11 carries the value 1.
    EXPECT_EQ(set->submissionEntry.cdw0 & 0xFF, 0x09u);
    EXPECT_EQ(set->submissionEntry.cdw10, 0xD5u);
    EXPECT_EQ(set->submissionEntry.cdw11, 1u);
    // The page has to be read again after the reset, since the getters below work on what
    // readSmart() fetched.
    ASSERT_EQ(smart.readSmart(), Status());
    EXPECT_EQ(smart.getSmartAttribute("E2")->attributes.getUInt64(sa::Raw()), 0xFFFFu);
    EXPECT_EQ(smart.getSmartAttribute("E3")->attributes.getUInt64(sa::Raw()), 0xFFFFu);
    EXPECT_EQ(smart.getSmartAttribute("E4")->attributes.getUInt64(sa::Raw()), 0u);
}

}  // namespace nvme_smart_test_file
