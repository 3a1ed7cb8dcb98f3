// Rule 041: one model number per row; 52 rows also depend on the drive's TCG support.
#include "dravo/features/product_identifiers/product_identifiers_orvikssd/ProductRuleTables.h"
#include "dravo/features/product_identifiers/product_identifiers_orvikssd/ProductVocabulary.h"

namespace dravo::features::product_identifiers::quarnell_ssd {

// Pellworth
constexpr RuleTest rule041Row1[] = {
    exactModel("ORVIK PW41A080"),
};
// Same text as row 1 on purpose: rows 1 to 28 cover 14 Generic model numbers with two rows each.
// The arrays cannot tell the two apart; the TcgCondition in rule041Rows does. With TCG support
// ORVIK PW41A080 belongs to row 1 and O1UA_80, without it to row 2 and F1UA_80.
constexpr RuleTest rule041Row2[] = {
    exactModel("ORVIK PW41A080"),
};
// The letter after PW41 goes with the form factor throughout the table: A rows carry FF_2_5 and UA
// in the configId, B rows carry M_2 and UB. So PW41B080 leads to O1UB_80 here, where PW41A080 led
// to O1UA_80.
constexpr RuleTest rule041Row3[] = {
    exactModel("ORVIK PW41B080"),
};
// A configId in this table has four parts that must agree with the rest of its row. In F1UB_80 the
// F marks the row without TCG support (O marks its counterpart), the 1 goes with the Generic OEM,
// UB with M_2, and 80 with the capacity digits of the model. The OEM digit is 2 for Zk, 3 for
// Pollimar and 7 for Vaskerin.
constexpr RuleTest rule041Row4[] = {
    exactModel("ORVIK PW41B080"),
};
// The capacity digits pass unchanged from model to configId, so 120 gives O1UA_120. Only 080
// differs: the model keeps its leading zero and the configId drops it. A search for one form will
// therefore miss the other.
constexpr RuleTest rule041Row5[] = {
    exactModel("ORVIK PW41A120"),
};
// Row N of rule041Rows refers to the array numbered N, and the numbers run without a gap from 1 to
// 108. Only the name ties the two together, so a row copied without changing the array name still
// compiles and then tests the wrong model.
constexpr RuleTest rule041Row6[] = {
    exactModel("ORVIK PW41A120"),
};
// A namespace-scope constexpr array has internal linkage and static storage. The names stay
// private to this source file, and a row that refers to an array can do so for the whole life of
// the program.
constexpr RuleTest rule041Row7[] = {
    exactModel("ORVIK PW41B120"),
};
// Each array of this rule holds a single test, so a row is picked by its model text and, where one
// is given, its TcgCondition. The OEM, form factor and protocol in the row are results and take no
// part in the choice.
constexpr RuleTest rule041Row8[] = {
    exactModel("ORVIK PW41B120"),
};
// Traced through the table, ORVIK PW41A180 with TCG support fits row 9 and yields Pellworth, the
// Generic OEM, O1UA_180, ATA and FF_2_5. Without TCG support row 10 yields the same values except
// for F1UA_180.
constexpr RuleTest rule041Row9[] = {
    exactModel("ORVIK PW41A180"),
};
constexpr RuleTest rule041Row10[] = {
    exactModel("ORVIK PW41A180"),
};
// Rows 11 and 12 ask for opposite TCG answers, so at most one of them can fit a given drive and
// their order decides nothing. Removing one would leave half of the PW41B180 drives without a row
// in this table.
constexpr RuleTest rule041Row11[] = {
    exactModel("ORVIK PW41B180"),
};
constexpr RuleTest rule041Row12[] = {
    exactModel("ORVIK PW41B180"),
};
// Within a Generic pair only the configId and the condition differ. A change to the family, OEM,
// protocol or form factor of this model has to be made in rows 13 and 14 alike, or the result
// would start to depend on TCG support.
constexpr RuleTest rule041Row13[] = {
    exactModel("ORVIK PW41A240"),
};
constexpr RuleTest rule041Row14[] = {
    exactModel("ORVIK PW41A240"),
};
// The family in the rows has no Opal wording, because identify appends it for Pellworth. A suffix
// typed into the table would come out doubled, as in "Pellworth P3 Series No Opal No Opal".
constexpr RuleTest rule041Row15[] = {
    exactModel("ORVIK PW41B240"),
};
constexpr RuleTest rule041Row16[] = {
    exactModel("ORVIK PW41B240"),
};
// Each capacity takes four Generic rows: A with TCG, A without, B with, B without. The capacities
// run 80, 120, 180, 240, 360, 480, 1000, so 360, the fifth, starts after 4 times 4 rows, at row
// 17.
constexpr RuleTest rule041Row17[] = {
    exactModel("ORVIK PW41A360"),
};
constexpr RuleTest rule041Row18[] = {
    exactModel("ORVIK PW41A360"),
};
// The product in each row is the address of the shared string products::Pellworth, not a copy. The
// membership lists used by identify refer to that same constant, so a renamed product needs a
// change in one place only.
constexpr RuleTest rule041Row19[] = {
    exactModel("ORVIK PW41B360"),
};
constexpr RuleTest rule041Row20[] = {
    exactModel("ORVIK PW41B360"),
};
// Pellworth is on the lists for SMI, the Opal suffix and remote secure erase. A drive that gets
// its product from this row or another one here therefore also ends up with DigitalFenceSupported
// and RemoteSecureEraseSupported, though neither flag appears in the table.
constexpr RuleTest rule041Row21[] = {
    exactModel("ORVIK PW41A480"),
};
constexpr RuleTest rule041Row22[] = {
    exactModel("ORVIK PW41A480"),
};
constexpr RuleTest rule041Row23[] = {
    exactModel("ORVIK PW41B480"),
};
constexpr RuleTest rule041Row24[] = {
    exactModel("ORVIK PW41B480"),
};
// This capacity has four digits where the others have three, so the model text is one character
// longer and the configId ends in _1000. Code that cuts a fixed three digits out of the model
// would read 100 here.
constexpr RuleTest rule041Row25[] = {
    exactModel("ORVIK PW41A1000"),
};
constexpr RuleTest rule041Row26[] = {
    exactModel("ORVIK PW41A1000"),
};
constexpr RuleTest rule041Row27[] = {
    exactModel("ORVIK PW41B1000"),
};
// Closes the Generic block: 7 capacities times 2 form factors times 2 TCG answers make 28 rows. A
// new Generic capacity needs four rows to keep to that pattern.
constexpr RuleTest rule041Row28[] = {
    exactModel("ORVIK PW41B1000"),
};
// From here to row 56 a K at the end of the base number stands with the Zk OEM and the digit 2 in
// the configId. These rows state no TcgCondition, since the plain and the SED drive already have
// different model texts.
constexpr RuleTest rule041Row29[] = {
    exactModel("ORVIK PW41A080K"),
};
// The text ending in SED takes the O configId, here O2UA_80, and the plain text of row 29 takes
// F2UA_80. The order within a pair is thus F then O, the reverse of the Generic rows, which
// matters when rows are copied between blocks.
constexpr RuleTest rule041Row30[] = {
    exactModel("ORVIK PW41A080K SED"),
};
// This text has to be compared whole. It begins with all of ORVIK PW41B080 from rows 3 and 4, and
// is itself the beginning of row 32's text. A prefix or substring comparison would let a shorter
// entry claim a drive that belongs to a longer one.
constexpr RuleTest rule041Row31[] = {
    exactModel("ORVIK PW41B080K"),
};
constexpr RuleTest rule041Row32[] = {
    exactModel("ORVIK PW41B080K SED"),
};
// A Zk group of four runs A plain, A SED, B plain, B SED. For 120 these are rows 33 to 36 with
// F2UA_120, O2UA_120, F2UB_120 and O2UB_120.
constexpr RuleTest rule041Row33[] = {
    exactModel("ORVIK PW41A120K"),
};
constexpr RuleTest rule041Row34[] = {
    exactModel("ORVIK PW41A120K SED"),
};
// Leaving out the last initialiser in a row is valid: the member takes its default, as aggregate
// initialisation prescribes. Adding a condition to this row would split the K model by TCG support
// and call for a second row with the opposite condition.
constexpr RuleTest rule041Row35[] = {
    exactModel("ORVIK PW41B120K"),
};
constexpr RuleTest rule041Row36[] = {
    exactModel("ORVIK PW41B120K SED"),
};
constexpr RuleTest rule041Row37[] = {
    exactModel("ORVIK PW41A180K"),
};
// The SED in this text selects the row and its O2UA_180, but not the family suffix. That suffix
// comes from the TCGSupported attribute in identify, so the row alone does not make the drive read
// "Opal Ready".
constexpr RuleTest rule041Row38[] = {
    exactModel("ORVIK PW41A180K SED"),
};
constexpr RuleTest rule041Row39[] = {
    exactModel("ORVIK PW41B180K"),
};
constexpr RuleTest rule041Row40[] = {
    exactModel("ORVIK PW41B180K SED"),
};
// Traced through the table, ORVIK PW41A240K yields the Zk OEM, F2UA_240 and FF_2_5. Drop the K and
// the same digits lead to rows 13 and 14, where TCG support decides between two Generic ids.
constexpr RuleTest rule041Row41[] = {
    exactModel("ORVIK PW41A240K"),
};
constexpr RuleTest rule041Row42[] = {
    exactModel("ORVIK PW41A240K SED"),
};
constexpr RuleTest rule041Row43[] = {
    exactModel("ORVIK PW41B240K"),
};
constexpr RuleTest rule041Row44[] = {
    exactModel("ORVIK PW41B240K SED"),
};
// The Zk block has the same seven capacities as the Generic one and keeps all four rows for 360
// and 480. Its rows lie exactly 28 after their Generic counterparts in capacity and form factor:
// 17 and 45 are both the first A row for 360.
constexpr RuleTest rule041Row45[] = {
    exactModel("ORVIK PW41A360K"),
};
constexpr RuleTest rule041Row46[] = {
    exactModel("ORVIK PW41A360K SED"),
};
constexpr RuleTest rule041Row47[] = {
    exactModel("ORVIK PW41B360K"),
};
constexpr RuleTest rule041Row48[] = {
    exactModel("ORVIK PW41B360K SED"),
};
// The ATA protocol of this row is a value that identify leaves alone. Its NVMe fallback fills
// ProductProtocol only when that is empty, so a protocol already set here is not replaced.
constexpr RuleTest rule041Row49[] = {
    exactModel("ORVIK PW41A480K"),
};
constexpr RuleTest rule041Row50[] = {
    exactModel("ORVIK PW41A480K SED"),
};
constexpr RuleTest rule041Row51[] = {
    exactModel("ORVIK PW41B480K"),
};
constexpr RuleTest rule041Row52[] = {
    exactModel("ORVIK PW41B480K SED"),
};
// The K follows the four capacity digits directly, giving 1000K, while the configId has no K at
// all: F2UA_1000. The OEM shows there only as the digit 2.
constexpr RuleTest rule041Row53[] = {
    exactModel("ORVIK PW41A1000K"),
};
constexpr RuleTest rule041Row54[] = {
    exactModel("ORVIK PW41A1000K SED"),
};
constexpr RuleTest rule041Row55[] = {
    exactModel("ORVIK PW41B1000K"),
};
// Last Zk row, which brings the count to 56. The blocks on either side repeat each model text for
// two TCG answers, whereas the 28 texts in this block are all different.
constexpr RuleTest rule041Row56[] = {
    exactModel("ORVIK PW41B1000K SED"),
};
// The P at the end goes with the Pollimar OEM and the digit 3. This block returns to one text for
// two rows: with TCG support PW41A080P gives O3UA_80 here, and without it row 58 gives F3UA_80.
constexpr RuleTest rule041Row57[] = {
    exactModel("ORVIK PW41A080P"),
};
constexpr RuleTest rule041Row58[] = {
    exactModel("ORVIK PW41A080P"),
};
// As in the Generic block, the row that requires TCG support comes first. For PW41B080P that is
// O3UB_80, followed by F3UB_80 in row 60, both with M_2.
constexpr RuleTest rule041Row59[] = {
    exactModel("ORVIK PW41B080P"),
};
constexpr RuleTest rule041Row60[] = {
    exactModel("ORVIK PW41B080P"),
};
// Apart from the P in the model, rows 61 to 64 differ from Generic rows 5 to 8 only in the OEM and
// in the digit 3 of the configId. That makes one block a ready check for the other.
constexpr RuleTest rule041Row61[] = {
    exactModel("ORVIK PW41A120P"),
};
constexpr RuleTest rule041Row62[] = {
    exactModel("ORVIK PW41A120P"),
};
constexpr RuleTest rule041Row63[] = {
    exactModel("ORVIK PW41B120P"),
};
constexpr RuleTest rule041Row64[] = {
    exactModel("ORVIK PW41B120P"),
};
// The TcgCondition is needed here because the text gives no hint of it: a Pollimar model has no
// SED ending. Without the conditions rows 65 and 66 would both fit the same drive while naming
// different ids.
constexpr RuleTest rule041Row65[] = {
    exactModel("ORVIK PW41A180P"),
};
constexpr RuleTest rule041Row66[] = {
    exactModel("ORVIK PW41A180P"),
};
constexpr RuleTest rule041Row67[] = {
    exactModel("ORVIK PW41B180P"),
};
constexpr RuleTest rule041Row68[] = {
    exactModel("ORVIK PW41B180P"),
};
// Up to this capacity the block keeps four rows each, so 240, the fourth, starts at 57 + 3 * 4 =
// 69. The count cannot be carried further, because the next two capacities have two rows each.
constexpr RuleTest rule041Row69[] = {
    exactModel("ORVIK PW41A240P"),
};
constexpr RuleTest rule041Row70[] = {
    exactModel("ORVIK PW41A240P"),
};
constexpr RuleTest rule041Row71[] = {
    exactModel("ORVIK PW41B240P"),
};
constexpr RuleTest rule041Row72[] = {
    exactModel("ORVIK PW41B240P"),
};
// The only row for this model, and it requires TCG support. A PW41A360P drive without it fits no
// row of this table, and no F3UA_360 id exists here. The neighbouring capacities 240 and 1000 do
// have both rows.
constexpr RuleTest rule041Row73[] = {
    exactModel("ORVIK PW41A360P"),
};
// The M_2 counterpart of row 73, again with the TCG requirement and O3UB_360. Being alone does not
// make the condition redundant: without it, drives lacking TCG support would get the O id too.
constexpr RuleTest rule041Row74[] = {
    exactModel("ORVIK PW41B360P"),
};
// The 480 models follow the same pattern as 360, with one row per form factor and O ids only:
// O3UA_480 here and O3UB_480 in row 76.
constexpr RuleTest rule041Row75[] = {
    exactModel("ORVIK PW41A480P"),
};
constexpr RuleTest rule041Row76[] = {
    exactModel("ORVIK PW41B480P"),
};
// Pairs for both TCG answers resume with this capacity: O3UA_1000 here and F3UA_1000 in row 78.
// After the two short capacities the row numbers sit four lower than a full block would put them.
constexpr RuleTest rule041Row77[] = {
    exactModel("ORVIK PW41A1000P"),
};
constexpr RuleTest rule041Row78[] = {
    exactModel("ORVIK PW41A1000P"),
};
constexpr RuleTest rule041Row79[] = {
    exactModel("ORVIK PW41B1000P"),
};
// Ends the Pollimar block at 24 rows: five capacities with four rows and two with two. Together
// with the 28 Generic rows this makes the 52 that carry a TcgCondition.
constexpr RuleTest rule041Row80[] = {
    exactModel("ORVIK PW41B1000P"),
};
// The Vaskerin texts name the capacity twice, once in the base number and once before GB, and both
// keep the leading zero of 080. The configId still drops it: F7UA_80, with 7 as the digit of this
// OEM.
constexpr RuleTest rule041Row81[] = {
    exactModel("ORVIK PW41A080 SATA 080GB"),
};
// As with the Zk models, the SED ending picks the O id, here O7UA_80, and no TcgCondition is
// given. The ending follows the GB text, so it is the last word of the model and not part of the
// base number.
constexpr RuleTest rule041Row82[] = {
    exactModel("ORVIK PW41A080 SATA 080GB SED"),
};
// The first two words equal the whole Generic model of rows 3 and 4. Only the rest, SATA 080GB,
// makes this a Vaskerin drive, so shortening the text to its base number would make it collide
// with those rows.
constexpr RuleTest rule041Row83[] = {
    exactModel("ORVIK PW41B080 SATA 080GB"),
};
constexpr RuleTest rule041Row84[] = {
    exactModel("ORVIK PW41B080 SATA 080GB SED"),
};
// A new capacity made by copying this entry needs three edits: both numbers in the text and the
// number in the configId. Missing one still compiles, and the row then either fails to fit the
// drive or reports another capacity's id.
constexpr RuleTest rule041Row85[] = {
    exactModel("ORVIK PW41A120 SATA 120GB"),
};
constexpr RuleTest rule041Row86[] = {
    exactModel("ORVIK PW41A120 SATA 120GB SED"),
};
// B again stands with M_2, so the plain text gives F7UB_120 and the SED text of row 88 gives
// O7UB_120. The word SATA is the same for both form factors and does not tell them apart.
constexpr RuleTest rule041Row87[] = {
    exactModel("ORVIK PW41B120 SATA 120GB"),
};
constexpr RuleTest rule041Row88[] = {
    exactModel("ORVIK PW41B120 SATA 120GB SED"),
};
// Traced through the table, ORVIK PW41A180 SATA 180GB yields Pellworth, the Vaskerin OEM,
// F7UA_180, ATA and FF_2_5. The same text with SED added changes only the configId, to O7UA_180.
constexpr RuleTest rule041Row89[] = {
    exactModel("ORVIK PW41A180 SATA 180GB"),
};
constexpr RuleTest rule041Row90[] = {
    exactModel("ORVIK PW41A180 SATA 180GB SED"),
};
constexpr RuleTest rule041Row91[] = {
    exactModel("ORVIK PW41B180 SATA 180GB"),
};
constexpr RuleTest rule041Row92[] = {
    exactModel("ORVIK PW41B180 SATA 180GB SED"),
};
// The Vaskerin OEM also plays a part in identify, where it can hold back the decoding of vendor
// bytes. That needs a product from isVendorDataException as well, and Pellworth is not one, so the
// rows here do not trigger it.
constexpr RuleTest rule041Row93[] = {
    exactModel("ORVIK PW41A240 SATA 240GB"),
};
constexpr RuleTest rule041Row94[] = {
    exactModel("ORVIK PW41A240 SATA 240GB SED"),
};
constexpr RuleTest rule041Row95[] = {
    exactModel("ORVIK PW41B240 SATA 240GB"),
};
constexpr RuleTest rule041Row96[] = {
    exactModel("ORVIK PW41B240 SATA 240GB SED"),
};
// The Vaskerin block is complete for 360 and 480, with plain and SED texts in both form factors.
// With four rows per capacity from row 81 on, 360 starts at 81 + 4 * 4 = 97.
constexpr RuleTest rule041Row97[] = {
    exactModel("ORVIK PW41A360 SATA 360GB"),
};
constexpr RuleTest rule041Row98[] = {
    exactModel("ORVIK PW41A360 SATA 360GB SED"),
};
constexpr RuleTest rule041Row99[] = {
    exactModel("ORVIK PW41B360 SATA 360GB"),
};
constexpr RuleTest rule041Row100[] = {
    exactModel("ORVIK PW41B360 SATA 360GB SED"),
};
// The ids for 480 in this block are F7UA_480, O7UA_480, F7UB_480 and O7UB_480, in row order. A
// single wrong letter would go unnoticed by the compiler, since a configId is plain text with
// nothing to check it against.
constexpr RuleTest rule041Row101[] = {
    exactModel("ORVIK PW41A480 SATA 480GB"),
};
constexpr RuleTest rule041Row102[] = {
    exactModel("ORVIK PW41A480 SATA 480GB SED"),
};
constexpr RuleTest rule041Row103[] = {
    exactModel("ORVIK PW41B480 SATA 480GB"),
};
constexpr RuleTest rule041Row104[] = {
    exactModel("ORVIK PW41B480 SATA 480GB SED"),
};
// Both numbers grow to four digits here, so this text is two characters longer than that of a
// smaller capacity such as row 101, where the Generic and Zk texts grow by one.
constexpr RuleTest rule041Row105[] = {
    exactModel("ORVIK PW41A1000 SATA 1000GB"),
};
constexpr RuleTest rule041Row106[] = {
    exactModel("ORVIK PW41A1000 SATA 1000GB SED"),
};
constexpr RuleTest rule041Row107[] = {
    exactModel("ORVIK PW41B1000 SATA 1000GB"),
};
// Last array of the rule. The blocks add up to 28 + 28 + 24 + 28 = 108, and a row added after this
// one would be number 109.
constexpr RuleTest rule041Row108[] = {
    exactModel("ORVIK PW41B1000 SATA 1000GB SED"),
};
// The array size is deduced from the rows, so no count needs updating when one is added.
// Designated initialisers must follow the declaration order of the members, or the compiler
// rejects the row; members not named take their defaults. The product, OEM, protocol and form
// factor cells hold addresses, so a row can be a constant without the strings behind it being
// constants. The order is by OEM, then capacity, then form factor, and no two rows fit the same
// model text under the same TCG answer.
constexpr RuleRow rule041Rows[] = {
    {rule041Row1, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Generic, .configId = "O1UA_80", .protocol = &protocols::ATA, .formFactor = &form_factors::FF_2_5}, TcgCondition::mustBeSupported},
    {rule041Row2, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Generic, .configId = "F1UA_80", .protocol = &protocols::ATA, .formFactor = &form_factors::FF_2_5}, TcgCondition::mustNotBeSupported},
    {rule041Row3, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Generic, .configId = "O1UB_80", .protocol = &protocols::ATA, .formFactor = &form_factors::M_2}, TcgCondition::mustBeSupported},
    {rule041Row4, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Generic, .configId = "F1UB_80", .protocol = &protocols::ATA, .formFactor = &form_factors::M_2}, TcgCondition::mustNotBeSupported},
    {rule041Row5, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Generic, .configId = "O1UA_120", .protocol = &protocols::ATA, .formFactor = &form_factors::FF_2_5}, TcgCondition::mustBeSupported},
    {rule041Row6, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Generic, .configId = "F1UA_120", .protocol = &protocols::ATA, .formFactor = &form_factors::FF_2_5}, TcgCondition::mustNotBeSupported},
    {rule041Row7, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Generic, .configId = "O1UB_120", .protocol = &protocols::ATA, .formFactor = &form_factors::M_2}, TcgCondition::mustBeSupported},
    {rule041Row8, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Generic, .configId = "F1UB_120", .protocol = &protocols::ATA, .formFactor = &form_factors::M_2}, TcgCondition::mustNotBeSupported},
    {rule041Row9, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Generic, .configId = "O1UA_180", .protocol = &protocols::ATA, .formFactor = &form_factors::FF_2_5}, TcgCondition::mustBeSupported},
    {rule041Row10, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Generic, .configId = "F1UA_180", .protocol = &protocols::ATA, .formFactor = &form_factors::FF_2_5}, TcgCondition::mustNotBeSupported},
    {rule041Row11, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Generic, .configId = "O1UB_180", .protocol = &protocols::ATA, .formFactor = &form_factors::M_2}, TcgCondition::mustBeSupported},
    {rule041Row12, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Generic, .configId = "F1UB_180", .protocol = &protocols::ATA, .formFactor = &form_factors::M_2}, TcgCondition::mustNotBeSupported},
    {rule041Row13, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Generic, .configId = "O1UA_240", .protocol = &protocols::ATA, .formFactor = &form_factors::FF_2_5}, TcgCondition::mustBeSupported},
    {rule041Row14, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Generic, .configId = "F1UA_240", .protocol = &protocols::ATA, .formFactor = &form_factors::FF_2_5}, TcgCondition::mustNotBeSupported},
    {rule041Row15, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Generic, .configId = "O1UB_240", .protocol = &protocols::ATA, .formFactor = &form_factors::M_2}, TcgCondition::mustBeSupported},
    {rule041Row16, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Generic, .configId = "F1UB_240", .protocol = &protocols::ATA, .formFactor = &form_factors::M_2}, TcgCondition::mustNotBeSupported},
    {rule041Row17, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Generic, .configId = "O1UA_360", .protocol = &protocols::ATA, .formFactor = &form_factors::FF_2_5}, TcgCondition::mustBeSupported},
    {rule041Row18, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Generic, .configId = "F1UA_360", .protocol = &protocols::ATA, .formFactor = &form_factors::FF_2_5}, TcgCondition::mustNotBeSupported},
    {rule041Row19, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Generic, .configId = "O1UB_360", .protocol = &protocols::ATA, .formFactor = &form_factors::M_2}, TcgCondition::mustBeSupported},
    {rule041Row20, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Generic, .configId = "F1UB_360", .protocol = &protocols::ATA, .formFactor = &form_factors::M_2}, TcgCondition::mustNotBeSupported},
    {rule041Row21, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Generic, .configId = "O1UA_480", .protocol = &protocols::ATA, .formFactor = &form_factors::FF_2_5}, TcgCondition::mustBeSupported},
    {rule041Row22, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Generic, .configId = "F1UA_480", .protocol = &protocols::ATA, .formFactor = &form_factors::FF_2_5}, TcgCondition::mustNotBeSupported},
    {rule041Row23, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Generic, .configId = "O1UB_480", .protocol = &protocols::ATA, .formFactor = &form_factors::M_2}, TcgCondition::mustBeSupported},
    {rule041Row24, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Generic, .configId = "F1UB_480", .protocol = &protocols::ATA, .formFactor = &form_factors::M_2}, TcgCondition::mustNotBeSupported},
    {rule041Row25, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Generic, .configId = "O1UA_1000", .protocol = &protocols::ATA, .formFactor = &form_factors::FF_2_5}, TcgCondition::mustBeSupported},
    {rule041Row26, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Generic, .configId = "F1UA_1000", .protocol = &protocols::ATA, .formFactor = &form_factors::FF_2_5}, TcgCondition::mustNotBeSupported},
    {rule041Row27, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Generic, .configId = "O1UB_1000", .protocol = &protocols::ATA, .formFactor = &form_factors::M_2}, TcgCondition::mustBeSupported},
    {rule041Row28, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Generic, .configId = "F1UB_1000", .protocol = &protocols::ATA, .formFactor = &form_factors::M_2}, TcgCondition::mustNotBeSupported},
    {rule041Row29, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Zk, .configId = "F2UA_80", .protocol = &protocols::ATA, .formFactor = &form_factors::FF_2_5}},
    {rule041Row30, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Zk, .configId = "O2UA_80", .protocol = &protocols::ATA, .formFactor = &form_factors::FF_2_5}},
    {rule041Row31, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Zk, .configId = "F2UB_80", .protocol = &protocols::ATA, .formFactor = &form_factors::M_2}},
    {rule041Row32, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Zk, .configId = "O2UB_80", .protocol = &protocols::ATA, .formFactor = &form_factors::M_2}},
    {rule041Row33, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Zk, .configId = "F2UA_120", .protocol = &protocols::ATA, .formFactor = &form_factors::FF_2_5}},
    {rule041Row34, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Zk, .configId = "O2UA_120", .protocol = &protocols::ATA, .formFactor = &form_factors::FF_2_5}},
    {rule041Row35, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Zk, .configId = "F2UB_120", .protocol = &protocols::ATA, .formFactor = &form_factors::M_2}},
    {rule041Row36, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Zk, .configId = "O2UB_120", .protocol = &protocols::ATA, .formFactor = &form_factors::M_2}},
    {rule041Row37, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Zk, .configId = "F2UA_180", .protocol = &protocols::ATA, .formFactor = &form_factors::FF_2_5}},
    {rule041Row38, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Zk, .configId = "O2UA_180", .protocol = &protocols::ATA, .formFactor = &form_factors::FF_2_5}},
    {rule041Row39, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Zk, .configId = "F2UB_180", .protocol = &protocols::ATA, .formFactor = &form_factors::M_2}},
    {rule041Row40, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Zk, .configId = "O2UB_180", .protocol = &protocols::ATA, .formFactor = &form_factors::M_2}},
    {rule041Row41, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Zk, .configId = "F2UA_240", .protocol = &protocols::ATA, .formFactor = &form_factors::FF_2_5}},
    {rule041Row42, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Zk, .configId = "O2UA_240", .protocol = &protocols::ATA, .formFactor = &form_factors::FF_2_5}},
    {rule041Row43, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Zk, .configId = "F2UB_240", .protocol = &protocols::ATA, .formFactor = &form_factors::M_2}},
    {rule041Row44, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Zk, .configId = "O2UB_240", .protocol = &protocols::ATA, .formFactor = &form_factors::M_2}},
    {rule041Row45, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Zk, .configId = "F2UA_360", .protocol = &protocols::ATA, .formFactor = &form_factors::FF_2_5}},
    {rule041Row46, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Zk, .configId = "O2UA_360", .protocol = &protocols::ATA, .formFactor = &form_factors::FF_2_5}},
    {rule041Row47, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Zk, .configId = "F2UB_360", .protocol = &protocols::ATA, .formFactor = &form_factors::M_2}},
    {rule041Row48, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Zk, .configId = "O2UB_360", .protocol = &protocols::ATA, .formFactor = &form_factors::M_2}},
    {rule041Row49, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Zk, .configId = "F2UA_480", .protocol = &protocols::ATA, .formFactor = &form_factors::FF_2_5}},
    {rule041Row50, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Zk, .configId = "O2UA_480", .protocol = &protocols::ATA, .formFactor = &form_factors::FF_2_5}},
    {rule041Row51, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Zk, .configId = "F2UB_480", .protocol = &protocols::ATA, .formFactor = &form_factors::M_2}},
    {rule041Row52, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Zk, .configId = "O2UB_480", .protocol = &protocols::ATA, .formFactor = &form_factors::M_2}},
    {rule041Row53, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Zk, .configId = "F2UA_1000", .protocol = &protocols::ATA, .formFactor = &form_factors::FF_2_5}},
    {rule041Row54, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Zk, .configId = "O2UA_1000", .protocol = &protocols::ATA, .formFactor = &form_factors::FF_2_5}},
    {rule041Row55, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Zk, .configId = "F2UB_1000", .protocol = &protocols::ATA, .formFactor = &form_factors::M_2}},
    {rule041Row56, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Zk, .configId = "O2UB_1000", .protocol = &protocols::ATA, .formFactor = &form_factors::M_2}},
    {rule041Row57, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Pollimar, .configId = "O3UA_80", .protocol = &protocols::ATA, .formFactor = &form_factors::FF_2_5}, TcgCondition::mustBeSupported},
    {rule041Row58, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Pollimar, .configId = "F3UA_80", .protocol = &protocols::ATA, .formFactor = &form_factors::FF_2_5}, TcgCondition::mustNotBeSupported},
    {rule041Row59, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Pollimar, .configId = "O3UB_80", .protocol = &protocols::ATA, .formFactor = &form_factors::M_2}, TcgCondition::mustBeSupported},
    {rule041Row60, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Pollimar, .configId = "F3UB_80", .protocol = &protocols::ATA, .formFactor = &form_factors::M_2}, TcgCondition::mustNotBeSupported},
    {rule041Row61, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Pollimar, .configId = "O3UA_120", .protocol = &protocols::ATA, .formFactor = &form_factors::FF_2_5}, TcgCondition::mustBeSupported},
    {rule041Row62, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Pollimar, .configId = "F3UA_120", .protocol = &protocols::ATA, .formFactor = &form_factors::FF_2_5}, TcgCondition::mustNotBeSupported},
    {rule041Row63, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Pollimar, .configId = "O3UB_120", .protocol = &protocols::ATA, .formFactor = &form_factors::M_2}, TcgCondition::mustBeSupported},
    {rule041Row64, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Pollimar, .configId = "F3UB_120", .protocol = &protocols::ATA, .formFactor = &form_factors::M_2}, TcgCondition::mustNotBeSupported},
    {rule041Row65, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Pollimar, .configId = "O3UA_180", .protocol = &protocols::ATA, .formFactor = &form_factors::FF_2_5}, TcgCondition::mustBeSupported},
    {rule041Row66, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Pollimar, .configId = "F3UA_180", .protocol = &protocols::ATA, .formFactor = &form_factors::FF_2_5}, TcgCondition::mustNotBeSupported},
    {rule041Row67, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Pollimar, .configId = "O3UB_180", .protocol = &protocols::ATA, .formFactor = &form_factors::M_2}, TcgCondition::mustBeSupported},
    {rule041Row68, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Pollimar, .configId = "F3UB_180", .protocol = &protocols::ATA, .formFactor = &form_factors::M_2}, TcgCondition::mustNotBeSupported},
    {rule041Row69, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Pollimar, .configId = "O3UA_240", .protocol = &protocols::ATA, .formFactor = &form_factors::FF_2_5}, TcgCondition::mustBeSupported},
    {rule041Row70, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Pollimar, .configId = "F3UA_240", .protocol = &protocols::ATA, .formFactor = &form_factors::FF_2_5}, TcgCondition::mustNotBeSupported},
    {rule041Row71, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Pollimar, .configId = "O3UB_240", .protocol = &protocols::ATA, .formFactor = &form_factors::M_2}, TcgCondition::mustBeSupported},
    {rule041Row72, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Pollimar, .configId = "F3UB_240", .protocol = &protocols::ATA, .formFactor = &form_factors::M_2}, TcgCondition::mustNotBeSupported},
    {rule041Row73, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Pollimar, .configId = "O3UA_360", .protocol = &protocols::ATA, .formFactor = &form_factors::FF_2_5}, TcgCondition::mustBeSupported},
    {rule041Row74, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Pollimar, .configId = "O3UB_360", .protocol = &protocols::ATA, .formFactor = &form_factors::M_2}, TcgCondition::mustBeSupported},
    {rule041Row75, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Pollimar, .configId = "O3UA_480", .protocol = &protocols::ATA, .formFactor = &form_factors::FF_2_5}, TcgCondition::mustBeSupported},
    {rule041Row76, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Pollimar, .configId = "O3UB_480", .protocol = &protocols::ATA, .formFactor = &form_factors::M_2}, TcgCondition::mustBeSupported},
    {rule041Row77, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Pollimar, .configId = "O3UA_1000", .protocol = &protocols::ATA, .formFactor = &form_factors::FF_2_5}, TcgCondition::mustBeSupported},
    {rule041Row78, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Pollimar, .configId = "F3UA_1000", .protocol = &protocols::ATA, .formFactor = &form_factors::FF_2_5}, TcgCondition::mustNotBeSupported},
    {rule041Row79, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Pollimar, .configId = "O3UB_1000", .protocol = &protocols::ATA, .formFactor = &form_factors::M_2}, TcgCondition::mustBeSupported},
    {rule041Row80, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Pollimar, .configId = "F3UB_1000", .protocol = &protocols::ATA, .formFactor = &form_factors::M_2}, TcgCondition::mustNotBeSupported},
    {rule041Row81, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Vaskerin, .configId = "F7UA_80", .protocol = &protocols::ATA, .formFactor = &form_factors::FF_2_5}},
    {rule041Row82, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Vaskerin, .configId = "O7UA_80", .protocol = &protocols::ATA, .formFactor = &form_factors::FF_2_5}},
    {rule041Row83, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Vaskerin, .configId = "F7UB_80", .protocol = &protocols::ATA, .formFactor = &form_factors::M_2}},
    {rule041Row84, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Vaskerin, .configId = "O7UB_80", .protocol = &protocols::ATA, .formFactor = &form_factors::M_2}},
    {rule041Row85, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Vaskerin, .configId = "F7UA_120", .protocol = &protocols::ATA, .formFactor = &form_factors::FF_2_5}},
    {rule041Row86, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Vaskerin, .configId = "O7UA_120", .protocol = &protocols::ATA, .formFactor = &form_factors::FF_2_5}},
    {rule041Row87, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Vaskerin, .configId = "F7UB_120", .protocol = &protocols::ATA, .formFactor = &form_factors::M_2}},
    {rule041Row88, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Vaskerin, .configId = "O7UB_120", .protocol = &protocols::ATA, .formFactor = &form_factors::M_2}},
    {rule041Row89, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Vaskerin, .configId = "F7UA_180", .protocol = &protocols::ATA, .formFactor = &form_factors::FF_2_5}},
    {rule041Row90, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Vaskerin, .configId = "O7UA_180", .protocol = &protocols::ATA, .formFactor = &form_factors::FF_2_5}},
    {rule041Row91, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Vaskerin, .configId = "F7UB_180", .protocol = &protocols::ATA, .formFactor = &form_factors::M_2}},
    {rule041Row92, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Vaskerin, .configId = "O7UB_180", .protocol = &protocols::ATA, .formFactor = &form_factors::M_2}},
    {rule041Row93, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Vaskerin, .configId = "F7UA_240", .protocol = &protocols::ATA, .formFactor = &form_factors::FF_2_5}},
    {rule041Row94, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Vaskerin, .configId = "O7UA_240", .protocol = &protocols::ATA, .formFactor = &form_factors::FF_2_5}},
    {rule041Row95, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Vaskerin, .configId = "F7UB_240", .protocol = &protocols::ATA, .formFactor = &form_factors::M_2}},
    {rule041Row96, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Vaskerin, .configId = "O7UB_240", .protocol = &protocols::ATA, .formFactor = &form_factors::M_2}},
    {rule041Row97, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Vaskerin, .configId = "F7UA_360", .protocol = &protocols::ATA, .formFactor = &form_factors::FF_2_5}},
    {rule041Row98, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Vaskerin, .configId = "O7UA_360", .protocol = &protocols::ATA, .formFactor = &form_factors::FF_2_5}},
    {rule041Row99, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Vaskerin, .configId = "F7UB_360", .protocol = &protocols::ATA, .formFactor = &form_factors::M_2}},
    {rule041Row100, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Vaskerin, .configId = "O7UB_360", .protocol = &protocols::ATA, .formFactor = &form_factors::M_2}},
    {rule041Row101, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Vaskerin, .configId = "F7UA_480", .protocol = &protocols::ATA, .formFactor = &form_factors::FF_2_5}},
    {rule041Row102, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Vaskerin, .configId = "O7UA_480", .protocol = &protocols::ATA, .formFactor = &form_factors::FF_2_5}},
    {rule041Row103, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Vaskerin, .configId = "F7UB_480", .protocol = &protocols::ATA, .formFactor = &form_factors::M_2}},
    {rule041Row104, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Vaskerin, .configId = "O7UB_480", .protocol = &protocols::ATA, .formFactor = &form_factors::M_2}},
    {rule041Row105, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Vaskerin, .configId = "F7UA_1000", .protocol = &protocols::ATA, .formFactor = &form_factors::FF_2_5}},
    {rule041Row106, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Vaskerin, .configId = "O7UA_1000", .protocol = &protocols::ATA, .formFactor = &form_factors::FF_2_5}},
    {rule041Row107, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Vaskerin, .configId = "F7UB_1000", .protocol = &protocols::ATA, .formFactor = &form_factors::M_2}},
    {rule041Row108, {.product = &products::Pellworth, .productFamily = "Orvik SSD Pellworth P3 Series", .oem = &oems::Vaskerin, .configId = "O7UB_1000", .protocol = &protocols::ATA, .formFactor = &form_factors::M_2}},
};
// With constinit the compiler rejects the definition unless the table can be built at compile
// time. It is therefore ready before any dynamic initialiser runs, whichever source file that
// belongs to. The strings its rows point to have lifetimes of their own, so this guarantee covers
// the table and not their contents.
constinit const RuleTable productRule041Table{rule041Rows};

}  // namespace dravo::features::product_identifiers::quarnell_ssd
