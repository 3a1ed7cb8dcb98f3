// Rules 058 to 064: model numbers; rule 062 also two model-number prefixes.
#include "dravo/features/product_identifiers/product_identifiers_orvikssd/ProductRuleTables.h"
#include "dravo/features/product_identifiers/product_identifiers_orvikssd/ProductVocabulary.h"

namespace dravo::features::product_identifiers::quarnell_ssd {

// Harvosk
constexpr RuleTest rule058Row1[] = {
    exactModel("HV58A120"),
    exactModel("HV58A240"),
    exactModel("HV58A256"),
    exactModel("HV58A480"),
    exactModel("HV58A512"),
    exactModel("HV58A960"),
    exactModel("HV58A1T0"),
    exactModel("ORVIK HV58A120"),
    exactModel("ORVIK HV58A240"),
    exactModel("ORVIK HV58A256"),
    exactModel("ORVIK HV58A480"),
    exactModel("ORVIK HV58A512"),
    exactModel("ORVIK HV58A960"),
    exactModel("ORVIK HV58A1T0"),
    exactModel("HV58B120"),
    exactModel("HV58B240"),
    exactModel("HV58B256"),
    exactModel("HV58B480"),
    exactModel("HV58B512"),
    exactModel("HV58B960"),
    exactModel("HV58B1T0"),
    exactModel("ORVIK HV58B120"),
    exactModel("ORVIK HV58B240"),
    exactModel("ORVIK HV58B256"),
    exactModel("ORVIK HV58B480"),
    exactModel("ORVIK HV58B512"),
    exactModel("ORVIK HV58B960"),
    exactModel("ORVIK HV58B1T0"),
    exactModel("HARVOSK_MODEL_NUMBER"),
    exactModel("HARVOSK_ENG_SAMPLE"),
};
// The trailing N separates these from row 1: HV58A120 belongs to the HV Series, HV58A120N to the
// HV Pro Series. Because the shorter name is the beginning of the longer one, row 1 has to compare
// whole model numbers; a prefix test there would take in these drives as well.
constexpr RuleTest rule058Row2[] = {
    exactModel("HV58A120N"),
    exactModel("HV58A240N"),
    exactModel("HV58A256N"),
    exactModel("HV58A480N"),
    exactModel("HV58A512N"),
    exactModel("HV58A960N"),
    exactModel("HV58A1T0N"),
    exactModel("ORVIK HV58A120N"),
    exactModel("ORVIK HV58A240N"),
    exactModel("ORVIK HV58A256N"),
    exactModel("ORVIK HV58A480N"),
    exactModel("ORVIK HV58A512N"),
    exactModel("ORVIK HV58A960N"),
    exactModel("ORVIK HV58A1T0N"),
    exactModel("HV123458ABCDE"),
    exactModel("HV123459ABCDE"),
};
// A trailing P leads to oems::Pollimar, so HV58A120P gets an OEM where HV58A120N gets none. The
// spellings with and without the leading ORVIK need separate tests, since an exact test for one
// does not cover the other.
constexpr RuleTest rule058Row3[] = {
    exactModel("HV58A120P"),
    exactModel("HV58A240P"),
    exactModel("HV58A256P"),
    exactModel("HV58A480P"),
    exactModel("HV58A512P"),
    exactModel("HV58A960P"),
    exactModel("HV58A1T0P"),
    exactModel("ORVIK HV58A120P"),
    exactModel("ORVIK HV58A240P"),
    exactModel("ORVIK HV58A256P"),
    exactModel("ORVIK HV58A480P"),
    exactModel("ORVIK HV58A512P"),
    exactModel("ORVIK HV58A960P"),
    exactModel("ORVIK HV58A1T0P"),
};
// Two naming styles lead to Rusnivar. One appends R to the model number; the other keeps the plain
// number of row 1 and puts the name RUSNIVAR after a long gap. The run of spaces is part of the
// string handed to exactModel, so it is data and must survive reformatting.
constexpr RuleTest rule058Row4[] = {
    exactModel("HV58A120R"),
    exactModel("HV58A240R"),
    exactModel("HV58A256R"),
    exactModel("HV58A480R"),
    exactModel("HV58A512R"),
    exactModel("HV58A960R"),
    exactModel("HV58A1T0R"),
    exactModel("ORVIK HV58A120R"),
    exactModel("ORVIK HV58A240R"),
    exactModel("ORVIK HV58A256R"),
    exactModel("ORVIK HV58A480R"),
    exactModel("HV58A120                        RUSNIVAR"),
    exactModel("HV58A240                        RUSNIVAR"),
    exactModel("HV58A256                        RUSNIVAR"),
};
// A trailing K leads to oems::Zk. Seven capacity codes, 120 to 1T0, appear once bare and once
// after ORVIK, which makes fourteen tests; a further capacity therefore needs two new lines to be
// covered in both spellings.
constexpr RuleTest rule058Row5[] = {
    exactModel("HV58A120K"),
    exactModel("HV58A240K"),
    exactModel("HV58A256K"),
    exactModel("HV58A480K"),
    exactModel("HV58A512K"),
    exactModel("HV58A960K"),
    exactModel("HV58A1T0K"),
    exactModel("ORVIK HV58A120K"),
    exactModel("ORVIK HV58A240K"),
    exactModel("ORVIK HV58A256K"),
    exactModel("ORVIK HV58A480K"),
    exactModel("ORVIK HV58A512K"),
    exactModel("ORVIK HV58A960K"),
    exactModel("ORVIK HV58A1T0K"),
};
// The same fourteen combinations as row 5 with V in place of K, which changes only the OEM in the
// result, to oems::Vaskerin.
constexpr RuleTest rule058Row6[] = {
    exactModel("HV58A120V"),
    exactModel("HV58A240V"),
    exactModel("HV58A256V"),
    exactModel("HV58A480V"),
    exactModel("HV58A512V"),
    exactModel("HV58A960V"),
    exactModel("HV58A1T0V"),
    exactModel("ORVIK HV58A120V"),
    exactModel("ORVIK HV58A240V"),
    exactModel("ORVIK HV58A256V"),
    exactModel("ORVIK HV58A480V"),
    exactModel("ORVIK HV58A512V"),
    exactModel("ORVIK HV58A960V"),
    exactModel("ORVIK HV58A1T0V"),
};
// Like row 4, this mixes a suffix, here J, with padded strings that spell the name out. JASKOLL is
// one letter shorter than RUSNIVAR and has one more space before it, so a padded string copied
// from another row needs its gap adjusted, not just its name replaced.
constexpr RuleTest rule058Row7[] = {
    exactModel("HV58A120J"),
    exactModel("HV58A240J"),
    exactModel("HV58A256J"),
    exactModel("HV58A480J"),
    exactModel("HV58A512J"),
    exactModel("HV58A960J"),
    exactModel("HV58A1T0J"),
    exactModel("ORVIK HV58A120J"),
    exactModel("ORVIK HV58A240J"),
    exactModel("ORVIK HV58A256J"),
    exactModel("ORVIK HV58A480J"),
    exactModel("HV58A120                         JASKOLL"),
    exactModel("HV58A240                         JASKOLL"),
    exactModel("HV58A256                         JASKOLL"),
};
// Here D is a suffix after the capacity and names the OEM, as in HV58A120D for Dunmarrow. Row 10
// has a D before the capacity, as in HV58D120, which selects another product family, so the
// position of the letter matters as much as the letter itself.
constexpr RuleTest rule058Row8[] = {
    exactModel("HV58A120D"),
    exactModel("HV58A240D"),
    exactModel("HV58A256D"),
    exactModel("HV58A480D"),
    exactModel("HV58A512D"),
    exactModel("HV58A960D"),
    exactModel("HV58A1T0D"),
    exactModel("ORVIK HV58A120D"),
    exactModel("ORVIK HV58A240D"),
    exactModel("ORVIK HV58A256D"),
    exactModel("ORVIK HV58A480D"),
    exactModel("HV58A120                       DUNMARROW"),
    exactModel("HV58A240                       DUNMARROW"),
    exactModel("HV58A256                       DUNMARROW"),
};
// No suffix follows the capacity, so the OEM is Generic as in row 1, but the letter C before it
// moves the drive to the HV Pro Series. HV58B120 therefore reports the HV Series and HV58C120 the
// HV Pro Series.
constexpr RuleTest rule058Row9[] = {
    exactModel("HV58C120"),
    exactModel("HV58C240"),
    exactModel("HV58C256"),
    exactModel("HV58C480"),
    exactModel("HV58C512"),
    exactModel("HV58C960"),
    exactModel("HV58C1T0"),
    exactModel("ORVIK HV58C120"),
    exactModel("ORVIK HV58C240"),
    exactModel("ORVIK HV58C256"),
    exactModel("ORVIK HV58C480"),
    exactModel("ORVIK HV58C512"),
    exactModel("ORVIK HV58C960"),
    exactModel("ORVIK HV58C1T0"),
};
// The D before the capacity marks the HV8 family. HV58D120 and HV58A120D share a D but differ in
// family and OEM: the first is Generic in the HV8 Series, the second Dunmarrow in the HV Pro
// Series.
constexpr RuleTest rule058Row10[] = {
    exactModel("HV58D120"),
    exactModel("HV58D240"),
    exactModel("HV58D256"),
    exactModel("HV58D480"),
    exactModel("HV58D512"),
    exactModel("HV58D960"),
    exactModel("HV58D1T0"),
    exactModel("ORVIK HV58D120"),
    exactModel("ORVIK HV58D240"),
    exactModel("ORVIK HV58D256"),
    exactModel("ORVIK HV58D480"),
    exactModel("ORVIK HV58D512"),
    exactModel("ORVIK HV58D960"),
    exactModel("ORVIK HV58D1T0"),
};
// Pairs each test list with the attributes reported for it. For example, ORVIK HV58A480K is found
// in rule058Row5 and gives Harvosk, the HV Pro Series, Zk and ATA. Row 2 names no OEM, so that
// member keeps its default, which is not the same entry as oems::Generic. No model string occurs
// in two of the lists, so the order of the rows does not decide between exact matches; keep it
// that way when adding models.
constexpr RuleRow rule058Rows[] = {
    {rule058Row1, {.product = &products::Harvosk, .productFamily = "Orvik SSD Harvosk HV Series", .oem = &oems::Generic, .protocol = &protocols::ATA}},
    {rule058Row2, {.product = &products::Harvosk, .productFamily = "Orvik SSD Harvosk HV Pro Series", .protocol = &protocols::ATA}},
    {rule058Row3, {.product = &products::Harvosk, .productFamily = "Orvik SSD Harvosk HV Pro Series", .oem = &oems::Pollimar, .protocol = &protocols::ATA}},
    {rule058Row4, {.product = &products::Harvosk, .productFamily = "Orvik SSD Harvosk HV Pro Series", .oem = &oems::Rusnivar, .protocol = &protocols::ATA}},
    {rule058Row5, {.product = &products::Harvosk, .productFamily = "Orvik SSD Harvosk HV Pro Series", .oem = &oems::Zk, .protocol = &protocols::ATA}},
    {rule058Row6, {.product = &products::Harvosk, .productFamily = "Orvik SSD Harvosk HV Pro Series", .oem = &oems::Vaskerin, .protocol = &protocols::ATA}},
    {rule058Row7, {.product = &products::Harvosk, .productFamily = "Orvik SSD Harvosk HV Pro Series", .oem = &oems::Jaskoll, .protocol = &protocols::ATA}},
    {rule058Row8, {.product = &products::Harvosk, .productFamily = "Orvik SSD Harvosk HV Pro Series", .oem = &oems::Dunmarrow, .protocol = &protocols::ATA}},
    {rule058Row9, {.product = &products::Harvosk, .productFamily = "Orvik SSD Harvosk HV Pro Series", .oem = &oems::Generic, .protocol = &protocols::ATA}},
    {rule058Row10, {.product = &products::Harvosk, .productFamily = "Orvik SSD Harvosk HV8 Series (HV Pro 2)", .oem = &oems::Generic, .protocol = &protocols::ATA}},
};
// The table is built from the row array above, which in turn names the test arrays, so the three
// layers have to be defined in this order. Because of constinit the whole chain must be computable
// at compile time.
constinit const RuleTable productRule058Table{rule058Rows};

// Marnock10
constexpr RuleTest rule059Row1[] = {
    exactModel("ORVIK MN59A120G"),
    exactModel("ORVIK MN59A240G"),
    exactModel("ORVIK MN59A480G"),
    exactModel("ORVIK MN59A960G"),
    exactModel("ORVIK MN59A1T9G"),
    exactModel("ORVIK MN59A3T8G"),
    exactModel("ORVIK MN59B120G"),
    exactModel("ORVIK MN59B240G"),
    exactModel("ORVIK MN59B480G"),
    exactModel("ORVIK MN59B960G"),
    exactModel("ORVIK MN59B1T9G"),
    exactModel("ORVIK MN59B3T8G"),
    exactModel("MN59A1XXXXG"),
    exactModel("MN59A2XXXXG"),
};
// The K comes after the G of the capacity, so ORVIK MN59A120GK is Zk while ORVIK MN59A120G is
// Generic in row 1. The A models run up to 3T8 and the B models up to 960. The last two strings
// drop ORVIK and the K suffix and carry ZK at the end, after a gap that belongs to the string.
constexpr RuleTest rule059Row2[] = {
    exactModel("ORVIK MN59A120GK"),
    exactModel("ORVIK MN59A240GK"),
    exactModel("ORVIK MN59A480GK"),
    exactModel("ORVIK MN59A960GK"),
    exactModel("ORVIK MN59A1T9GK"),
    exactModel("ORVIK MN59A3T8GK"),
    exactModel("ORVIK MN59B120GK"),
    exactModel("ORVIK MN59B240GK"),
    exactModel("ORVIK MN59B480GK"),
    exactModel("ORVIK MN59B960GK"),
    exactModel("MN59A120G                            ZK"),
    exactModel("MN59A240G                            ZK"),
};
// Ten names follow the suffix pattern of row 2 with P for Pollimar. The last two place the P right
// after MN59 instead, before the A or B, so they cannot be derived from the others by changing the
// ending.
constexpr RuleTest rule059Row3[] = {
    exactModel("ORVIK MN59A120GP"),
    exactModel("ORVIK MN59A240GP"),
    exactModel("ORVIK MN59A480GP"),
    exactModel("ORVIK MN59A960GP"),
    exactModel("ORVIK MN59A1T9GP"),
    exactModel("ORVIK MN59A3T8GP"),
    exactModel("ORVIK MN59B120GP"),
    exactModel("ORVIK MN59B240GP"),
    exactModel("ORVIK MN59B480GP"),
    exactModel("ORVIK MN59B960GP"),
    exactModel("MN59PA0XXXX"),
    exactModel("MN59PB0XXXX"),
};
// Built like row 3 with V for Vaskerin: at the end in the ten ORVIK names, directly after MN59 in
// the last two. Both positions give the same attributes.
constexpr RuleTest rule059Row4[] = {
    exactModel("ORVIK MN59A120GV"),
    exactModel("ORVIK MN59A240GV"),
    exactModel("ORVIK MN59A480GV"),
    exactModel("ORVIK MN59A960GV"),
    exactModel("ORVIK MN59A1T9GV"),
    exactModel("ORVIK MN59A3T8GV"),
    exactModel("ORVIK MN59B120GV"),
    exactModel("ORVIK MN59B240GV"),
    exactModel("ORVIK MN59B480GV"),
    exactModel("ORVIK MN59B960GV"),
    exactModel("MN59VA0XXXX"),
    exactModel("MN59VB0XXXX"),
};
// A trailing D leads to Dunmarrow. The padded pair at the end uses B models, whereas the padded
// pair of row 2 uses A models, so those strings cannot be produced by swapping the OEM name alone.
constexpr RuleTest rule059Row5[] = {
    exactModel("ORVIK MN59A120GD"),
    exactModel("ORVIK MN59A240GD"),
    exactModel("ORVIK MN59A480GD"),
    exactModel("ORVIK MN59A960GD"),
    exactModel("ORVIK MN59A1T9GD"),
    exactModel("ORVIK MN59A3T8GD"),
    exactModel("ORVIK MN59B120GD"),
    exactModel("ORVIK MN59B240GD"),
    exactModel("ORVIK MN59B480GD"),
    exactModel("ORVIK MN59B960GD"),
    exactModel("MN59B120G                      DUNMARROW"),
    exactModel("MN59B240G                      DUNMARROW"),
};
// The five rows differ only in OEM; product, family and protocol are the same throughout. ORVIK
// MN59B240GV, for instance, is listed in rule059Row4 and therefore comes out as Marnock10 from
// Vaskerin over ATA. A and B models are not told apart in the result.
constexpr RuleRow rule059Rows[] = {
    {rule059Row1, {.product = &products::Marnock10, .productFamily = "Orvik SSD Marnock M10 Series", .oem = &oems::Generic, .protocol = &protocols::ATA}},
    {rule059Row2, {.product = &products::Marnock10, .productFamily = "Orvik SSD Marnock M10 Series", .oem = &oems::Zk, .protocol = &protocols::ATA}},
    {rule059Row3, {.product = &products::Marnock10, .productFamily = "Orvik SSD Marnock M10 Series", .oem = &oems::Pollimar, .protocol = &protocols::ATA}},
    {rule059Row4, {.product = &products::Marnock10, .productFamily = "Orvik SSD Marnock M10 Series", .oem = &oems::Vaskerin, .protocol = &protocols::ATA}},
    {rule059Row5, {.product = &products::Marnock10, .productFamily = "Orvik SSD Marnock M10 Series", .oem = &oems::Dunmarrow, .protocol = &protocols::ATA}},
};
// Only rows listed in rule059Rows reach this table. A new test array has no effect until a row
// there names it.
constinit const RuleTable productRule059Table{rule059Rows};

// Kemvarro
constexpr RuleTest rule060Row1[] = {
    exactModel("ORVIK KMV60M256GP"),
    exactModel("ORVIK KMV60M512GP"),
    exactModel("ORVIK KMV60M1T0P"),
    exactModel("ORVIK KMV60M2T0P"),
    exactModel("ORVIK KMV60M4T0P"),
    exactModel("ORVIK KMV60U256GP"),
    exactModel("ORVIK KMV60U512GP"),
    exactModel("ORVIK KMV60U1T0P"),
    exactModel("ORVIK KMV60U2T0P"),
    exactModel("ORVIK KMV60U4T0P"),
};
// The suffix R replaces the P of row 1 and changes the OEM to Rusnivar. The G is present only for
// the 256 and 512 capacities: the names are KMV60M256GR but KMV60M1T0R, so a suffix is not always
// preceded by G.
constexpr RuleTest rule060Row2[] = {
    exactModel("ORVIK KMV60M256GR"),
    exactModel("ORVIK KMV60M512GR"),
    exactModel("ORVIK KMV60M1T0R"),
    exactModel("ORVIK KMV60M2T0R"),
    exactModel("ORVIK KMV60M4T0R"),
    exactModel("ORVIK KMV60U256GR"),
    exactModel("ORVIK KMV60U512GR"),
    exactModel("ORVIK KMV60U1T0R"),
    exactModel("ORVIK KMV60U2T0R"),
    exactModel("ORVIK KMV60U4T0R"),
};
// The last character is the letter O, while the character before it in the terabyte names is the
// digit zero. KMV60M1T0O therefore ends in zero and then O; mixing the two up gives a string that
// no exact test here accepts.
constexpr RuleTest rule060Row3[] = {
    exactModel("ORVIK KMV60M256GO"),
    exactModel("ORVIK KMV60M512GO"),
    exactModel("ORVIK KMV60M1T0O"),
    exactModel("ORVIK KMV60M2T0O"),
    exactModel("ORVIK KMV60M4T0O"),
    exactModel("ORVIK KMV60U256GO"),
    exactModel("ORVIK KMV60U512GO"),
    exactModel("ORVIK KMV60U1T0O"),
    exactModel("ORVIK KMV60U2T0O"),
    exactModel("ORVIK KMV60U4T0O"),
};
// The plain names without a suffix are the Generic ones. Each of them is also the beginning of
// names in the other seven rows, for example KMV60M256G in KMV60M256GP, so these have to stay
// exact tests. As prefix tests they would match drives of all the other OEMs in this rule.
constexpr RuleTest rule060Row4[] = {
    exactModel("ORVIK KMV60M256G"),
    exactModel("ORVIK KMV60M512G"),
    exactModel("ORVIK KMV60M1T0"),
    exactModel("ORVIK KMV60M2T0"),
    exactModel("ORVIK KMV60M4T0"),
    exactModel("ORVIK KMV60U256G"),
    exactModel("ORVIK KMV60U512G"),
    exactModel("ORVIK KMV60U1T0"),
    exactModel("ORVIK KMV60U2T0"),
    exactModel("ORVIK KMV60U4T0"),
};
// K gives Zk here as it does in rules 058 and 059. The letter M or U after KMV60 is covered by
// separate tests but has no influence on the attributes.
constexpr RuleTest rule060Row5[] = {
    exactModel("ORVIK KMV60M256GK"),
    exactModel("ORVIK KMV60M512GK"),
    exactModel("ORVIK KMV60M1T0K"),
    exactModel("ORVIK KMV60M2T0K"),
    exactModel("ORVIK KMV60M4T0K"),
    exactModel("ORVIK KMV60U256GK"),
    exactModel("ORVIK KMV60U512GK"),
    exactModel("ORVIK KMV60U1T0K"),
    exactModel("ORVIK KMV60U2T0K"),
    exactModel("ORVIK KMV60U4T0K"),
};
// Vaskerin has no suffix letter in this rule. Its names are the plain ones of row 4 followed by
// more text, so ORVIK KMV60M256G alone is Generic and ORVIK KMV60M256G NVME 256GB is Vaskerin. The
// M models occur with M.2 2280 and with NVME, the U models with U.2, and the two smallest U models
// also with PCIE. The capacity at the end repeats the code in the name, so both places must agree
// when a string is added.
constexpr RuleTest rule060Row6[] = {
    exactModel("ORVIK KMV60M256G M.2 2280 256GB"),
    exactModel("ORVIK KMV60M512G M.2 2280 512GB"),
    exactModel("ORVIK KMV60M1T0 M.2 2280 1T0B"),
    exactModel("ORVIK KMV60M2T0 M.2 2280 2T0B"),
    exactModel("ORVIK KMV60M4T0 M.2 2280 4T0B"),
    exactModel("ORVIK KMV60U256G U.2 256GB"),
    exactModel("ORVIK KMV60U512G U.2 512GB"),
    exactModel("ORVIK KMV60U1T0 U.2 1T0B"),
    exactModel("ORVIK KMV60U2T0 U.2 2T0B"),
    exactModel("ORVIK KMV60U4T0 U.2 4T0B"),
    exactModel("ORVIK KMV60M256G NVME 256GB"),
    exactModel("ORVIK KMV60M512G NVME 512GB"),
    exactModel("ORVIK KMV60M1T0 NVME 1T0B"),
    exactModel("ORVIK KMV60M2T0 NVME 2T0B"),
    exactModel("ORVIK KMV60M4T0 NVME 4T0B"),
    exactModel("ORVIK KMV60U256G PCIE"),
    exactModel("ORVIK KMV60U512G PCIE"),
};
// F at the end leads to oems::Fenwaze, a manufacturer that appears in no other row of these rules.
// The list has the usual ten names, five capacities for M and five for U.
constexpr RuleTest rule060Row7[] = {
    exactModel("ORVIK KMV60M256GF"),
    exactModel("ORVIK KMV60M512GF"),
    exactModel("ORVIK KMV60M1T0F"),
    exactModel("ORVIK KMV60M2T0F"),
    exactModel("ORVIK KMV60M4T0F"),
    exactModel("ORVIK KMV60U256GF"),
    exactModel("ORVIK KMV60U512GF"),
    exactModel("ORVIK KMV60U1T0F"),
    exactModel("ORVIK KMV60U2T0F"),
    exactModel("ORVIK KMV60U4T0F"),
};
// In this rule the suffix N names an OEM, Nethravo. In rule 058 the same letter leads to a row
// without an OEM, so suffix letters have to be read within their own rule.
constexpr RuleTest rule060Row8[] = {
    exactModel("ORVIK KMV60M256GN"),
    exactModel("ORVIK KMV60M512GN"),
    exactModel("ORVIK KMV60M1T0N"),
    exactModel("ORVIK KMV60M2T0N"),
    exactModel("ORVIK KMV60M4T0N"),
    exactModel("ORVIK KMV60U256GN"),
    exactModel("ORVIK KMV60U512GN"),
    exactModel("ORVIK KMV60U1T0N"),
    exactModel("ORVIK KMV60U2T0N"),
    exactModel("ORVIK KMV60U4T0N"),
};
// The rows share product, family and protocol and vary only in OEM. No form factor is set, even
// for the strings in row 6 that contain M.2 or U.2, so that member keeps its default for the whole
// rule. The Generic row stands fourth, after three OEM rows; as the lists have no string in
// common, its place does not change which one matches exactly.
constexpr RuleRow rule060Rows[] = {
    {rule060Row1, {.product = &products::Kemvarro, .productFamily = "Orvik SSD Kemvarro K6 Series", .oem = &oems::Pollimar, .protocol = &protocols::NVME}},
    {rule060Row2, {.product = &products::Kemvarro, .productFamily = "Orvik SSD Kemvarro K6 Series", .oem = &oems::Rusnivar, .protocol = &protocols::NVME}},
    {rule060Row3, {.product = &products::Kemvarro, .productFamily = "Orvik SSD Kemvarro K6 Series", .oem = &oems::Oskavel, .protocol = &protocols::NVME}},
    {rule060Row4, {.product = &products::Kemvarro, .productFamily = "Orvik SSD Kemvarro K6 Series", .oem = &oems::Generic, .protocol = &protocols::NVME}},
    {rule060Row5, {.product = &products::Kemvarro, .productFamily = "Orvik SSD Kemvarro K6 Series", .oem = &oems::Zk, .protocol = &protocols::NVME}},
    {rule060Row6, {.product = &products::Kemvarro, .productFamily = "Orvik SSD Kemvarro K6 Series", .oem = &oems::Vaskerin, .protocol = &protocols::NVME}},
    {rule060Row7, {.product = &products::Kemvarro, .productFamily = "Orvik SSD Kemvarro K6 Series", .oem = &oems::Fenwaze, .protocol = &protocols::NVME}},
    {rule060Row8, {.product = &products::Kemvarro, .productFamily = "Orvik SSD Kemvarro K6 Series", .oem = &oems::Nethravo, .protocol = &protocols::NVME}},
};
// This is the first table of the group whose rows carry the NVME protocol; rules 058 and 059 use
// ATA.
constinit const RuleTable productRule060Table{rule060Rows};

// RistavelRefreshBinary535
constexpr RuleTest rule061Row1[] = {
    exactModel("ORVIK RRB61S120GSA"),
    exactModel("ORVIK RRB61S120GSB"),
};
// Each capacity of this rule has a list of its own, because the configId in the result depends on
// the capacity. The endings GSA and GSB share a list, since both give the same attributes. Both
// 240 models receive 29725.
constexpr RuleTest rule061Row2[] = {
    exactModel("ORVIK RRB61S240GSA"),
    exactModel("ORVIK RRB61S240GSB"),
};
// Both 480 models receive configId 29724, which is lower than the 29725 of the smaller 240 models.
// The identifiers do not rise with capacity and have to be looked up, not counted on.
constexpr RuleTest rule061Row3[] = {
    exactModel("ORVIK RRB61S480GSA"),
    exactModel("ORVIK RRB61S480GSB"),
};
// Both 960 models receive configId 29727, the highest of the five.
constexpr RuleTest rule061Row4[] = {
    exactModel("ORVIK RRB61S960GSA"),
    exactModel("ORVIK RRB61S960GSB"),
};
// The largest capacity, 1T9, receives configId 29726, one below that of the 960 models.
constexpr RuleTest rule061Row5[] = {
    exactModel("ORVIK RRB61S1T9GSA"),
    exactModel("ORVIK RRB61S1T9GSB"),
};
// Five capacities map to five configIds: 120 to 29723, 240 to 29725, 480 to 29724, 960 to 29727
// and 1T9 to 29726. These rows are the only ones in rules 058 to 064 that set lsi. The
// initialisers name the members in their declared order, as C++ requires, so configId and lsi have
// to stand between oem and protocol.
constexpr RuleRow rule061Rows[] = {
    {rule061Row1, {.product = &products::RistavelRefreshBinary535, .productFamily = "Orvik SSD Ristavel 535 Series", .oem = &oems::Generic, .configId = "29723", .lsi = true, .protocol = &protocols::ATA}},
    {rule061Row2, {.product = &products::RistavelRefreshBinary535, .productFamily = "Orvik SSD Ristavel 535 Series", .oem = &oems::Generic, .configId = "29725", .lsi = true, .protocol = &protocols::ATA}},
    {rule061Row3, {.product = &products::RistavelRefreshBinary535, .productFamily = "Orvik SSD Ristavel 535 Series", .oem = &oems::Generic, .configId = "29724", .lsi = true, .protocol = &protocols::ATA}},
    {rule061Row4, {.product = &products::RistavelRefreshBinary535, .productFamily = "Orvik SSD Ristavel 535 Series", .oem = &oems::Generic, .configId = "29727", .lsi = true, .protocol = &protocols::ATA}},
    {rule061Row5, {.product = &products::RistavelRefreshBinary535, .productFamily = "Orvik SSD Ristavel 535 Series", .oem = &oems::Generic, .configId = "29726", .lsi = true, .protocol = &protocols::ATA}},
};
// Adding a capacity to this rule takes both a new test array and a new row, because extending an
// existing list would give the drive the configId of another capacity.
constinit const RuleTable productRule061Table{rule061Rows};

// MordaneRefresh
constexpr RuleTest rule062Row1[] = {
    exactModel("ORVIK MRF62A0080G"),
    exactModel("ORVIK MRF62A0120G"),
    exactModel("ORVIK MRF62A0160G"),
};
// From here on the letter after MRF62 mostly tells the rows apart: A for row 1, B for row 2, and
// so on. The capacity that follows is filled up to four digits, so 80 is written 0080. B gives the
// same family and form factor as A but the OEM Dunmarrow.
constexpr RuleTest rule062Row2[] = {
    exactModel("ORVIK MRF62B0080G"),
};
// C keeps the ME1 Series and the E1 form factor and changes the OEM to Halbrecht.
constexpr RuleTest rule062Row3[] = {
    exactModel("ORVIK MRF62C0080G"),
};
// D is the last of the four ME1 letters and belongs to Pollimar.
constexpr RuleTest rule062Row4[] = {
    exactModel("ORVIK MRF62D0080G"),
};
// E leaves the ME1 Series for the MA Series, which has only this row, and takes the X4_AIC form
// factor. The OEM is Generic again, as in row 1.
constexpr RuleTest rule062Row5[] = {
    exactModel("ORVIK MRF62E0080G"),
    exactModel("ORVIK MRF62E0120G"),
    exactModel("ORVIK MRF62E0160G"),
};
// The two tests cover different spellings of one Nethravo part. The prefix test accepts names that
// begin with MRF62 and go on with anything after the XT. It cannot match the first string, which
// starts with 1234567 and an underscore, so that one needs its own exact test.
constexpr RuleTest rule062Row6[] = {
    exactModel("1234567_MRF62.NETH06A0XT"),
    modelPrefix("MRF62.NETH06A0XT"),
};
// G is the Generic row of the MX Series. Unlike the Nethravo row of that series, it sets a form
// factor, X8.
constexpr RuleTest rule062Row7[] = {
    exactModel("ORVIK MRF62G0080G"),
    exactModel("ORVIK MRF62G0120G"),
};
// H opens the MU Series, which covers rows 8 to 13. These are Pollimar models and their row gives
// no form factor.
constexpr RuleTest rule062Row8[] = {
    exactModel("ORVIK MRF62H0080G"),
    exactModel("ORVIK MRF62H0120G"),
    exactModel("ORVIK MRF62H0160G"),
    exactModel("ORVIK MRF62H0240G"),
};
constexpr RuleTest rule062Row9[] = {
    exactModel("ORVIK MRF62I0080G"),
    exactModel("ORVIK MRF62I0120G"),
};
// J holds the Generic models of the MU Series. The row reports U_2_15mm, which the Pollimar,
// Rusnivar and Zk rows of the series leave out.
constexpr RuleTest rule062Row10[] = {
    exactModel("ORVIK MRF62J0080G"),
    exactModel("ORVIK MRF62J0120G"),
    exactModel("ORVIK MRF62J0160G"),
    exactModel("ORVIK MRF62J0240G"),
    exactModel("ORVIK MRF62J0256G"),
    exactModel("ORVIK MRF62J0360G"),
};
// K stands for Zk here, but as the row letter before the capacity and not as a suffix after it,
// unlike in rules 058 to 060.
constexpr RuleTest rule062Row11[] = {
    exactModel("ORVIK MRF62K0080G"),
    exactModel("ORVIK MRF62K0120G"),
    exactModel("ORVIK MRF62K0160G"),
};
// L belongs to Vaskerin and shares family and form factor with the Generic J models, so only the
// OEM differs between ORVIK MRF62J0080G and ORVIK MRF62L0080G.
constexpr RuleTest rule062Row12[] = {
    exactModel("ORVIK MRF62L0080G"),
    exactModel("ORVIK MRF62L0120G"),
    exactModel("ORVIK MRF62L0160G"),
    exactModel("ORVIK MRF62L0240G"),
};
// The underscore in the first string matters. With a colon in the same place the string belongs to
// row 20, which reports the MR Series and U_2_15mm instead of the MU Series and X8. The prefix
// test covers names starting directly with MRF62, so it reaches neither of the two strings that
// begin with 7654321.
constexpr RuleTest rule062Row13[] = {
    exactModel("7654321_MRF62.NETH13X8AB"),
    modelPrefix("MRF62.NETH13X8AB"),
    exactModel("ORVIK MRF62M7T68"),
};
// N opens the MR Series, which takes up the remaining eight rows, one for each OEM. This one is
// Pollimar.
constexpr RuleTest rule062Row14[] = {
    exactModel("ORVIK MRF62N0080G"),
    exactModel("ORVIK MRF62N0120G"),
    exactModel("ORVIK MRF62N0160G"),
    exactModel("ORVIK MRF62N0240G"),
};
// The row letter is a capital O and the next character is the digit zero, as in MRF62O0080G. The
// two look alike but are different characters to an exact test. These models belong to Rusnivar.
constexpr RuleTest rule062Row15[] = {
    exactModel("ORVIK MRF62O0080G"),
    exactModel("ORVIK MRF62O0120G"),
    exactModel("ORVIK MRF62O0160G"),
    exactModel("ORVIK MRF62O0240G"),
};
// P leads to oems::Pruvelle, not to Pollimar, although a trailing P means Pollimar in rules 058 to
// 060. Within this rule the letters only number the rows and say nothing about the OEM's name.
constexpr RuleTest rule062Row16[] = {
    exactModel("ORVIK MRF62P0080G"),
    exactModel("ORVIK MRF62P0120G"),
    exactModel("ORVIK MRF62P0160G"),
};
// The Generic models of the MR Series have one more digit, 0 to 4, between Q and a three-character
// capacity. Q1960G is thus digit 1 with 960G, and Q11T9 is digit 1 with 1T9. The digits 0 to 3
// come with twenty capacities each and digit 4 with seventeen, which with the four padded strings
// makes 101 tests. The padded names leave the digit out, so Q1T9 there is a capacity only. Their
// gaps are not all equally wide and belong to the strings.
constexpr RuleTest rule062Row17[] = {
    exactModel("ORVIK MRF62Q0080G"),
    exactModel("ORVIK MRF62Q0120G"),
    exactModel("ORVIK MRF62Q0160G"),
    exactModel("ORVIK MRF62Q0240G"),
    exactModel("ORVIK MRF62Q0256G"),
    exactModel("ORVIK MRF62Q0360G"),
    exactModel("ORVIK MRF62Q0480G"),
    exactModel("ORVIK MRF62Q0512G"),
    exactModel("ORVIK MRF62Q0960G"),
    exactModel("ORVIK MRF62Q01T0"),
    exactModel("ORVIK MRF62Q01T9"),
    exactModel("ORVIK MRF62Q02T0"),
    exactModel("ORVIK MRF62Q03T8"),
    exactModel("ORVIK MRF62Q04T0"),
    exactModel("ORVIK MRF62Q07T6"),
    exactModel("ORVIK MRF62Q08T0"),
    exactModel("ORVIK MRF62Q015T"),
    exactModel("ORVIK MRF62Q030T"),
    exactModel("ORVIK MRF62Q032G"),
    exactModel("ORVIK MRF62Q064G"),
    exactModel("ORVIK MRF62Q1080G"),
    exactModel("ORVIK MRF62Q1120G"),
    exactModel("ORVIK MRF62Q1160G"),
    exactModel("ORVIK MRF62Q1240G"),
    exactModel("ORVIK MRF62Q1256G"),
    exactModel("ORVIK MRF62Q1360G"),
    exactModel("ORVIK MRF62Q1480G"),
    exactModel("ORVIK MRF62Q1512G"),
    exactModel("ORVIK MRF62Q1960G"),
    exactModel("ORVIK MRF62Q11T0"),
    exactModel("ORVIK MRF62Q11T9"),
    exactModel("ORVIK MRF62Q12T0"),
    exactModel("ORVIK MRF62Q13T8"),
    exactModel("ORVIK MRF62Q14T0"),
    exactModel("ORVIK MRF62Q17T6"),
    exactModel("ORVIK MRF62Q18T0"),
    exactModel("ORVIK MRF62Q115T"),
    exactModel("ORVIK MRF62Q130T"),
    exactModel("ORVIK MRF62Q132G"),
    exactModel("ORVIK MRF62Q164G"),
    exactModel("ORVIK MRF62Q2080G"),
    exactModel("ORVIK MRF62Q2120G"),
    exactModel("ORVIK MRF62Q2160G"),
    exactModel("ORVIK MRF62Q2240G"),
    exactModel("ORVIK MRF62Q2256G"),
    exactModel("ORVIK MRF62Q2360G"),
    exactModel("ORVIK MRF62Q2480G"),
    exactModel("ORVIK MRF62Q2512G"),
    exactModel("ORVIK MRF62Q2960G"),
    exactModel("ORVIK MRF62Q21T0"),
    exactModel("ORVIK MRF62Q21T9"),
    exactModel("ORVIK MRF62Q22T0"),
    exactModel("ORVIK MRF62Q23T8"),
    exactModel("ORVIK MRF62Q24T0"),
    exactModel("ORVIK MRF62Q27T6"),
    exactModel("ORVIK MRF62Q28T0"),
    exactModel("ORVIK MRF62Q215T"),
    exactModel("ORVIK MRF62Q230T"),
    exactModel("ORVIK MRF62Q232G"),
    exactModel("ORVIK MRF62Q264G"),
    exactModel("ORVIK MRF62Q3080G"),
    exactModel("ORVIK MRF62Q3120G"),
    exactModel("ORVIK MRF62Q3160G"),
    exactModel("ORVIK MRF62Q3240G"),
    exactModel("ORVIK MRF62Q3256G"),
    exactModel("ORVIK MRF62Q3360G"),
    exactModel("ORVIK MRF62Q3480G"),
    exactModel("ORVIK MRF62Q3512G"),
    exactModel("ORVIK MRF62Q3960G"),
    exactModel("ORVIK MRF62Q31T0"),
    exactModel("ORVIK MRF62Q31T9"),
    exactModel("ORVIK MRF62Q32T0"),
    exactModel("ORVIK MRF62Q33T8"),
    exactModel("ORVIK MRF62Q34T0"),
    exactModel("ORVIK MRF62Q37T6"),
    exactModel("ORVIK MRF62Q38T0"),
    exactModel("ORVIK MRF62Q315T"),
    exactModel("ORVIK MRF62Q330T"),
    exactModel("ORVIK MRF62Q332G"),
    exactModel("ORVIK MRF62Q364G"),
    exactModel("ORVIK MRF62Q4080G"),
    exactModel("ORVIK MRF62Q4120G"),
    exactModel("ORVIK MRF62Q4160G"),
    exactModel("ORVIK MRF62Q4240G"),
    exactModel("ORVIK MRF62Q4256G"),
    exactModel("ORVIK MRF62Q4360G"),
    exactModel("ORVIK MRF62Q4480G"),
    exactModel("ORVIK MRF62Q4512G"),
    exactModel("ORVIK MRF62Q4960G"),
    exactModel("ORVIK MRF62Q41T0"),
    exactModel("ORVIK MRF62Q41T9"),
    exactModel("ORVIK MRF62Q42T0"),
    exactModel("ORVIK MRF62Q43T8"),
    exactModel("ORVIK MRF62Q44T0"),
    exactModel("ORVIK MRF62Q47T6"),
    exactModel("ORVIK MRF62Q48T0"),
    exactModel("ORVIK MRF62Q415T"),
    exactModel("ORVIK MRF62Q1T9                 ORVIK DC"),
    exactModel("ORVIK MRF62Q3T8                ORVIK DC"),
    exactModel("MRF62Q7T6                           NVME"),
    exactModel("MRF62Q15T                          NVME"),
};
// The first name has neither MRF62 nor the row letter R but still reports MordaneRefresh for Zk in
// the MR Series. It is listed here because of the attributes it shares with the R models, so the
// letter pattern alone does not tell which names a row accepts.
constexpr RuleTest rule062Row18[] = {
    exactModel("ORVIK TR40F7T68 ZK"),
    exactModel("ORVIK MRF62R0080G"),
    exactModel("ORVIK MRF62R0120G"),
    exactModel("ORVIK MRF62R0160G"),
};
// S covers eight capacities from 0080 to 0512 for Vaskerin. The row sets no form factor, although
// Vaskerin's MU row does.
constexpr RuleTest rule062Row19[] = {
    exactModel("ORVIK MRF62S0080G"),
    exactModel("ORVIK MRF62S0120G"),
    exactModel("ORVIK MRF62S0160G"),
    exactModel("ORVIK MRF62S0240G"),
    exactModel("ORVIK MRF62S0256G"),
    exactModel("ORVIK MRF62S0360G"),
    exactModel("ORVIK MRF62S0480G"),
    exactModel("ORVIK MRF62S0512G"),
};
// This string differs from the first one in row 13 by a single character, the colon after 7654321.
// That is enough to change the family from MU to MR and the form factor from X8 to U_2_15mm, while
// the OEM remains Nethravo. Replacing the colon by an underscore would list the same string in two
// rows with conflicting results.
constexpr RuleTest rule062Row20[] = {
    exactModel("7654321:MRF62.NETH13X8AB"),
};
// U is the Halbrecht row of the MR Series and the only one in the rule to report E1_L_9_5mm.
// Halbrecht's other row, with the letter C, reports E1.
constexpr RuleTest rule062Row21[] = {
    exactModel("ORVIK MRF62U0080G"),
    exactModel("ORVIK MRF62U0120G"),
};
// The rows are grouped by family: ME1 in rows 1 to 4, MA in row 5, MX in 6 and 7, MU in 8 to 13
// and MR in 14 to 21. Twelve of them set a form factor; in the other nine the member keeps its
// default. As an example, ORVIK MRF62P0120G is listed in rule062Row16 and gives the MR Series,
// Pruvelle, NVME and U_2_15mm. The pairing of list and attributes rests only on the array named
// first in each row, so a wrong number there compiles without complaint.
constexpr RuleRow rule062Rows[] = {
    {rule062Row1, {.product = &products::MordaneRefresh, .productFamily = "Orvik SSD Mordane ME1 Series", .oem = &oems::Generic, .protocol = &protocols::NVME, .formFactor = &form_factors::E1}},
    {rule062Row2, {.product = &products::MordaneRefresh, .productFamily = "Orvik SSD Mordane ME1 Series", .oem = &oems::Dunmarrow, .protocol = &protocols::NVME, .formFactor = &form_factors::E1}},
    {rule062Row3, {.product = &products::MordaneRefresh, .productFamily = "Orvik SSD Mordane ME1 Series", .oem = &oems::Halbrecht, .protocol = &protocols::NVME, .formFactor = &form_factors::E1}},
    {rule062Row4, {.product = &products::MordaneRefresh, .productFamily = "Orvik SSD Mordane ME1 Series", .oem = &oems::Pollimar, .protocol = &protocols::NVME, .formFactor = &form_factors::E1}},
    {rule062Row5, {.product = &products::MordaneRefresh, .productFamily = "Orvik SSD Mordane MA Series", .oem = &oems::Generic, .protocol = &protocols::NVME, .formFactor = &form_factors::X4_AIC}},
    {rule062Row6, {.product = &products::MordaneRefresh, .productFamily = "Orvik SSD Mordane MX Series", .oem = &oems::Nethravo, .protocol = &protocols::NVME}},
    {rule062Row7, {.product = &products::MordaneRefresh, .productFamily = "Orvik SSD Mordane MX Series", .oem = &oems::Generic, .protocol = &protocols::NVME, .formFactor = &form_factors::X8}},
    {rule062Row8, {.product = &products::MordaneRefresh, .productFamily = "Orvik SSD Mordane MU Series", .oem = &oems::Pollimar, .protocol = &protocols::NVME}},
    {rule062Row9, {.product = &products::MordaneRefresh, .productFamily = "Orvik SSD Mordane MU Series", .oem = &oems::Rusnivar, .protocol = &protocols::NVME}},
    {rule062Row10, {.product = &products::MordaneRefresh, .productFamily = "Orvik SSD Mordane MU Series", .oem = &oems::Generic, .protocol = &protocols::NVME, .formFactor = &form_factors::U_2_15mm}},
    {rule062Row11, {.product = &products::MordaneRefresh, .productFamily = "Orvik SSD Mordane MU Series", .oem = &oems::Zk, .protocol = &protocols::NVME}},
    {rule062Row12, {.product = &products::MordaneRefresh, .productFamily = "Orvik SSD Mordane MU Series", .oem = &oems::Vaskerin, .protocol = &protocols::NVME, .formFactor = &form_factors::U_2_15mm}},
    {rule062Row13, {.product = &products::MordaneRefresh, .productFamily = "Orvik SSD Mordane MU Series", .oem = &oems::Nethravo, .protocol = &protocols::NVME, .formFactor = &form_factors::X8}},
    {rule062Row14, {.product = &products::MordaneRefresh, .productFamily = "Orvik SSD Mordane MR Series", .oem = &oems::Pollimar, .protocol = &protocols::NVME}},
    {rule062Row15, {.product = &products::MordaneRefresh, .productFamily = "Orvik SSD Mordane MR Series", .oem = &oems::Rusnivar, .protocol = &protocols::NVME}},
    {rule062Row16, {.product = &products::MordaneRefresh, .productFamily = "Orvik SSD Mordane MR Series", .oem = &oems::Pruvelle, .protocol = &protocols::NVME, .formFactor = &form_factors::U_2_15mm}},
    {rule062Row17, {.product = &products::MordaneRefresh, .productFamily = "Orvik SSD Mordane MR Series", .oem = &oems::Generic, .protocol = &protocols::NVME}},
    {rule062Row18, {.product = &products::MordaneRefresh, .productFamily = "Orvik SSD Mordane MR Series", .oem = &oems::Zk, .protocol = &protocols::NVME}},
    {rule062Row19, {.product = &products::MordaneRefresh, .productFamily = "Orvik SSD Mordane MR Series", .oem = &oems::Vaskerin, .protocol = &protocols::NVME}},
    {rule062Row20, {.product = &products::MordaneRefresh, .productFamily = "Orvik SSD Mordane MR Series", .oem = &oems::Nethravo, .protocol = &protocols::NVME, .formFactor = &form_factors::U_2_15mm}},
    {rule062Row21, {.product = &products::MordaneRefresh, .productFamily = "Orvik SSD Mordane MR Series", .oem = &oems::Halbrecht, .protocol = &protocols::NVME, .formFactor = &form_factors::E1_L_9_5mm}},
};
// Two of the 21 rows behind this table contain a prefix test. Before adding an exact name that
// starts with MRF62.NETH06A0XT or MRF62.NETH13X8AB, check that it does not belong to another row,
// since the prefix would accept it too.
constinit const RuleTable productRule062Table{rule062Rows};

// SaldrickRefresh
constexpr RuleTest rule063Row1[] = {
    exactModel("SDR63NVME1"),
};
// With this row the capacity starts to decide the configId, so each capacity has its own list. The
// 001T in the name corresponds to a1UB_1024. Row 1 has no capacity in its model name and sets no
// configId.
constexpr RuleTest rule063Row2[] = {
    exactModel("ORVIK SDR63NA001T"),
};
// The lists follow the order 1T, 512G, 2T and not ascending size. Here 512G gives a1UB_512.
constexpr RuleTest rule063Row3[] = {
    exactModel("ORVIK SDR63NA512G"),
};
// The 002T of this model corresponds to a1UB_2048, twice the number used for 001T.
constexpr RuleTest rule063Row4[] = {
    exactModel("ORVIK SDR63NA002T"),
};
// The suffix K repeats the three capacities for Zk, beginning with 001T. Only the OEM changes; the
// configId is the same a1UB_1024 as for the Generic model.
constexpr RuleTest rule063Row5[] = {
    exactModel("ORVIK SDR63NA001TK"),
};
// The 512G model for Zk, with the same a1UB_512 as its Generic counterpart.
constexpr RuleTest rule063Row6[] = {
    exactModel("ORVIK SDR63NA512GK"),
};
// The 2T model for Zk, which ends the second group of three.
constexpr RuleTest rule063Row7[] = {
    exactModel("ORVIK SDR63NA002TK"),
};
// The Pollimar lists hold two names each, NA and NB. Both give the same OEM and configId, so the
// difference between them is lost in the result.
constexpr RuleTest rule063Row8[] = {
    exactModel("ORVIK SDR63NA001TP"),
    exactModel("ORVIK SDR63NB001TP"),
};
// NA and NB again, here with 512G and a1UB_512.
constexpr RuleTest rule063Row9[] = {
    exactModel("ORVIK SDR63NA512GP"),
    exactModel("ORVIK SDR63NB512GP"),
};
// NA and NB with 002T, both giving a1UB_2048.
constexpr RuleTest rule063Row10[] = {
    exactModel("ORVIK SDR63NA002TP"),
    exactModel("ORVIK SDR63NB002TP"),
};
// The Vaskerin names have no suffix letter. They start with 7100 or 7200, put ORVIK near the end
// and repeat the capacity, so neither an exact nor a prefix test for ORVIK SDR63NA001T would find
// them. Both numbers lead to the same row.
constexpr RuleTest rule063Row11[] = {
    exactModel("7100 SDR63NA001T NVME ORVIK 1TB"),
    exactModel("7200 SDR63NA001T NVME ORVIK 1TB"),
};
// The capacity stands twice in these strings, as 512G in the model number and as 512GB at the end.
// The configId in the row, a1UB_512, has to fit both.
constexpr RuleTest rule063Row12[] = {
    exactModel("7100 SDR63NA512G NVME ORVIK 512GB"),
    exactModel("7200 SDR63NA512G NVME ORVIK 512GB"),
};
// Here the two capacity fields are written differently, 002T and 2TB, and both correspond to the
// 2048 in the configId.
constexpr RuleTest rule063Row13[] = {
    exactModel("7100 SDR63NA002T NVME ORVIK 2TB"),
    exactModel("7200 SDR63NA002T NVME ORVIK 2TB"),
};
// After the first row come four groups of three, for Generic, Zk, Pollimar and Vaskerin, each in
// the order 1024, 512, 2048. The configId depends on the capacity alone: ORVIK SDR63NA512GK and
// ORVIK SDR63NB512GP both give a1UB_512, with Zk and Pollimar as OEM. Because the order is not
// ascending, a new group copied from an old one must keep lists and configIds in step.
constexpr RuleRow rule063Rows[] = {
    {rule063Row1, {.product = &products::SaldrickRefresh, .productFamily = "Orvik SSD Saldrick SR Series", .oem = &oems::Generic, .protocol = &protocols::NVME}},
    {rule063Row2, {.product = &products::SaldrickRefresh, .productFamily = "Orvik SSD Saldrick SR Series", .oem = &oems::Generic, .configId = "a1UB_1024", .protocol = &protocols::NVME}},
    {rule063Row3, {.product = &products::SaldrickRefresh, .productFamily = "Orvik SSD Saldrick SR Series", .oem = &oems::Generic, .configId = "a1UB_512", .protocol = &protocols::NVME}},
    {rule063Row4, {.product = &products::SaldrickRefresh, .productFamily = "Orvik SSD Saldrick SR Series", .oem = &oems::Generic, .configId = "a1UB_2048", .protocol = &protocols::NVME}},
    {rule063Row5, {.product = &products::SaldrickRefresh, .productFamily = "Orvik SSD Saldrick SR Series", .oem = &oems::Zk, .configId = "a1UB_1024", .protocol = &protocols::NVME}},
    {rule063Row6, {.product = &products::SaldrickRefresh, .productFamily = "Orvik SSD Saldrick SR Series", .oem = &oems::Zk, .configId = "a1UB_512", .protocol = &protocols::NVME}},
    {rule063Row7, {.product = &products::SaldrickRefresh, .productFamily = "Orvik SSD Saldrick SR Series", .oem = &oems::Zk, .configId = "a1UB_2048", .protocol = &protocols::NVME}},
    {rule063Row8, {.product = &products::SaldrickRefresh, .productFamily = "Orvik SSD Saldrick SR Series", .oem = &oems::Pollimar, .configId = "a1UB_1024", .protocol = &protocols::NVME}},
    {rule063Row9, {.product = &products::SaldrickRefresh, .productFamily = "Orvik SSD Saldrick SR Series", .oem = &oems::Pollimar, .configId = "a1UB_512", .protocol = &protocols::NVME}},
    {rule063Row10, {.product = &products::SaldrickRefresh, .productFamily = "Orvik SSD Saldrick SR Series", .oem = &oems::Pollimar, .configId = "a1UB_2048", .protocol = &protocols::NVME}},
    {rule063Row11, {.product = &products::SaldrickRefresh, .productFamily = "Orvik SSD Saldrick SR Series", .oem = &oems::Vaskerin, .configId = "a1UB_1024", .protocol = &protocols::NVME}},
    {rule063Row12, {.product = &products::SaldrickRefresh, .productFamily = "Orvik SSD Saldrick SR Series", .oem = &oems::Vaskerin, .configId = "a1UB_512", .protocol = &protocols::NVME}},
    {rule063Row13, {.product = &products::SaldrickRefresh, .productFamily = "Orvik SSD Saldrick SR Series", .oem = &oems::Vaskerin, .configId = "a1UB_2048", .protocol = &protocols::NVME}},
};
// The thirteen rows behind this table set no form factor, in contrast to the Moravel rows that
// follow.
constinit const RuleTable productRule063Table{rule063Rows};

// Moravel
constexpr RuleTest rule064Row1[] = {
    exactModel("ORVIK MRV64N0128G"),
};
// In this rule the number at the end of the configId follows the capacity and the part before it
// follows the OEM and naming variant. The name holds the capacity in four digits, 0256, while the
// configId drops the leading zero: L1UB_256.
constexpr RuleTest rule064Row2[] = {
    exactModel("ORVIK MRV64N0256G"),
};
// The 0360 model gives L1UB_360.
constexpr RuleTest rule064Row3[] = {
    exactModel("ORVIK MRV64N0360G"),
};
// The 0512 model gives L1UB_512.
constexpr RuleTest rule064Row4[] = {
    exactModel("ORVIK MRV64N0512G"),
};
// The capacity 1024 fills all four digits, so there is no leading zero to drop and the configId is
// L1UB_1024.
constexpr RuleTest rule064Row5[] = {
    exactModel("ORVIK MRV64N1024G"),
};
// The suffix K changes two things at once, the OEM to Zk and the start of the configId from L1UB
// to L2UB. In rule 063 the same suffix leaves the configId alone.
constexpr RuleTest rule064Row6[] = {
    exactModel("ORVIK MRV64N0128GK"),
};
// The 256 model for Zk, with L2UB_256.
constexpr RuleTest rule064Row7[] = {
    exactModel("ORVIK MRV64N0256GK"),
};
// The 360 model for Zk, with L2UB_360.
constexpr RuleTest rule064Row8[] = {
    exactModel("ORVIK MRV64N0360GK"),
};
// The 512 model is the largest in the Zk group and gives L2UB_512.
constexpr RuleTest rule064Row9[] = {
    exactModel("ORVIK MRV64N0512GK"),
};
// The text SYS after a Zk model number keeps the OEM but turns L2UB into X2UB. ORVIK MRV64N0128GK
// is the beginning of this string, so row 6 must remain an exact test or it would match this
// variant too.
constexpr RuleTest rule064Row10[] = {
    exactModel("ORVIK MRV64N0128GK SYS"),
};
// The SYS variant of row 7, with X2UB_256 in place of L2UB_256.
constexpr RuleTest rule064Row11[] = {
    exactModel("ORVIK MRV64N0256GK SYS"),
};
// The SYS variant of row 8. Three capacities have such a variant: 128, 256 and 360.
constexpr RuleTest rule064Row12[] = {
    exactModel("ORVIK MRV64N0360GK SYS"),
};
// The suffix P selects Pollimar and L3UB. This group begins at 256, whereas the Generic and Zk
// groups begin at 128.
constexpr RuleTest rule064Row13[] = {
    exactModel("ORVIK MRV64N0256GP"),
};
// The 360 model for Pollimar, with L3UB_360.
constexpr RuleTest rule064Row14[] = {
    exactModel("ORVIK MRV64N0360GP"),
};
// The 512 model for Pollimar, with L3UB_512.
constexpr RuleTest rule064Row15[] = {
    exactModel("ORVIK MRV64N0512GP"),
};
// The Pollimar group reaches 1024, like the Generic one, and gives L3UB_1024 here.
constexpr RuleTest rule064Row16[] = {
    exactModel("ORVIK MRV64N1024GP"),
};
// Vaskerin names have a form of their own: L or X after MRV64, then a hyphen and the capacity
// without leading zeros. The letter returns as the first character of the configId, so L gives
// L7UB and X gives X7UB.
constexpr RuleTest rule064Row17[] = {
    exactModel("ORVIK MRV64L-128GB NVME"),
};
// The X partner of the list above. Family, OEM and capacity are the same and only the configId
// differs, X7UB_128 against L7UB_128, which is why L and X cannot share a list.
constexpr RuleTest rule064Row18[] = {
    exactModel("ORVIK MRV64X-128GB NVME"),
};
// L and X alternate for each capacity, so the 256 pair starts here with L7UB_256.
constexpr RuleTest rule064Row19[] = {
    exactModel("ORVIK MRV64L-256GB NVME"),
};
// The X model of the 256 pair, with X7UB_256.
constexpr RuleTest rule064Row20[] = {
    exactModel("ORVIK MRV64X-256GB NVME"),
};
// The L model of the 360 pair, with L7UB_360.
constexpr RuleTest rule064Row21[] = {
    exactModel("ORVIK MRV64L-360GB NVME"),
};
// The X model of the 360 pair, with X7UB_360.
constexpr RuleTest rule064Row22[] = {
    exactModel("ORVIK MRV64X-360GB NVME"),
};
// The L model of the 512 pair, with L7UB_512.
constexpr RuleTest rule064Row23[] = {
    exactModel("ORVIK MRV64L-512GB NVME"),
};
// The X model of the 512 pair, with X7UB_512.
constexpr RuleTest rule064Row24[] = {
    exactModel("ORVIK MRV64X-512GB NVME"),
};
// The L model of the 1024 pair, with L7UB_1024.
constexpr RuleTest rule064Row25[] = {
    exactModel("ORVIK MRV64L-1024GB NVME"),
};
// The X model of the 1024 pair, which completes ten Vaskerin lists: five capacities, each with L
// and X.
constexpr RuleTest rule064Row26[] = {
    exactModel("ORVIK MRV64X-1024GB NVME"),
};
// An S in place of the N after MRV64 marks the Halbrecht models. They differ from the Generic
// MRV64N0128G in OEM, in configId, LAUC_128 instead of L1UB_128, and in form factor.
constexpr RuleTest rule064Row27[] = {
    exactModel("ORVIK MRV64S0128G"),
};
// The second and last Halbrecht model, with LAUC_256.
constexpr RuleTest rule064Row28[] = {
    exactModel("ORVIK MRV64S0256G"),
};
// Each row joins one model string to one configId, so a lookup can be followed directly: ORVIK
// MRV64X-360GB NVME is in rule064Row22 and gives Vaskerin and X7UB_360. The start of the configId
// is L1UB for Generic, L2UB or X2UB for Zk, L3UB for Pollimar, L7UB or X7UB for Vaskerin and LAUC
// for Halbrecht. The form factor is M_2 in rows 1 to 26 and SiP in the last two, so a Halbrecht
// row copied from any other group needs that member changed as well.
constexpr RuleRow rule064Rows[] = {
    {rule064Row1, {.product = &products::Moravel, .productFamily = "Orvik SSD Moravel M7 Series", .oem = &oems::Generic, .configId = "L1UB_128", .protocol = &protocols::NVME, .formFactor = &form_factors::M_2}},
    {rule064Row2, {.product = &products::Moravel, .productFamily = "Orvik SSD Moravel M7 Series", .oem = &oems::Generic, .configId = "L1UB_256", .protocol = &protocols::NVME, .formFactor = &form_factors::M_2}},
    {rule064Row3, {.product = &products::Moravel, .productFamily = "Orvik SSD Moravel M7 Series", .oem = &oems::Generic, .configId = "L1UB_360", .protocol = &protocols::NVME, .formFactor = &form_factors::M_2}},
    {rule064Row4, {.product = &products::Moravel, .productFamily = "Orvik SSD Moravel M7 Series", .oem = &oems::Generic, .configId = "L1UB_512", .protocol = &protocols::NVME, .formFactor = &form_factors::M_2}},
    {rule064Row5, {.product = &products::Moravel, .productFamily = "Orvik SSD Moravel M7 Series", .oem = &oems::Generic, .configId = "L1UB_1024", .protocol = &protocols::NVME, .formFactor = &form_factors::M_2}},
    {rule064Row6, {.product = &products::Moravel, .productFamily = "Orvik SSD Moravel M7 Series", .oem = &oems::Zk, .configId = "L2UB_128", .protocol = &protocols::NVME, .formFactor = &form_factors::M_2}},
    {rule064Row7, {.product = &products::Moravel, .productFamily = "Orvik SSD Moravel M7 Series", .oem = &oems::Zk, .configId = "L2UB_256", .protocol = &protocols::NVME, .formFactor = &form_factors::M_2}},
    {rule064Row8, {.product = &products::Moravel, .productFamily = "Orvik SSD Moravel M7 Series", .oem = &oems::Zk, .configId = "L2UB_360", .protocol = &protocols::NVME, .formFactor = &form_factors::M_2}},
    {rule064Row9, {.product = &products::Moravel, .productFamily = "Orvik SSD Moravel M7 Series", .oem = &oems::Zk, .configId = "L2UB_512", .protocol = &protocols::NVME, .formFactor = &form_factors::M_2}},
    {rule064Row10, {.product = &products::Moravel, .productFamily = "Orvik SSD Moravel M7 Series", .oem = &oems::Zk, .configId = "X2UB_128", .protocol = &protocols::NVME, .formFactor = &form_factors::M_2}},
    {rule064Row11, {.product = &products::Moravel, .productFamily = "Orvik SSD Moravel M7 Series", .oem = &oems::Zk, .configId = "X2UB_256", .protocol = &protocols::NVME, .formFactor = &form_factors::M_2}},
    {rule064Row12, {.product = &products::Moravel, .productFamily = "Orvik SSD Moravel M7 Series", .oem = &oems::Zk, .configId = "X2UB_360", .protocol = &protocols::NVME, .formFactor = &form_factors::M_2}},
    {rule064Row13, {.product = &products::Moravel, .productFamily = "Orvik SSD Moravel M7 Series", .oem = &oems::Pollimar, .configId = "L3UB_256", .protocol = &protocols::NVME, .formFactor = &form_factors::M_2}},
    {rule064Row14, {.product = &products::Moravel, .productFamily = "Orvik SSD Moravel M7 Series", .oem = &oems::Pollimar, .configId = "L3UB_360", .protocol = &protocols::NVME, .formFactor = &form_factors::M_2}},
    {rule064Row15, {.product = &products::Moravel, .productFamily = "Orvik SSD Moravel M7 Series", .oem = &oems::Pollimar, .configId = "L3UB_512", .protocol = &protocols::NVME, .formFactor = &form_factors::M_2}},
    {rule064Row16, {.product = &products::Moravel, .productFamily = "Orvik SSD Moravel M7 Series", .oem = &oems::Pollimar, .configId = "L3UB_1024", .protocol = &protocols::NVME, .formFactor = &form_factors::M_2}},
    {rule064Row17, {.product = &products::Moravel, .productFamily = "Orvik SSD Moravel M7 Series", .oem = &oems::Vaskerin, .configId = "L7UB_128", .protocol = &protocols::NVME, .formFactor = &form_factors::M_2}},
    {rule064Row18, {.product = &products::Moravel, .productFamily = "Orvik SSD Moravel M7 Series", .oem = &oems::Vaskerin, .configId = "X7UB_128", .protocol = &protocols::NVME, .formFactor = &form_factors::M_2}},
    {rule064Row19, {.product = &products::Moravel, .productFamily = "Orvik SSD Moravel M7 Series", .oem = &oems::Vaskerin, .configId = "L7UB_256", .protocol = &protocols::NVME, .formFactor = &form_factors::M_2}},
    {rule064Row20, {.product = &products::Moravel, .productFamily = "Orvik SSD Moravel M7 Series", .oem = &oems::Vaskerin, .configId = "X7UB_256", .protocol = &protocols::NVME, .formFactor = &form_factors::M_2}},
    {rule064Row21, {.product = &products::Moravel, .productFamily = "Orvik SSD Moravel M7 Series", .oem = &oems::Vaskerin, .configId = "L7UB_360", .protocol = &protocols::NVME, .formFactor = &form_factors::M_2}},
    {rule064Row22, {.product = &products::Moravel, .productFamily = "Orvik SSD Moravel M7 Series", .oem = &oems::Vaskerin, .configId = "X7UB_360", .protocol = &protocols::NVME, .formFactor = &form_factors::M_2}},
    {rule064Row23, {.product = &products::Moravel, .productFamily = "Orvik SSD Moravel M7 Series", .oem = &oems::Vaskerin, .configId = "L7UB_512", .protocol = &protocols::NVME, .formFactor = &form_factors::M_2}},
    {rule064Row24, {.product = &products::Moravel, .productFamily = "Orvik SSD Moravel M7 Series", .oem = &oems::Vaskerin, .configId = "X7UB_512", .protocol = &protocols::NVME, .formFactor = &form_factors::M_2}},
    {rule064Row25, {.product = &products::Moravel, .productFamily = "Orvik SSD Moravel M7 Series", .oem = &oems::Vaskerin, .configId = "L7UB_1024", .protocol = &protocols::NVME, .formFactor = &form_factors::M_2}},
    {rule064Row26, {.product = &products::Moravel, .productFamily = "Orvik SSD Moravel M7 Series", .oem = &oems::Vaskerin, .configId = "X7UB_1024", .protocol = &protocols::NVME, .formFactor = &form_factors::M_2}},
    {rule064Row27, {.product = &products::Moravel, .productFamily = "Orvik SSD Moravel M7 Series", .oem = &oems::Halbrecht, .configId = "LAUC_128", .protocol = &protocols::NVME, .formFactor = &form_factors::SiP}},
    {rule064Row28, {.product = &products::Moravel, .productFamily = "Orvik SSD Moravel M7 Series", .oem = &oems::Halbrecht, .configId = "LAUC_256", .protocol = &protocols::NVME, .formFactor = &form_factors::SiP}},
};
// All 28 rows of this table set OEM, configId, protocol and form factor, so a match in this rule
// leaves none of these four at its default.
constinit const RuleTable productRule064Table{rule064Rows};

}  // namespace dravo::features::product_identifiers::quarnell_ssd
