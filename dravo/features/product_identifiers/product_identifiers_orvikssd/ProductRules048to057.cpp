// Rules 048 to 057: recognised by model number alone.
#include "dravo/features/product_identifiers/product_identifiers_orvikssd/ProductRuleTables.h"
#include "dravo/features/product_identifiers/product_identifiers_orvikssd/ProductVocabulary.h"

namespace dravo::features::product_identifiers::quarnell_ssd {

// Quivelt
constexpr RuleTest rule048Row1[] = {
    exactModel("ORVIK QVLT48A1080GA"),
};
// A Quivelt model is a letter, one digit and a capacity in three digits, so A1120 reads as A, 1,
// 120 and not as a size of 1120. The configId depends on all three parts, which is why each model
// in this rule has a test array to itself.
constexpr RuleTest rule048Row2[] = {
    exactModel("ORVIK QVLT48A1120GA"),
};
constexpr RuleTest rule048Row3[] = {
    exactModel("ORVIK QVLT48A1160GA"),
};
constexpr RuleTest rule048Row4[] = {
    exactModel("ORVIK QVLT48A1180GA"),
};
// The configId values rise through the list but not in even steps: 27500 for A1180 is followed by
// 27512 here and 27520 for A1360. An id therefore cannot be computed from its neighbours and has
// to be entered for each row.
constexpr RuleTest rule048Row5[] = {
    exactModel("ORVIK QVLT48A1240GA"),
};
constexpr RuleTest rule048Row6[] = {
    exactModel("ORVIK QVLT48A1360GA"),
};
constexpr RuleTest rule048Row7[] = {
    exactModel("ORVIK QVLT48A1480GA"),
};
// The digit after the letter changes from 1 to 2 and the same seven capacities start again. They
// get ids of their own: A1080 is 27496 while A2080 is 27545, so dropping that digit when adding or
// comparing models would mix up two configurations.
constexpr RuleTest rule048Row8[] = {
    exactModel("ORVIK QVLT48A2080GA"),
};
constexpr RuleTest rule048Row9[] = {
    exactModel("ORVIK QVLT48A2120GA"),
};
constexpr RuleTest rule048Row10[] = {
    exactModel("ORVIK QVLT48A2160GA"),
};
constexpr RuleTest rule048Row11[] = {
    exactModel("ORVIK QVLT48A2180GA"),
};
constexpr RuleTest rule048Row12[] = {
    exactModel("ORVIK QVLT48A2240GA"),
};
constexpr RuleTest rule048Row13[] = {
    exactModel("ORVIK QVLT48A2360GA"),
};
constexpr RuleTest rule048Row14[] = {
    exactModel("ORVIK QVLT48A2480GA"),
};
// The B models have six capacities where each A group has seven, as there is no 160 entry. They
// also come with the digit 1 only, so "ORVIK QVLT48B2080GA" matches nothing in this table.
constexpr RuleTest rule048Row15[] = {
    exactModel("ORVIK QVLT48B1080GA"),
};
constexpr RuleTest rule048Row16[] = {
    exactModel("ORVIK QVLT48B1120GA"),
};
constexpr RuleTest rule048Row17[] = {
    exactModel("ORVIK QVLT48B1180GA"),
};
constexpr RuleTest rule048Row18[] = {
    exactModel("ORVIK QVLT48B1240GA"),
};
constexpr RuleTest rule048Row19[] = {
    exactModel("ORVIK QVLT48B1360GA"),
};
constexpr RuleTest rule048Row20[] = {
    exactModel("ORVIK QVLT48B1480GA"),
};
// The C models repeat the six capacities of the B models with another set of ids, for example
// 27640 for B1080 and 27845 for C1080. The letter is therefore as much a part of the key as the
// size.
constexpr RuleTest rule048Row21[] = {
    exactModel("ORVIK QVLT48C1080GA"),
};
constexpr RuleTest rule048Row22[] = {
    exactModel("ORVIK QVLT48C1120GA"),
};
constexpr RuleTest rule048Row23[] = {
    exactModel("ORVIK QVLT48C1180GA"),
};
constexpr RuleTest rule048Row24[] = {
    exactModel("ORVIK QVLT48C1240GA"),
};
constexpr RuleTest rule048Row25[] = {
    exactModel("ORVIK QVLT48C1360GA"),
};
constexpr RuleTest rule048Row26[] = {
    exactModel("ORVIK QVLT48C1480GA"),
};
// There is a single D model, at 240, with configId 29154. It closes the Generic block of 27 rows,
// and the blocks that follow repeat this sequence in full or in part with other endings.
constexpr RuleTest rule048Row27[] = {
    exactModel("ORVIK QVLT48D1240GA"),
};
// A U after GA marks the Ulvana block. It lists the same 27 models in the same order as the
// Generic block, so the row number moves by 27: Row1 becomes Row28 and Row27 becomes Row54. This
// model keeps configId 27496 and only the OEM differs, which means that an id alone does not tell
// which OEM a drive belongs to.
constexpr RuleTest rule048Row28[] = {
    exactModel("ORVIK QVLT48A1080GAU"),
};
constexpr RuleTest rule048Row29[] = {
    exactModel("ORVIK QVLT48A1120GAU"),
};
constexpr RuleTest rule048Row30[] = {
    exactModel("ORVIK QVLT48A1160GAU"),
};
constexpr RuleTest rule048Row31[] = {
    exactModel("ORVIK QVLT48A1180GAU"),
};
constexpr RuleTest rule048Row32[] = {
    exactModel("ORVIK QVLT48A1240GAU"),
};
constexpr RuleTest rule048Row33[] = {
    exactModel("ORVIK QVLT48A1360GAU"),
};
constexpr RuleTest rule048Row34[] = {
    exactModel("ORVIK QVLT48A1480GAU"),
};
// The second A group of the Ulvana block begins here and pairs with Row8, 27 rows earlier. Both
// give 27545, although this string has one more character. Without a comparison of the complete
// text, the Generic test for "ORVIK QVLT48A2080GA" would accept this model as well.
constexpr RuleTest rule048Row35[] = {
    exactModel("ORVIK QVLT48A2080GAU"),
};
constexpr RuleTest rule048Row36[] = {
    exactModel("ORVIK QVLT48A2120GAU"),
};
constexpr RuleTest rule048Row37[] = {
    exactModel("ORVIK QVLT48A2160GAU"),
};
constexpr RuleTest rule048Row38[] = {
    exactModel("ORVIK QVLT48A2180GAU"),
};
constexpr RuleTest rule048Row39[] = {
    exactModel("ORVIK QVLT48A2240GAU"),
};
constexpr RuleTest rule048Row40[] = {
    exactModel("ORVIK QVLT48A2360GAU"),
};
constexpr RuleTest rule048Row41[] = {
    exactModel("ORVIK QVLT48A2480GAU"),
};
// As in the Generic block, the sequence goes from A2480 straight to B1080, and the B group again
// has no 160 model. This row answers to Row15 and shares its id, 27640.
constexpr RuleTest rule048Row42[] = {
    exactModel("ORVIK QVLT48B1080GAU"),
};
constexpr RuleTest rule048Row43[] = {
    exactModel("ORVIK QVLT48B1120GAU"),
};
constexpr RuleTest rule048Row44[] = {
    exactModel("ORVIK QVLT48B1180GAU"),
};
constexpr RuleTest rule048Row45[] = {
    exactModel("ORVIK QVLT48B1240GAU"),
};
constexpr RuleTest rule048Row46[] = {
    exactModel("ORVIK QVLT48B1360GAU"),
};
constexpr RuleTest rule048Row47[] = {
    exactModel("ORVIK QVLT48B1480GAU"),
};
// The C group for Ulvana is complete, with all six capacities up to 480. That is worth knowing
// when comparing blocks, because the K and P blocks further on each leave out part of this group.
constexpr RuleTest rule048Row48[] = {
    exactModel("ORVIK QVLT48C1080GAU"),
};
constexpr RuleTest rule048Row49[] = {
    exactModel("ORVIK QVLT48C1120GAU"),
};
constexpr RuleTest rule048Row50[] = {
    exactModel("ORVIK QVLT48C1180GAU"),
};
constexpr RuleTest rule048Row51[] = {
    exactModel("ORVIK QVLT48C1240GAU"),
};
constexpr RuleTest rule048Row52[] = {
    exactModel("ORVIK QVLT48C1360GAU"),
};
constexpr RuleTest rule048Row53[] = {
    exactModel("ORVIK QVLT48C1480GAU"),
};
constexpr RuleTest rule048Row54[] = {
    exactModel("ORVIK QVLT48D1240GAU"),
};
// The K block gives oems::Zk and runs to 24 rows, three fewer than the Generic one. Up to its end
// the row number is the Generic number plus 54, so this is Row1 again with id 27496, and Row62 is
// Row8 with id 27545.
constexpr RuleTest rule048Row55[] = {
    exactModel("ORVIK QVLT48A1080GAK"),
};
constexpr RuleTest rule048Row56[] = {
    exactModel("ORVIK QVLT48A1120GAK"),
};
constexpr RuleTest rule048Row57[] = {
    exactModel("ORVIK QVLT48A1160GAK"),
};
constexpr RuleTest rule048Row58[] = {
    exactModel("ORVIK QVLT48A1180GAK"),
};
constexpr RuleTest rule048Row59[] = {
    exactModel("ORVIK QVLT48A1240GAK"),
};
constexpr RuleTest rule048Row60[] = {
    exactModel("ORVIK QVLT48A1360GAK"),
};
constexpr RuleTest rule048Row61[] = {
    exactModel("ORVIK QVLT48A1480GAK"),
};
constexpr RuleTest rule048Row62[] = {
    exactModel("ORVIK QVLT48A2080GAK"),
};
constexpr RuleTest rule048Row63[] = {
    exactModel("ORVIK QVLT48A2120GAK"),
};
constexpr RuleTest rule048Row64[] = {
    exactModel("ORVIK QVLT48A2160GAK"),
};
constexpr RuleTest rule048Row65[] = {
    exactModel("ORVIK QVLT48A2180GAK"),
};
constexpr RuleTest rule048Row66[] = {
    exactModel("ORVIK QVLT48A2240GAK"),
};
constexpr RuleTest rule048Row67[] = {
    exactModel("ORVIK QVLT48A2360GAK"),
};
constexpr RuleTest rule048Row68[] = {
    exactModel("ORVIK QVLT48A2480GAK"),
};
// The shift of 54 still holds in the B group: this is the K form of Row15 and keeps its id, 27640.
// When one of these ids has to change, the rows for the same model under the other OEMs are
// separate entries and must be looked at one by one.
constexpr RuleTest rule048Row69[] = {
    exactModel("ORVIK QVLT48B1080GAK"),
};
constexpr RuleTest rule048Row70[] = {
    exactModel("ORVIK QVLT48B1120GAK"),
};
constexpr RuleTest rule048Row71[] = {
    exactModel("ORVIK QVLT48B1180GAK"),
};
constexpr RuleTest rule048Row72[] = {
    exactModel("ORVIK QVLT48B1240GAK"),
};
constexpr RuleTest rule048Row73[] = {
    exactModel("ORVIK QVLT48B1360GAK"),
};
constexpr RuleTest rule048Row74[] = {
    exactModel("ORVIK QVLT48B1480GAK"),
};
// The K block has four C models, 080 to 240, and then ends. Models such as "ORVIK QVLT48C1360GAK"
// or "ORVIK QVLT48D1240GAK" have no test here, and nothing falls back to the Generic row for the
// same stem, because the added K already makes the strings unequal.
constexpr RuleTest rule048Row75[] = {
    exactModel("ORVIK QVLT48C1080GAK"),
};
constexpr RuleTest rule048Row76[] = {
    exactModel("ORVIK QVLT48C1120GAK"),
};
constexpr RuleTest rule048Row77[] = {
    exactModel("ORVIK QVLT48C1180GAK"),
};
constexpr RuleTest rule048Row78[] = {
    exactModel("ORVIK QVLT48C1240GAK"),
};
// A P ending selects oems::Pollimar. This block has 25 rows, and through Row98 the row number is
// the Generic number plus 78, so this one corresponds to Row1 and gives 27496.
constexpr RuleTest rule048Row79[] = {
    exactModel("ORVIK QVLT48A1080GAP"),
};
constexpr RuleTest rule048Row80[] = {
    exactModel("ORVIK QVLT48A1120GAP"),
};
constexpr RuleTest rule048Row81[] = {
    exactModel("ORVIK QVLT48A1160GAP"),
};
constexpr RuleTest rule048Row82[] = {
    exactModel("ORVIK QVLT48A1180GAP"),
};
constexpr RuleTest rule048Row83[] = {
    exactModel("ORVIK QVLT48A1240GAP"),
};
constexpr RuleTest rule048Row84[] = {
    exactModel("ORVIK QVLT48A1360GAP"),
};
constexpr RuleTest rule048Row85[] = {
    exactModel("ORVIK QVLT48A1480GAP"),
};
// Here the second A group starts for the P models, with 27545 as for Row8. The strings in Row79
// and Row86 differ in one character, the 1 or 2 after the A, so copied rows need that digit
// checked along with the size.
constexpr RuleTest rule048Row86[] = {
    exactModel("ORVIK QVLT48A2080GAP"),
};
constexpr RuleTest rule048Row87[] = {
    exactModel("ORVIK QVLT48A2120GAP"),
};
constexpr RuleTest rule048Row88[] = {
    exactModel("ORVIK QVLT48A2160GAP"),
};
constexpr RuleTest rule048Row89[] = {
    exactModel("ORVIK QVLT48A2180GAP"),
};
constexpr RuleTest rule048Row90[] = {
    exactModel("ORVIK QVLT48A2240GAP"),
};
constexpr RuleTest rule048Row91[] = {
    exactModel("ORVIK QVLT48A2360GAP"),
};
constexpr RuleTest rule048Row92[] = {
    exactModel("ORVIK QVLT48A2480GAP"),
};
constexpr RuleTest rule048Row93[] = {
    exactModel("ORVIK QVLT48B1080GAP"),
};
constexpr RuleTest rule048Row94[] = {
    exactModel("ORVIK QVLT48B1120GAP"),
};
constexpr RuleTest rule048Row95[] = {
    exactModel("ORVIK QVLT48B1180GAP"),
};
constexpr RuleTest rule048Row96[] = {
    exactModel("ORVIK QVLT48B1240GAP"),
};
constexpr RuleTest rule048Row97[] = {
    exactModel("ORVIK QVLT48B1360GAP"),
};
constexpr RuleTest rule048Row98[] = {
    exactModel("ORVIK QVLT48B1480GAP"),
};
// The P block has no C1080 or C1120 model, so after B1480 it continues with C1180. That changes
// the distance to the Generic block from 78 to 76: this row corresponds to Row23 and takes its id,
// 28010. Filling in ids by counting rows from the earlier offset would give the wrong value from
// here on.
constexpr RuleTest rule048Row99[] = {
    exactModel("ORVIK QVLT48C1180GAP"),
};
constexpr RuleTest rule048Row100[] = {
    exactModel("ORVIK QVLT48C1240GAP"),
};
constexpr RuleTest rule048Row101[] = {
    exactModel("ORVIK QVLT48C1360GAP"),
};
constexpr RuleTest rule048Row102[] = {
    exactModel("ORVIK QVLT48C1480GAP"),
};
// D1240 appears in the Generic, U and P blocks, each time with id 29154. In the P block it follows
// C1480 directly and is the last of the short model strings; the rows after it all carry a longer
// description behind the model.
constexpr RuleTest rule048Row103[] = {
    exactModel("ORVIK QVLT48D1240GAP"),
};
// The Vaskerin block adds no letter to the model but a description, here "2.5IN 7MM 080GB". The
// stem is exactly the Generic string of Row1, so the tail is the only thing that turns
// oems::Generic into oems::Vaskerin. The size is written with three digits in both places, and
// "80GB" without the zero would be a different string.
constexpr RuleTest rule048Row104[] = {
    exactModel("ORVIK QVLT48A1080GA 2.5IN 7MM 080GB"),
};
constexpr RuleTest rule048Row105[] = {
    exactModel("ORVIK QVLT48A1120GA 2.5IN 7MM 120GB"),
};
constexpr RuleTest rule048Row106[] = {
    exactModel("ORVIK QVLT48A1160GA 2.5IN 7MM 160GB"),
};
constexpr RuleTest rule048Row107[] = {
    exactModel("ORVIK QVLT48A1180GA 2.5IN 7MM 180GB"),
};
constexpr RuleTest rule048Row108[] = {
    exactModel("ORVIK QVLT48A1240GA 2.5IN 7MM 240GB"),
};
constexpr RuleTest rule048Row109[] = {
    exactModel("ORVIK QVLT48A1360GA 2.5IN 7MM 360GB"),
};
constexpr RuleTest rule048Row110[] = {
    exactModel("ORVIK QVLT48A1480GA 2.5IN 7MM 480GB"),
};
// The tails of the second A group are the same as those of the first: both 080 models end in
// "2.5IN 7MM 080GB". The stem decides between them, with A1080 leading to 27496 in Row104 and
// A2080 to 27545 here, so the tail identifies the OEM but not the configuration.
constexpr RuleTest rule048Row111[] = {
    exactModel("ORVIK QVLT48A2080GA 2.5IN 7MM 080GB"),
};
constexpr RuleTest rule048Row112[] = {
    exactModel("ORVIK QVLT48A2120GA 2.5IN 7MM 120GB"),
};
constexpr RuleTest rule048Row113[] = {
    exactModel("ORVIK QVLT48A2160GA 2.5IN 7MM 160GB"),
};
constexpr RuleTest rule048Row114[] = {
    exactModel("ORVIK QVLT48A2180GA 2.5IN 7MM 180GB"),
};
constexpr RuleTest rule048Row115[] = {
    exactModel("ORVIK QVLT48A2240GA 2.5IN 7MM 240GB"),
};
constexpr RuleTest rule048Row116[] = {
    exactModel("ORVIK QVLT48A2360GA 2.5IN 7MM 360GB"),
};
constexpr RuleTest rule048Row117[] = {
    exactModel("ORVIK QVLT48A2480GA 2.5IN 7MM 480GB"),
};
// B models have "M.2 2280" in the tail where the A models have "2.5IN 7MM". The text serves for
// matching only: the result of this row does not set formFactor, so a caller cannot read the shape
// from it even though the string names one.
constexpr RuleTest rule048Row118[] = {
    exactModel("ORVIK QVLT48B1080GA M.2 2280 080GB"),
};
constexpr RuleTest rule048Row119[] = {
    exactModel("ORVIK QVLT48B1120GA M.2 2280 120GB"),
};
constexpr RuleTest rule048Row120[] = {
    exactModel("ORVIK QVLT48B1180GA M.2 2280 180GB"),
};
constexpr RuleTest rule048Row121[] = {
    exactModel("ORVIK QVLT48B1240GA M.2 2280 240GB"),
};
constexpr RuleTest rule048Row122[] = {
    exactModel("ORVIK QVLT48B1360GA M.2 2280 360GB"),
};
constexpr RuleTest rule048Row123[] = {
    exactModel("ORVIK QVLT48B1480GA M.2 2280 480GB"),
};
// For C models the tail is "MSATA" and the size, one word shorter than in the A and B strings. The
// id is again that of the Generic model, 27845 as in Row21, which is 103 rows earlier.
constexpr RuleTest rule048Row124[] = {
    exactModel("ORVIK QVLT48C1080GA MSATA 080GB"),
};
constexpr RuleTest rule048Row125[] = {
    exactModel("ORVIK QVLT48C1120GA MSATA 120GB"),
};
constexpr RuleTest rule048Row126[] = {
    exactModel("ORVIK QVLT48C1180GA MSATA 180GB"),
};
constexpr RuleTest rule048Row127[] = {
    exactModel("ORVIK QVLT48C1240GA MSATA 240GB"),
};
constexpr RuleTest rule048Row128[] = {
    exactModel("ORVIK QVLT48C1360GA MSATA 360GB"),
};
// This ends the Vaskerin block at 26 rows. It contains every A, B and C model of the Generic block
// but not the D one, so a D1240 string with a description after it finds no row in this table.
constexpr RuleTest rule048Row129[] = {
    exactModel("ORVIK QVLT48C1480GA MSATA 480GB"),
};
// Product, family, lsi and protocol are the same in all 129 rows, so only the OEM and configId
// depend on the model. "ORVIK QVLT48B1240GA M.2 2280 240GB", for example, equals the test in
// Row121 and gives oems::Vaskerin with 27733. The link between a model and its result is just the
// array name at the start of the row. A mistyped number that names another existing array still
// compiles, so check each pair after an edit.
constexpr RuleRow rule048Rows[] = {
    {rule048Row1, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Generic, .configId = "27496", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row2, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Generic, .configId = "27497", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row3, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Generic, .configId = "27498", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row4, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Generic, .configId = "27500", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row5, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Generic, .configId = "27512", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row6, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Generic, .configId = "27520", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row7, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Generic, .configId = "27533", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row8, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Generic, .configId = "27545", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row9, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Generic, .configId = "27561", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row10, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Generic, .configId = "27578", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row11, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Generic, .configId = "27590", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row12, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Generic, .configId = "27602", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row13, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Generic, .configId = "27613", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row14, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Generic, .configId = "27624", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row15, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Generic, .configId = "27640", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row16, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Generic, .configId = "27655", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row17, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Generic, .configId = "27701", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row18, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Generic, .configId = "27733", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row19, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Generic, .configId = "27760", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row20, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Generic, .configId = "27812", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row21, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Generic, .configId = "27845", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row22, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Generic, .configId = "27901", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row23, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Generic, .configId = "28010", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row24, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Generic, .configId = "28150", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row25, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Generic, .configId = "28422", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row26, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Generic, .configId = "28790", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row27, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Generic, .configId = "29154", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row28, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Ulvana, .configId = "27496", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row29, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Ulvana, .configId = "27497", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row30, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Ulvana, .configId = "27498", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row31, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Ulvana, .configId = "27500", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row32, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Ulvana, .configId = "27499", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row33, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Ulvana, .configId = "27520", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row34, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Ulvana, .configId = "27533", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row35, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Ulvana, .configId = "27545", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row36, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Ulvana, .configId = "27561", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row37, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Ulvana, .configId = "27578", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row38, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Ulvana, .configId = "27590", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row39, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Ulvana, .configId = "27602", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row40, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Ulvana, .configId = "27613", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row41, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Ulvana, .configId = "27624", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row42, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Ulvana, .configId = "27640", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row43, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Ulvana, .configId = "27655", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row44, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Ulvana, .configId = "27701", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row45, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Ulvana, .configId = "27733", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row46, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Ulvana, .configId = "27760", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row47, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Ulvana, .configId = "27812", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row48, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Ulvana, .configId = "27845", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row49, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Ulvana, .configId = "27901", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row50, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Ulvana, .configId = "28010", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row51, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Ulvana, .configId = "28150", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row52, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Ulvana, .configId = "28422", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row53, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Ulvana, .configId = "28790", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row54, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Ulvana, .configId = "29154", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row55, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Zk, .configId = "27496", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row56, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Zk, .configId = "27497", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row57, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Zk, .configId = "27498", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row58, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Zk, .configId = "27500", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row59, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Zk, .configId = "27512", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row60, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Zk, .configId = "27520", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row61, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Zk, .configId = "27533", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row62, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Zk, .configId = "27545", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row63, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Zk, .configId = "27561", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row64, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Zk, .configId = "27578", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row65, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Zk, .configId = "27590", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row66, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Zk, .configId = "27602", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row67, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Zk, .configId = "27613", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row68, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Zk, .configId = "27624", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row69, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Zk, .configId = "27640", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row70, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Zk, .configId = "27655", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row71, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Zk, .configId = "27701", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row72, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Zk, .configId = "27733", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row73, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Zk, .configId = "27760", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row74, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Zk, .configId = "27812", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row75, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Zk, .configId = "27845", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row76, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Zk, .configId = "27901", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row77, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Zk, .configId = "28010", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row78, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Zk, .configId = "28150", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row79, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Pollimar, .configId = "27496", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row80, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Pollimar, .configId = "27497", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row81, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Pollimar, .configId = "27498", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row82, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Pollimar, .configId = "27500", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row83, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Pollimar, .configId = "27512", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row84, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Pollimar, .configId = "27520", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row85, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Pollimar, .configId = "27533", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row86, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Pollimar, .configId = "27545", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row87, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Pollimar, .configId = "27561", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row88, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Pollimar, .configId = "27578", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row89, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Pollimar, .configId = "27590", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row90, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Pollimar, .configId = "27602", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row91, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Pollimar, .configId = "27613", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row92, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Pollimar, .configId = "27624", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row93, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Pollimar, .configId = "27640", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row94, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Pollimar, .configId = "27655", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row95, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Pollimar, .configId = "27701", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row96, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Pollimar, .configId = "27733", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row97, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Pollimar, .configId = "27760", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row98, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Pollimar, .configId = "27812", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row99, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Pollimar, .configId = "28010", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row100, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Pollimar, .configId = "28150", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row101, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Pollimar, .configId = "28422", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row102, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Pollimar, .configId = "28790", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row103, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Pollimar, .configId = "29154", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row104, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Vaskerin, .configId = "27496", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row105, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Vaskerin, .configId = "27497", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row106, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Vaskerin, .configId = "27498", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row107, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Vaskerin, .configId = "27500", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row108, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Vaskerin, .configId = "27512", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row109, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Vaskerin, .configId = "27520", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row110, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Vaskerin, .configId = "27533", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row111, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Vaskerin, .configId = "27545", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row112, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Vaskerin, .configId = "27561", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row113, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Vaskerin, .configId = "27578", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row114, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Vaskerin, .configId = "27590", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row115, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Vaskerin, .configId = "27602", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row116, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Vaskerin, .configId = "27613", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row117, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Vaskerin, .configId = "27624", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row118, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Vaskerin, .configId = "27640", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row119, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Vaskerin, .configId = "27655", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row120, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Vaskerin, .configId = "27701", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row121, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Vaskerin, .configId = "27733", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row122, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Vaskerin, .configId = "27760", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row123, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Vaskerin, .configId = "27812", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row124, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Vaskerin, .configId = "27845", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row125, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Vaskerin, .configId = "27901", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row126, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Vaskerin, .configId = "28010", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row127, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Vaskerin, .configId = "28150", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row128, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Vaskerin, .configId = "28422", .lsi = true, .protocol = &protocols::ATA}},
    {rule048Row129, {.product = &products::Quivelt, .productFamily = "Orvik SSD Quivelt QV4 Series", .oem = &oems::Vaskerin, .configId = "28790", .lsi = true, .protocol = &protocols::ATA}},
};
// The number of rows is taken from the array type, so rows can be added or removed above without a
// count to update. The table accepts a model at most once, as no string is repeated among its
// tests, and the order of the rows therefore does not affect which result fits.
constinit const RuleTable productRule048Table{rule048Rows};

// Dorvaine
constexpr RuleTest rule049Row1[] = {
    exactModel("DRV49SA0120G001"),
    exactModel("DRV49SA0240G001"),
    exactModel("DRV49SA0480G001"),
    exactModel("DRV49SA0960G001"),
};
// The four Dorvaine models start with DRV49 and have no "ORVIK " in front, so a filter on that
// prefix would lose them. Their family text also differs from the "Orvik SSD" wording in the other
// rules here. One row is enough because size changes nothing in the result.
constexpr RuleRow rule049Rows[] = {
    {rule049Row1, {.product = &products::Dorvaine, .productFamily = "Orvikhold SATA", .oem = &oems::Generic, .protocol = &protocols::ATA}},
};
// Even with a single row the data goes through a row array, so this table has the same form as the
// large ones. Another OEM for this product would be a second test array and a second line in
// rule049Rows, with this definition left as it is.
constinit const RuleTable productRule049Table{rule049Rows};

// TovrinPlusRefreshQLCZNS
constexpr RuleTest rule050Row1[] = {
    exactModel("ORVIK TZN50Q15TA"),
    exactModel("ORVIK TZN50Q30TA"),
};
// Both models give the same result, with oems::Halbrecht and not Generic, although nothing after
// the size marks an OEM. This is also the one rule from 048 to 057 that sets U_2_15mm, and it does
// so for both sizes, 15T and 30T.
constexpr RuleRow rule050Rows[] = {
    {rule050Row1, {.product = &products::TovrinPlusRefreshQLCZNS, .productFamily = "Orvik SSD", .oem = &oems::Halbrecht, .protocol = &protocols::NVME, .formFactor = &form_factors::U_2_15mm}},
};
constinit const RuleTable productRule050Table{rule050Rows};

// CorvassinFRefreshPLC
constexpr RuleTest rule051Row1[] = {
    exactModel("ORVIK CORVASSIN F REFRESH PLC BOOT"),
};
// This string is the beginning of the one in Row1, which goes on with " BOOT". The two are kept in
// separate arrays because their results differ, and the match on the complete text makes it
// irrelevant that the longer string is listed first.
constexpr RuleTest rule051Row2[] = {
    exactModel("ORVIK CORVASSIN F REFRESH PLC"),
};
// The two results differ in one field. Row2 names oems::Generic, while Row1 does not mention oem
// and so leaves that member at its default value. Code that reads the result of the BOOT string
// should not expect the Generic entry there. Product, family and protocol are the same for both.
constexpr RuleRow rule051Rows[] = {
    {rule051Row1, {.product = &products::CorvassinFRefreshPLC, .productFamily = "Orvik SSD", .protocol = &protocols::NVME}},
    {rule051Row2, {.product = &products::CorvassinFRefreshPLC, .productFamily = "Orvik SSD", .oem = &oems::Generic, .protocol = &protocols::NVME}},
};
// Both strings of this rule are plain names with no size or part number in them, so the table can
// tell which product it is and whether the text ends in BOOT, but nothing about capacity.
constinit const RuleTable productRule051Table{rule051Rows};

// Gastrove
constexpr RuleTest rule052Row1[] = {
    exactModel("ORVIK GSTV52A240G"),
    exactModel("ORVIK GSTV52A480G"),
    exactModel("ORVIK GSTV52A960G"),
};
// The N ending selects oems::Nethravo. The three sizes 240, 480 and 960 are the same in all four
// Gastrove rows, so the rows differ only in the character after the G, or in having none there for
// Generic.
constexpr RuleTest rule052Row2[] = {
    exactModel("ORVIK GSTV52A240GN"),
    exactModel("ORVIK GSTV52A480GN"),
    exactModel("ORVIK GSTV52A960GN"),
};
constexpr RuleTest rule052Row3[] = {
    exactModel("ORVIK GSTV52A240GP"),
    exactModel("ORVIK GSTV52A480GP"),
    exactModel("ORVIK GSTV52A960GP"),
};
// Vaskerin is marked by a V directly after the size in this rule. Rule 048 uses a long description
// after the Generic model for the same OEM, so a model for this product with such a description
// would not match here.
constexpr RuleTest rule052Row4[] = {
    exactModel("ORVIK GSTV52A240GV"),
    exactModel("ORVIK GSTV52A480GV"),
    exactModel("ORVIK GSTV52A960GV"),
};
// Each OEM has one row and no field depends on capacity. "ORVIK GSTV52A480GP" is the second test
// in Row3, for example, and gives oems::Pollimar; the 240 and 960 models of that array give the
// same result. A new size has to be added to every OEM array that should know it.
constexpr RuleRow rule052Rows[] = {
    {rule052Row1, {.product = &products::Gastrove, .productFamily = "Orvik SSD Gastrove G5 Series", .oem = &oems::Generic, .protocol = &protocols::ATA}},
    {rule052Row2, {.product = &products::Gastrove, .productFamily = "Orvik SSD Gastrove G5 Series", .oem = &oems::Nethravo, .protocol = &protocols::ATA}},
    {rule052Row3, {.product = &products::Gastrove, .productFamily = "Orvik SSD Gastrove G5 Series", .oem = &oems::Pollimar, .protocol = &protocols::ATA}},
    {rule052Row4, {.product = &products::Gastrove, .productFamily = "Orvik SSD Gastrove G5 Series", .oem = &oems::Vaskerin, .protocol = &protocols::ATA}},
};
// Twelve model strings end up in four results here. The grouping works because the rows set
// neither configId nor formFactor, the fields that force a row for each model in rules such as 048
// and 057.
constinit const RuleTable productRule052Table{rule052Rows};

// EnbrickRefresh
constexpr RuleTest rule053Row1[] = {
    exactModel("ORVIK ENR53A120GP"),
    exactModel("ORVIK ENR53A240GP"),
    exactModel("ORVIK ENR53A480GP"),
    exactModel("ORVIK ENR53A960GP"),
    exactModel("ORVIK ENR53A1T9GP"),
    exactModel("ORVIK ENR53B128GP"),
    exactModel("ORVIK ENR53B256GP"),
    exactModel("ORVIK ENR53B512GP"),
    exactModel("ORVIK ENR53B1T0GP"),
};
// An O ending stands for oems::Oskavel in this rule, and the character is a letter, not the digit
// zero. Only the A models at 120, 240 and 480 are listed with it, so a 960 model with this ending
// matches nothing in the table.
constexpr RuleTest rule053Row2[] = {
    exactModel("ORVIK ENR53A120GO"),
    exactModel("ORVIK ENR53A240GO"),
    exactModel("ORVIK ENR53A480GO"),
};
// The Generic models end in G or in a terabyte form followed by G, with no OEM letter after it.
// This array has the widest range, covering the letters A to E, while D and E appear in no other
// row of the rule. The letters use different size steps: A has 120, 240, 480, 960 and 1T9, whereas
// B has 128, 256, 512 and 1T0.
constexpr RuleTest rule053Row3[] = {
    exactModel("ORVIK ENR53A120G"),
    exactModel("ORVIK ENR53A240G"),
    exactModel("ORVIK ENR53A480G"),
    exactModel("ORVIK ENR53A960G"),
    exactModel("ORVIK ENR53A1T9G"),
    exactModel("ORVIK ENR53B128G"),
    exactModel("ORVIK ENR53B256G"),
    exactModel("ORVIK ENR53B512G"),
    exactModel("ORVIK ENR53B1T0G"),
    exactModel("ORVIK ENR53C120G"),
    exactModel("ORVIK ENR53C240G"),
    exactModel("ORVIK ENR53C480G"),
    exactModel("ORVIK ENR53C960G"),
    exactModel("ORVIK ENR53D128G"),
    exactModel("ORVIK ENR53D256G"),
    exactModel("ORVIK ENR53D512G"),
    exactModel("ORVIK ENR53D1T0G"),
    exactModel("ORVIK ENR53E240G"),
    exactModel("ORVIK ENR53E480G"),
    exactModel("ORVIK ENR53E960G"),
    exactModel("ORVIK ENR53E1T9G"),
};
// Two kinds of text lead to oems::Zk. Nine models follow the usual pattern with a K at the end,
// and ten more run from ER5300KZREF to ER5309KZREF, with no brand and no size in them. The ten are
// written out one by one because an exact test covers a single string, so a number after 5309 is
// not accepted unless it is added.
constexpr RuleTest rule053Row4[] = {
    exactModel("ORVIK ENR53A120GK"),
    exactModel("ORVIK ENR53A240GK"),
    exactModel("ORVIK ENR53A480GK"),
    exactModel("ORVIK ENR53A960GK"),
    exactModel("ORVIK ENR53A1T9GK"),
    exactModel("ORVIK ENR53B128GK"),
    exactModel("ORVIK ENR53B256GK"),
    exactModel("ORVIK ENR53B512GK"),
    exactModel("ORVIK ENR53B1T0GK"),
    exactModel("ER5300KZREF"),
    exactModel("ER5301KZREF"),
    exactModel("ER5302KZREF"),
    exactModel("ER5303KZREF"),
    exactModel("ER5304KZREF"),
    exactModel("ER5305KZREF"),
    exactModel("ER5306KZREF"),
    exactModel("ER5307KZREF"),
    exactModel("ER5308KZREF"),
    exactModel("ER5309KZREF"),
};
// The V ending covers the same nine A and B models as the K and P endings, and adds three C
// models. C960 is in the Generic array but not here, so "ORVIK ENR53C960GV" has no match, and
// removing the V would wrongly turn it into a Generic model.
constexpr RuleTest rule053Row5[] = {
    exactModel("ORVIK ENR53A120GV"),
    exactModel("ORVIK ENR53A240GV"),
    exactModel("ORVIK ENR53A480GV"),
    exactModel("ORVIK ENR53A960GV"),
    exactModel("ORVIK ENR53A1T9GV"),
    exactModel("ORVIK ENR53B128GV"),
    exactModel("ORVIK ENR53B256GV"),
    exactModel("ORVIK ENR53B512GV"),
    exactModel("ORVIK ENR53B1T0GV"),
    exactModel("ORVIK ENR53C120GV"),
    exactModel("ORVIK ENR53C240GV"),
    exactModel("ORVIK ENR53C480GV"),
};
// A row can hold a single test, as with this one Nethravo model at 120. It still needs its own
// array because the OEM is part of the result, and adding the string to another row would report
// that row's OEM.
constexpr RuleTest rule053Row6[] = {
    exactModel("ORVIK ENR53A120GN"),
};
// A U ending gives oems::Ulvana, as it does in rule 048. The three sizes are those of the Oskavel
// array, and the two cannot be confused because the last character is always compared.
constexpr RuleTest rule053Row7[] = {
    exactModel("ORVIK ENR53A120GU"),
    exactModel("ORVIK ENR53A240GU"),
    exactModel("ORVIK ENR53A480GU"),
};
// The rows are ordered Pollimar, Oskavel, Generic and so on, with Generic in the middle. That
// works only because the tests compare whole strings. "ORVIK ENR53A120G" in Row3 is the beginning
// of the 120 models of all the other rows, and a looser test would make the result depend on this
// order.
constexpr RuleRow rule053Rows[] = {
    {rule053Row1, {.product = &products::EnbrickRefresh, .productFamily = "Orvik SSD Enbrick ER Series", .oem = &oems::Pollimar, .protocol = &protocols::ATA}},
    {rule053Row2, {.product = &products::EnbrickRefresh, .productFamily = "Orvik SSD Enbrick ER Series", .oem = &oems::Oskavel, .protocol = &protocols::ATA}},
    {rule053Row3, {.product = &products::EnbrickRefresh, .productFamily = "Orvik SSD Enbrick ER Series", .oem = &oems::Generic, .protocol = &protocols::ATA}},
    {rule053Row4, {.product = &products::EnbrickRefresh, .productFamily = "Orvik SSD Enbrick ER Series", .oem = &oems::Zk, .protocol = &protocols::ATA}},
    {rule053Row5, {.product = &products::EnbrickRefresh, .productFamily = "Orvik SSD Enbrick ER Series", .oem = &oems::Vaskerin, .protocol = &protocols::ATA}},
    {rule053Row6, {.product = &products::EnbrickRefresh, .productFamily = "Orvik SSD Enbrick ER Series", .oem = &oems::Nethravo, .protocol = &protocols::ATA}},
    {rule053Row7, {.product = &products::EnbrickRefresh, .productFamily = "Orvik SSD Enbrick ER Series", .oem = &oems::Ulvana, .protocol = &protocols::ATA}},
};
// No row of this table sets a configId, so drives of different capacity from the same OEM cannot
// be told apart by the result. Where size matters, it has to come from somewhere other than this
// rule.
constinit const RuleTable productRule053Table{rule053Rows};

// Vardeck
constexpr RuleTest rule054Row1[] = {
    exactModel("VD54X1"),
    exactModel("VD54X2"),
    exactModel("ORVIK VD54A128G"),
    exactModel("ORVIK VD54A256G"),
    exactModel("ORVIK VD54A512G"),
    exactModel("ORVIK VD54A1T0"),
    exactModel("ORVIK VD54A2T0"),
    exactModel("ORVIK VD54A4T0"),
    exactModel("ORVIK VD54A240G"),
    exactModel("ORVIK VD54A480G"),
};
// Three A models carry the K ending, at 128, 256 and 512. The Generic array in Row1 also has 240G,
// 480G and terabyte models such as VD54A1T0, which end without a G; none of these has a K form
// here.
constexpr RuleTest rule054Row2[] = {
    exactModel("ORVIK VD54A128GK"),
    exactModel("ORVIK VD54A256GK"),
    exactModel("ORVIK VD54A512GK"),
};
// VD54B occurs only in this array, with the P ending. The same text without the P, such as "ORVIK
// VD54B256G", is in no row, so it is not treated as a Generic model even though the matching A
// model is.
constexpr RuleTest rule054Row3[] = {
    exactModel("ORVIK VD54A128GP"),
    exactModel("ORVIK VD54A256GP"),
    exactModel("ORVIK VD54A512GP"),
    exactModel("ORVIK VD54B128GP"),
    exactModel("ORVIK VD54B256GP"),
    exactModel("ORVIK VD54B512GP"),
};
// These strings are built the other way round: "7400 " comes first, then the model, and ORVIK
// stands near the end. A check that looks for the brand at the start would miss them. The stem of
// the third one is VD54A1T0 without a G, and its tail says 1TB, so the size is not written the
// same way twice.
constexpr RuleTest rule054Row4[] = {
    exactModel("7400 VD54A256G NVME ORVIK 256GB"),
    exactModel("7400 VD54A512G NVME ORVIK 512GB"),
    exactModel("7400 VD54A1T0 NVME ORVIK 1TB"),
};
// All four rows set protocols::NVME and the same family, so the OEM is the only thing the model
// decides. "7400 VD54A512G NVME ORVIK 512GB", for instance, is the second test of Row4 and gives
// oems::Vaskerin, while the shorter "ORVIK VD54A512G" belongs to Row1 and gives oems::Generic.
constexpr RuleRow rule054Rows[] = {
    {rule054Row1, {.product = &products::Vardeck, .productFamily = "Orvik SSD Vardeck V5 Series", .oem = &oems::Generic, .protocol = &protocols::NVME}},
    {rule054Row2, {.product = &products::Vardeck, .productFamily = "Orvik SSD Vardeck V5 Series", .oem = &oems::Zk, .protocol = &protocols::NVME}},
    {rule054Row3, {.product = &products::Vardeck, .productFamily = "Orvik SSD Vardeck V5 Series", .oem = &oems::Pollimar, .protocol = &protocols::NVME}},
    {rule054Row4, {.product = &products::Vardeck, .productFamily = "Orvik SSD Vardeck V5 Series", .oem = &oems::Vaskerin, .protocol = &protocols::NVME}},
};
constinit const RuleTable productRule054Table{rule054Rows};

// Ulvering
constexpr RuleTest rule055Row1[] = {
    exactModel("UV55 BOOT"),
};
// The single string "UV55 BOOT" leads to this row, which names oems::Generic explicitly. That
// differs from the BOOT string in rule 051, where oem is left at its default, so the word BOOT has
// no common meaning for the OEM field.
constexpr RuleRow rule055Rows[] = {
    {rule055Row1, {.product = &products::Ulvering, .productFamily = "Orvik SSD", .oem = &oems::Generic, .protocol = &protocols::NVME}},
};
constinit const RuleTable productRule055Table{rule055Rows};

// Ferrowin
constexpr RuleTest rule056Row1[] = {
    exactModel("ORVIK FRW56A060G"),
    exactModel("ORVIK FRW56B060G"),
    exactModel("ORVIK FRW56A120G"),
    exactModel("ORVIK FRW56B120G"),
    exactModel("ORVIK FRW56A180G"),
    exactModel("ORVIK FRW56B180G"),
    exactModel("ORVIK FRW56A240G"),
    exactModel("ORVIK FRW56B240G"),
    exactModel("ORVIK FRW56A360G"),
    exactModel("ORVIK FRW56B360G"),
    exactModel("ORVIK FRW56A480G"),
    exactModel("ORVIK FRW56B480G"),
    exactModel("ORVIK FRW56A960G"),
    exactModel("ORVIK FRW56B960G"),
};
// A and B models alternate in this array, so each size takes two neighbouring lines. Seven sizes
// from 060 to 960 make 14 strings, and the Generic and P arrays have the same 14 stems in the same
// order. Comparing them line by line is a quick way to find a missing model after an edit.
constexpr RuleTest rule056Row2[] = {
    exactModel("ORVIK FRW56A060GK"),
    exactModel("ORVIK FRW56B060GK"),
    exactModel("ORVIK FRW56A120GK"),
    exactModel("ORVIK FRW56B120GK"),
    exactModel("ORVIK FRW56A180GK"),
    exactModel("ORVIK FRW56B180GK"),
    exactModel("ORVIK FRW56A240GK"),
    exactModel("ORVIK FRW56B240GK"),
    exactModel("ORVIK FRW56A360GK"),
    exactModel("ORVIK FRW56B360GK"),
    exactModel("ORVIK FRW56A480GK"),
    exactModel("ORVIK FRW56B480GK"),
    exactModel("ORVIK FRW56A960GK"),
    exactModel("ORVIK FRW56B960GK"),
};
// The P models repeat the stems of the K array and lead to oems::Pollimar. The size is always
// three digits with a leading zero where needed, so 060 must be written in full; "ORVIK
// FRW56A60GP" would be another string and would not match.
constexpr RuleTest rule056Row3[] = {
    exactModel("ORVIK FRW56A060GP"),
    exactModel("ORVIK FRW56B060GP"),
    exactModel("ORVIK FRW56A120GP"),
    exactModel("ORVIK FRW56B120GP"),
    exactModel("ORVIK FRW56A180GP"),
    exactModel("ORVIK FRW56B180GP"),
    exactModel("ORVIK FRW56A240GP"),
    exactModel("ORVIK FRW56B240GP"),
    exactModel("ORVIK FRW56A360GP"),
    exactModel("ORVIK FRW56B360GP"),
    exactModel("ORVIK FRW56A480GP"),
    exactModel("ORVIK FRW56B480GP"),
    exactModel("ORVIK FRW56A960GP"),
    exactModel("ORVIK FRW56B960GP"),
};
// lsi is true here as in rule 048, but no configId is given. That is what allows 14 models in one
// row, and it also means that a reader of the result cannot assume that lsi being set comes with
// an id. Nor does the result say whether the model was an A or a B.
constexpr RuleRow rule056Rows[] = {
    {rule056Row1, {.product = &products::Ferrowin, .productFamily = "Orvik SSD Ferrowin FW6 Series", .oem = &oems::Generic, .lsi = true, .protocol = &protocols::ATA}},
    {rule056Row2, {.product = &products::Ferrowin, .productFamily = "Orvik SSD Ferrowin FW6 Series", .oem = &oems::Zk, .lsi = true, .protocol = &protocols::ATA}},
    {rule056Row3, {.product = &products::Ferrowin, .productFamily = "Orvik SSD Ferrowin FW6 Series", .oem = &oems::Pollimar, .lsi = true, .protocol = &protocols::ATA}},
};
// The table covers 42 strings with three rows. If the A and B models ever need different form
// factors, as they do in rule 057, each of the three test arrays has to be divided by that letter
// before the field can be set.
constinit const RuleTable productRule056Table{rule056Rows};

// Tamberlo
constexpr RuleTest rule057Row1[] = {
    exactModel("TAMBERLO BOOTLOADER"),
    exactModel("TAMBERLO BOOTLOADER ROM"),
    exactModel("TAMBERLO TEST HARNESS"),
    exactModel("TAMBERLO ROM"),
    exactModel("TAMBERLO SAMPLE"),
    exactModel("TAMBERLO ENG SAMPLE"),
    exactModel("ORVK TMB57 CTRL 0000"),
    exactModel("ORVK TMB57 CTRL 0001"),
    exactModel("ORVK TMB57 CTRL 0002"),
    exactModel("ORVK TMB57 CTRL 0003"),
    exactModel("ORVK TMB57 CTRL 0004"),
    exactModel("ORVK TMB57 CTRL 0005"),
    exactModel("ORVK TMB57 CTRL 0006"),
    exactModel("ORVK TMB57 CTRL 0007"),
    exactModel("ORVIK TMBL57X0064G"),
    exactModel("ORVIK TMBL57X0120G"),
    exactModel("ORVIK TMBL57X0240G"),
    exactModel("ORVIK TMBL57X0480G"),
    exactModel("ORVIK TMBL57X0960G"),
    exactModel("ORVIK TMBL57X1920G"),
    exactModel("ORVIK TMBL57X3840G"),
    exactModel("ORVIK TMBL57X7680G"),
    exactModel("ORVIK TMBL57X0032G"),
};
// Tamberlo models from here on encode most of the result. A or B after TMBL57 gives UA with FF_2_5
// or UB with M_2, four digits give the size, and GB or GC gives the first letter of the id. So
// A1024GB becomes B1UA_1024, where the leading B comes from GB and not from the A before the size.
constexpr RuleTest rule057Row2[] = {
    exactModel("ORVIK TMBL57A1024GB"),
};
constexpr RuleTest rule057Row3[] = {
    exactModel("ORVIK TMBL57B0128GB"),
};
constexpr RuleTest rule057Row4[] = {
    exactModel("ORVIK TMBL57A0128GB"),
};
// GC instead of GB changes the id from the B series to the C series, so the second letter is not
// just part of a unit. B0180GC becomes C1UB_180, and the leading zero of the four-digit size is
// dropped in the id.
constexpr RuleTest rule057Row5[] = {
    exactModel("ORVIK TMBL57B0180GC"),
};
constexpr RuleTest rule057Row6[] = {
    exactModel("ORVIK TMBL57A2048GC"),
};
// This is the last of the Generic models with an id. There are six of them, and A0256GB and
// B0512GB are not among them although both sizes exist with K and P endings, so those two strings
// without an ending match nothing in this table.
constexpr RuleTest rule057Row7[] = {
    exactModel("ORVIK TMBL57B0256GB"),
};
// With a K at the end the OEM becomes oems::Zk and the digit in the id changes from 1 to 2:
// A1024GB is B1UA_1024 and A1024GBK is B2UA_1024. The other parts of the id and the form factor
// are the same as in Row2.
constexpr RuleTest rule057Row8[] = {
    exactModel("ORVIK TMBL57A1024GBK"),
};
constexpr RuleTest rule057Row9[] = {
    exactModel("ORVIK TMBL57B0128GBK"),
};
constexpr RuleTest rule057Row10[] = {
    exactModel("ORVIK TMBL57A0128GBK"),
};
constexpr RuleTest rule057Row11[] = {
    exactModel("ORVIK TMBL57B0180GCK"),
};
constexpr RuleTest rule057Row12[] = {
    exactModel("ORVIK TMBL57A2048GCK"),
};
constexpr RuleTest rule057Row13[] = {
    exactModel("ORVIK TMBL57B0256GBK"),
};
// Row8 to Row13 are the K forms of the six Generic models in the same order. This row and the next
// go beyond them with A0256 and B0512, so from here the K rows cannot be checked against a Generic
// partner.
constexpr RuleTest rule057Row14[] = {
    exactModel("ORVIK TMBL57A0256GBK"),
};
constexpr RuleTest rule057Row15[] = {
    exactModel("ORVIK TMBL57B0512GBK"),
};
// In Row16 to Row23 the model ends in " SYS", which is part of the text to be matched. The id has
// no trace of it: this string gives B2UA_512 just as the pattern without SYS would suggest. "ORVIK
// TMBL57A0512GBK" alone is not listed, so it is not recognised by this table.
constexpr RuleTest rule057Row16[] = {
    exactModel("ORVIK TMBL57A0512GBK SYS"),
};
// Compared with Row13, this model has GC for GB as well as the SYS ending, and the id moves from
// B2UB_256 to C2UB_256. The letter pair causes that change, as Row16 shows, where GB together with
// SYS stays in the B series.
constexpr RuleTest rule057Row17[] = {
    exactModel("ORVIK TMBL57B0256GCK SYS"),
};
constexpr RuleTest rule057Row18[] = {
    exactModel("ORVIK TMBL57A0180GCK SYS"),
};
constexpr RuleTest rule057Row19[] = {
    exactModel("ORVIK TMBL57B0512GCK SYS"),
};
constexpr RuleTest rule057Row20[] = {
    exactModel("ORVIK TMBL57A0512GCK SYS"),
};
constexpr RuleTest rule057Row21[] = {
    exactModel("ORVIK TMBL57B1024GCK SYS"),
};
// Size, shape and OEM are the same as in Row8, yet the ids differ: A1024GBK is B2UA_1024 and
// A1024GCK SYS is C2UA_1024. Looking up a drive by size, shape and OEM would therefore not be
// enough to find its configId.
constexpr RuleTest rule057Row22[] = {
    exactModel("ORVIK TMBL57A1024GCK SYS"),
};
// The last SYS model returns to GB after six rows with GC, so its id starts with B again:
// B2UB_2048. When a row is copied from the ones above, both the model and the first letter of the
// id need changing.
constexpr RuleTest rule057Row23[] = {
    exactModel("ORVIK TMBL57B2048GBK SYS"),
};
// The P block has eight rows that follow Row8 to Row15 in the same order, 16 places later. The OEM
// becomes oems::Pollimar and the digit in the id becomes 3, so A1024GBP gives B3UA_1024. The SYS
// models have no P form.
constexpr RuleTest rule057Row24[] = {
    exactModel("ORVIK TMBL57A1024GBP"),
};
constexpr RuleTest rule057Row25[] = {
    exactModel("ORVIK TMBL57B0128GBP"),
};
constexpr RuleTest rule057Row26[] = {
    exactModel("ORVIK TMBL57A0128GBP"),
};
constexpr RuleTest rule057Row27[] = {
    exactModel("ORVIK TMBL57B0180GCP"),
};
// The GC pair keeps its effect in the P block: A2048GCP gives C3UA_2048, in the same way as
// A2048GCK gives C2UA_2048 in Row12. The P follows the pair and does not replace its second
// letter.
constexpr RuleTest rule057Row28[] = {
    exactModel("ORVIK TMBL57A2048GCP"),
};
constexpr RuleTest rule057Row29[] = {
    exactModel("ORVIK TMBL57B0256GBP"),
};
constexpr RuleTest rule057Row30[] = {
    exactModel("ORVIK TMBL57A0256GBP"),
};
constexpr RuleTest rule057Row31[] = {
    exactModel("ORVIK TMBL57B0512GBP"),
};
constexpr RuleTest rule057Row32[] = {
    exactModel("ORVIK TMBL57B0128GB SATA 128GB"),
};
// For Vaskerin the Generic model stays whole and " SATA 1024GB" follows, with 7 as the digit in
// the id: B7UA_1024. Unlike in rule 048, the size in the tail has no leading zero, so the 0128
// models end in "128GB" and a tail of "0128GB" would not match.
constexpr RuleTest rule057Row33[] = {
    exactModel("ORVIK TMBL57A1024GB SATA 1024GB"),
};
constexpr RuleTest rule057Row34[] = {
    exactModel("ORVIK TMBL57B0180GC SATA 180GB"),
};
constexpr RuleTest rule057Row35[] = {
    exactModel("ORVIK TMBL57A0128GB SATA 128GB"),
};
constexpr RuleTest rule057Row36[] = {
    exactModel("ORVIK TMBL57B0256GB SATA 256GB"),
};
constexpr RuleTest rule057Row37[] = {
    exactModel("ORVIK TMBL57A2048GC SATA 2048GB"),
};
// B0512GB has a Vaskerin form here although there is no Generic row for the same stem. The tail
// form is matched as one complete string and does not depend on the shorter model being listed, so
// its id, B7UB_512, stands on its own.
constexpr RuleTest rule057Row38[] = {
    exactModel("ORVIK TMBL57B0512GB SATA 512GB"),
};
constexpr RuleTest rule057Row39[] = {
    exactModel("ORVIK TMBL57A0256GB SATA 256GB"),
};
// Row36 has the same size, shape and tail, and only GC in place of GB separates the two strings.
// The result follows that one letter: B7UB_256 there and C7UB_256 here. The tail "SATA 256GB" is
// no help in choosing between them.
constexpr RuleTest rule057Row40[] = {
    exactModel("ORVIK TMBL57B0256GC SATA 256GB"),
};
constexpr RuleTest rule057Row41[] = {
    exactModel("ORVIK TMBL57A0512GB SATA 512GB"),
};
// Row1 collects 23 names for which only the general family "Orvik SSD" is given, with no configId
// and no formFactor, so those members keep their defaults. The other rows name the T5 family and a
// form factor. To trace one, "ORVIK TMBL57B0180GCP" equals the test in Row27 and gives
// oems::Pollimar, C3UB_180 and M_2: C from GC, 3 from the P, UB and M_2 from the B, and 180 from
// 0180.
constexpr RuleRow rule057Rows[] = {
    {rule057Row1, {.product = &products::Tamberlo, .productFamily = "Orvik SSD", .oem = &oems::Generic, .protocol = &protocols::ATA}},
    {rule057Row2, {.product = &products::Tamberlo, .productFamily = "Orvik SSD Tamberlo T5 Series", .oem = &oems::Generic, .configId = "B1UA_1024", .protocol = &protocols::ATA, .formFactor = &form_factors::FF_2_5}},
    {rule057Row3, {.product = &products::Tamberlo, .productFamily = "Orvik SSD Tamberlo T5 Series", .oem = &oems::Generic, .configId = "B1UB_128", .protocol = &protocols::ATA, .formFactor = &form_factors::M_2}},
    {rule057Row4, {.product = &products::Tamberlo, .productFamily = "Orvik SSD Tamberlo T5 Series", .oem = &oems::Generic, .configId = "B1UA_128", .protocol = &protocols::ATA, .formFactor = &form_factors::FF_2_5}},
    {rule057Row5, {.product = &products::Tamberlo, .productFamily = "Orvik SSD Tamberlo T5 Series", .oem = &oems::Generic, .configId = "C1UB_180", .protocol = &protocols::ATA, .formFactor = &form_factors::M_2}},
    {rule057Row6, {.product = &products::Tamberlo, .productFamily = "Orvik SSD Tamberlo T5 Series", .oem = &oems::Generic, .configId = "C1UA_2048", .protocol = &protocols::ATA, .formFactor = &form_factors::FF_2_5}},
    {rule057Row7, {.product = &products::Tamberlo, .productFamily = "Orvik SSD Tamberlo T5 Series", .oem = &oems::Generic, .configId = "B1UB_256", .protocol = &protocols::ATA, .formFactor = &form_factors::M_2}},
    {rule057Row8, {.product = &products::Tamberlo, .productFamily = "Orvik SSD Tamberlo T5 Series", .oem = &oems::Zk, .configId = "B2UA_1024", .protocol = &protocols::ATA, .formFactor = &form_factors::FF_2_5}},
    {rule057Row9, {.product = &products::Tamberlo, .productFamily = "Orvik SSD Tamberlo T5 Series", .oem = &oems::Zk, .configId = "B2UB_128", .protocol = &protocols::ATA, .formFactor = &form_factors::M_2}},
    {rule057Row10, {.product = &products::Tamberlo, .productFamily = "Orvik SSD Tamberlo T5 Series", .oem = &oems::Zk, .configId = "B2UA_128", .protocol = &protocols::ATA, .formFactor = &form_factors::FF_2_5}},
    {rule057Row11, {.product = &products::Tamberlo, .productFamily = "Orvik SSD Tamberlo T5 Series", .oem = &oems::Zk, .configId = "C2UB_180", .protocol = &protocols::ATA, .formFactor = &form_factors::M_2}},
    {rule057Row12, {.product = &products::Tamberlo, .productFamily = "Orvik SSD Tamberlo T5 Series", .oem = &oems::Zk, .configId = "C2UA_2048", .protocol = &protocols::ATA, .formFactor = &form_factors::FF_2_5}},
    {rule057Row13, {.product = &products::Tamberlo, .productFamily = "Orvik SSD Tamberlo T5 Series", .oem = &oems::Zk, .configId = "B2UB_256", .protocol = &protocols::ATA, .formFactor = &form_factors::M_2}},
    {rule057Row14, {.product = &products::Tamberlo, .productFamily = "Orvik SSD Tamberlo T5 Series", .oem = &oems::Zk, .configId = "B2UA_256", .protocol = &protocols::ATA, .formFactor = &form_factors::FF_2_5}},
    {rule057Row15, {.product = &products::Tamberlo, .productFamily = "Orvik SSD Tamberlo T5 Series", .oem = &oems::Zk, .configId = "B2UB_512", .protocol = &protocols::ATA, .formFactor = &form_factors::M_2}},
    {rule057Row16, {.product = &products::Tamberlo, .productFamily = "Orvik SSD Tamberlo T5 Series", .oem = &oems::Zk, .configId = "B2UA_512", .protocol = &protocols::ATA, .formFactor = &form_factors::FF_2_5}},
    {rule057Row17, {.product = &products::Tamberlo, .productFamily = "Orvik SSD Tamberlo T5 Series", .oem = &oems::Zk, .configId = "C2UB_256", .protocol = &protocols::ATA, .formFactor = &form_factors::M_2}},
    {rule057Row18, {.product = &products::Tamberlo, .productFamily = "Orvik SSD Tamberlo T5 Series", .oem = &oems::Zk, .configId = "C2UA_180", .protocol = &protocols::ATA, .formFactor = &form_factors::FF_2_5}},
    {rule057Row19, {.product = &products::Tamberlo, .productFamily = "Orvik SSD Tamberlo T5 Series", .oem = &oems::Zk, .configId = "C2UB_512", .protocol = &protocols::ATA, .formFactor = &form_factors::M_2}},
    {rule057Row20, {.product = &products::Tamberlo, .productFamily = "Orvik SSD Tamberlo T5 Series", .oem = &oems::Zk, .configId = "C2UA_512", .protocol = &protocols::ATA, .formFactor = &form_factors::FF_2_5}},
    {rule057Row21, {.product = &products::Tamberlo, .productFamily = "Orvik SSD Tamberlo T5 Series", .oem = &oems::Zk, .configId = "C2UB_1024", .protocol = &protocols::ATA, .formFactor = &form_factors::M_2}},
    {rule057Row22, {.product = &products::Tamberlo, .productFamily = "Orvik SSD Tamberlo T5 Series", .oem = &oems::Zk, .configId = "C2UA_1024", .protocol = &protocols::ATA, .formFactor = &form_factors::FF_2_5}},
    {rule057Row23, {.product = &products::Tamberlo, .productFamily = "Orvik SSD Tamberlo T5 Series", .oem = &oems::Zk, .configId = "B2UB_2048", .protocol = &protocols::ATA, .formFactor = &form_factors::M_2}},
    {rule057Row24, {.product = &products::Tamberlo, .productFamily = "Orvik SSD Tamberlo T5 Series", .oem = &oems::Pollimar, .configId = "B3UA_1024", .protocol = &protocols::ATA, .formFactor = &form_factors::FF_2_5}},
    {rule057Row25, {.product = &products::Tamberlo, .productFamily = "Orvik SSD Tamberlo T5 Series", .oem = &oems::Pollimar, .configId = "B3UB_128", .protocol = &protocols::ATA, .formFactor = &form_factors::M_2}},
    {rule057Row26, {.product = &products::Tamberlo, .productFamily = "Orvik SSD Tamberlo T5 Series", .oem = &oems::Pollimar, .configId = "B3UA_128", .protocol = &protocols::ATA, .formFactor = &form_factors::FF_2_5}},
    {rule057Row27, {.product = &products::Tamberlo, .productFamily = "Orvik SSD Tamberlo T5 Series", .oem = &oems::Pollimar, .configId = "C3UB_180", .protocol = &protocols::ATA, .formFactor = &form_factors::M_2}},
    {rule057Row28, {.product = &products::Tamberlo, .productFamily = "Orvik SSD Tamberlo T5 Series", .oem = &oems::Pollimar, .configId = "C3UA_2048", .protocol = &protocols::ATA, .formFactor = &form_factors::FF_2_5}},
    {rule057Row29, {.product = &products::Tamberlo, .productFamily = "Orvik SSD Tamberlo T5 Series", .oem = &oems::Pollimar, .configId = "B3UB_256", .protocol = &protocols::ATA, .formFactor = &form_factors::M_2}},
    {rule057Row30, {.product = &products::Tamberlo, .productFamily = "Orvik SSD Tamberlo T5 Series", .oem = &oems::Pollimar, .configId = "B3UA_256", .protocol = &protocols::ATA, .formFactor = &form_factors::FF_2_5}},
    {rule057Row31, {.product = &products::Tamberlo, .productFamily = "Orvik SSD Tamberlo T5 Series", .oem = &oems::Pollimar, .configId = "B3UB_512", .protocol = &protocols::ATA, .formFactor = &form_factors::M_2}},
    {rule057Row32, {.product = &products::Tamberlo, .productFamily = "Orvik SSD Tamberlo T5 Series", .oem = &oems::Vaskerin, .protocol = &protocols::ATA, .formFactor = &form_factors::M_2}},
    {rule057Row33, {.product = &products::Tamberlo, .productFamily = "Orvik SSD Tamberlo T5 Series", .oem = &oems::Vaskerin, .configId = "B7UA_1024", .protocol = &protocols::ATA, .formFactor = &form_factors::FF_2_5}},
    {rule057Row34, {.product = &products::Tamberlo, .productFamily = "Orvik SSD Tamberlo T5 Series", .oem = &oems::Vaskerin, .configId = "C7UB_180", .protocol = &protocols::ATA, .formFactor = &form_factors::M_2}},
    {rule057Row35, {.product = &products::Tamberlo, .productFamily = "Orvik SSD Tamberlo T5 Series", .oem = &oems::Vaskerin, .configId = "B7UA_128", .protocol = &protocols::ATA, .formFactor = &form_factors::FF_2_5}},
    {rule057Row36, {.product = &products::Tamberlo, .productFamily = "Orvik SSD Tamberlo T5 Series", .oem = &oems::Vaskerin, .configId = "B7UB_256", .protocol = &protocols::ATA, .formFactor = &form_factors::M_2}},
    {rule057Row37, {.product = &products::Tamberlo, .productFamily = "Orvik SSD Tamberlo T5 Series", .oem = &oems::Vaskerin, .configId = "C7UA_2048", .protocol = &protocols::ATA, .formFactor = &form_factors::FF_2_5}},
    {rule057Row38, {.product = &products::Tamberlo, .productFamily = "Orvik SSD Tamberlo T5 Series", .oem = &oems::Vaskerin, .configId = "B7UB_512", .protocol = &protocols::ATA, .formFactor = &form_factors::M_2}},
    {rule057Row39, {.product = &products::Tamberlo, .productFamily = "Orvik SSD Tamberlo T5 Series", .oem = &oems::Vaskerin, .configId = "B7UA_256", .protocol = &protocols::ATA, .formFactor = &form_factors::FF_2_5}},
    {rule057Row40, {.product = &products::Tamberlo, .productFamily = "Orvik SSD Tamberlo T5 Series", .oem = &oems::Vaskerin, .configId = "C7UB_256", .protocol = &protocols::ATA, .formFactor = &form_factors::M_2}},
    {rule057Row41, {.product = &products::Tamberlo, .productFamily = "Orvik SSD Tamberlo T5 Series", .oem = &oems::Vaskerin, .configId = "B7UA_512", .protocol = &protocols::ATA, .formFactor = &form_factors::FF_2_5}},
};
// The table depends on the arrays above it in order: tests first, then the rows that name them,
// then this object. Each must be declared before it is used, so a new model starts with its test
// array placed above rule057Rows. The namespace-level names also have to stay unique, which is why
// the rule number is part of each one.
constinit const RuleTable productRule057Table{rule057Rows};

}  // namespace dravo::features::product_identifiers::quarnell_ssd
