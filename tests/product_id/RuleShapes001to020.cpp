/*
 * Builds the expected figures for rules 1 to 20 as one RuleGroup: the group's general settings
 * first, then one RuleShape per rule in rule order. allRuleGroups() calls the function and hands
 * the result to the data test, so nothing is compared here. The figures of a shape depend on one
 * another: the rows counted per OEM and the rows listed without one add up to rows, and where
 * every row has its tests pinned, these add up to the totals in tests. When a rule gains or loses
 * a row, these figures and any later row numbers have to move together.
 */
#include "dravo/features/product_identifiers/product_identifiers_orvikssd/ProductVocabulary.h"
#include "tests/product_id/RuleShapes.h"

namespace product_id_test {

namespace {

namespace products = dravo::features::product_identifiers::products;
namespace oems = dravo::features::product_identifiers::oems;
namespace protocols = dravo::features::product_identifiers::protocols;
namespace form_factors = dravo::features::product_identifiers::form_factors;

}  // namespace

// Shapes are written with designated initializers, which must keep the order in which RuleShape
// declares its fields or the code does not compile. A field left out keeps its default, such as an
// empty row list.
RuleGroup ruleGroup001to020()
{
    // The two flags are literalForm and distinctTests, given by position. The pattern takes five
    // digits, such as 27921, or a letter, a digit, two letters, an underscore and two to four
    // digits, such as B2UB_512.
    RuleGroup group{"rules 001-020", {}, true, true, "[0-9]{5}|[A-Z][0-9][A-Z]{2}_[0-9]{2,4}"};
    // Has to be a reference: the shapes must land in the group that is returned, not in a copy of
    // its list.
    auto& r = group.rules;
    // Row 1 has 40 tests, 34 of them model prefixes, and row 2 has one exact test. That makes 6 +
    // 1 = 7 exact tests and 34 prefixes, the totals given here.
    r.push_back({.rule = 1, .rows = 2, .tests = {.exact = 7, .modelPrefix = 34}, .product = &products::FaldricPlus,
                 .protocols = {&protocols::SCSI}, .oems = {{&oems::Generic, 1}}, .rowsWithoutOem = {2},
                 .rowTests = {{1, {40, 34}}, {2, {1, 0}}}});
    r.push_back({.rule = 2, .rows = 8, .tests = {.exact = 34}, .product = &products::Tumbrow,
                 .protocols = {&protocols::ATA},
                 .oems = {{&oems::Generic, 2}, {&oems::Zk, 2}, {&oems::Pollimar, 2}, {&oems::Vaskerin, 2}}});
    r.push_back({.rule = 3, .rows = 1, .tests = {.exact = 4}, .product = &products::Dantrevo,
                 .protocols = {&protocols::ATA}, .oems = {{&oems::Generic, 1}}, .lsiRows = {1}});
    r.push_back({.rule = 4, .rows = 3, .tests = {.exact = 18}, .product = &products::Nimbrel,
                 .protocols = {&protocols::ATA}, .oems = {{&oems::Generic, 1}, {&oems::Zk, 1}, {&oems::Pollimar, 1}},
                 .lsiRows = rows(1, 3)});
    r.push_back({.rule = 5, .rows = 2, .tests = {.exact = 5}, .product = &products::Boskery,
                 .protocols = {&protocols::ATA}, .oems = {{&oems::Generic, 1}, {&oems::Zk, 1}}});
    // Names the constant NVMe, while the later NVMe rules of this group name NVME. They are two
    // separate constants, so one cannot stand in for the other.
    r.push_back({.rule = 6, .rows = 1, .tests = {.exact = 11}, .product = &products::Norvalis,
                 .protocols = {&protocols::NVMe}, .oems = {{&oems::Generic, 1}}});
    r.push_back({.rule = 7, .rows = 4, .tests = {.exact = 47}, .product = &products::Tindrel,
                 .protocols = {&protocols::NVME},
                 .oems = {{&oems::Generic, 1}, {&oems::Zk, 1}, {&oems::Pollimar, 1}, {&oems::Vaskerin, 1}},
                 .formFactorRows = {{&form_factors::M_2_42mm, {1}}, {&form_factors::M_2_80mm, rows(2, 4)}}});
    r.push_back({.rule = 8, .rows = 1, .tests = {.exact = 16}, .product = &products::Nostrel,
                 .protocols = {&protocols::ATA}, .oems = {{&oems::Generic, 1}}});
    r.push_back({.rule = 9, .rows = 2, .tests = {.exact = 4}, .product = &products::TovrinPlusDP,
                 .protocols = {&protocols::NVME}, .oems = {{&oems::Generic, 1}}, .rowsWithoutOem = {1}});
    // An OEM has one entry with its total, so the three Pollimar rows are counted together: 3 + 1
    // + 1 + 1 + 1 + 1 = 8. A map keeps just one entry per key, and a second Pollimar entry would
    // be lost.
    r.push_back({.rule = 10, .rows = 8, .tests = {.exact = 52}, .product = &products::Lostravo,
                 .protocols = {&protocols::ATA},
                 .oems = {{&oems::Pollimar, 3}, {&oems::Oskavel, 1}, {&oems::Generic, 1}, {&oems::Zk, 1},
                          {&oems::Vaskerin, 1}, {&oems::Ulvana, 1}},
                 .lsiRows = rows(1, 8), .configIdRows = {2, 3}});
    r.push_back({.rule = 11, .rows = 2, .tests = {.exact = 70}, .product = &products::Lessivar,
                 .protocols = {&protocols::UART}, .oems = {{&oems::Generic, 1}}, .rowsWithoutOem = {1},
                 .formFactorRows = {{&form_factors::FF_2280, {2}}}});
    r.push_back({.rule = 12, .rows = 1, .tests = {.exact = 4}, .product = &products::Selvatch,
                 .protocols = {&protocols::ATA}, .oems = {{&oems::Generic, 1}}});
    r.push_back({.rule = 13, .rows = 3, .tests = {.exact = 51}, .product = &products::MordaneRefreshDP,
                 .protocols = {&protocols::NVME},
                 .oems = {{&oems::Generic, 1}, {&oems::Ostravel, 1}, {&oems::Pruvelle, 1}}});
    r.push_back({.rule = 14, .rows = 1, .tests = {.exact = 14}, .product = &products::Suvany,
                 .protocols = {&protocols::NVME}, .oems = {{&oems::Generic, 1}}});
    // The 12 prefixes are all in row 3, which has no other tests, so the 132 exact ones belong to
    // the other six rows.
    r.push_back({.rule = 15, .rows = 7, .tests = {.exact = 132, .modelPrefix = 12}, .product = &products::Gorvaine,
                 .protocols = {&protocols::ATA},
                 .oems = {{&oems::Tulvesk, 1}, {&oems::Pollimar, 1}, {&oems::Oskavel, 1}, {&oems::Generic, 1},
                          {&oems::Zk, 1}, {&oems::Vaskerin, 1}, {&oems::Dunmarrow, 1}},
                 .rowTests = {{3, {12, 12}}}});
    r.push_back({.rule = 16, .rows = 10, .tests = {.exact = 10}, .product = &products::Quadrell760,
                 .protocols = {&protocols::NVME}, .oems = {{&oems::Generic, 6}, {&oems::Pollimar, 4}},
                 .configIdRows = rows(1, 10), .formFactorRows = {{&form_factors::M_2, rows(1, 10)}}});
    r.push_back({.rule = 17, .rows = 6, .tests = {.exact = 32}, .product = &products::MordaneDP,
                 .protocols = {&protocols::NVME}, .oems = {{&oems::Generic, 3}, {&oems::Pruvelle, 3}}});
    r.push_back({.rule = 18, .rows = 6, .tests = {.exact = 6}, .product = &products::TamberloE,
                 .protocols = {&protocols::ATA}, .oems = {{&oems::Generic, 6}}, .configIdRows = rows(1, 6),
                 .formFactorRows = {{&form_factors::FF_2_5, rows(1, 3)}, {&form_factors::M_2, rows(4, 6)}}});
    r.push_back({.rule = 19, .rows = 5, .tests = {.exact = 76}, .product = &products::Marnock3,
                 .protocols = {&protocols::ATA},
                 .oems = {{&oems::Generic, 1}, {&oems::Zk, 1}, {&oems::Pollimar, 1}, {&oems::Rusnivar, 1},
                          {&oems::Vaskerin, 1}}});
    // Four OEMs have ten rows and Generic has eleven: 11 + 4 * 10 = 51.
    r.push_back({.rule = 20, .rows = 51, .tests = {.exact = 51}, .product = &products::RistavelRefresh535,
                 .protocols = {&protocols::ATA},
                 .oems = {{&oems::Generic, 11}, {&oems::Zk, 10}, {&oems::Pollimar, 10}, {&oems::Vaskerin, 10},
                          {&oems::Pelzanor, 10}},
                 .lsiRows = rows(1, 51), .configIdRows = rows(1, 51)});
    return group;
}

}  // namespace product_id_test
