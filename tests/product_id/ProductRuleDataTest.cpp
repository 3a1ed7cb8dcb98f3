// The row data of the product rules against the shape each rule must have, and the runner
// against the data.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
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
namespace {

namespace attributes = dravo::core::attributes;
using namespace dravo::features::product_identifiers::quarnell_ssd;

std::string where(int rule, int row) { return "rule " + std::to_string(rule) + " row " + std::to_string(row); }

void checkShape(const RuleShape& shape)
{
    const RuleTable table = productRuleTable(shape.rule);
    ASSERT_EQ(static_cast<int>(table.size()), shape.rows) << "rule " << shape.rule;
    TestCounts counts;
    std::map<const std::string*, int> oems;
    std::vector<int> withoutOem, lsi, configId, multiComponent;
    std::map<const std::string*, std::vector<int>> formFactors;
    for (int n = 1; n <= shape.rows; ++n) {
        const RuleRow& row = table[static_cast<std::size_t>(n - 1)];
        const RuleWrites& w = row.writes;
        EXPECT_FALSE(row.tests.empty()) << where(shape.rule, n);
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
        if (auto pinned = shape.rowTests.find(n); pinned != shape.rowTests.end()) {
            EXPECT_EQ(static_cast<int>(row.tests.size()), pinned->second.first) << where(shape.rule, n);
            EXPECT_EQ(prefixes, pinned->second.second) << where(shape.rule, n);
        }
        EXPECT_EQ(w.product, shape.product) << where(shape.rule, n);
        EXPECT_NE(std::find(shape.protocols.begin(), shape.protocols.end(), w.protocol), shape.protocols.end())
            << where(shape.rule, n);
        EXPECT_FALSE(w.productFamily.empty()) << where(shape.rule, n);
        if (w.oem) ++oems[w.oem]; else withoutOem.push_back(n);
        if (w.lsi) lsi.push_back(n);
        if (!w.configId.empty()) configId.push_back(n);
        if (w.multiComponentDevice) multiComponent.push_back(n);
        if (w.formFactor) formFactors[w.formFactor].push_back(n);
        const auto tcg = shape.tcgRows.find(n);
        const TcgCondition expected = tcg == shape.tcgRows.end() ? TcgCondition::any
                                      : tcg->second              ? TcgCondition::mustBeSupported
                                                                 : TcgCondition::mustNotBeSupported;
        EXPECT_EQ(row.tcg, expected) << where(shape.rule, n);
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

bool isPrefixTest(const RuleTest& test) { return test.kind != TestKind::model && test.kind != TestKind::modelAndSerialPattern; }

void checkGroupTexts(const RuleGroup& group)
{
    std::vector<RuleTest> all;
    for (const RuleShape& shape : group.rules) {
        for (const RuleRow& row : productRuleTable(shape.rule)) {
            all.insert(all.end(), row.tests.begin(), row.tests.end());
            if (!group.configIdPattern.empty() && !row.writes.configId.empty()) {
                EXPECT_TRUE(dravo::core::strings::matchesRegex(std::string(row.writes.configId), group.configIdPattern))
                    << row.writes.configId;
            }
        }
    }
    if (group.literalForm) {
        for (const RuleTest& test : all) {
            const std::string_view text = test.text;
            EXPECT_TRUE(text.size() >= 6 && text.size() <= 40) << '"' << text << '"';
            EXPECT_TRUE(std::none_of(text.begin(), text.end(), [](char c) { return c >= 'a' && c <= 'z'; })) << text;
            EXPECT_TRUE(!text.empty() && text.front() != ' ' && text.back() != ' ') << '"' << text << '"';
        }
    }
    if (group.distinctTests) {
        std::set<std::pair<TestKind, std::string_view>> seen;
        for (const RuleTest& test : all) {
            EXPECT_TRUE(seen.insert({test.kind, test.text}).second) << "twice: " << test.text;
        }
        for (const RuleTest& prefix : all) {
            if (!isPrefixTest(prefix)) continue;
            for (const RuleTest& other : all) {
                if (&other == &prefix) continue;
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
            const auto [entry, fresh] = owner.emplace(row.writes.product, rule);
            EXPECT_TRUE(fresh || entry->second == rule) << *row.writes.product << " in rules " << entry->second
                                                        << " and " << rule;
        }
    }
}

// Every row can be reached through the runner: a drive that carries the first literal of a row
// comes out with that row's product and family.
TEST(ProductRuleData, TheRunnerReachesEveryRow)
{
    for (const RuleGroup& group : allRuleGroups()) {
        if (!group.distinctTests) continue;
        for (const RuleShape& shape : group.rules) {
            const RuleTable table = productRuleTable(shape.rule);
            for (std::size_t n = 0; n < table.size(); ++n) {
                const auto exact = std::find_if(table[n].tests.begin(), table[n].tests.end(),
                                                [](const RuleTest& t) { return t.kind == TestKind::model; });
                std::string model = exact != table[n].tests.end() ? std::string(exact->text)
                                                                    : std::string(table[n].tests.front().text) + "7";
                if (exact == table[n].tests.end() && table[n].tests.front().kind != TestKind::modelPrefix) continue;
                std::transform(model.begin(), model.end(), model.begin(),
                               [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
                const ProductIdentifier identifier;
                dravo::core::Device device;
                device.setAttributeString(attributes::ModelNumber(), model);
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
        EXPECT_EQ(device.hasAttribute(attributes::Product()), model.rfind("ORVIK", 0) == 0) << model;
    }
    EXPECT_GE(named, 4);
}

}  // namespace
}  // namespace product_id_test
