/*
 * Builds the expected shape of rules 93 to 113 as a group of entries, one per rule in ascending
 * order, each pairing a row count with the test totals and vocabulary objects expected for it. The
 * single function fills a local group from constants and hands it back by value, so calls do not
 * affect one another. Several fields describe the same rows from different sides: OEM counts plus
 * rows without an OEM equal the row count, and where rowTests names every row its totals equal the
 * sum of the test kinds. Adding or removing a row therefore touches several fields of an entry.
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

RuleGroup ruleGroup093to113()
{
    // The rule list starts empty and is filled through r below. The name and pattern are
    // positional arguments, and the range in the name is plain text that does not follow the
    // entries if rules are added.
    RuleGroup group{"rules 093-113", {}, true, true, "[0-9]{5}|[A-Za-z][0-9][A-Z]{2}_[0-9]{2,4}"};
    auto& r = group.rules;
    // With 5 exact tests, 5 rows and no rowTests, the total comes to one test per row. Rules 97,
    // 100, 108 and 110 have the same form.
    r.push_back({.rule = 93, .rows = 5, .tests = {.exact = 5}, .product = &products::MoravelDC,
                 .protocols = {&protocols::NVME}, .oems = {{&oems::Generic, 5}}, .configIdRows = rows(1, 5),
                 .formFactorRows = {{&form_factors::M_2, rows(1, 5)}}, .familyRuns = {1}});
    // The rowTests list is not in row order: row 11 comes fourth, beside the other rows with
    // prefix tests. All 17 rows are present, and their totals add up to 208, which is 138 exact
    // plus 70 model prefix. The second numbers give 18 + 18 + 17 + 17 = 70. In rows 1 and 2 all
    // tests are prefix tests, while row 3 has 43 - 17 = 26 others.
    r.push_back({.rule = 94, .rows = 17, .tests = {.exact = 138, .modelPrefix = 70}, .product = &products::Straveny,
                 .protocols = {&protocols::ATA},
                 .oems = {{&oems::Pollimar, 4}, {&oems::Rusnivar, 2}, {&oems::Pruvelle, 2}, {&oems::Generic, 2},
                          {&oems::Zk, 2}, {&oems::Vaskerin, 2}, {&oems::Dunmarrow, 2}},
                 .rowsWithoutOem = {10},
                 .formFactorRows = {{&form_factors::FF_2_5in, {1, 2, 3, 4, 7, 9, 11, 14, 17}},
                                    {&form_factors::M_2_2080, {12}}},
                 .rowTests = {{1, {18, 18}}, {2, {18, 18}}, {3, {43, 17}}, {11, {46, 17}}, {4, {4, 0}}, {5, {1, 0}},
                              {6, {6, 0}}, {7, {7, 0}}, {8, {6, 0}}, {9, {5, 0}}, {10, {6, 0}}, {12, {9, 0}},
                              {13, {2, 0}}, {14, {18, 0}}, {15, {6, 0}}, {16, {6, 0}}, {17, {7, 0}}},
                 .familyRuns = {1, 2, 3, 10}});
    // The only SCSI entry in this table. Row 2 has 33 tests, 30 of them model prefix, so it adds 3
    // exact tests to the single one of row 1 and gives the 4 stated. Row 1 has no OEM, hence the
    // Generic count of 1 for two rows.
    r.push_back({.rule = 95, .rows = 2, .tests = {.exact = 4, .modelPrefix = 30}, .product = &products::FaldricQuantum,
                 .protocols = {&protocols::SCSI}, .oems = {{&oems::Generic, 1}}, .rowsWithoutOem = {1},
                 .rowTests = {{1, {1, 0}}, {2, {33, 30}}}, .familyRuns = {1}});
    r.push_back({.rule = 96, .rows = 2, .tests = {.exact = 7}, .product = &products::Quenwick3,
                 .protocols = {&protocols::ATA}, .oems = {{&oems::Generic, 1}, {&oems::Zk, 1}},
                 .rowTests = {{1, {5, 0}}, {2, {2, 0}}}, .familyRuns = {1}});
    // The two form factor lists split the rows between them, 11 for FF_2_5 and 9 for M_2. A row
    // moved from one list has to be added to the other to keep all 20 placed.
    r.push_back({.rule = 97, .rows = 20, .tests = {.exact = 20}, .product = &products::Tamberlo545,
                 .protocols = {&protocols::ATA}, .oems = {{&oems::Generic, 14}, {&oems::Pollimar, 6}},
                 .configIdRows = rows(1, 20),
                 .formFactorRows = {{&form_factors::FF_2_5, {1, 2, 3, 5, 6, 8, 13, 14, 15, 18, 19}},
                                    {&form_factors::M_2, {4, 7, 9, 10, 11, 12, 16, 17, 20}}},
                 .familyRuns = {1}});
    // The only entry here counted under modelAndSerial. Five OEMs with 10 rows each give the 50
    // rows, and 75 tests make an average of one and a half per row.
    r.push_back({.rule = 98, .rows = 50, .tests = {.modelAndSerial = 75}, .product = &products::RistavelRefresh,
                 .protocols = {&protocols::ATA},
                 .oems = {{&oems::Generic, 10}, {&oems::Zk, 10}, {&oems::Pollimar, 10}, {&oems::Pelzanor, 10},
                          {&oems::Vaskerin, 10}},
                 .lsiRows = rows(1, 50), .configIdRows = rows(1, 50), .familyRuns = {1}});
    // The row totals 12 + 3 + 10 + 6 give the 31 exact tests.
    r.push_back({.rule = 99, .rows = 4, .tests = {.exact = 31}, .product = &products::Drusal,
                 .protocols = {&protocols::NVME},
                 .oems = {{&oems::Generic, 1}, {&oems::Zk, 1}, {&oems::Pollimar, 1}, {&oems::Vaskerin, 1}},
                 .rowTests = {{1, {12, 0}}, {2, {3, 0}}, {3, {10, 0}}, {4, {6, 0}}}, .familyRuns = {1}});
    r.push_back({.rule = 100, .rows = 2, .tests = {.exact = 2}, .product = &products::MoravelE,
                 .protocols = {&protocols::NVME}, .oems = {{&oems::Generic, 2}}, .configIdRows = {1, 2},
                 .formFactorRows = {{&form_factors::M_2, {1, 2}}}, .familyRuns = {1}});
    // Row 2 has the U_2_15mm form factor and 4 of the 5 tests; row 1 has neither an OEM nor a form
    // factor listed. With no familyRuns, quarnellSsdRows names both rows.
    r.push_back({.rule = 101, .rows = 2, .tests = {.exact = 5}, .product = &products::TovrinPlusRefreshQLCPDP,
                 .protocols = {&protocols::NVME}, .oems = {{&oems::Generic, 1}}, .rowsWithoutOem = {1},
                 .formFactorRows = {{&form_factors::U_2_15mm, {2}}}, .rowTests = {{1, {1, 0}}, {2, {4, 0}}},
                 .quarnellSsdRows = {1, 2}});
    r.push_back({.rule = 102, .rows = 1, .tests = {.exact = 5}, .product = &products::TovrinPlusRRREE8k,
                 .protocols = {&protocols::NVME}, .oems = {{&oems::Generic, 1}},
                 .formFactorRows = {{&form_factors::E3_S, {1}}}, .quarnellSsdRows = {1}});
    // Only row 1 carries a form factor, although all four rows have tests: 10 + 6 + 4 + 5 = 25.
    r.push_back({.rule = 103, .rows = 4, .tests = {.exact = 25}, .product = &products::MordaneRefreshM2,
                 .protocols = {&protocols::NVME},
                 .oems = {{&oems::Generic, 1}, {&oems::Pollimar, 1}, {&oems::Fenwaze, 1}, {&oems::Kestova, 1}},
                 .formFactorRows = {{&form_factors::M_2, {1}}},
                 .rowTests = {{1, {10, 0}}, {2, {6, 0}}, {3, {4, 0}}, {4, {5, 0}}}, .familyRuns = {1}});
    r.push_back({.rule = 104, .rows = 1, .tests = {.exact = 6}, .product = &products::PellworthRefresh,
                 .protocols = {&protocols::ATA}, .oems = {{&oems::Generic, 1}},
                 .formFactorRows = {{&form_factors::M_2, {1}}}, .quarnellSsdRows = {1}});
    // Nine OEMs with one row each, plus row 1 without an OEM, give the 10 rows. The row totals add
    // up to 114, one more than the exact count, because the firmware prefix test is included in a
    // row's total while the second number of its pair stays 0.
    r.push_back({.rule = 105, .rows = 10, .tests = {.exact = 113, .firmwarePrefix = 1}, .product = &products::Pasquor,
                 .protocols = {&protocols::NVME},
                 .oems = {{&oems::Pollimar, 1}, {&oems::Rusnivar, 1}, {&oems::Oskavel, 1}, {&oems::Pruvelle, 1},
                          {&oems::Generic, 1}, {&oems::Zk, 1}, {&oems::Vaskerin, 1}, {&oems::Dunmarrow, 1},
                          {&oems::Fenwaze, 1}},
                 .rowsWithoutOem = {1},
                 .rowTests = {{1, {1, 0}}, {2, {8, 0}}, {3, {10, 0}}, {4, {1, 0}}, {5, {3, 0}}, {6, {40, 0}},
                              {7, {14, 0}}, {8, {19, 0}}, {9, {8, 0}}, {10, {10, 0}}},
                 .familyRuns = {1}});
    // Each of the four OEMs has two rows, and the row totals 1, 1, 2, 2 repeat once to reach 12.
    r.push_back({.rule = 106, .rows = 8, .tests = {.exact = 12}, .product = &products::RistavelRefresh2,
                 .protocols = {&protocols::ATA},
                 .oems = {{&oems::Generic, 2}, {&oems::Zk, 2}, {&oems::Pollimar, 2}, {&oems::Vaskerin, 2}},
                 .lsiRows = rows(1, 8), .configIdRows = rows(1, 8),
                 .rowTests = {{1, {1, 0}}, {2, {1, 0}}, {3, {2, 0}}, {4, {2, 0}}, {5, {1, 0}}, {6, {1, 0}},
                              {7, {2, 0}}, {8, {2, 0}}},
                 .familyRuns = {1}});
    // Both tests of this single row are model prefix tests, so exact is left at its default.
    r.push_back({.rule = 107, .rows = 1, .tests = {.modelPrefix = 2}, .product = &products::VolkettSLC,
                 .protocols = {&protocols::ATA}, .oems = {{&oems::Generic, 1}}, .familyRuns = {1}});
    r.push_back({.rule = 108, .rows = 2, .tests = {.exact = 2}, .product = &products::QuadrellE,
                 .protocols = {&protocols::NVME}, .oems = {{&oems::Generic, 2}}, .configIdRows = {1, 2},
                 .formFactorRows = {{&form_factors::M_2, {1, 2}}}, .familyRuns = {1}});
    r.push_back({.rule = 109, .rows = 1, .tests = {.exact = 2}, .product = &products::HarvoskHD,
                 .protocols = {&protocols::ATA}, .oems = {{&oems::Generic, 1}}, .familyRuns = {1}});
    // Form factors cover only rows 3 to 7, while configIdRows spans all ten, so the two ranges are
    // not meant to match.
    r.push_back({.rule = 110, .rows = 10, .tests = {.exact = 10}, .product = &products::QuadrellDC,
                 .protocols = {&protocols::NVME}, .oems = {{&oems::Generic, 10}}, .configIdRows = rows(1, 10),
                 .formFactorRows = {{&form_factors::M_2, rows(3, 7)}}, .familyRuns = {1}});
    // Row 5 has no OEM and brings the 11 rows counted under OEMs to 12. The rowTests list is
    // partial: its five rows hold 7 + 15 + 43 + 20 + 1 = 86 of the 114 tests, leaving 28 for the
    // other seven.
    r.push_back({.rule = 111, .rows = 12, .tests = {.exact = 114}, .product = &products::TovrinPlus,
                 .protocols = {&protocols::NVME},
                 .oems = {{&oems::Generic, 2}, {&oems::Pollimar, 2}, {&oems::Rusnivar, 2}, {&oems::Vaskerin, 2},
                          {&oems::Fenwaze, 1}, {&oems::Nethravo, 1}, {&oems::Kestova, 1}},
                 .rowsWithoutOem = {5}, .formFactorRows = {{&form_factors::U_2_15mm, {8}}},
                 .rowTests = {{1, {7, 0}}, {5, {15, 0}}, {8, {43, 0}}, {9, {20, 0}}, {12, {1, 0}}},
                 .familyRuns = {1, 5}});
    // Only the first three rows have a form factor. The totals for all six rows, 8 + 1 + 10 + 6 +
    // 4 + 1, make 30.
    r.push_back({.rule = 112, .rows = 6, .tests = {.exact = 30}, .product = &products::Mordane7MM,
                 .protocols = {&protocols::NVME},
                 .oems = {{&oems::Generic, 3}, {&oems::Rusnivar, 1}, {&oems::Dunmarrow, 1}, {&oems::Fenwaze, 1}},
                 .formFactorRows = {{&form_factors::FF_7mm, rows(1, 3)}},
                 .rowTests = {{1, {8, 0}}, {2, {1, 0}}, {3, {10, 0}}, {4, {6, 0}}, {5, {4, 0}}, {6, {1, 0}}},
                 .familyRuns = {1, 2, 3}});
    // The largest entry of the table: 26 + 25 + 24 + 23 = 98 rows. Row 1 is in lsiRows but not in
    // configIdRows, which starts at 2, and it holds 9 of the 131 tests, leaving 122 for the other
    // 97 rows.
    r.push_back({.rule = 113, .rows = 98, .tests = {.exact = 131}, .product = &products::Coldivar,
                 .protocols = {&protocols::ATA},
                 .oems = {{&oems::Generic, 26}, {&oems::Zk, 25}, {&oems::Vaskerin, 24}, {&oems::Pollimar, 23}},
                 .lsiRows = rows(1, 98), .configIdRows = rows(2, 98), .rowTests = {{1, {9, 0}}}, .familyRuns = {1}});
    // The entries leave with the group, while the vocabulary objects they point to are
    // namespace-scope objects that the group does not own.
    return group;
}

}  // namespace product_id_test
