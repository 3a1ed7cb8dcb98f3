// The row data of the product rules against the shape each rule must have, and the runner
// against the data.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "dravo/core/Strings.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/Device.h"
#include "dravo/features/product_identifiers/product_identifiers_orvikssd/ProductIdentifier_QuarnellSSD.h"
#include "dravo/features/product_identifiers/product_identifiers_orvikssd/ProductRuleTables.h"
#include "dravo/features/product_identifiers/product_identifiers_orvikssd/ProductRules.h"
#include "platform/sim/Sim.h"
#include "tests/product_id/RuleShapes.h"

#include <nlohmann/json.hpp>

namespace product_id_test {
namespace product_rule_data_test_file {

namespace attributes = dravo::core::attributes;
using namespace dravo::features::product_identifiers::quarnell_ssd;

// Rows are counted from 1 here, as in the shapes, while table indexes start at 0.
std::string where(int rule, int row) { return "rule " + std::to_string(rule) + " row " + std::to_string(row); }

// Walks the rows of one rule once, gathering totals and lists of row numbers, and compares them
// with the shape after the loop. The lists come out in ascending order, so the lists in the shape
// must be ascending too.
void checkShape(const RuleShape& shape)
{
    const RuleTable table = productRuleTable(shape.rule);
    // A fatal check, because the loops below index the table up to shape.rows. It leaves only this
    // function, so the caller still goes on to the next rule.
    ASSERT_EQ(static_cast<int>(table.size()), shape.rows) << "rule " << shape.rule;
    TestCounts counts;
    // Keyed by the address of the name, not by its text: the shape must refer to the same string
    // objects as the rows.
    std::map<const std::string*, int> oems;
    std::vector<int> withoutOem, lsi, configId, multiComponent, quarnellSsd;
    std::map<const std::string*, std::vector<int>> formFactors;
    for (int n = 1; n <= shape.rows; ++n) {
        const RuleRow& row = table[static_cast<std::size_t>(n - 1)];
        const RuleWrites& w = row.writes;
        EXPECT_FALSE(row.tests.empty()) << where(shape.rule, n);
        // Counts model prefixes alone; firmware and serial prefixes add only to the rule's totals.
        int prefixes = 0;
        for (const RuleTest& test : row.tests) {
            switch (test.kind) {
            case TestKind::model: ++counts.exact; break;
            case TestKind::modelPrefix: ++counts.modelPrefix; ++prefixes; break;
            case TestKind::firmwarePrefix: ++counts.firmwarePrefix; break;
            case TestKind::serialPrefix: ++counts.serialPrefix; break;
            case TestKind::modelAndSerialPattern: ++counts.modelAndSerial; break;
            }
        }
        // Some rows have their number of tests pinned: the first value is all tests of the row,
        // the second its model prefixes. Rows without an entry are covered by the totals alone.
        if (auto pinned = shape.rowTests.find(n); pinned != shape.rowTests.end()) {
            EXPECT_EQ(static_cast<int>(row.tests.size()), pinned->second.first) << where(shape.rule, n);
            EXPECT_EQ(prefixes, pinned->second.second) << where(shape.rule, n);
        }
        EXPECT_EQ(w.product, shape.product) << where(shape.rule, n);
        EXPECT_NE(std::find(shape.protocols.begin(), shape.protocols.end(), w.protocol), shape.protocols.end())
            << where(shape.rule, n);
        EXPECT_FALSE(w.productFamily.empty()) << where(shape.rule, n);
        // A null pointer means that the row writes no such attribute. Each row therefore counts
        // either towards one OEM or in the list of rows without one.
        if (w.oem) ++oems[w.oem]; else withoutOem.push_back(n);
        if (w.lsi) lsi.push_back(n);
        if (!w.configId.empty()) configId.push_back(n);
        if (w.multiComponentDevice) multiComponent.push_back(n);
        if (w.formFactor) formFactors[w.formFactor].push_back(n);
        // The map holds only the rows with a condition: true asks for TCG support, false for its
        // absence, and a row that is not in the map must accept both.
        const auto tcg = shape.tcgRows.find(n);
        const TcgCondition expected = tcg == shape.tcgRows.end() ? TcgCondition::any
                                      : tcg->second              ? TcgCondition::mustBeSupported
                                                                 : TcgCondition::mustNotBeSupported;
        EXPECT_EQ(row.tcg, expected) << where(shape.rule, n);
        if (w.productFamily == "Quarnell SSD") quarnellSsd.push_back(n);
    }
    EXPECT_EQ(quarnellSsd, shape.quarnellSsdRows) << "rule " << shape.rule;
    // Each entry is the first row of a run that shares one family name, and a run ends where the
    // next begins. With runs 1 and 4 in a rule of 6 rows, rows 1 to 3 share one name and rows 4 to
    // 6 another.
    if (!shape.familyRuns.empty()) {
        std::set<std::string_view> names;
        for (std::size_t run = 0; run < shape.familyRuns.size(); ++run) {
            const int first = shape.familyRuns[run];
            const int end = run + 1 < shape.familyRuns.size() ? shape.familyRuns[run + 1] : shape.rows + 1;
            const std::string_view name = table[static_cast<std::size_t>(first - 1)].writes.productFamily;
            // A name already in the set means that a family returns after its run has ended, or
            // that one run was split in two.
            EXPECT_TRUE(names.insert(name).second) << where(shape.rule, first) << ": " << name << " twice";
            for (int n = first; n < end; ++n) {
                EXPECT_EQ(table[static_cast<std::size_t>(n - 1)].writes.productFamily, name) << where(shape.rule, n);
            }
        }
    }
    EXPECT_EQ(counts.exact, shape.tests.exact) << "rule " << shape.rule;
    EXPECT_EQ(counts.modelPrefix, shape.tests.modelPrefix) << "rule " << shape.rule;
    EXPECT_EQ(counts.firmwarePrefix, shape.tests.firmwarePrefix) << "rule " << shape.rule;
    EXPECT_EQ(counts.serialPrefix, shape.tests.serialPrefix) << "rule " << shape.rule;
    EXPECT_EQ(counts.modelAndSerial, shape.tests.modelAndSerial) << "rule " << shape.rule;
    EXPECT_EQ(oems, shape.oems) << "rule " << shape.rule;
    EXPECT_EQ(withoutOem, shape.rowsWithoutOem) << "rule " << shape.rule;
    EXPECT_EQ(lsi, shape.lsiRows) << "rule " << shape.rule;
    EXPECT_EQ(configId, shape.configIdRows) << "rule " << shape.rule;
    EXPECT_EQ(multiComponent, shape.multiComponentRows) << "rule " << shape.rule;
    EXPECT_EQ(formFactors, shape.formFactorRows) << "rule " << shape.rule;
}

// True for the model, firmware and serial prefixes, the kinds that match only the beginning of a
// text.
bool isPrefixTest(const RuleTest& test) { return test.kind != TestKind::model && test.kind != TestKind::modelAndSerialPattern; }

// Checks the literals of a whole group together, since a clash may lie between two rules as well
// as inside one. The group's settings switch each of the three checks on or off.
void checkGroupTexts(const RuleGroup& group)
{
    std::vector<RuleTest> all;
    for (const RuleShape& shape : group.rules) {
        for (const RuleRow& row : productRuleTable(shape.rule)) {
            all.insert(all.end(), row.tests.begin(), row.tests.end());
            // An empty pattern turns the check off for the group, and rows that write no config id
            // are passed over.
            if (!group.configIdPattern.empty() && !row.writes.configId.empty()) {
                EXPECT_TRUE(dravo::core::strings::matchesRegex(std::string(row.writes.configId), group.configIdPattern))
                    << row.writes.configId;
            }
        }
    }
    if (group.literalForm) {
        for (const RuleTest& test : all) {
            const std::string_view text = test.text;
            // Firmware prefixes leave the loop early, because the minimum of six characters below
            // is meant for model and serial texts.
            if (test.kind == TestKind::firmwarePrefix) {
                // Firmware revisions are short: a prefix of a few characters.
                EXPECT_FALSE(text.empty());
                EXPECT_TRUE(std::none_of(text.begin(), text.end(), [](char c) { return c >= 'a' && c <= 'z'; })) << text;
                continue;
            }
            // The literals are kept in upper case and without blanks at either end; blanks inside,
            // as between maker and model, are allowed.
            EXPECT_TRUE(text.size() >= 6 && text.size() <= 40) << '"' << text << '"';
            EXPECT_TRUE(std::none_of(text.begin(), text.end(), [](char c) { return c >= 'a' && c <= 'z'; })) << text;
            EXPECT_TRUE(!text.empty() && text.front() != ' ' && text.back() != ' ') << '"' << text << '"';
        }
    }
    if (group.distinctTests) {
        // A model number may stand with several serial patterns; the pair is what must be new.
        std::set<std::tuple<TestKind, std::string_view, std::string_view>> seen;
        for (const RuleTest& test : all) {
            // The whole triple is compared: one model number with two different serial patterns
            // gives two entries, while the same model number with the same pattern twice fails.
            EXPECT_TRUE(seen.insert({test.kind, test.text, test.serialPattern}).second) << "twice: " << test.text;
        }
        // Looks for a prefix that also covers another test, which would make the result depend on
        // the order of the rows. Every prefix is compared with the full list, so it does not
        // matter which of the two comes first.
        for (const RuleTest& prefix : all) {
            if (!isPrefixTest(prefix)) continue;
            for (const RuleTest& other : all) {
                // Skips the test itself by address, not by value, so an equal prefix elsewhere in
                // the list is still reported. This relies on the list no longer growing at this
                // point.
                if (&other == &prefix) continue;
                // Texts are compared only where they apply to the same drive attribute. A model
                // prefix "ORVIK AB1" clashes with the exact model "ORVIK AB12", but not with a
                // serial prefix of the same text.
                const bool sameSubject = prefix.kind == TestKind::modelPrefix
                                             ? other.kind == TestKind::model || other.kind == TestKind::modelPrefix ||
                                                   other.kind == TestKind::modelAndSerialPattern
                                             : other.kind == prefix.kind;
                EXPECT_FALSE(sameSubject && other.text.starts_with(prefix.text))
                    << prefix.text << " begins " << other.text;
            }
        }
    }
}

TEST(ProductRuleData, EveryRuleHasItsShape)
{
    for (const RuleGroup& group : allRuleGroups()) {
        // Adds the group's name to the failures reported from the helpers, and is dropped at the
        // end of each pass.
        SCOPED_TRACE(group.name);
        for (const RuleShape& shape : group.rules) checkShape(shape);
        checkGroupTexts(group);
    }
}

TEST(ProductRuleData, NoTwoRulesWriteOneProduct)
{
    std::map<const std::string*, int> owner;
    for (int rule = 1; rule <= 113; ++rule) {
        for (const RuleRow& row : productRuleTable(rule)) {
            // emplace keeps the first rule seen for a product. Several rows of that rule may write
            // it again; a row of a later rule finds the other owner and fails.
            const auto [entry, fresh] = owner.emplace(row.writes.product, rule);
            EXPECT_TRUE(fresh || entry->second == rule) << *row.writes.product << " in rules " << entry->second
                                                        << " and " << rule;
        }
    }
}

// Whether a test of a rule holds for a drive that reports this (upper-case) model number,
// whatever its serial number and firmware.
bool takesModel(const RuleTest& test, std::string_view model)
{
    switch (test.kind) {
    case TestKind::model:
    // The serial pattern is left out on purpose, so the answer is that the model could match, not
    // that the drive surely does.
    case TestKind::modelAndSerialPattern: return test.text == model;
    case TestKind::modelPrefix: return model.starts_with(test.text);
    // Firmware and serial prefixes say nothing about the model number.
    default: return false;
    }
}

// The first row of the rule that a drive with this model number could take, or -1.
int rowTaking(int rule, std::string_view model)
{
    const RuleTable table = productRuleTable(rule);
    // Returns the index from 0, unlike the row numbers in the shapes, so it can be used on the
    // table directly.
    for (std::size_t n = 0; n < table.size(); ++n) {
        for (const RuleTest& test : table[n].tests) {
            if (takesModel(test, model)) return static_cast<int>(n);
        }
    }
    return -1;
}

// Prefixes of the other rules count as well as exact literals, in earlier and later rules alike.
bool anotherRuleTakes(int rule, std::string_view model)
{
    for (int other = 1; other <= 113; ++other) {
        if (other != rule && rowTaking(other, model) >= 0) return true;
    }
    return false;
}

std::string lowerCased(std::string text)
{
    // Changes only the letters A to Z, whatever the locale; digits and blanks stay. "ORVIK
    // TEE0142" becomes "orvik tee0142".
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return text;
}

// Every row can be reached through the runner: a drive that carries the first literal of a row
// that no other rule takes comes out with that row's product and family.
TEST(ProductRuleData, TheRunnerReachesEveryRow)
{
    for (const RuleGroup& group : allRuleGroups()) {
        // Where tests may repeat, a literal need not point to a single row, so such groups are
        // left out.
        if (!group.distinctTests) continue;
        for (const RuleShape& shape : group.rules) {
            const RuleTable table = productRuleTable(shape.rule);
            for (std::size_t n = 0; n < table.size(); ++n) {
                std::string model;
                for (const RuleTest& test : table[n].tests) {
                    // A literal that another rule also takes is no use here, since that rule could
                    // overwrite the product and family checked below.
                    if (test.kind == TestKind::model && !anotherRuleTakes(shape.rule, test.text)) {
                        model = test.text;
                        break;
                    }
                }
                // Without a usable exact literal, a row that starts with a model prefix gets a
                // made-up model: the prefix "ORVIK AB" gives "ORVIK AB7", which is longer than the
                // prefix and so needs a true prefix match.
                if (model.empty() && table[n].tests.front().kind == TestKind::modelPrefix) {
                    model = std::string(table[n].tests.front().text) + "7";
                }
                // No model could be formed, for example because the row tests only serial numbers
                // or shares all its exact literals, so the row is passed over.
                if (model.empty()) continue;
                const ProductIdentifier identifier;
                dravo::core::Device device;
                // The literals are in upper case, so a lower-case model also shows that the runner
                // ignores case. The device is new for each row and carries nothing over from the
                // one before.
                device.setAttributeString(attributes::ModelNumber(), lowerCased(model));
                applyProductRules(identifier, device);
                EXPECT_EQ(device.getAttributeString(attributes::Product()), *table[n].writes.product)
                    << where(shape.rule, static_cast<int>(n + 1));
                EXPECT_EQ(device.getAttributeString(attributes::ProductFamily()), table[n].writes.productFamily);
            }
        }
    }
}

// The built-in machine shows the maker's drives as the rules know them; only the other maker's
// drive stays unnamed.
TEST(ProductRuleData, TheBuiltInMachinesDrivesAreInTheRows)
{
    const auto machine = nlohmann::json::parse(sim::Machine::builtInDocument());
    int named = 0;
    for (const auto& disk : machine["disks"]) {
        const std::string model = disk["drive"]["model"];
        const ProductIdentifier identifier;
        dravo::core::Device device;
        device.setAttributeString(attributes::ModelNumber(), model);
        applyProductRules(identifier, device);
        if (device.hasAttribute(attributes::Product())) ++named;
        // Checks both directions: a model that begins with ORVIK must get a product, and any other
        // model must get none.
        EXPECT_EQ(device.hasAttribute(attributes::Product()), model.rfind("ORVIK", 0) == 0) << model;
    }
    // Without a minimum, the test would pass on a document with no disks at all.
    EXPECT_GE(named, 4);
}

// A model number taken by two rules, with the lower rule number first. The defaulted comparison
// orders by earlier, later and model, which std::set needs, and also brings the equality used to
// compare two whole sets.
struct Overlap {
    int earlier;
    int later;
    std::string model;
    auto operator<=>(const Overlap&) const = default;
};

// The one model number of row 8 of rule 111 that row 1 of rule 024 also tests.
const std::string kSharedBy024And111 = "ORVIK TVP0843512G";

// The model numbers that two rules take, as the product data has them: a later rule takes over
// a model number of an earlier one. Every other model number belongs to one rule.
std::set<Overlap> expectedOverlaps()
{
    std::set<Overlap> expected{
        {14, 81, "ORVIK SSDSU1960GA"}, {40, 62, "ORVIK TR40F7T68 ZK"}, {78, 102, "ORVIK TEE0142"}};
    // The long model numbers of rule 090 (model, seven blanks, part number) that the prefixes
    // of rule 094 rows 1 and 2 also take.
    int longModels = 0;
    // These entries are read from the table rather than written out. The count below guards the
    // search: if the blanks in the literals changed, fewer would be found and the count would
    // tell.
    for (const RuleRow& row : productRuleTable(90)) {
        for (const RuleTest& test : row.tests) {
            if (test.text.find("       ") != std::string_view::npos) {
                expected.insert({90, 94, std::string(test.text)});
                ++longModels;
            }
        }
    }
    EXPECT_EQ(longModels, 25);
    // Expected only when rule 024 has rows, as an empty table cannot share a model number.
    if (!productRuleTable(24).empty()) expected.insert({24, 111, kSharedBy024And111});
    return expected;
}

TEST(ProductRuleData, OnlyTheKnownModelNumbersBelongToTwoRules)
{
    std::set<Overlap> found;
    for (int rule = 1; rule <= 113; ++rule) {
        for (const RuleRow& row : productRuleTable(rule)) {
            for (const RuleTest& test : row.tests) {
                // Only full model numbers are looked up. A prefix that covers one is still found,
                // because rowTaking tries the prefixes of the other rule.
                if (test.kind != TestKind::model && test.kind != TestKind::modelAndSerialPattern) continue;
                for (int other = 1; other <= 113; ++other) {
                    if (other != rule && rowTaking(other, test.text) >= 0) {
                        // Two rules with the same literal find each other from both sides. Sorting
                        // the numbers makes that one entry: 81 meeting 14 gives 14 and 81 again,
                        // which the set already holds.
                        found.insert({std::min(rule, other), std::max(rule, other), std::string(test.text)});
                    }
                }
            }
        }
    }
    EXPECT_EQ(found, expectedOverlaps());
}

// Where a later rule takes over a model number, its row writes every attribute that the earlier
// one writes, so the drive ends with the later rule's identity alone.
TEST(ProductRuleData, TheLaterRuleTakesOverASharedModelNumber)
{
    for (const Overlap& overlap : expectedOverlaps()) {
        // Rule 062 keeps the form factor that rule 040 wrote: a partial overlap, tested with
        // the rules 021 to 064.
        if (overlap.earlier == 40 && overlap.later == 62) continue;
        SCOPED_TRACE(overlap.model);
        const int earlierRow = rowTaking(overlap.earlier, overlap.model);
        const int laterRow = rowTaking(overlap.later, overlap.model);
        // Both rows must exist before they are used as indexes, since -1 would turn into a huge
        // unsigned number. A failure here ends the whole test.
        ASSERT_GE(earlierRow, 0);
        ASSERT_GE(laterRow, 0);
        const RuleWrites& earlier = productRuleTable(overlap.earlier)[static_cast<std::size_t>(earlierRow)].writes;
        const RuleWrites& later = productRuleTable(overlap.later)[static_cast<std::size_t>(laterRow)].writes;
        // Each line reads as "if the earlier row writes it, the later row does too". Otherwise the
        // drive would keep a value of the earlier rule beside the identity of the later one.
        EXPECT_TRUE(later.oem || !earlier.oem);
        EXPECT_TRUE(!later.configId.empty() || earlier.configId.empty());
        EXPECT_TRUE(later.lsi || !earlier.lsi);
        EXPECT_TRUE(later.multiComponentDevice || !earlier.multiComponentDevice);
        EXPECT_TRUE(later.formFactor || !earlier.formFactor);

        const ProductIdentifier identifier;
        dravo::core::Device device;
        device.setAttributeString(attributes::ModelNumber(), overlap.model);
        // Runs the full set of rules on a drive known only by its model number, then compares the
        // result with the later row alone.
        applyProductRules(identifier, device);
        EXPECT_EQ(device.getAttributeString(attributes::Product()), *later.product);
        EXPECT_EQ(device.getAttributeString(attributes::ProductFamily()), later.productFamily);
        // When the later row writes no OEM, the checks above make sure that the earlier one writes
        // none either, so an empty text is expected. The form factor works the same way.
        EXPECT_EQ(device.getAttributeString(attributes::OEM()), later.oem ? *later.oem : std::string());
        EXPECT_EQ(device.getAttributeString(attributes::ProductProtocol()), *later.protocol);
        EXPECT_EQ(device.getAttributeString(attributes::FormFactor()), later.formFactor ? *later.formFactor : "");
    }
}

}  // namespace product_rule_data_test_file
}  // namespace product_id_test
