// Rules 042 to 047: recognised by model number alone.
#include "dravo/features/product_identifiers/product_identifiers_orvikssd/ProductRuleTables.h"
#include "dravo/features/product_identifiers/product_identifiers_orvikssd/ProductVocabulary.h"

namespace dravo::features::product_identifiers::quarnell_ssd {

// RistavelRefresh2535
constexpr RuleTest rule042Row1[] = {
    exactModel("ORVIK RVR42X360GAS1"),
};
// Capacity gets its own test array here because the result carries a configId that depends on it:
// the 360G model leads to 29704 and the 240G model to 29703. A row holds one result for all of its
// tests, so putting both sizes in one array would give them the same id.
constexpr RuleTest rule042Row2[] = {
    exactModel("ORVIK RVR42X240GAS1"),
};
// The whole of the Row1 string is the beginning of this one, with a K added. The match has to
// cover the complete model, since a test on the beginning alone would also accept this string in
// Row1 and report oems::Generic instead of oems::Zk.
constexpr RuleTest rule042Row3[] = {
    exactModel("ORVIK RVR42X360GAS1K"),
};
constexpr RuleTest rule042Row4[] = {
    exactModel("ORVIK RVR42X240GAS1K"),
};
constexpr RuleTest rule042Row5[] = {
    exactModel("ORVIK RVR42X360GAS1P"),
};
constexpr RuleTest rule042Row6[] = {
    exactModel("ORVIK RVR42X240GAS1P"),
};
// The ending " SATA 360GB" is part of the model string, spaces included, and it is what separates
// this row from Row1. The stem before it is the same Generic model, so the tail alone moves the
// result to oems::Vaskerin while the configId stays 29704.
constexpr RuleTest rule042Row7[] = {
    exactModel("ORVIK RVR42X360GAS1 SATA 360GB"),
};
constexpr RuleTest rule042Row8[] = {
    exactModel("ORVIK RVR42X240GAS1 SATA 240GB"),
};
// A row pairs a test array with the result it yields. For example, "ORVIK RVR42X240GAS1P" equals
// the test in Row6, which gives oems::Pollimar and configId 29703. Designated initialisers must
// follow the order in which the members are declared, so a new field has to be slotted in at its
// declared place. Members left out, such as formFactor here, keep their default value.
constexpr RuleRow rule042Rows[] = {
    {rule042Row1, {.product = &products::RistavelRefresh2535, .productFamily = "Orvik SSD Ristavel 2535 Series", .oem = &oems::Generic, .configId = "29704", .lsi = true, .protocol = &protocols::ATA}},
    {rule042Row2, {.product = &products::RistavelRefresh2535, .productFamily = "Orvik SSD Ristavel 2535 Series", .oem = &oems::Generic, .configId = "29703", .lsi = true, .protocol = &protocols::ATA}},
    {rule042Row3, {.product = &products::RistavelRefresh2535, .productFamily = "Orvik SSD Ristavel 2535 Series", .oem = &oems::Zk, .configId = "29704", .lsi = true, .protocol = &protocols::ATA}},
    {rule042Row4, {.product = &products::RistavelRefresh2535, .productFamily = "Orvik SSD Ristavel 2535 Series", .oem = &oems::Zk, .configId = "29703", .lsi = true, .protocol = &protocols::ATA}},
    {rule042Row5, {.product = &products::RistavelRefresh2535, .productFamily = "Orvik SSD Ristavel 2535 Series", .oem = &oems::Pollimar, .configId = "29704", .lsi = true, .protocol = &protocols::ATA}},
    {rule042Row6, {.product = &products::RistavelRefresh2535, .productFamily = "Orvik SSD Ristavel 2535 Series", .oem = &oems::Pollimar, .configId = "29703", .lsi = true, .protocol = &protocols::ATA}},
    {rule042Row7, {.product = &products::RistavelRefresh2535, .productFamily = "Orvik SSD Ristavel 2535 Series", .oem = &oems::Vaskerin, .configId = "29704", .lsi = true, .protocol = &protocols::ATA}},
    {rule042Row8, {.product = &products::RistavelRefresh2535, .productFamily = "Orvik SSD Ristavel 2535 Series", .oem = &oems::Vaskerin, .configId = "29703", .lsi = true, .protocol = &protocols::ATA}},
};
// constinit forces the table to be built from constants, which is why the row and test arrays
// above it are constexpr. A const object at namespace scope is local to its translation unit
// unless an extern declaration comes first, so renaming the table without renaming such a
// declaration would leave users of the old name unlinked.
constinit const RuleTable productRule042Table{rule042Rows};

// TamberloDC
constexpr RuleTest rule043Row1[] = {
    exactModel("ORVIK TBDC43MB128G1"),
};
constexpr RuleTest rule043Row2[] = {
    exactModel("ORVIK TBDC43MB256G1"),
};
constexpr RuleTest rule043Row3[] = {
    exactModel("ORVIK TBDC43MB512G1"),
};
// From here the model has SA where the first three rows have MB, and two result fields change with
// it: the form factor becomes FF_2_5 instead of M_2, and the configId has UA instead of UB. Both
// must change together when a row is copied.
constexpr RuleTest rule043Row4[] = {
    exactModel("ORVIK TBDC43SA128G1"),
};
constexpr RuleTest rule043Row5[] = {
    exactModel("ORVIK TBDC43SA180G1"),
};
constexpr RuleTest rule043Row6[] = {
    exactModel("ORVIK TBDC43SA256G1"),
};
constexpr RuleTest rule043Row7[] = {
    exactModel("ORVIK TBDC43SA512G1"),
};
// The size in the configId cannot be copied from the model text for the terabyte models. 001T1
// becomes d1UA_1024 and 002T1 in the next row becomes d1UA_2048, so the id counts in units of
// 1024.
constexpr RuleTest rule043Row8[] = {
    exactModel("ORVIK TBDC43SA001T1"),
};
constexpr RuleTest rule043Row9[] = {
    exactModel("ORVIK TBDC43SA002T1"),
};
// All nine rows share product, family, OEM and protocol, and differ in configId and form factor.
// With 128, 256 and 512 present in both shapes, the size alone does not settle the result: MB256
// gives d1UB_256 with M_2, while SA256 gives d1UA_256 with FF_2_5.
constexpr RuleRow rule043Rows[] = {
    {rule043Row1, {.product = &products::TamberloDC, .productFamily = "Orvik SSD Tamberlo DC Series", .oem = &oems::Generic, .configId = "d1UB_128", .protocol = &protocols::ATA, .formFactor = &form_factors::M_2}},
    {rule043Row2, {.product = &products::TamberloDC, .productFamily = "Orvik SSD Tamberlo DC Series", .oem = &oems::Generic, .configId = "d1UB_256", .protocol = &protocols::ATA, .formFactor = &form_factors::M_2}},
    {rule043Row3, {.product = &products::TamberloDC, .productFamily = "Orvik SSD Tamberlo DC Series", .oem = &oems::Generic, .configId = "d1UB_512", .protocol = &protocols::ATA, .formFactor = &form_factors::M_2}},
    {rule043Row4, {.product = &products::TamberloDC, .productFamily = "Orvik SSD Tamberlo DC Series", .oem = &oems::Generic, .configId = "d1UA_128", .protocol = &protocols::ATA, .formFactor = &form_factors::FF_2_5}},
    {rule043Row5, {.product = &products::TamberloDC, .productFamily = "Orvik SSD Tamberlo DC Series", .oem = &oems::Generic, .configId = "d1UA_180", .protocol = &protocols::ATA, .formFactor = &form_factors::FF_2_5}},
    {rule043Row6, {.product = &products::TamberloDC, .productFamily = "Orvik SSD Tamberlo DC Series", .oem = &oems::Generic, .configId = "d1UA_256", .protocol = &protocols::ATA, .formFactor = &form_factors::FF_2_5}},
    {rule043Row7, {.product = &products::TamberloDC, .productFamily = "Orvik SSD Tamberlo DC Series", .oem = &oems::Generic, .configId = "d1UA_512", .protocol = &protocols::ATA, .formFactor = &form_factors::FF_2_5}},
    {rule043Row8, {.product = &products::TamberloDC, .productFamily = "Orvik SSD Tamberlo DC Series", .oem = &oems::Generic, .configId = "d1UA_1024", .protocol = &protocols::ATA, .formFactor = &form_factors::FF_2_5}},
    {rule043Row9, {.product = &products::TamberloDC, .productFamily = "Orvik SSD Tamberlo DC Series", .oem = &oems::Generic, .configId = "d1UA_2048", .protocol = &protocols::ATA, .formFactor = &form_factors::FF_2_5}},
};
constinit const RuleTable productRule043Table{rule043Rows};

// MarnockSEL95E
constexpr RuleTest rule044Row1[] = {
    exactModel("ORVIK MSE44L95E240GA"),
    exactModel("ORVIK MSE44L95E480GA"),
};
// Both capacities share a single row because the result holds nothing that depends on size. The
// two tests are alternatives, since one model string cannot equal both. Giving the sizes separate
// configId values would mean splitting the array into two rows first.
constexpr RuleRow rule044Rows[] = {
    {rule044Row1, {.product = &products::MarnockSEL95E, .productFamily = "Orvik SSD Marnock L95E Series", .oem = &oems::Generic, .protocol = &protocols::ATA}},
};
constinit const RuleTable productRule044Table{rule044Rows};

// PellworthBinary
constexpr RuleTest rule045Row1[] = {
    exactModel("ORVIK PBNR45MB256G1"),
};
constexpr RuleTest rule045Row2[] = {
    exactModel("ORVIK PBNR45MB512G1"),
};
constexpr RuleTest rule045Row3[] = {
    exactModel("ORVIK PBNR45SA256G1"),
};
constexpr RuleTest rule045Row4[] = {
    exactModel("ORVIK PBNR45SA512G1"),
};
// This is the single row of the rule with a K ending, and it covers the MB 256 model. Exact
// comparison means that other K forms, such as "ORVIK PBNR45SA256G1K", match nothing in this table
// until they get a row of their own.
constexpr RuleTest rule045Row5[] = {
    exactModel("ORVIK PBNR45MB256G1K"),
};
constexpr RuleTest rule045Row6[] = {
    exactModel("ORVIK PBNR45MB256G1P"),
};
constexpr RuleTest rule045Row7[] = {
    exactModel("ORVIK PBNR45MB512G1P"),
};
constexpr RuleTest rule045Row8[] = {
    exactModel("ORVIK PBNR45SA256G1P"),
};
constexpr RuleTest rule045Row9[] = {
    exactModel("ORVIK PBNR45SA512G1P"),
};
// Row10 and Row11 have the same stem, PBNR45MB256G1, and only the tail tells them apart: "SATA
// 240GB SED" leads to O7UB_256 and "SATA 256GB" to F7UB_256. The size in the id follows the 256 of
// the stem, not the 240 of the tail.
constexpr RuleTest rule045Row10[] = {
    exactModel("ORVIK PBNR45MB256G1 SATA 240GB SED"),
};
constexpr RuleTest rule045Row11[] = {
    exactModel("ORVIK PBNR45MB256G1 SATA 256GB"),
};
constexpr RuleTest rule045Row12[] = {
    exactModel("ORVIK PBNR45MB512G1 SATA 512GB"),
};
constexpr RuleTest rule045Row13[] = {
    exactModel("ORVIK PBNR45SA256G1 SATA 256GB"),
};
constexpr RuleTest rule045Row14[] = {
    exactModel("ORVIK PBNR45SA512G1 SATA 512GB"),
};
// The same split applies to the 512 stem: this string gives O7UB_512, while Row12 with "SATA
// 512GB" gives F7UB_512. Its place after the SA rows has no effect, because no other row accepts
// the same text.
constexpr RuleTest rule045Row15[] = {
    exactModel("ORVIK PBNR45MB512G1 SATA 480GB SED"),
};
// The digit in the configId goes with the OEM: 1 for Generic, 2 for Zk, 3 for Pollimar and 7 for
// Vaskerin. The leading letter does not, as Vaskerin rows use both O7 and F7, so it has to be
// taken from the row data and not worked out from the OEM.
constexpr RuleRow rule045Rows[] = {
    {rule045Row1, {.product = &products::PellworthBinary, .productFamily = "Orvik SSD Pellworth PB Series", .oem = &oems::Generic, .configId = "O1UB_256", .protocol = &protocols::ATA, .formFactor = &form_factors::M_2}},
    {rule045Row2, {.product = &products::PellworthBinary, .productFamily = "Orvik SSD Pellworth PB Series", .oem = &oems::Generic, .configId = "O1UB_512", .protocol = &protocols::ATA, .formFactor = &form_factors::M_2}},
    {rule045Row3, {.product = &products::PellworthBinary, .productFamily = "Orvik SSD Pellworth PB Series", .oem = &oems::Generic, .configId = "O1UA_256", .protocol = &protocols::ATA, .formFactor = &form_factors::FF_2_5}},
    {rule045Row4, {.product = &products::PellworthBinary, .productFamily = "Orvik SSD Pellworth PB Series", .oem = &oems::Generic, .configId = "O1UA_512", .protocol = &protocols::ATA, .formFactor = &form_factors::FF_2_5}},
    {rule045Row5, {.product = &products::PellworthBinary, .productFamily = "Orvik SSD Pellworth PB Series", .oem = &oems::Zk, .configId = "F2UB_256", .protocol = &protocols::ATA, .formFactor = &form_factors::M_2}},
    {rule045Row6, {.product = &products::PellworthBinary, .productFamily = "Orvik SSD Pellworth PB Series", .oem = &oems::Pollimar, .configId = "O3UB_256", .protocol = &protocols::ATA, .formFactor = &form_factors::M_2}},
    {rule045Row7, {.product = &products::PellworthBinary, .productFamily = "Orvik SSD Pellworth PB Series", .oem = &oems::Pollimar, .configId = "O3UB_512", .protocol = &protocols::ATA, .formFactor = &form_factors::M_2}},
    {rule045Row8, {.product = &products::PellworthBinary, .productFamily = "Orvik SSD Pellworth PB Series", .oem = &oems::Pollimar, .configId = "O3UA_256", .protocol = &protocols::ATA, .formFactor = &form_factors::FF_2_5}},
    {rule045Row9, {.product = &products::PellworthBinary, .productFamily = "Orvik SSD Pellworth PB Series", .oem = &oems::Pollimar, .configId = "O3UA_512", .protocol = &protocols::ATA, .formFactor = &form_factors::FF_2_5}},
    {rule045Row10, {.product = &products::PellworthBinary, .productFamily = "Orvik SSD Pellworth PB Series", .oem = &oems::Vaskerin, .configId = "O7UB_256", .protocol = &protocols::ATA, .formFactor = &form_factors::M_2}},
    {rule045Row11, {.product = &products::PellworthBinary, .productFamily = "Orvik SSD Pellworth PB Series", .oem = &oems::Vaskerin, .configId = "F7UB_256", .protocol = &protocols::ATA, .formFactor = &form_factors::M_2}},
    {rule045Row12, {.product = &products::PellworthBinary, .productFamily = "Orvik SSD Pellworth PB Series", .oem = &oems::Vaskerin, .configId = "F7UB_512", .protocol = &protocols::ATA, .formFactor = &form_factors::M_2}},
    {rule045Row13, {.product = &products::PellworthBinary, .productFamily = "Orvik SSD Pellworth PB Series", .oem = &oems::Vaskerin, .configId = "F7UA_256", .protocol = &protocols::ATA, .formFactor = &form_factors::FF_2_5}},
    {rule045Row14, {.product = &products::PellworthBinary, .productFamily = "Orvik SSD Pellworth PB Series", .oem = &oems::Vaskerin, .configId = "F7UA_512", .protocol = &protocols::ATA, .formFactor = &form_factors::FF_2_5}},
    {rule045Row15, {.product = &products::PellworthBinary, .productFamily = "Orvik SSD Pellworth PB Series", .oem = &oems::Vaskerin, .configId = "O7UB_512", .protocol = &protocols::ATA, .formFactor = &form_factors::M_2}},
};
constinit const RuleTable productRule045Table{rule045Rows};

// Moravel600
constexpr RuleTest rule046Row1[] = {
    exactModel("ORVIK MOR46NVM128G1"),
};
constexpr RuleTest rule046Row2[] = {
    exactModel("ORVIK MOR46NVM256G1"),
};
constexpr RuleTest rule046Row3[] = {
    exactModel("ORVIK MOR46NVM360G1"),
};
constexpr RuleTest rule046Row4[] = {
    exactModel("ORVIK MOR46NVM512G1"),
};
constexpr RuleTest rule046Row5[] = {
    exactModel("ORVIK MOR46NVM001T1"),
};
// These rows set protocols::NVME, unlike the ATA rules around them, and share one form factor, so
// only the size part of the configId varies. 001T1 is written as P1UB_1024, while the gigabyte
// models keep their number, such as 360 in P1UB_360.
constexpr RuleRow rule046Rows[] = {
    {rule046Row1, {.product = &products::Moravel600, .productFamily = "Orvik SSD Moravel 600 Series", .oem = &oems::Generic, .configId = "P1UB_128", .protocol = &protocols::NVME, .formFactor = &form_factors::M_2}},
    {rule046Row2, {.product = &products::Moravel600, .productFamily = "Orvik SSD Moravel 600 Series", .oem = &oems::Generic, .configId = "P1UB_256", .protocol = &protocols::NVME, .formFactor = &form_factors::M_2}},
    {rule046Row3, {.product = &products::Moravel600, .productFamily = "Orvik SSD Moravel 600 Series", .oem = &oems::Generic, .configId = "P1UB_360", .protocol = &protocols::NVME, .formFactor = &form_factors::M_2}},
    {rule046Row4, {.product = &products::Moravel600, .productFamily = "Orvik SSD Moravel 600 Series", .oem = &oems::Generic, .configId = "P1UB_512", .protocol = &protocols::NVME, .formFactor = &form_factors::M_2}},
    {rule046Row5, {.product = &products::Moravel600, .productFamily = "Orvik SSD Moravel 600 Series", .oem = &oems::Generic, .configId = "P1UB_1024", .protocol = &protocols::NVME, .formFactor = &form_factors::M_2}},
};
constinit const RuleTable productRule046Table{rule046Rows};

// Enbrick
constexpr RuleTest rule047Row1[] = {
    exactModel("ORVIK ENBR47A064GXGN"),
    exactModel("ORVIK ENBR47A128GXGN"),
    exactModel("ORVIK ENBR47A240GXGN"),
    exactModel("ORVIK ENBR47A256GXGN"),
    exactModel("ORVIK ENBR47A480GXGN"),
    exactModel("ORVIK ENBR47A512GXGN"),
    exactModel("ORVIK ENBR47A960GXGN"),
    exactModel("ORVIK ENBR47A001GXGN"),
    exactModel("ORVIK ENBR47A002TBXGN"),
};
// The last two letters choose the OEM in this rule: GN is Generic, KC is Zk, PL is Pollimar and VS
// is Vaskerin. The letter after ENBR47 is independent of that and goes with the product family
// text.
constexpr RuleTest rule047Row2[] = {
    exactModel("ORVIK ENBR47A064GXKC"),
    exactModel("ORVIK ENBR47A128GXKC"),
};
constexpr RuleTest rule047Row3[] = {
    exactModel("ORVIK ENBR47A064GXPL"),
    exactModel("ORVIK ENBR47A128GXPL"),
};
// Vaskerin models are marked by the VS ending here, not by a " SATA 240GB" tail as in rules 042
// and 045. The way an OEM is spelled in a model belongs to the rule and cannot be carried over
// from another one.
constexpr RuleTest rule047Row4[] = {
    exactModel("ORVIK ENBR47A064GXVS"),
    exactModel("ORVIK ENBR47A128GXVS"),
    exactModel("ORVIK ENBR47A240GXVS"),
    exactModel("ORVIK ENBR47A256GXVS"),
};
constexpr RuleTest rule047Row5[] = {
    exactModel("ORVIK ENBR47B064GXGN"),
    exactModel("ORVIK ENBR47B128GXGN"),
    exactModel("ORVIK ENBR47B240GXGN"),
    exactModel("ORVIK ENBR47B256GXGN"),
    exactModel("ORVIK ENBR47B480GXGN"),
    exactModel("ORVIK ENBR47B512GXGN"),
};
constexpr RuleTest rule047Row6[] = {
    exactModel("ORVIK ENBR47B064GXKC"),
    exactModel("ORVIK ENBR47B128GXKC"),
};
constexpr RuleTest rule047Row7[] = {
    exactModel("ORVIK ENBR47C064GXGN"),
    exactModel("ORVIK ENBR47C128GXGN"),
    exactModel("ORVIK ENBR47C240GXGN"),
};
constexpr RuleTest rule047Row8[] = {
    exactModel("ORVIK ENBR47C064GXKC"),
    exactModel("ORVIK ENBR47C128GXKC"),
};
// The C models are listed with three capacities for PL but two for KC in Row8, so the OEM rows are
// not copies of each other. A capacity added to one row is not picked up by its neighbours.
constexpr RuleTest rule047Row9[] = {
    exactModel("ORVIK ENBR47C064GXPL"),
    exactModel("ORVIK ENBR47C128GXPL"),
    exactModel("ORVIK ENBR47C240GXPL"),
};
// With no configId in the results, a row is needed only for each pairing of family and OEM, and
// capacities are gathered inside the test arrays. "ORVIK ENBR47B128GXKC" is found in Row6, for
// instance, and gives family E47-B with oems::Zk; the 128 plays no further part.
constexpr RuleRow rule047Rows[] = {
    {rule047Row1, {.product = &products::Enbrick, .productFamily = "Orvik SSD Enbrick E47-A", .oem = &oems::Generic, .protocol = &protocols::ATA}},
    {rule047Row2, {.product = &products::Enbrick, .productFamily = "Orvik SSD Enbrick E47-A", .oem = &oems::Zk, .protocol = &protocols::ATA}},
    {rule047Row3, {.product = &products::Enbrick, .productFamily = "Orvik SSD Enbrick E47-A", .oem = &oems::Pollimar, .protocol = &protocols::ATA}},
    {rule047Row4, {.product = &products::Enbrick, .productFamily = "Orvik SSD Enbrick E47-A", .oem = &oems::Vaskerin, .protocol = &protocols::ATA}},
    {rule047Row5, {.product = &products::Enbrick, .productFamily = "Orvik SSD Enbrick E47-B", .oem = &oems::Generic, .protocol = &protocols::ATA}},
    {rule047Row6, {.product = &products::Enbrick, .productFamily = "Orvik SSD Enbrick E47-B", .oem = &oems::Zk, .protocol = &protocols::ATA}},
    {rule047Row7, {.product = &products::Enbrick, .productFamily = "Orvik SSD Enbrick E48-C", .oem = &oems::Generic, .protocol = &protocols::ATA}},
    {rule047Row8, {.product = &products::Enbrick, .productFamily = "Orvik SSD Enbrick E48-C", .oem = &oems::Zk, .protocol = &protocols::ATA}},
    {rule047Row9, {.product = &products::Enbrick, .productFamily = "Orvik SSD Enbrick E48-C", .oem = &oems::Pollimar, .protocol = &protocols::ATA}},
};
constinit const RuleTable productRule047Table{rule047Rows};

}  // namespace dravo::features::product_identifiers::quarnell_ssd
