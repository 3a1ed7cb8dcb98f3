/*
 * Builds the expected shape of rules 65 to 92: row count, tests by kind, and the product,
 * protocols, OEMs and form factors tied to the rows. One function starts an empty group, appends
 * an entry per rule in ascending order and returns the group by value, keeping no state between
 * calls. Entries hold pointers to shared vocabulary objects, not text. Rows are numbered from 1,
 * and in each entry the OEM counts plus the rows listed without an OEM add up to the row count, so
 * these numbers have to be edited together.
 */
#include <algorithm>
#include <initializer_list>

#include "dravo/features/product_identifiers/product_identifiers_orvikssd/ProductVocabulary.h"
#include "tests/product_id/RuleShapes.h"

namespace product_id_test {

namespace {

namespace products = dravo::features::product_identifiers::products;
namespace oems = dravo::features::product_identifiers::oems;
namespace protocols = dravo::features::product_identifiers::protocols;
namespace form_factors = dravo::features::product_identifiers::form_factors;

// Takes the list by value, so the caller's vector is untouched and a temporary can be trimmed in
// place. The remaining rows keep their order: {1, 2, 3, 4} without {2, 4} gives {1, 3}. A left-out
// row that is not in the list is ignored, so a mistyped number here goes unnoticed.
std::vector<int> except(std::vector<int> list, std::initializer_list<int> left_out)
{
    // erase_if really shrinks the vector, unlike std::remove_if, which would leave stale values at
    // the end. The linear search per row is cheap because the left-out lists hold only three or
    // four numbers.
    std::erase_if(list, [&](int row) { return std::find(left_out.begin(), left_out.end(), row) != left_out.end(); });
    return list;
}

}  // namespace

RuleGroup ruleGroup065to092()
{
    // The arguments are positional and follow the order RuleGroup declares. The empty braces are
    // the rule list filled below. The pattern has two alternatives: five digits, or a letter, a
    // digit, two capitals, an underscore and two to four digits, as in A1BC_234.
    RuleGroup group{"rules 065-092", {}, true, true, "[0-9]{5}|[A-Za-z][0-9][A-Z]{2}_[0-9]{2,4}"};
    // Refers to the container inside group, not to an element, so it stays valid while push_back
    // makes the container grow.
    auto& r = group.rules;
    // Designated initializers must keep the declaration order of the fields, and a field left out
    // takes its default. In rowTests the first number of each pair is the row's total, and the
    // list may be partial: here rows 1, 31, 2 and 17 account for 3 + 12 + 2 + 1 = 18 of the 64
    // tests, leaving 46 for the other 32 rows. OEM counts are 17 + 6 + 7 + 6 = 36.
    r.push_back({.rule = 65, .rows = 36, .tests = {.exact = 64}, .product = &products::Quadrell,
                 .protocols = {&protocols::NVME},
                 .oems = {{&oems::Generic, 17}, {&oems::Zk, 6}, {&oems::Pollimar, 7}, {&oems::Vaskerin, 6}},
                 .configIdRows = except(rows(1, 36), {1, 24, 31}),
                 .formFactorRows = {{&form_factors::M_2, {13, 15, 20, 23, 25, 26, 27, 28, 29, 30, 35, 36}}},
                 .rowTests = {{1, {3, 0}}, {31, {12, 0}}, {2, {2, 0}}, {17, {1, 0}}},
                 .familyRuns = {1, 2, 8, 10}, .quarnellSsdRows = {1}});
    r.push_back({.rule = 66, .rows = 3, .tests = {.exact = 6}, .product = &products::Haverlune,
                 .protocols = {&protocols::ATA}, .oems = {{&oems::Generic, 1}, {&oems::Zk, 1}, {&oems::Pollimar, 1}},
                 .familyRuns = {1}});
    // Row 1 is missing from configIdRows though lsiRows includes it. It takes 3 of the 6 tests,
    // which leaves 3 for rows 2 to 4.
    r.push_back({.rule = 67, .rows = 4, .tests = {.exact = 6}, .product = &products::Wembrick,
                 .protocols = {&protocols::ATA}, .oems = {{&oems::Generic, 1}, {&oems::Pollimar, 3}},
                 .lsiRows = rows(1, 4), .configIdRows = rows(2, 4), .rowTests = {{1, {3, 0}}}, .familyRuns = {1}});
    // The two form factor ranges meet without a gap or overlap, 1 to 7 and then 8 to 15, so moving
    // the boundary means editing both.
    r.push_back({.rule = 68, .rows = 15, .tests = {.exact = 15}, .product = &products::Pellworth540,
                 .protocols = {&protocols::ATA}, .oems = {{&oems::Generic, 15}}, .configIdRows = rows(1, 15),
                 .formFactorRows = {{&form_factors::FF_2_5, rows(1, 7)}, {&form_factors::M_2, rows(8, 15)}},
                 .familyRuns = {1}});
    r.push_back({.rule = 69, .rows = 2, .tests = {.exact = 9}, .product = &products::Buvrane,
                 .protocols = {&protocols::NVME}, .oems = {{&oems::Generic, 2}}, .rowTests = {{1, {2, 0}}},
                 .familyRuns = {1, 2}});
    r.push_back({.rule = 70, .rows = 1, .tests = {.exact = 2}, .product = &products::Sarkeen,
                 .protocols = {&protocols::ATA}, .oems = {{&oems::Generic, 1}}, .familyRuns = {1}});
    r.push_back({.rule = 71, .rows = 2, .tests = {.exact = 11}, .product = &products::MordaneX8,
                 .protocols = {&protocols::NVME}, .oems = {{&oems::Generic, 1}, {&oems::Nethravo, 1}},
                 .formFactorRows = {{&form_factors::X8_AIC, {1, 2}}}, .rowTests = {{2, {4, 0}}}, .familyRuns = {1}});
    // Row 1 stands apart: it has no SiP form factor, is absent from configIdRows, and holds 11 of
    // the 20 tests, leaving 9 for the nine rows from 2 to 10.
    r.push_back({.rule = 72, .rows = 10, .tests = {.exact = 20}, .product = &products::Trelmoss,
                 .protocols = {&protocols::NVME},
                 .oems = {{&oems::Generic, 4}, {&oems::Kestova, 3}, {&oems::Vaskerin, 3}},
                 .configIdRows = rows(2, 10), .formFactorRows = {{&form_factors::SiP, rows(2, 10)}},
                 .rowTests = {{1, {11, 0}}}, .familyRuns = {1}});
    // Tests here are counted under modelAndSerial, not exact. The OEM counts reach only 16 + 16 +
    // 18 = 50; the first 18 rows, listed as having no OEM, bring the total to 68.
    r.push_back({.rule = 73, .rows = 68, .tests = {.modelAndSerial = 170}, .product = &products::Ristavel,
                 .protocols = {&protocols::ATA},
                 .oems = {{&oems::Zk, 16}, {&oems::Pollimar, 16}, {&oems::Vaskerin, 18}}, .rowsWithoutOem = rows(1, 18),
                 .lsiRows = rows(1, 68), .configIdRows = rows(1, 68), .familyRuns = {1}});
    // The same four rows, 1, 2, 3 and 7, are left out of both configIdRows and the M_2 list, so
    // the two exclusions have to change together. Rows 1, 7 and 26 hold 3 + 1 + 2 = 6 of the 33
    // tests, leaving 27 for the other 27 rows.
    r.push_back({.rule = 74, .rows = 30, .tests = {.exact = 33}, .product = &products::Saldrick,
                 .protocols = {&protocols::NVME},
                 .oems = {{&oems::Generic, 7}, {&oems::Vaskerin, 8}, {&oems::Zk, 4}, {&oems::Pollimar, 8},
                          {&oems::Kestova, 3}},
                 .configIdRows = except(rows(1, 30), {1, 2, 3, 7}), .multiComponentRows = {2},
                 .formFactorRows = {{&form_factors::M_2, except(rows(1, 30), {1, 2, 3, 7})}},
                 .rowTests = {{1, {3, 0}}, {7, {1, 0}}, {26, {2, 0}}}, .familyRuns = {1, 7},
                 .quarnellSsdRows = rows(1, 6)});
    // No familyRuns here. In this table an entry without that field lists all of its rows in
    // quarnellSsdRows instead, while rules 65 and 74 set both.
    r.push_back({.rule = 75, .rows = 1, .tests = {.exact = 19}, .product = &products::TovrinPlusRRRVE,
                 .protocols = {&protocols::NVME}, .oems = {{&oems::Generic, 1}},
                 .formFactorRows = {{&form_factors::E3_S_7_5mm, {1}}}, .quarnellSsdRows = {1}});
    r.push_back({.rule = 76, .rows = 1, .tests = {.exact = 16}, .product = &products::TovrinPlusRefresh3,
                 .protocols = {&protocols::NVME}, .oems = {{&oems::Generic, 1}},
                 .formFactorRows = {{&form_factors::U_2_15mm, {1}}}, .quarnellSsdRows = {1}});
    // Uses the NVMe constant, a different name from the NVME one in the neighbouring entries, so
    // the spelling matters.
    r.push_back({.rule = 77, .rows = 1, .tests = {.exact = 6}, .product = &products::Dravenish,
                 .protocols = {&protocols::NVMe}, .oems = {{&oems::Generic, 1}}, .quarnellSsdRows = {1}});
    // Every row is listed in rowTests, so the totals can be checked: 42 + 10 + 18 = 70.
    r.push_back({.rule = 78, .rows = 3, .tests = {.exact = 70}, .product = &products::TovrinPlusRRREE,
                 .protocols = {&protocols::NVME}, .oems = {{&oems::Generic, 1}, {&oems::Zk, 1}, {&oems::Vaskerin, 1}},
                 .formFactorRows = {{&form_factors::E3_S_7_5mm, {1}}, {&form_factors::E3_S, {2, 3}}},
                 .rowTests = {{1, {42, 0}}, {2, {10, 0}}, {3, {18, 0}}}, .quarnellSsdRows = rows(1, 3)});
    r.push_back({.rule = 79, .rows = 1, .tests = {.exact = 8}, .product = &products::Orrimont,
                 .protocols = {&protocols::ATA}, .oems = {{&oems::Generic, 1}}, .familyRuns = {1}});
    // The second number of a rowTests pair is the part of that row's total made up of model prefix
    // tests. Row 5 has 4 tests, one of them a prefix test. The totals give 33 + 10 + 6 + 10 + 4 =
    // 63, which is 62 exact plus 1 prefix.
    r.push_back({.rule = 80, .rows = 5, .tests = {.exact = 62, .modelPrefix = 1}, .product = &products::Wistrane,
                 .protocols = {&protocols::NVME},
                 .oems = {{&oems::Generic, 1}, {&oems::Zk, 1}, {&oems::Pollimar, 1}, {&oems::Fenwaze, 1},
                          {&oems::Pruvelle, 1}},
                 .rowTests = {{1, {33, 0}}, {2, {10, 0}}, {3, {6, 0}}, {4, {10, 0}}, {5, {4, 1}}}, .familyRuns = {1}});
    // Row 4 uses EDSFF_1U_Long while row 1 uses E1_L_9_5mm; together the three lists place each of
    // the five rows once.
    r.push_back({.rule = 81, .rows = 5, .tests = {.exact = 56}, .product = &products::TovrinPlusRefreshQLC,
                 .protocols = {&protocols::NVME},
                 .oems = {{&oems::Generic, 1}, {&oems::Nethravo, 1}, {&oems::Rusnivar, 1}, {&oems::Kestova, 1},
                          {&oems::Vaskerin, 1}},
                 .formFactorRows = {{&form_factors::E1_L_9_5mm, {1}}, {&form_factors::U_2_15mm, {2, 3, 5}},
                                    {&form_factors::EDSFF_1U_Long, {4}}},
                 .rowTests = {{1, {41, 0}}, {2, {1, 0}}, {3, {1, 0}}, {4, {7, 0}}, {5, {6, 0}}}, .familyRuns = {1}});
    // The Ruler list skips row 7, so it cannot be shortened to a range from 4 to 8.
    r.push_back({.rule = 82, .rows = 8, .tests = {.exact = 48}, .product = &products::MordaneRefreshQLC16kIU,
                 .protocols = {&protocols::NVME},
                 .oems = {{&oems::Generic, 3}, {&oems::Fenwaze, 2}, {&oems::Kestova, 3}},
                 .formFactorRows = {{&form_factors::Ruler, {4, 5, 6, 8}}},
                 .rowTests = {{1, {25, 0}}, {6, {8, 0}}, {8, {5, 0}}}, .familyRuns = {1, 4, 6}});
    r.push_back({.rule = 83, .rows = 2, .tests = {.exact = 17}, .product = &products::TovrinPlusRefresh,
                 .protocols = {&protocols::NVME}, .oems = {{&oems::Generic, 1}, {&oems::Kestova, 1}},
                 .formFactorRows = {{&form_factors::U_2_15mm, {2}}}, .rowTests = {{1, {16, 0}}},
                 .quarnellSsdRows = {1, 2}});
    r.push_back({.rule = 84, .rows = 4, .tests = {.exact = 6}, .product = &products::OmbriskPro,
                 .protocols = {&protocols::ATA}, .oems = {{&oems::Generic, 2}, {&oems::Vaskerin, 2}},
                 .lsiRows = rows(1, 4), .configIdRows = rows(1, 4), .rowTests = {{1, {1, 0}}, {2, {2, 0}}},
                 .quarnellSsdRows = rows(1, 4)});
    r.push_back({.rule = 85, .rows = 4, .tests = {.exact = 4}, .product = &products::PellworthDC,
                 .protocols = {&protocols::ATA}, .oems = {{&oems::Generic, 4}}, .configIdRows = rows(1, 4),
                 .formFactorRows = {{&form_factors::FF_2_5, rows(1, 4)}}, .familyRuns = {1}});
    // The two OEMs cover one row each, and row 1, which has no OEM, makes up the three.
    r.push_back({.rule = 86, .rows = 3, .tests = {.exact = 15}, .product = &products::Quelvanta,
                 .protocols = {&protocols::NVME}, .oems = {{&oems::Generic, 1}, {&oems::Brindosa, 1}},
                 .rowsWithoutOem = {1}, .formFactorRows = {{&form_factors::X4_AIC, {2}}},
                 .rowTests = {{1, {3, 0}}, {2, {9, 0}}, {3, {3, 0}}}, .familyRuns = {1}});
    // No exact tests at all. The totals 2 + 1 + 2 = 5 match 4 model prefix tests plus 1 firmware
    // prefix test. The second numbers add up to 4 only, so firmware prefix tests are not counted
    // there, and the one in row 2 shows as {1, 0}.
    r.push_back({.rule = 87, .rows = 3, .tests = {.modelPrefix = 4, .firmwarePrefix = 1}, .product = &products::Volkett,
                 .protocols = {&protocols::ATA}, .oems = {{&oems::Generic, 2}}, .rowsWithoutOem = {2},
                 .rowTests = {{1, {2, 2}}, {2, {1, 0}}, {3, {2, 2}}}, .familyRuns = {1, 3}});
    // Row 6 alone holds 161 of the 296 tests. OEM counts add up to 17, and row 3 without an OEM
    // completes the 18.
    r.push_back({.rule = 88, .rows = 18, .tests = {.exact = 296}, .product = &products::Mordane,
                 .protocols = {&protocols::NVME},
                 .oems = {{&oems::Generic, 3}, {&oems::Zk, 3}, {&oems::Pollimar, 2}, {&oems::Rusnivar, 2},
                          {&oems::Vaskerin, 2}, {&oems::Fenwaze, 2}, {&oems::Nethravo, 2}, {&oems::Dunmarrow, 1}},
                 .rowsWithoutOem = {3},
                 .formFactorRows = {{&form_factors::U_2_15mm, {4, 5, 8, 9, 10, 11, 12, 14, 18}}},
                 .rowTests = {{1, {1, 0}}, {6, {161, 0}}, {18, {1, 0}}}, .familyRuns = {1, 2, 3, 11}});
    // The only entry in this table with no OEM list; its single row is covered by rowsWithoutOem.
    r.push_back({.rule = 89, .rows = 1, .tests = {.exact = 2}, .product = &products::TovrinPlusRRQLC,
                 .protocols = {&protocols::NVME}, .rowsWithoutOem = {1}, .quarnellSsdRows = {1}});
    // Row 6 is tied to M2 while rows 2, 8 and 9 use M_2, and the 2.5 inch rows use FF_2_5in, not
    // the FF_2_5 of rules 68 and 85. Rows 1 and 12 appear in no form factor list.
    r.push_back({.rule = 90, .rows = 16, .tests = {.exact = 189}, .product = &products::StravenyRefresh,
                 .protocols = {&protocols::ATA},
                 .oems = {{&oems::Generic, 4}, {&oems::Zk, 3}, {&oems::Pollimar, 3}, {&oems::Rusnivar, 2},
                          {&oems::Vaskerin, 2}, {&oems::Dunmarrow, 2}},
                 .formFactorRows = {{&form_factors::FF_2_5in, {3, 4, 5, 7, 10, 11, 13, 14, 15, 16}},
                                    {&form_factors::M_2, {2, 8, 9}}, {&form_factors::M2, {6}}},
                 .rowTests = {{5, {24, 0}}, {9, {28, 0}}, {11, {7, 0}}}, .familyRuns = {1, 2, 3, 5, 11}});
    r.push_back({.rule = 91, .rows = 1, .tests = {.exact = 3}, .product = &products::MarnockSEHD,
                 .protocols = {&protocols::ATA}, .oems = {{&oems::Generic, 1}}, .familyRuns = {1}});
    r.push_back({.rule = 92, .rows = 3, .tests = {.exact = 19}, .product = &products::GorvaineTemblo,
                 .protocols = {&protocols::ATA}, .oems = {{&oems::Generic, 1}, {&oems::Zk, 1}, {&oems::Vaskerin, 1}},
                 .rowTests = {{1, {10, 0}}, {2, {3, 0}}, {3, {6, 0}}}, .familyRuns = {1}});
    // Returning the local by name moves or elides it, so the filled rule list is not copied.
    return group;
}

}  // namespace product_id_test
