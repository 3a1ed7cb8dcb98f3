// The rules whose rows fall into groups of one shape: rule 073's four groups of model numbers
// with serial-pattern pairs, rule 098's five OEM groups and rule 113's chain of base numbers.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "dravo/features/product_identifiers/product_identifiers_orvikssd/ProductRuleTables.h"
#include "dravo/features/product_identifiers/product_identifiers_orvikssd/ProductVocabulary.h"

namespace product_id_test {
namespace rule_groups_test_file {

using namespace dravo::features::product_identifiers::quarnell_ssd;
namespace oems = dravo::features::product_identifiers::oems;

// The three tails a rule 073 serial pattern may have after its fourth character. plain needs at
// least ten more characters; aToF and gToL need eleven more and then a letter from their range,
// which puts the deciding letter at position 4 + 11 + 1 = 16.
enum class Pair { plain, aToF, gToL };

// Which pair a pattern belongs to, and whether it is the wide one (S, T or U fourth).
std::pair<Pair, bool> pairOf(std::string_view pattern)
{
    const bool wide = pattern.starts_with("..T[STU]");
    EXPECT_TRUE(wide || pattern.starts_with("..T[ST]")) << pattern;
    // ..T[STU] is 8 characters long and ..T[ST] is 7, so rest begins right after the class for the
    // fourth position.
    const std::string_view rest = pattern.substr(wide ? 8 : 7);
    // The star applies to the last of the eleven dots, so this tail takes ten characters or more
    // and the whole serial number needs at least 14.
    if (rest == "...........*") return {Pair::plain, wide};
    if (rest == "...........[A-F].*") return {Pair::aToF, wide};
    // EXPECT_EQ does not leave the function: an unknown tail is reported here and still returned
    // as gToL, so the caller's counts may fail as well.
    EXPECT_EQ(rest, "...........[G-L].*");
    return {Pair::gToL, wide};
}

// Expected figures for one block of consecutive rows. first and last are 1-based and inclusive,
// and a null oem means that the rows write no OEM. models counts distinct model numbers: the first
// group has 8 plain ones and 5 that stand in two rows, so its 18 rows name 13.
struct Rule073Group {
    int first, last;
    const std::string* oem;
    bool sed;
    std::map<Pair, int> rowsByPair;
    int models;
};

TEST(RuleGroups, Rule073HasFourGroupsOfOneShape)
{
    const RuleTable table = productRuleTable(73);
    ASSERT_EQ(table.size(), 68u);
    const Rule073Group groups[] = {
        {1, 18, nullptr, false, {{Pair::plain, 8}, {Pair::aToF, 5}, {Pair::gToL, 5}}, 13},
        {19, 34, &oems::Zk, true, {{Pair::plain, 6}, {Pair::aToF, 5}, {Pair::gToL, 5}}, 11},
        {35, 50, &oems::Pollimar, false, {{Pair::plain, 6}, {Pair::aToF, 5}, {Pair::gToL, 5}}, 11},
        {51, 68, &oems::Vaskerin, true, {{Pair::plain, 8}, {Pair::aToF, 5}, {Pair::gToL, 5}}, 13},
    };
    std::set<std::string_view> everyLiteral;
    std::map<std::string_view, std::set<int>> groupsOfConfig;
    std::map<std::string_view, Pair> pairOfConfig;
    int alternatives = 0;
    for (int g = 0; g < 4; ++g) {
        const Rule073Group& group = groups[g];
        SCOPED_TRACE("group " + std::to_string(g));
        std::map<Pair, int> rowsByPair;
        std::map<std::string_view, std::set<Pair>> pairsOfModel;
        std::set<std::string_view> configs;
        for (int n = group.first; n <= group.last; ++n) {
            const RuleRow& row = table[static_cast<std::size_t>(n - 1)];
            // Has to end the test on failure, because front(), back() and tests[1] are read below.
            ASSERT_EQ(row.tests.size(), group.sed ? 3u : 2u) << "row " << n;
            alternatives += static_cast<int>(row.tests.size());
            const std::string_view model = row.tests.front().text;
            // The model number comes first with the narrow class and last with the wide one. In a
            // sed group its SED form stands between them, also with the wide class. The tests of a
            // row must agree on the pair.
            const auto [pair, firstWide] = pairOf(row.tests.front().serialPattern);
            EXPECT_FALSE(firstWide) << "row " << n;
            EXPECT_EQ(row.tests.back().text, model) << "row " << n;
            EXPECT_EQ(pairOf(row.tests.back().serialPattern), std::make_pair(pair, true)) << "row " << n;
            if (group.sed) {
                EXPECT_EQ(row.tests[1].text, std::string(model) + " SED") << "row " << n;
                EXPECT_EQ(pairOf(row.tests[1].serialPattern), std::make_pair(pair, true)) << "row " << n;
            }
            for (const RuleTest& test : row.tests) {
                EXPECT_EQ(test.kind, TestKind::modelAndSerialPattern);
                everyLiteral.insert(test.text);
            }
            ++rowsByPair[pair];
            EXPECT_TRUE(pairsOfModel[model].insert(pair).second) << "row " << n;
            EXPECT_EQ(row.writes.oem, group.oem) << "row " << n;
            EXPECT_TRUE(configs.insert(row.writes.configId).second) << "row " << n << " repeats its ConfigID";
            groupsOfConfig[row.writes.configId].insert(g);
            // emplace leaves an existing entry alone, so known.first->second is the pair first
            // seen with this ConfigID, possibly in an earlier group.
            const auto known = pairOfConfig.emplace(row.writes.configId, pair);
            EXPECT_EQ(known.first->second, pair) << row.writes.configId << " with two pattern pairs";
        }
        EXPECT_EQ(rowsByPair, group.rowsByPair);
        EXPECT_EQ(static_cast<int>(pairsOfModel.size()), group.models);
        for (const auto& [model, pairs] : pairsOfModel) {
            // A model number in two rows stands once with each lettered pair.
            EXPECT_TRUE(pairs.size() == 1 || pairs == (std::set<Pair>{Pair::aToF, Pair::gToL})) << model;
        }
    }
    // Two tests in each of the 18 + 16 rows without an SED form and three in each of the 16 + 18
    // with one: 68 + 102 = 170.
    EXPECT_EQ(alternatives, 170);
    EXPECT_EQ(everyLiteral.size(), 72u);  // groups share no model number
    // Counts ConfigIDs by the exact set of groups they occur in. The first and last group have 16
    // + 1 + 1 = 18 ConfigIDs, the two inner ones 16, which equals their row counts.
    std::map<std::set<int>, int> spread;
    for (const auto& [config, where] : groupsOfConfig) ++spread[where];
    EXPECT_EQ(spread, (std::map<std::set<int>, int>{{{0, 1, 2, 3}, 16}, {{0, 3}, 1}, {{0}, 1}, {{3}, 1}}));
    std::map<Pair, int> configsByPair;
    for (const auto& [config, pair] : pairOfConfig) ++configsByPair[pair];
    EXPECT_EQ(configsByPair, (std::map<Pair, int>{{Pair::plain, 9}, {Pair::aToF, 5}, {Pair::gToL, 5}}));
}

TEST(RuleGroups, Rule098HasFiveOemGroupsOfTheSameTenConfigurations)
{
    const RuleTable table = productRuleTable(98);
    ASSERT_EQ(table.size(), 50u);
    const std::string* order[] = {&oems::Generic, &oems::Zk, &oems::Pollimar, &oems::Pelzanor, &oems::Vaskerin};
    for (int g = 0; g < 5; ++g) {
        for (int i = 0; i < 10; ++i) {
            const RuleRow& row = table[static_cast<std::size_t>(g * 10 + i)];
            SCOPED_TRACE("row " + std::to_string(g * 10 + i + 1));
            EXPECT_EQ(row.writes.oem, order[g]);
            // Together with the count of ten distinct ConfigIDs at the end, this means that each
            // group holds the same ten, once each and in the same order.
            EXPECT_EQ(row.writes.configId, table[static_cast<std::size_t>(i)].writes.configId);
            // Rows with two tests are the whole ZK and Vaskerin groups and, in the Pelzanor group,
            // i = 2 to 6, which are table rows 33 to 37 (3 * 10 + 2 + 1 = 33).
            const bool two = g == 1 || g == 4 || (g == 3 && i >= 2 && i <= 6);
            EXPECT_EQ(row.tests.size(), two ? 2u : 1u);
            for (const RuleTest& test : row.tests) EXPECT_EQ(test.serialPattern, "..T[RQYX].............*");
        }
    }
    std::set<std::string_view> ten;
    for (int i = 0; i < 10; ++i) ten.insert(table[static_cast<std::size_t>(i)].writes.configId);
    EXPECT_EQ(ten.size(), 10u);
}

TEST(RuleGroups, Rule113FollowsItsBaseModelNumbers)
{
    const RuleTable table = productRuleTable(113);
    ASSERT_EQ(table.size(), 98u);
    EXPECT_TRUE(table[0].writes.configId.empty());
    EXPECT_EQ(table[0].tests.size(), 9u);
    std::map<std::string_view, std::string_view> configOfBase;  // in the order of the Generic group
    // Keeps the row order, which the map, sorted by text, does not; back() is therefore the base
    // number of row 26.
    std::vector<std::string_view> bases;
    for (std::size_t n = 1; n <= 25; ++n) {
        bases.push_back(table[n].tests.front().text);
        configOfBase[bases.back()] = table[n].writes.configId;
        EXPECT_EQ(table[n].writes.oem, &oems::Generic);
    }
    // A base number used twice would overwrite its entry and leave fewer than 25. The same count
    // for the ConfigIDs makes the pairing one to one.
    EXPECT_EQ(configOfBase.size(), 25u);
    std::set<std::string_view> configs;
    for (const auto& [base, config] : configOfBase) configs.insert(config);
    EXPECT_EQ(configs.size(), 25u);

    // The base a literal of the later groups is built on: the longest base that begins it.
    auto baseOf = [&](std::string_view literal) {
        // One base may begin another, so the first hit is not enough: with bases ORVIK A1 and
        // ORVIK A1B, the literal ORVIK A1B SED belongs to the second. The result stays empty if no
        // base fits.
        std::string_view found;
        for (std::string_view base : bases) {
            if (literal.starts_with(base) && base.size() > found.size()) found = base;
        }
        return found;
    };
    struct Group {
        std::size_t first, last;
        const std::string* oem;
    };
    // Rows are 1-based and inclusive: 25 for ZK, 23 for Pollimar, 24 for Vaskerin. Since no base
    // may repeat within a group, ZK covers all 25 bases, Pollimar leaves out two and Vaskerin one.
    const Group groups[] = {{27, 51, &oems::Zk}, {52, 74, &oems::Pollimar}, {75, 98, &oems::Vaskerin}};
    for (const Group& group : groups) {
        std::set<std::string_view> seen;
        for (std::size_t n = group.first; n <= group.last; ++n) {
            const RuleRow& row = table[n - 1];
            SCOPED_TRACE("row " + std::to_string(n));
            const std::string_view base = baseOf(row.tests.front().text);
            // Must stop the test: configOfBase[base] below would otherwise add an entry for the
            // unknown base and compare against its empty value.
            ASSERT_FALSE(base.empty());
            EXPECT_TRUE(seen.insert(base).second);
            EXPECT_EQ(row.writes.oem, group.oem);
            EXPECT_EQ(row.writes.configId, configOfBase[base]);
            EXPECT_TRUE(row.writes.lsi);
            EXPECT_TRUE(row.tests.back().text.ends_with(group.oem == &oems::Zk ? " SED" : group.oem == &oems::Vaskerin ? "GB" : ""));
        }
    }
    // The Pollimar group puts the list's last base number sixth.
    EXPECT_EQ(baseOf(table[56].tests.front().text), bases.back());
}

}  // namespace rule_groups_test_file
}  // namespace product_id_test
