/*
 * Builds the expected figures for rules 21 to 41 and 42 to 64 as two RuleGroups, which differ in
 * their ConfigID pattern and in whether a test may occur twice. Small helpers produce the row
 * lists that follow a rhythm, above all for rule 41, whose TCG conditions and form factors are
 * computed from its block layout instead of being written out for 108 rows. All row numbers are
 * 1-based, as in the shapes. Both functions return their data by value and share no state, so they
 * can be called in any order.
 */
#include <algorithm>

#include "dravo/features/product_identifiers/product_identifiers_orvikssd/ProductVocabulary.h"
#include "tests/product_id/RuleShapes.h"

namespace product_id_test {

namespace {

namespace products = dravo::features::product_identifiers::products;
namespace oems = dravo::features::product_identifiers::oems;
namespace protocols = dravo::features::product_identifiers::protocols;
namespace form_factors = dravo::features::product_identifiers::form_factors;

// Rows from first in steps of step, up to and including last if a step lands on it: rowsEvery(1,
// 28, 4) gives 1, 5, 9 and so on up to 25. step must be positive, or the loop does not end.
std::vector<int> rowsEvery(int first, int last, int step)
{
    std::vector<int> list;
    for (int row = first; row <= last; row += step) list.push_back(row);
    return list;
}

// Puts the lists one after the other as they are, without sorting them or dropping duplicates. A
// caller that needs ascending rows has to sort the result.
std::vector<int> joined(std::initializer_list<std::vector<int>> parts)
{
    std::vector<int> list;
    for (const auto& part : parts) list.insert(list.end(), part.begin(), part.end());
    return list;
}

// Rule 041: four blocks by OEM. Generic rows 1-28 are 14 pairs (true, then false); ZK rows 29-56
// and Vaskerin rows 81-108 have no condition; Pollimar rows 57-80 are 10 pairs and four rows
// that need TCG (73-76). Each block lists 2.5-inch and M.2 drives in turn, the Pollimar block by
// model code (a pair is one code).
std::map<int, bool> rule041Tcg()
{
    // A row has one of three states: true needs TCG support, false needs its absence, and a row
    // missing from the map has no condition. 52 rows get an entry (28 + 16 + 4 + 4); the 28 ZK and
    // 28 Vaskerin rows get none.
    std::map<int, bool> tcg;
    // Pairs begin on odd rows, so row 1 is the half that needs TCG and row 2 the half that must
    // not have it.
    for (int row = 1; row <= 28; ++row) tcg[row] = row % 2 == 1;
    // The Pollimar block also begins on an odd row, so the same test works: 57 true, 58 false.
    // These are eight of its ten pairs.
    for (int row = 57; row <= 72; ++row) tcg[row] = row % 2 == 1;
    for (int row = 73; row <= 76; ++row) tcg[row] = true;
    // Four single rows, an even number, lie before these last two pairs, so odd rows are still the
    // true halves: 77 and 79.
    for (int row = 77; row <= 80; ++row) tcg[row] = row % 2 == 1;
    return tcg;
}

// Lists the rows of the 2.5-inch drives and takes the rest of the 108 rows as M.2, so every row
// gets exactly one of the two form factors. With two rows per code and the form factors in turn,
// the pattern repeats every four rows: 1 and 2 are 2.5-inch, 3 and 4 are M.2, 5 and 6 are 2.5-inch
// again. Hence the two rowsEvery calls per block, one for each row of a code.
std::map<const std::string*, std::vector<int>> rule041FormFactors()
{
    // Generic, ZK and Vaskerin: two rows per code; Pollimar: codes in rows 57-58, ... 71-72,
    // 73, 74, 75, 76, 77-78, 79-80.
    std::vector<int> twoAndHalf = joined({rowsEvery(1, 28, 4), rowsEvery(2, 28, 4), rowsEvery(29, 56, 4),
                                          rowsEvery(30, 56, 4), rowsEvery(57, 72, 4), rowsEvery(58, 72, 4),
                                          {73, 75, 77, 78}, rowsEvery(81, 108, 4), rowsEvery(82, 108, 4)});
    std::vector<int> m2;
    // Needed for binary_search below, which works on ascending values: joined() returns 1, 5, ...,
    // 25 and then goes back to 2.
    std::sort(twoAndHalf.begin(), twoAndHalf.end());
    for (int row = 1; row <= 108; ++row) {
        // Row 74 is in none of the lists above and so becomes M.2, while its neighbours 73 and 75
        // are named there. Both lists end up with 54 rows.
        if (!std::binary_search(twoAndHalf.begin(), twoAndHalf.end(), row)) m2.push_back(row);
    }
    // m2 was filled by a rising loop, so both lists are in ascending order.
    return {{&form_factors::FF_2_5, twoAndHalf}, {&form_factors::M_2, m2}};
}

}  // namespace

// Differs from the other groups of these two files in passing false for distinctTests. Its
// ConfigID pattern is narrower than that of rules 1 to 20: in the form with the underscore, the
// third character must be U and the fourth A or B.
RuleGroup ruleGroup021to041()
{
    // Rules 040 and 041 list some model numbers in two rows; the data test checks those.
    RuleGroup group{"rules 021-041", {}, true, false, "[0-9]{5}|[A-Z][0-9]U[AB]_[0-9]{2,4}"};
    // An alias, so that the shapes are added to the group that is returned.
    auto& r = group.rules;
    r.push_back({.rule = 21, .rows = 6, .tests = {.exact = 49}, .product = &products::MordaneRefreshQLC,
                 .protocols = {&protocols::NVME},
                 .oems = {{&oems::Generic, 2}, {&oems::Kestova, 2}, {&oems::Fenwaze, 2}},
                 .formFactorRows = {{&form_factors::U_2_15mm, {2}}}});
    // Writes form factors in just four of its eleven rows, through three constants. M2 for row 5
    // and M_2 for row 9 are different names and must not be merged.
    r.push_back({.rule = 22, .rows = 11, .tests = {.exact = 134}, .product = &products::StravenyRefreshRefresh,
                 .protocols = {&protocols::ATA},
                 .oems = {{&oems::Generic, 3}, {&oems::Zk, 2}, {&oems::Pollimar, 2}, {&oems::Rusnivar, 2},
                          {&oems::Vaskerin, 2}},
                 .formFactorRows = {{&form_factors::FF_2_5in, {1, 2}}, {&form_factors::M2, {5}},
                                    {&form_factors::M_2, {9}}}});
    // Row 3 consists of the six model prefixes and nothing else; the 86 exact tests are spread
    // over the other six rows.
    r.push_back({.rule = 23, .rows = 7, .tests = {.exact = 86, .modelPrefix = 6}, .product = &products::Quenwick,
                 .protocols = {&protocols::ATA},
                 .oems = {{&oems::Tulvesk, 1}, {&oems::Pollimar, 1}, {&oems::Oskavel, 1}, {&oems::Generic, 1},
                          {&oems::Zk, 1}, {&oems::Vaskerin, 1}, {&oems::Nethravo, 1}},
                 .rowTests = {{3, {6, 6}}}});
    // Two OEM entries and row 1 without an OEM account for the three rows.
    r.push_back({.rule = 24, .rows = 3, .tests = {.exact = 40}, .product = &products::TovrinPlusQLC,
                 .protocols = {&protocols::NVME}, .oems = {{&oems::Generic, 1}, {&oems::Halbrecht, 1}},
                 .rowsWithoutOem = {1}, .formFactorRows = {{&form_factors::U_2_15mm, {2}}}});
    r.push_back({.rule = 25, .rows = 1, .tests = {.exact = 15}, .product = &products::MordaneRefreshRefresh,
                 .protocols = {&protocols::NVME}, .oems = {{&oems::Generic, 1}}});
    r.push_back({.rule = 26, .rows = 7, .tests = {.exact = 135}, .product = &products::MarnockSEL95,
                 .protocols = {&protocols::ATA},
                 .oems = {{&oems::Pollimar, 1}, {&oems::Rusnivar, 1}, {&oems::Oskavel, 1}, {&oems::Generic, 1},
                          {&oems::Zk, 1}, {&oems::Vaskerin, 1}, {&oems::Fenwaze, 1}}});
    r.push_back({.rule = 27, .rows = 3, .tests = {.exact = 54}, .product = &products::WistraneRefresh,
                 .protocols = {&protocols::NVME}, .oems = {{&oems::Generic, 2}}, .rowsWithoutOem = {2}});
    // With one exact test pinned for each of the four rows, the total of 4 leaves no room for
    // another test.
    r.push_back({.rule = 28, .rows = 4, .tests = {.exact = 4}, .product = &products::PellworthBinary540,
                 .protocols = {&protocols::ATA}, .oems = {{&oems::Generic, 4}}, .configIdRows = rows(1, 4),
                 .formFactorRows = {{&form_factors::FF_2_5, {1, 4}}, {&form_factors::M_2, {2, 3}}},
                 .rowTests = {{1, {1, 0}}, {2, {1, 0}}, {3, {1, 0}}, {4, {1, 0}}}});
    r.push_back({.rule = 29, .rows = 3, .tests = {.exact = 31}, .product = &products::MordaneM2,
                 .protocols = {&protocols::NVME}, .oems = {{&oems::Generic, 2}, {&oems::Fenwaze, 1}},
                 .formFactorRows = {{&form_factors::M_2_110mm, {2}}}});
    r.push_back({.rule = 30, .rows = 5, .tests = {.exact = 16}, .product = &products::GorvaineM2,
                 .protocols = {&protocols::ATA},
                 .oems = {{&oems::Generic, 1}, {&oems::Zk, 1}, {&oems::Pollimar, 1}, {&oems::Vaskerin, 1},
                          {&oems::Pruvelle, 1}}});
    r.push_back({.rule = 31, .rows = 2, .tests = {.exact = 53}, .product = &products::Remsly,
                 .protocols = {&protocols::NVME}, .oems = {{&oems::Generic, 1}}, .rowsWithoutOem = {1},
                 .formFactorRows = {{&form_factors::SFF_7mm, {2}}}});
    // Five rows with two exact tests each give the 10 in tests, and all of them write Vaskerin.
    r.push_back({.rule = 32, .rows = 5, .tests = {.exact = 10}, .product = &products::RistavelRefreshBinary,
                 .protocols = {&protocols::ATA}, .oems = {{&oems::Vaskerin, 5}}, .lsiRows = rows(1, 5),
                 .configIdRows = rows(1, 5),
                 .rowTests = {{1, {2, 0}}, {2, {2, 0}}, {3, {2, 0}}, {4, {2, 0}}, {5, {2, 0}}}});
    r.push_back({.rule = 33, .rows = 5, .tests = {.exact = 37}, .product = &products::HarvoskM2,
                 .protocols = {&protocols::ATA},
                 .oems = {{&oems::Generic, 2}, {&oems::Dunmarrow, 1}, {&oems::Rusnivar, 1}, {&oems::Vaskerin, 1}}});
    r.push_back({.rule = 34, .rows = 7, .tests = {.exact = 7}, .product = &products::PellworthE,
                 .protocols = {&protocols::ATA}, .oems = {{&oems::Generic, 7}}, .configIdRows = rows(1, 7),
                 .formFactorRows = {{&form_factors::M_2, {1, 2, 4, 7}}, {&form_factors::FF_2_5, {3, 5, 6}}}});
    // The second number in rowTests counts model prefixes, so it is 0 here although the rule has
    // 32 serial prefixes. Those are part of the first number: 29 + 15 = 44 = 12 exact + 32 serial
    // prefixes.
    r.push_back({.rule = 35, .rows = 2, .tests = {.exact = 12, .serialPrefix = 32}, .product = &products::Faldric,
                 .protocols = {&protocols::SCSI}, .oems = {{&oems::Nethravo, 1}}, .rowsWithoutOem = {1},
                 .rowTests = {{1, {29, 0}}, {2, {15, 0}}}});
    r.push_back({.rule = 36, .rows = 2, .tests = {.exact = 12}, .product = &products::Corvassin,
                 .protocols = {&protocols::NVME}, .oems = {{&oems::Generic, 1}}, .rowsWithoutOem = {1}});
    // Row 4 has six tests, of which two are the rule's model prefixes and four are exact. The
    // other three rows share the remaining 13 - 4 = 9 exact tests.
    r.push_back({.rule = 37, .rows = 4, .tests = {.exact = 13, .modelPrefix = 2}, .product = &products::GorvaineHD,
                 .protocols = {&protocols::ATA},
                 .oems = {{&oems::Generic, 1}, {&oems::Zk, 1}, {&oems::Fenwaze, 1}, {&oems::Oskavel, 1}},
                 .rowTests = {{4, {6, 2}}}});
    r.push_back({.rule = 38, .rows = 1, .tests = {.exact = 2}, .product = &products::Volkett2,
                 .protocols = {&protocols::ATA}, .oems = {{&oems::Generic, 1}}});
    r.push_back({.rule = 39, .rows = 4, .tests = {.exact = 22}, .product = &products::PasquorX8,
                 .protocols = {&protocols::NVME},
                 .oems = {{&oems::Generic, 1}, {&oems::Nethravo, 1}, {&oems::Vortane, 1}, {&oems::Vaskerin, 1}}});
    // The OEM entries cover nine rows (3 + 6 * 1) and row 2 is the tenth. Five rows write a form
    // factor, through three constants; the other five must write none.
    r.push_back({.rule = 40, .rows = 10, .tests = {.exact = 183}, .product = &products::TovrinPlusRR,
                 .protocols = {&protocols::NVME},
                 .oems = {{&oems::Generic, 3}, {&oems::Rusnivar, 1}, {&oems::Menderly, 1}, {&oems::Zk, 1},
                          {&oems::Vaskerin, 1}, {&oems::Nethravo, 1}, {&oems::Halbrecht, 1}},
                 .rowsWithoutOem = {2},
                 .formFactorRows = {{&form_factors::U_2_15mm, {1, 3, 6}}, {&form_factors::E1_S_15mm, {4}},
                                    {&form_factors::E1L_18mm, {10}}}});
    // The OEM counts follow the block sizes of rule041Tcg(): 28 + 28 + 24 + 28 = 108. If a block
    // grows or shrinks, the row bounds in both rule 41 helpers have to move with it.
    r.push_back({.rule = 41, .rows = 108, .tests = {.exact = 108}, .product = &products::Pellworth,
                 .protocols = {&protocols::ATA},
                 .oems = {{&oems::Generic, 28}, {&oems::Zk, 28}, {&oems::Pollimar, 24}, {&oems::Vaskerin, 28}},
                 .configIdRows = rows(1, 108), .formFactorRows = rule041FormFactors(), .tcgRows = rule041Tcg()});
    return group;
}

// Works like the function above, but here a literal or prefix may not occur twice within the
// group.
RuleGroup ruleGroup042to064()
{
    // The form with the underscore is wider than in rules 21 to 41: the first letter may be
    // lower-case, the second character may be A instead of a digit, and the fourth may also be C.
    RuleGroup group{"rules 042-064", {}, true, true, "[0-9]{5}|[A-Za-z][0-9A]U[ABC]_[0-9]{2,4}"};
    auto& r = group.rules;
    r.push_back({.rule = 42, .rows = 8, .tests = {.exact = 8}, .product = &products::RistavelRefresh2535,
                 .protocols = {&protocols::ATA},
                 .oems = {{&oems::Generic, 2}, {&oems::Zk, 2}, {&oems::Pollimar, 2}, {&oems::Vaskerin, 2}},
                 .lsiRows = rows(1, 8), .configIdRows = rows(1, 8)});
    r.push_back({.rule = 43, .rows = 9, .tests = {.exact = 9}, .product = &products::TamberloDC,
                 .protocols = {&protocols::ATA}, .oems = {{&oems::Generic, 9}}, .configIdRows = rows(1, 9),
                 .formFactorRows = {{&form_factors::M_2, rows(1, 3)}, {&form_factors::FF_2_5, rows(4, 9)}}});
    r.push_back({.rule = 44, .rows = 1, .tests = {.exact = 2}, .product = &products::MarnockSEL95E,
                 .protocols = {&protocols::ATA}, .oems = {{&oems::Generic, 1}}});
    // The two form-factor lists cover the 15 rows without overlap, nine M.2 and six 2.5-inch, and
    // the OEM counts reach the same total: 4 + 1 + 4 + 6.
    r.push_back({.rule = 45, .rows = 15, .tests = {.exact = 15}, .product = &products::PellworthBinary,
                 .protocols = {&protocols::ATA},
                 .oems = {{&oems::Generic, 4}, {&oems::Zk, 1}, {&oems::Pollimar, 4}, {&oems::Vaskerin, 6}},
                 .configIdRows = rows(1, 15),
                 .formFactorRows = {{&form_factors::M_2, {1, 2, 5, 6, 7, 10, 11, 12, 15}},
                                    {&form_factors::FF_2_5, {3, 4, 8, 9, 13, 14}}}});
    r.push_back({.rule = 46, .rows = 5, .tests = {.exact = 5}, .product = &products::Moravel600,
                 .protocols = {&protocols::NVME}, .oems = {{&oems::Generic, 5}}, .configIdRows = rows(1, 5),
                 .formFactorRows = {{&form_factors::M_2, rows(1, 5)}}});
    // Every row is pinned, so the numbers have to add up to the exact total: 9 + 2 + 2 + 4 + 6 + 2
    // + 3 + 2 + 3 = 33.
    r.push_back({.rule = 47, .rows = 9, .tests = {.exact = 33}, .product = &products::Enbrick,
                 .protocols = {&protocols::ATA},
                 .oems = {{&oems::Generic, 3}, {&oems::Zk, 3}, {&oems::Pollimar, 2}, {&oems::Vaskerin, 1}},
                 .rowTests = {{1, {9, 0}}, {2, {2, 0}}, {3, {2, 0}}, {4, {4, 0}}, {5, {6, 0}}, {6, {2, 0}},
                              {7, {3, 0}}, {8, {2, 0}}, {9, {3, 0}}}});
    // The OEM blocks differ in size, so the sum is worth checking after a change: 27 + 27 + 24 +
    // 25 + 26 = 129. The rule has as many tests as rows.
    r.push_back({.rule = 48, .rows = 129, .tests = {.exact = 129}, .product = &products::Quivelt,
                 .protocols = {&protocols::ATA},
                 .oems = {{&oems::Generic, 27}, {&oems::Ulvana, 27}, {&oems::Zk, 24}, {&oems::Pollimar, 25},
                          {&oems::Vaskerin, 26}},
                 .lsiRows = rows(1, 129), .configIdRows = rows(1, 129)});
    r.push_back({.rule = 49, .rows = 1, .tests = {.exact = 4}, .product = &products::Dorvaine,
                 .protocols = {&protocols::ATA}, .oems = {{&oems::Generic, 1}}});
    r.push_back({.rule = 50, .rows = 1, .tests = {.exact = 2}, .product = &products::TovrinPlusRefreshQLCZNS,
                 .protocols = {&protocols::NVME}, .oems = {{&oems::Halbrecht, 1}},
                 .formFactorRows = {{&form_factors::U_2_15mm, {1}}}});
    r.push_back({.rule = 51, .rows = 2, .tests = {.exact = 2}, .product = &products::CorvassinFRefreshPLC,
                 .protocols = {&protocols::NVME}, .oems = {{&oems::Generic, 1}}, .rowsWithoutOem = {1}});
    r.push_back({.rule = 52, .rows = 4, .tests = {.exact = 12}, .product = &products::Gastrove,
                 .protocols = {&protocols::ATA},
                 .oems = {{&oems::Generic, 1}, {&oems::Nethravo, 1}, {&oems::Pollimar, 1}, {&oems::Vaskerin, 1}}});
    // All seven rows are pinned: 9 + 3 + 21 + 19 + 12 + 1 + 3 = 68.
    r.push_back({.rule = 53, .rows = 7, .tests = {.exact = 68}, .product = &products::EnbrickRefresh,
                 .protocols = {&protocols::ATA},
                 .oems = {{&oems::Pollimar, 1}, {&oems::Oskavel, 1}, {&oems::Generic, 1}, {&oems::Zk, 1},
                          {&oems::Vaskerin, 1}, {&oems::Nethravo, 1}, {&oems::Ulvana, 1}},
                 .rowTests = {{1, {9, 0}}, {2, {3, 0}}, {3, {21, 0}}, {4, {19, 0}}, {5, {12, 0}}, {6, {1, 0}},
                              {7, {3, 0}}}});
    // Only rows 1 and 4 are pinned, with 10 and 3 tests; a test moved between rows 2 and 3, which
    // share the other 9, would not change this shape.
    r.push_back({.rule = 54, .rows = 4, .tests = {.exact = 22}, .product = &products::Vardeck,
                 .protocols = {&protocols::NVME},
                 .oems = {{&oems::Generic, 1}, {&oems::Zk, 1}, {&oems::Pollimar, 1}, {&oems::Vaskerin, 1}},
                 .rowTests = {{1, {10, 0}}, {4, {3, 0}}}});
    r.push_back({.rule = 55, .rows = 1, .tests = {.exact = 1}, .product = &products::Ulvering,
                 .protocols = {&protocols::NVME}, .oems = {{&oems::Generic, 1}}});
    r.push_back({.rule = 56, .rows = 3, .tests = {.exact = 42}, .product = &products::Ferrowin,
                 .protocols = {&protocols::ATA}, .oems = {{&oems::Generic, 1}, {&oems::Zk, 1}, {&oems::Pollimar, 1}},
                 .lsiRows = rows(1, 3), .rowTests = {{1, {14, 0}}, {2, {14, 0}}, {3, {14, 0}}}});
    // Row 1 stands apart: it has 23 tests and writes neither a ConfigID nor a form factor. The
    // other 40 rows bring the total to 63. Row 32 has no ConfigID either, but it does write M.2.
    // From there the rhythm turns over: up to row 31 the even rows are 2.5-inch, and from row 32
    // on the odd ones are. Each form factor gets 15 + 5 = 20 rows.
    r.push_back({.rule = 57, .rows = 41, .tests = {.exact = 63}, .product = &products::Tamberlo,
                 .protocols = {&protocols::ATA},
                 .oems = {{&oems::Generic, 7}, {&oems::Zk, 16}, {&oems::Pollimar, 8}, {&oems::Vaskerin, 10}},
                 .configIdRows = joined({rows(2, 31), rows(33, 41)}),
                 .formFactorRows = {{&form_factors::FF_2_5, joined({rowsEvery(2, 30, 2), {33, 35, 37, 39, 41}})},
                                    {&form_factors::M_2, joined({rowsEvery(3, 31, 2), {32, 34, 36, 38, 40}})}},
                 .rowTests = {{1, {23, 0}}}});
    // Nine rows have an OEM, three of them Generic, and row 2 is the one without.
    r.push_back({.rule = 58, .rows = 10, .tests = {.exact = 158}, .product = &products::Harvosk,
                 .protocols = {&protocols::ATA},
                 .oems = {{&oems::Generic, 3}, {&oems::Pollimar, 1}, {&oems::Rusnivar, 1}, {&oems::Zk, 1},
                          {&oems::Vaskerin, 1}, {&oems::Jaskoll, 1}, {&oems::Dunmarrow, 1}},
                 .rowsWithoutOem = {2}});
    r.push_back({.rule = 59, .rows = 5, .tests = {.exact = 62}, .product = &products::Marnock10,
                 .protocols = {&protocols::ATA},
                 .oems = {{&oems::Generic, 1}, {&oems::Zk, 1}, {&oems::Pollimar, 1}, {&oems::Vaskerin, 1},
                          {&oems::Dunmarrow, 1}}});
    r.push_back({.rule = 60, .rows = 8, .tests = {.exact = 87}, .product = &products::Kemvarro,
                 .protocols = {&protocols::NVME},
                 .oems = {{&oems::Pollimar, 1}, {&oems::Rusnivar, 1}, {&oems::Oskavel, 1}, {&oems::Generic, 1},
                          {&oems::Zk, 1}, {&oems::Vaskerin, 1}, {&oems::Fenwaze, 1}, {&oems::Nethravo, 1}}});
    // Same layout as rule 32, five rows of two exact tests, but with Generic as the OEM
    // throughout.
    r.push_back({.rule = 61, .rows = 5, .tests = {.exact = 10}, .product = &products::RistavelRefreshBinary535,
                 .protocols = {&protocols::ATA}, .oems = {{&oems::Generic, 5}}, .lsiRows = rows(1, 5),
                 .configIdRows = rows(1, 5),
                 .rowTests = {{1, {2, 0}}, {2, {2, 0}}, {3, {2, 0}}, {4, {2, 0}}, {5, {2, 0}}}});
    // The OEM counts add up to 5 + 3 + 3 + 2 + 2 + 2 + 2 + 1 + 1 = 21. Rows 6 and 13 hold one
    // model prefix each, which accounts for both prefixes of the rule. Row 17 alone has 101 of the
    // 162 tests. Twelve rows write a form factor, so the other nine must not.
    r.push_back({.rule = 62, .rows = 21, .tests = {.exact = 160, .modelPrefix = 2}, .product = &products::MordaneRefresh,
                 .protocols = {&protocols::NVME},
                 .oems = {{&oems::Generic, 5}, {&oems::Pollimar, 3}, {&oems::Nethravo, 3}, {&oems::Halbrecht, 2},
                          {&oems::Rusnivar, 2}, {&oems::Zk, 2}, {&oems::Vaskerin, 2}, {&oems::Dunmarrow, 1},
                          {&oems::Pruvelle, 1}},
                 .formFactorRows = {{&form_factors::E1, rows(1, 4)}, {&form_factors::U_2_15mm, {10, 12, 16, 20}},
                                    {&form_factors::X8, {7, 13}}, {&form_factors::X4_AIC, {5}},
                                    {&form_factors::E1_L_9_5mm, {21}}},
                 .rowTests = {{6, {2, 1}}, {13, {3, 1}}, {17, {101, 0}}, {18, {4, 0}}, {19, {8, 0}}}});
    // Row 1 is the one row without a ConfigID. Rows 1, 8 and 11 have 1 + 2 + 2 = 5 tests, which
    // leaves 14 for the other ten rows.
    r.push_back({.rule = 63, .rows = 13, .tests = {.exact = 19}, .product = &products::SaldrickRefresh,
                 .protocols = {&protocols::NVME},
                 .oems = {{&oems::Generic, 4}, {&oems::Zk, 3}, {&oems::Pollimar, 3}, {&oems::Vaskerin, 3}},
                 .configIdRows = rows(2, 13), .rowTests = {{1, {1, 0}}, {8, {2, 0}}, {11, {2, 0}}}});
    // M_2 ends at row 26 and SiP takes the last two rows, so a row inserted before them shifts
    // both lists as well as the ConfigID range.
    r.push_back({.rule = 64, .rows = 28, .tests = {.exact = 28}, .product = &products::Moravel,
                 .protocols = {&protocols::NVME},
                 .oems = {{&oems::Generic, 5}, {&oems::Zk, 7}, {&oems::Pollimar, 4}, {&oems::Vaskerin, 10},
                          {&oems::Halbrecht, 2}},
                 .configIdRows = rows(1, 28),
                 .formFactorRows = {{&form_factors::M_2, rows(1, 26)}, {&form_factors::SiP, {27, 28}}}});
    return group;
}

}  // namespace product_id_test
