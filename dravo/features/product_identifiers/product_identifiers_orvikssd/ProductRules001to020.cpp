// Rules 001 to 020: recognised by model number alone.
#include "dravo/features/product_identifiers/product_identifiers_orvikssd/ProductRuleTables.h"
#include "dravo/features/product_identifiers/product_identifiers_orvikssd/ProductVocabulary.h"

namespace dravo::features::product_identifiers::quarnell_ssd {

// FaldricPlus
constexpr RuleTest rule001Row1[] = {
    exactModel("ORVIK FP1080G"),
    exactModel("ORVIK FP1120G"),
    exactModel("ORVIK FP1160G"),
    exactModel("ORVIK FP1240G"),
    exactModel("ORVIK FP1256G"),
    exactModel("ORVIK FP1300G"),
    modelPrefix("ORVIK FPX00"),
    modelPrefix("ORVIK FPX01"),
    modelPrefix("ORVIK FPX02"),
    modelPrefix("ORVIK FPX03"),
    modelPrefix("ORVIK FPX04"),
    modelPrefix("ORVIK FPX05"),
    modelPrefix("ORVIK FPX06"),
    modelPrefix("ORVIK FPX07"),
    modelPrefix("ORVIK FPX08"),
    modelPrefix("ORVIK FPX09"),
    modelPrefix("ORVIK FPX10"),
    modelPrefix("ORVIK FPX11"),
    modelPrefix("ORVIK FPX12"),
    modelPrefix("ORVIK FPX13"),
    modelPrefix("ORVIK FPX14"),
    modelPrefix("ORVIK FPX15"),
    modelPrefix("ORVIK FPX16"),
    modelPrefix("ORVIK FPX17"),
    modelPrefix("ORVIK FPX18"),
    modelPrefix("ORVIK FPX19"),
    modelPrefix("ORVIK FPX20"),
    modelPrefix("ORVIK FPX21"),
    modelPrefix("ORVIK FPX22"),
    modelPrefix("ORVIK FPX23"),
    modelPrefix("ORVIK FPX24"),
    modelPrefix("ORVIK FPX25"),
    modelPrefix("ORVIK FPX26"),
    modelPrefix("ORVIK FPX27"),
    modelPrefix("ORVIK FPX28"),
    modelPrefix("ORVIK FPX29"),
    modelPrefix("ORVIK FPX30"),
    modelPrefix("ORVIK FPX31"),
    modelPrefix("ORVIK FPX32"),
    modelPrefix("ORVIK FPX33"),
};
// Only one model ends up here. ORVIK FP2080G equals none of the six exact strings in row 1, and
// after ORVIK FP it goes on with 2 and not X, so none of the 34 prefixes from FPX00 to FPX33 fits
// either. The prefixes spell out each number: ORVIK FPX33 with any ending belongs to row 1, while
// ORVIK FPX34 belongs to no row of this rule.
constexpr RuleTest rule001Row2[] = {
    exactModel("ORVIK FP2080G"),
};
// A row pairs a list of tests with the attributes to write. The tests in a list are alternatives:
// one model cannot equal two different strings, so a single hit has to be enough. Lists of
// different length fit the same row type, here 40 tests and 1, so there is no count to keep in
// step. Row 2 leaves out .oem, which stays at its default, and for that reason cannot be merged
// into row 1. Designated initialisers must follow the order in which the members are declared, or
// the row does not compile.
constexpr RuleRow rule001Rows[] = {
    {rule001Row1, {.product = &products::FaldricPlus, .productFamily = "ORVIK SSD Faldra FQ4 Series", .oem = &oems::Generic, .protocol = &protocols::SCSI}},
    {rule001Row2, {.product = &products::FaldricPlus, .productFamily = "ORVIK SSD Faldra FQ4 Series", .protocol = &protocols::SCSI}},
};
// constinit makes the compiler reject the table unless it can be built at compile time, so it is
// ready before any run-time initialiser in any file, whatever the link order. A const at namespace
// scope is private to its file unless an extern declaration comes first; ProductRules.cpp uses
// this name, so that declaration has to be visible here. The row and test arrays are constexpr at
// namespace scope: they stay private to this file and live as long as the program.
constinit const RuleTable productRule001Table{rule001Rows};

// Tumbrow
constexpr RuleTest rule002Row1[] = {
    exactModel("ORVIK SSDTB1080GA"),
    exactModel("ORVIK SSDTB1120GA"),
    exactModel("ORVIK SSDTB1160GA"),
    exactModel("ORVIK SSDTB1240GA"),
    exactModel("ORVIK SSDTB1256GA"),
};
// Has no 256 form, unlike row 1: ORVIK SSDTB1256GA is listed, ORVIK SSDTB2256GA is not and leaves
// this rule without a match. The digit after TB equals the row number throughout this rule, which
// shows at once where a model belongs.
constexpr RuleTest rule002Row2[] = {
    exactModel("ORVIK SSDTB2080GA"),
    exactModel("ORVIK SSDTB2120GA"),
    exactModel("ORVIK SSDTB2160GA"),
    exactModel("ORVIK SSDTB2240GA"),
};
constexpr RuleTest rule002Row3[] = {
    exactModel("ORVIK SSDTB3080GA"),
    exactModel("ORVIK SSDTB3120GA"),
    exactModel("ORVIK SSDTB3160GA"),
    exactModel("ORVIK SSDTB3240GA"),
    exactModel("ORVIK SSDTB3256GA"),
};
// Of the eight lists only 1 and 3 hold a 256 model, so this one is back to four strings. A list
// cannot be derived from its neighbour by changing the digit, because the sets of models differ.
constexpr RuleTest rule002Row4[] = {
    exactModel("ORVIK SSDTB4080GA"),
    exactModel("ORVIK SSDTB4120GA"),
    exactModel("ORVIK SSDTB4160GA"),
    exactModel("ORVIK SSDTB4240GA"),
};
constexpr RuleTest rule002Row5[] = {
    exactModel("ORVIK SSDTB5080GA"),
    exactModel("ORVIK SSDTB5120GA"),
    exactModel("ORVIK SSDTB5160GA"),
    exactModel("ORVIK SSDTB5240GA"),
};
constexpr RuleTest rule002Row6[] = {
    exactModel("ORVIK SSDTB6080GA"),
    exactModel("ORVIK SSDTB6120GA"),
    exactModel("ORVIK SSDTB6160GA"),
    exactModel("ORVIK SSDTB6240GA"),
};
constexpr RuleTest rule002Row7[] = {
    exactModel("ORVIK SSDTB7080GA"),
    exactModel("ORVIK SSDTB7120GA"),
    exactModel("ORVIK SSDTB7160GA"),
    exactModel("ORVIK SSDTB7240GA"),
};
// Rows 5 to 8 use the same four forms, 080, 120, 160 and 240, each behind its own digit.
constexpr RuleTest rule002Row8[] = {
    exactModel("ORVIK SSDTB8080GA"),
    exactModel("ORVIK SSDTB8120GA"),
    exactModel("ORVIK SSDTB8160GA"),
    exactModel("ORVIK SSDTB8240GA"),
};
// The rows come in pairs that write the same attributes: 1 and 2, 3 and 4, 5 and 6, 7 and 8. Only
// .oem changes from pair to pair. Traced for ORVIK SSDTB5160GA: rows 1 to 4 hold no equal string,
// row 5 does, so the device gets Tumbrow, oems::Pollimar and protocols::ATA. The 34 models are all
// different, so the order of the rows has no effect on the result; it would begin to matter if a
// model were listed in two rows, as the earlier one would win.
constexpr RuleRow rule002Rows[] = {
    {rule002Row1, {.product = &products::Tumbrow, .productFamily = "ORVIK SSD Tumber TB8 Series", .oem = &oems::Generic, .protocol = &protocols::ATA}},
    {rule002Row2, {.product = &products::Tumbrow, .productFamily = "ORVIK SSD Tumber TB8 Series", .oem = &oems::Generic, .protocol = &protocols::ATA}},
    {rule002Row3, {.product = &products::Tumbrow, .productFamily = "ORVIK SSD Tumber TB8 Series", .oem = &oems::Zk, .protocol = &protocols::ATA}},
    {rule002Row4, {.product = &products::Tumbrow, .productFamily = "ORVIK SSD Tumber TB8 Series", .oem = &oems::Zk, .protocol = &protocols::ATA}},
    {rule002Row5, {.product = &products::Tumbrow, .productFamily = "ORVIK SSD Tumber TB8 Series", .oem = &oems::Pollimar, .protocol = &protocols::ATA}},
    {rule002Row6, {.product = &products::Tumbrow, .productFamily = "ORVIK SSD Tumber TB8 Series", .oem = &oems::Pollimar, .protocol = &protocols::ATA}},
    {rule002Row7, {.product = &products::Tumbrow, .productFamily = "ORVIK SSD Tumber TB8 Series", .oem = &oems::Vaskerin, .protocol = &protocols::ATA}},
    {rule002Row8, {.product = &products::Tumbrow, .productFamily = "ORVIK SSD Tumber TB8 Series", .oem = &oems::Vaskerin, .protocol = &protocols::ATA}},
};
constinit const RuleTable productRule002Table{rule002Rows};

// Dantrevo
constexpr RuleTest rule003Row1[] = {
    exactModel("ORVIK SSDDV1080GA"),
    exactModel("ORVIK SSDDV1120GA"),
    exactModel("ORVIK SSDDV1160GA"),
    exactModel("ORVIK SSDDV1240GA"),
};
// One row is enough, because the four models share all their attributes. Among rules 001 to 020,
// .lsi appears in 003, 004, 010 and 020, each time as true and each time beside protocols::ATA.
// The other rules do not write false; they leave the member out, so it has its default there.
constexpr RuleRow rule003Rows[] = {
    {rule003Row1, {.product = &products::Dantrevo, .productFamily = "ORVIK SSD Danvik DV2 Series", .oem = &oems::Generic, .lsi = true, .protocol = &protocols::ATA}},
};
constinit const RuleTable productRule003Table{rule003Rows};

// Nimbrel
constexpr RuleTest rule004Row1[] = {
    exactModel("ORVIK SSDNB1080GA"),
    exactModel("ORVIK SSDNB1120GA"),
    exactModel("ORVIK SSDNB1160GA"),
    exactModel("ORVIK SSDNB1240GA"),
    exactModel("ORVIK SSDNB1256GA"),
    exactModel("ORVIK SSDNB1300GA"),
};
// A list of its own because a row carries only one .oem value. ORVIK SSDNB1080GA and ORVIK
// SSDNB2080GA differ in a single digit, yet they need different OEMs and so cannot share a list.
constexpr RuleTest rule004Row2[] = {
    exactModel("ORVIK SSDNB2080GA"),
    exactModel("ORVIK SSDNB2120GA"),
    exactModel("ORVIK SSDNB2160GA"),
    exactModel("ORVIK SSDNB2240GA"),
    exactModel("ORVIK SSDNB2256GA"),
    exactModel("ORVIK SSDNB2300GA"),
};
constexpr RuleTest rule004Row3[] = {
    exactModel("ORVIK SSDNB3080GA"),
    exactModel("ORVIK SSDNB3120GA"),
    exactModel("ORVIK SSDNB3160GA"),
    exactModel("ORVIK SSDNB3240GA"),
    exactModel("ORVIK SSDNB3256GA"),
    exactModel("ORVIK SSDNB3300GA"),
};
// Three rows of six models each that agree in everything but .oem. ORVIK SSDNB3300GA, for example,
// misses rows 1 and 2 because of its 3, matches row 3 and gets oems::Pollimar. The rows share no
// common part, so a change to the family name or to .lsi has to be made three times; otherwise
// devices of one product would be described differently depending on the OEM.
constexpr RuleRow rule004Rows[] = {
    {rule004Row1, {.product = &products::Nimbrel, .productFamily = "ORVIK SSD Nimra NB6 Series", .oem = &oems::Generic, .lsi = true, .protocol = &protocols::ATA}},
    {rule004Row2, {.product = &products::Nimbrel, .productFamily = "ORVIK SSD Nimra NB6 Series", .oem = &oems::Zk, .lsi = true, .protocol = &protocols::ATA}},
    {rule004Row3, {.product = &products::Nimbrel, .productFamily = "ORVIK SSD Nimra NB6 Series", .oem = &oems::Pollimar, .lsi = true, .protocol = &protocols::ATA}},
};
constinit const RuleTable productRule004Table{rule004Rows};

// Boskery
constexpr RuleTest rule005Row1[] = {
    exactModel("ORVIK SSDBK1080GA"),
    exactModel("ORVIK SSDBK1120GA"),
    exactModel("ORVIK SSDBK1160GA"),
};
// Two models against three in row 1. The 160 form has no counterpart here, so ORVIK SSDBK1160GA is
// found and ORVIK SSDBK2160GA is not.
constexpr RuleTest rule005Row2[] = {
    exactModel("ORVIK SSDBK2080GA"),
    exactModel("ORVIK SSDBK2120GA"),
};
// The protocol is ATA as in rule 004, but .lsi is left out of both rows. The flag therefore does
// not follow from the protocol and has to be stated in each row that needs it.
constexpr RuleRow rule005Rows[] = {
    {rule005Row1, {.product = &products::Boskery, .productFamily = "ORVIK SSD Bosk BK3 Series", .oem = &oems::Generic, .protocol = &protocols::ATA}},
    {rule005Row2, {.product = &products::Boskery, .productFamily = "ORVIK SSD Bosk BK3 Series", .oem = &oems::Zk, .protocol = &protocols::ATA}},
};
constinit const RuleTable productRule005Table{rule005Rows};

// Norvalis
constexpr RuleTest rule006Row1[] = {
    exactModel("ORVIK SSDNV1080GA"),
    exactModel("ORVIK SSDNV1120GA"),
    exactModel("ORVIK SSDNV1160GA"),
    exactModel("ORVIK SSDNV1240GA"),
    exactModel("ORVIK SSDNV1256GA"),
    exactModel("ORVIK SSDNV1300GA"),
    exactModel("ORVIK SSDNV1400GA"),
    exactModel("ORVIK SSDNV1480GA"),
    exactModel("ORVIK SSDNV1512GA"),
    exactModel("ORVIK SSDNV1600GA"),
    exactModel("ORVIK SSDNV1800GA"),
};
// Eleven models lead to one set of attributes. The list ends with the 800 form, so ORVIK
// SSDNV1800GA matches and ORVIK SSDNV1960GA does not; an exact test gives nothing to a model that
// is merely similar. The row names neither .configId nor .formFactor, so a match here carries no
// value of its own for them.
constexpr RuleRow rule006Rows[] = {
    {rule006Row1, {.product = &products::Norvalis, .productFamily = "ORVIK SSD Norva NV9 Series", .oem = &oems::Generic, .protocol = &protocols::NVMe}},
};
constinit const RuleTable productRule006Table{rule006Rows};

// Tindrel
constexpr RuleTest rule007Row1[] = {
    exactModel("ORVIK SSDTD1080GA"),
    exactModel("ORVIK SSDTD1120GA"),
    exactModel("ORVIK SSDTD1160GA"),
    exactModel("ORVIK SSDTD1240GA"),
    exactModel("ORVIK SSDTD1256GA"),
    exactModel("ORVIK SSDTD1300GA"),
    exactModel("ORVIK SSDTD1400GA"),
    exactModel("ORVIK SSDTD1480GA"),
    exactModel("ORVIK SSDTD1512GA"),
    exactModel("ORVIK SSDTD1600GA"),
    exactModel("ORVIK SSDTD1800GA"),
};
// Twelve models against eleven in row 1. The 960 form starts with this row: ORVIK SSDTD2960GA is
// listed, ORVIK SSDTD1960GA is in no row.
constexpr RuleTest rule007Row2[] = {
    exactModel("ORVIK SSDTD2080GA"),
    exactModel("ORVIK SSDTD2120GA"),
    exactModel("ORVIK SSDTD2160GA"),
    exactModel("ORVIK SSDTD2240GA"),
    exactModel("ORVIK SSDTD2256GA"),
    exactModel("ORVIK SSDTD2300GA"),
    exactModel("ORVIK SSDTD2400GA"),
    exactModel("ORVIK SSDTD2480GA"),
    exactModel("ORVIK SSDTD2512GA"),
    exactModel("ORVIK SSDTD2600GA"),
    exactModel("ORVIK SSDTD2800GA"),
    exactModel("ORVIK SSDTD2960GA"),
};
constexpr RuleTest rule007Row3[] = {
    exactModel("ORVIK SSDTD3080GA"),
    exactModel("ORVIK SSDTD3120GA"),
    exactModel("ORVIK SSDTD3160GA"),
    exactModel("ORVIK SSDTD3240GA"),
    exactModel("ORVIK SSDTD3256GA"),
    exactModel("ORVIK SSDTD3300GA"),
    exactModel("ORVIK SSDTD3400GA"),
    exactModel("ORVIK SSDTD3480GA"),
    exactModel("ORVIK SSDTD3512GA"),
    exactModel("ORVIK SSDTD3600GA"),
    exactModel("ORVIK SSDTD3800GA"),
    exactModel("ORVIK SSDTD3960GA"),
};
// Rows 2, 3 and 4 hold the same twelve forms behind their own digit, so a form added to one of
// them usually raises the question of the other two. With the eleven of row 1 the rule knows 47
// models.
constexpr RuleTest rule007Row4[] = {
    exactModel("ORVIK SSDTD4080GA"),
    exactModel("ORVIK SSDTD4120GA"),
    exactModel("ORVIK SSDTD4160GA"),
    exactModel("ORVIK SSDTD4240GA"),
    exactModel("ORVIK SSDTD4256GA"),
    exactModel("ORVIK SSDTD4300GA"),
    exactModel("ORVIK SSDTD4400GA"),
    exactModel("ORVIK SSDTD4480GA"),
    exactModel("ORVIK SSDTD4512GA"),
    exactModel("ORVIK SSDTD4600GA"),
    exactModel("ORVIK SSDTD4800GA"),
    exactModel("ORVIK SSDTD4960GA"),
};
// The digit after TD settles two attributes here, the OEM and the form factor. Row 1 writes
// M_2_42mm, rows 2 to 4 write M_2_80mm, so moving a model between row 1 and another row changes
// its form factor too. Traced for ORVIK SSDTD3512GA: it equals none of the 11 strings of row 1 and
// none of the 12 of row 2, is found in row 3, and gets oems::Pollimar with M_2_80mm.
constexpr RuleRow rule007Rows[] = {
    {rule007Row1, {.product = &products::Tindrel, .productFamily = "ORVIK SSD Tindra TD4 Series", .oem = &oems::Generic, .protocol = &protocols::NVME, .formFactor = &form_factors::M_2_42mm}},
    {rule007Row2, {.product = &products::Tindrel, .productFamily = "ORVIK SSD Tindra TD4 Series", .oem = &oems::Zk, .protocol = &protocols::NVME, .formFactor = &form_factors::M_2_80mm}},
    {rule007Row3, {.product = &products::Tindrel, .productFamily = "ORVIK SSD Tindra TD4 Series", .oem = &oems::Pollimar, .protocol = &protocols::NVME, .formFactor = &form_factors::M_2_80mm}},
    {rule007Row4, {.product = &products::Tindrel, .productFamily = "ORVIK SSD Tindra TD4 Series", .oem = &oems::Vaskerin, .protocol = &protocols::NVME, .formFactor = &form_factors::M_2_80mm}},
};
constinit const RuleTable productRule007Table{rule007Rows};

// Nostrel
constexpr RuleTest rule008Row1[] = {
    exactModel("ORVIK  SSDNS1080GA"),
    exactModel("ORVIK  SSDNS1120GA"),
    exactModel("ORVIK  SSDNS1160GA"),
    exactModel("ORVIK  SSDNS1240GA"),
    exactModel("ORVIK  SSDNS1256GA"),
    exactModel("ORVIK  SSDNS1300GA"),
    exactModel("ORVIK  SSDNS1400GA"),
    exactModel("ORVIK  SSDNS1480GA"),
    exactModel("ORVIK  SSDNS1512GA"),
    exactModel("ORVIK  SSDNS1600GA"),
    exactModel("ORVIK  SSDNS1800GA"),
    exactModel("ORVIK  SSDNS1960GA"),
    exactModel("ORVIK  SSDNS11T0A"),
    exactModel("ORVIK  SSDNS11T2A"),
    exactModel("ORVIK  SSDNS11T6A"),
    exactModel("ORVIK  SSDNS11T9A"),
};
// The sixteen strings have two spaces after ORVIK, where those of rules 001 to 007 have one. The
// spaces are part of the text handed to exactModel, so joining them in a tidy-up would change what
// is compared; rule 019 is written in the same way. Twelve strings end in GA, and four have a T
// form such as 11T0A, in which the first 1 is the row digit and 1T0 the form.
constexpr RuleRow rule008Rows[] = {
    {rule008Row1, {.product = &products::Nostrel, .productFamily = "ORVIK SSD Nostra NS7 Series", .oem = &oems::Generic, .protocol = &protocols::ATA}},
};
constinit const RuleTable productRule008Table{rule008Rows};

// TovrinPlusDP
constexpr RuleTest rule009Row1[] = {
    exactModel("ORVIK SSDTV1080GA"),
    exactModel("ORVIK SSDTV1120GA"),
};
// Apart from the digit after TV this list is the same as row 1. It is separate because its row
// names an OEM and the other does not.
constexpr RuleTest rule009Row2[] = {
    exactModel("ORVIK SSDTV2080GA"),
    exactModel("ORVIK SSDTV2120GA"),
};
// Here the first row is the one without .oem, whereas in rule 001 it is the second. ORVIK
// SSDTV1120GA is given product, family and protocol only, while ORVIK SSDTV2120GA is given
// oems::Generic as well. Generic is a value that gets named, not another way of leaving the member
// out, so adding it to row 1 for symmetry would change what that row says.
constexpr RuleRow rule009Rows[] = {
    {rule009Row1, {.product = &products::TovrinPlusDP, .productFamily = "ORVIK SSD Tovra TV2 Dual Port Series", .protocol = &protocols::NVME}},
    {rule009Row2, {.product = &products::TovrinPlusDP, .productFamily = "ORVIK SSD Tovra TV2 Dual Port Series", .oem = &oems::Generic, .protocol = &protocols::NVME}},
};
constinit const RuleTable productRule009Table{rule009Rows};

// Lostravo
constexpr RuleTest rule010Row1[] = {
    exactModel("ORVIK SSDLV1080GA"),
    exactModel("ORVIK SSDLV1120GA"),
    exactModel("ORVIK SSDLV1160GA"),
    exactModel("ORVIK SSDLV1240GA"),
    exactModel("ORVIK SSDLV1256GA"),
    exactModel("ORVIK SSDLV1300GA"),
    exactModel("ORVIK SSDLV1400GA"),
};
// The same seven forms as row 1 and the same OEM. The list is separate because these models carry
// the configId 10214, and a row has room for only one.
constexpr RuleTest rule010Row2[] = {
    exactModel("ORVIK SSDLV2080GA"),
    exactModel("ORVIK SSDLV2120GA"),
    exactModel("ORVIK SSDLV2160GA"),
    exactModel("ORVIK SSDLV2240GA"),
    exactModel("ORVIK SSDLV2256GA"),
    exactModel("ORVIK SSDLV2300GA"),
    exactModel("ORVIK SSDLV2400GA"),
};
// Third list for the same OEM, this time for configId 10215. Without that member rows 1 to 3 could
// be a single row of 21 models.
constexpr RuleTest rule010Row3[] = {
    exactModel("ORVIK SSDLV3080GA"),
    exactModel("ORVIK SSDLV3120GA"),
    exactModel("ORVIK SSDLV3160GA"),
    exactModel("ORVIK SSDLV3240GA"),
    exactModel("ORVIK SSDLV3256GA"),
    exactModel("ORVIK SSDLV3300GA"),
    exactModel("ORVIK SSDLV3400GA"),
};
constexpr RuleTest rule010Row4[] = {
    exactModel("ORVIK SSDLV4080GA"),
    exactModel("ORVIK SSDLV4120GA"),
    exactModel("ORVIK SSDLV4160GA"),
    exactModel("ORVIK SSDLV4240GA"),
    exactModel("ORVIK SSDLV4256GA"),
    exactModel("ORVIK SSDLV4300GA"),
    exactModel("ORVIK SSDLV4400GA"),
};
// Rows 5 to 8 hold six models where rows 1 to 4 hold seven: the 400 form is absent from here on.
// ORVIK SSDLV4400GA is found in row 4, but ORVIK SSDLV5400GA falls through all eight rows.
constexpr RuleTest rule010Row5[] = {
    exactModel("ORVIK SSDLV5080GA"),
    exactModel("ORVIK SSDLV5120GA"),
    exactModel("ORVIK SSDLV5160GA"),
    exactModel("ORVIK SSDLV5240GA"),
    exactModel("ORVIK SSDLV5256GA"),
    exactModel("ORVIK SSDLV5300GA"),
};
constexpr RuleTest rule010Row6[] = {
    exactModel("ORVIK SSDLV6080GA"),
    exactModel("ORVIK SSDLV6120GA"),
    exactModel("ORVIK SSDLV6160GA"),
    exactModel("ORVIK SSDLV6240GA"),
    exactModel("ORVIK SSDLV6256GA"),
    exactModel("ORVIK SSDLV6300GA"),
};
constexpr RuleTest rule010Row7[] = {
    exactModel("ORVIK SSDLV7080GA"),
    exactModel("ORVIK SSDLV7120GA"),
    exactModel("ORVIK SSDLV7160GA"),
    exactModel("ORVIK SSDLV7240GA"),
    exactModel("ORVIK SSDLV7256GA"),
    exactModel("ORVIK SSDLV7300GA"),
};
constexpr RuleTest rule010Row8[] = {
    exactModel("ORVIK SSDLV8080GA"),
    exactModel("ORVIK SSDLV8120GA"),
    exactModel("ORVIK SSDLV8160GA"),
    exactModel("ORVIK SSDLV8240GA"),
    exactModel("ORVIK SSDLV8256GA"),
    exactModel("ORVIK SSDLV8300GA"),
};
// The digit after LV picks the row, and the row picks the OEM and in two cases a configId. ORVIK
// SSDLV1240GA gets oems::Pollimar without a configId, ORVIK SSDLV2240GA the same OEM with 10214,
// and ORVIK SSDLV3240GA the same OEM with 10215. The ids are string literals, so they are text and
// not numbers, like the ids with letters in rule 016. Rows 4 to 8 differ from each other by OEM
// alone, and all eight rows set .lsi. The rule holds 52 models, none of them twice.
constexpr RuleRow rule010Rows[] = {
    {rule010Row1, {.product = &products::Lostravo, .productFamily = "ORVIK SSD Lostra LV5 Series", .oem = &oems::Pollimar, .lsi = true, .protocol = &protocols::ATA}},
    {rule010Row2, {.product = &products::Lostravo, .productFamily = "ORVIK SSD Lostra LV5 Series", .oem = &oems::Pollimar, .configId = "10214", .lsi = true, .protocol = &protocols::ATA}},
    {rule010Row3, {.product = &products::Lostravo, .productFamily = "ORVIK SSD Lostra LV5 Series", .oem = &oems::Pollimar, .configId = "10215", .lsi = true, .protocol = &protocols::ATA}},
    {rule010Row4, {.product = &products::Lostravo, .productFamily = "ORVIK SSD Lostra LV5 Series", .oem = &oems::Oskavel, .lsi = true, .protocol = &protocols::ATA}},
    {rule010Row5, {.product = &products::Lostravo, .productFamily = "ORVIK SSD Lostra LV5 Series", .oem = &oems::Generic, .lsi = true, .protocol = &protocols::ATA}},
    {rule010Row6, {.product = &products::Lostravo, .productFamily = "ORVIK SSD Lostra LV5 Series", .oem = &oems::Zk, .lsi = true, .protocol = &protocols::ATA}},
    {rule010Row7, {.product = &products::Lostravo, .productFamily = "ORVIK SSD Lostra LV5 Series", .oem = &oems::Vaskerin, .lsi = true, .protocol = &protocols::ATA}},
    {rule010Row8, {.product = &products::Lostravo, .productFamily = "ORVIK SSD Lostra LV5 Series", .oem = &oems::Ulvana, .lsi = true, .protocol = &protocols::ATA}},
};
constinit const RuleTable productRule010Table{rule010Rows};

// Lessivar
constexpr RuleTest rule011Row1[] = {
    exactModel("ORVIK SSDLS1080GA"),
    exactModel("ORVIK SSDLS1120GA"),
    exactModel("ORVIK SSDLS1160GA"),
    exactModel("ORVIK SSDLS1240GA"),
    exactModel("ORVIK SSDLS1256GA"),
    exactModel("ORVIK SSDLS1300GA"),
    exactModel("ORVIK SSDLS1400GA"),
    exactModel("ORVIK SSDLS1480GA"),
    exactModel("ORVIK SSDLS1512GA"),
    exactModel("ORVIK SSDLS1600GA"),
    exactModel("ORVIK SSDLS1800GA"),
    exactModel("ORVIK SSDLS1960GA"),
    exactModel("ORVIK SSDLS11T0A"),
    exactModel("ORVIK SSDLS11T2A"),
    exactModel("ORVIK SSDLS11T6A"),
    exactModel("ORVIK SSDLS11T9A"),
    exactModel("ORVIK SSDLS12T0A"),
    exactModel("ORVIK SSDLS13T2A"),
    exactModel("ORVIK SSDLS13T8A"),
    exactModel("ORVIK SSDLS14T0A"),
    exactModel("ORVIK SSDLS17T6A"),
    exactModel("ORVIK SSDLS18T0A"),
    exactModel("ORVIK SSDLS1080GB"),
    exactModel("ORVIK SSDLS1120GB"),
    exactModel("ORVIK SSDLS1160GB"),
    exactModel("ORVIK SSDLS1240GB"),
    exactModel("ORVIK SSDLS1256GB"),
    exactModel("ORVIK SSDLS1300GB"),
    exactModel("ORVIK SSDLS1400GB"),
    exactModel("ORVIK SSDLS1480GB"),
    exactModel("ORVIK SSDLS1512GB"),
    exactModel("ORVIK SSDLS1600GB"),
    exactModel("ORVIK SSDLS1800GB"),
    exactModel("ORVIK SSDLS1960GB"),
    exactModel("ORVIK SSDLS11T0B"),
};
// Repeats row 1 string for string with a 2 as the row digit, 35 models in each. Three shapes are
// mixed: twelve ending in GA, ten T forms ending in A, and thirteen ending in B. The last letter
// counts. ORVIK SSDLS22T0A is listed while ORVIK SSDLS22T0B is not, because 21T0B is the only T
// form in this list that ends in B.
constexpr RuleTest rule011Row2[] = {
    exactModel("ORVIK SSDLS2080GA"),
    exactModel("ORVIK SSDLS2120GA"),
    exactModel("ORVIK SSDLS2160GA"),
    exactModel("ORVIK SSDLS2240GA"),
    exactModel("ORVIK SSDLS2256GA"),
    exactModel("ORVIK SSDLS2300GA"),
    exactModel("ORVIK SSDLS2400GA"),
    exactModel("ORVIK SSDLS2480GA"),
    exactModel("ORVIK SSDLS2512GA"),
    exactModel("ORVIK SSDLS2600GA"),
    exactModel("ORVIK SSDLS2800GA"),
    exactModel("ORVIK SSDLS2960GA"),
    exactModel("ORVIK SSDLS21T0A"),
    exactModel("ORVIK SSDLS21T2A"),
    exactModel("ORVIK SSDLS21T6A"),
    exactModel("ORVIK SSDLS21T9A"),
    exactModel("ORVIK SSDLS22T0A"),
    exactModel("ORVIK SSDLS23T2A"),
    exactModel("ORVIK SSDLS23T8A"),
    exactModel("ORVIK SSDLS24T0A"),
    exactModel("ORVIK SSDLS27T6A"),
    exactModel("ORVIK SSDLS28T0A"),
    exactModel("ORVIK SSDLS2080GB"),
    exactModel("ORVIK SSDLS2120GB"),
    exactModel("ORVIK SSDLS2160GB"),
    exactModel("ORVIK SSDLS2240GB"),
    exactModel("ORVIK SSDLS2256GB"),
    exactModel("ORVIK SSDLS2300GB"),
    exactModel("ORVIK SSDLS2400GB"),
    exactModel("ORVIK SSDLS2480GB"),
    exactModel("ORVIK SSDLS2512GB"),
    exactModel("ORVIK SSDLS2600GB"),
    exactModel("ORVIK SSDLS2800GB"),
    exactModel("ORVIK SSDLS2960GB"),
    exactModel("ORVIK SSDLS21T0B"),
};
// The rows differ in two members: row 2 adds .oem and .formFactor, row 1 has neither. ORVIK
// SSDLS1512GB and ORVIK SSDLS2512GB therefore agree in product, family and protocol, but only the
// second is given oems::Generic and FF_2280. Among rules 001 to 020 this is the only one in which
// .formFactor is present in one row and absent from another.
constexpr RuleRow rule011Rows[] = {
    {rule011Row1, {.product = &products::Lessivar, .productFamily = "ORVIK SSD Lessa LS1 Series", .protocol = &protocols::UART}},
    {rule011Row2, {.product = &products::Lessivar, .productFamily = "ORVIK SSD Lessa LS1 Series", .oem = &oems::Generic, .protocol = &protocols::UART, .formFactor = &form_factors::FF_2280}},
};
constinit const RuleTable productRule011Table{rule011Rows};

// Selvatch
constexpr RuleTest rule012Row1[] = {
    exactModel("ORVIK SSDSV1080GA"),
    exactModel("ORVIK SSDSV1120GA"),
    exactModel("ORVIK SSDSV1160GA"),
    exactModel("ORVIK SSDSV1240GA"),
};
// With a single row, a model either brings all four values or the rule has nothing to write. The
// letters after SSD carry the whole distinction from rule 009: ORVIK SSDSV1080GA and ORVIK
// SSDTV1080GA differ in one letter and lead to different products and different protocols.
constexpr RuleRow rule012Rows[] = {
    {rule012Row1, {.product = &products::Selvatch, .productFamily = "ORVIK SSD Selva SV3 Series", .oem = &oems::Generic, .protocol = &protocols::ATA}},
};
constinit const RuleTable productRule012Table{rule012Rows};

// MordaneRefreshDP
constexpr RuleTest rule013Row1[] = {
    exactModel("ORVIK SSDMD1080GA"),
    exactModel("ORVIK SSDMD1120GA"),
    exactModel("ORVIK SSDMD1160GA"),
    exactModel("ORVIK SSDMD1240GA"),
    exactModel("ORVIK SSDMD1256GA"),
    exactModel("ORVIK SSDMD1300GA"),
    exactModel("ORVIK SSDMD1400GA"),
    exactModel("ORVIK SSDMD1480GA"),
    exactModel("ORVIK SSDMD1512GA"),
    exactModel("ORVIK SSDMD1600GA"),
    exactModel("ORVIK SSDMD1800GA"),
    exactModel("ORVIK SSDMD1960GA"),
    exactModel("ORVIK SSDMD11T0A"),
    exactModel("ORVIK SSDMD11T2A"),
    exactModel("ORVIK SSDMD11T6A"),
    exactModel("ORVIK SSDMD11T9A"),
    exactModel("ORVIK SSDMD12T0A"),
};
// Seventeen models, as in rows 1 and 3: twelve G forms and the T forms 1T0, 1T2, 1T6, 1T9 and 2T0.
// In ORVIK SSDMD21T0A the 2 is the row digit and 1T0 the form, while in ORVIK SSDMD22T0A the form
// is 2T0. Reading the two leading digits as one number would put a model in the wrong list.
constexpr RuleTest rule013Row2[] = {
    exactModel("ORVIK SSDMD2080GA"),
    exactModel("ORVIK SSDMD2120GA"),
    exactModel("ORVIK SSDMD2160GA"),
    exactModel("ORVIK SSDMD2240GA"),
    exactModel("ORVIK SSDMD2256GA"),
    exactModel("ORVIK SSDMD2300GA"),
    exactModel("ORVIK SSDMD2400GA"),
    exactModel("ORVIK SSDMD2480GA"),
    exactModel("ORVIK SSDMD2512GA"),
    exactModel("ORVIK SSDMD2600GA"),
    exactModel("ORVIK SSDMD2800GA"),
    exactModel("ORVIK SSDMD2960GA"),
    exactModel("ORVIK SSDMD21T0A"),
    exactModel("ORVIK SSDMD21T2A"),
    exactModel("ORVIK SSDMD21T6A"),
    exactModel("ORVIK SSDMD21T9A"),
    exactModel("ORVIK SSDMD22T0A"),
};
constexpr RuleTest rule013Row3[] = {
    exactModel("ORVIK SSDMD3080GA"),
    exactModel("ORVIK SSDMD3120GA"),
    exactModel("ORVIK SSDMD3160GA"),
    exactModel("ORVIK SSDMD3240GA"),
    exactModel("ORVIK SSDMD3256GA"),
    exactModel("ORVIK SSDMD3300GA"),
    exactModel("ORVIK SSDMD3400GA"),
    exactModel("ORVIK SSDMD3480GA"),
    exactModel("ORVIK SSDMD3512GA"),
    exactModel("ORVIK SSDMD3600GA"),
    exactModel("ORVIK SSDMD3800GA"),
    exactModel("ORVIK SSDMD3960GA"),
    exactModel("ORVIK SSDMD31T0A"),
    exactModel("ORVIK SSDMD31T2A"),
    exactModel("ORVIK SSDMD31T6A"),
    exactModel("ORVIK SSDMD31T9A"),
    exactModel("ORVIK SSDMD32T0A"),
};
// Only .oem separates the rows. The strings are close to those of rule 017 but do not meet them:
// ORVIK SSDMD3160GA and ORVIK SSDMP3160GA differ in one letter. The first is found here in row 3
// and gets oems::Pruvelle, the second is found in row 3 of rule 017 and gets oems::Generic. A row
// number or leading digit thus stands for an OEM only within its own rule.
constexpr RuleRow rule013Rows[] = {
    {rule013Row1, {.product = &products::MordaneRefreshDP, .productFamily = "ORVIK SSD Mordra MR6 Dual Port Series", .oem = &oems::Generic, .protocol = &protocols::NVME}},
    {rule013Row2, {.product = &products::MordaneRefreshDP, .productFamily = "ORVIK SSD Mordra MR6 Dual Port Series", .oem = &oems::Ostravel, .protocol = &protocols::NVME}},
    {rule013Row3, {.product = &products::MordaneRefreshDP, .productFamily = "ORVIK SSD Mordra MR6 Dual Port Series", .oem = &oems::Pruvelle, .protocol = &protocols::NVME}},
};
constinit const RuleTable productRule013Table{rule013Rows};

// Suvany
constexpr RuleTest rule014Row1[] = {
    exactModel("ORVIK SSDSU1080GA"),
    exactModel("ORVIK SSDSU1120GA"),
    exactModel("ORVIK SSDSU1160GA"),
    exactModel("ORVIK SSDSU1240GA"),
    exactModel("ORVIK SSDSU1256GA"),
    exactModel("ORVIK SSDSU1300GA"),
    exactModel("ORVIK SSDSU1400GA"),
    exactModel("ORVIK SSDSU1480GA"),
    exactModel("ORVIK SSDSU1512GA"),
    exactModel("ORVIK SSDSU1600GA"),
    exactModel("ORVIK SSDSU1800GA"),
    exactModel("ORVIK SSDSU1960GA"),
    exactModel("ORVIK SSDSU11T0A"),
    exactModel("ORVIK SSDSU11T2A"),
};
// Fourteen models. The T forms stop at 1T2, so ORVIK SSDSU11T2A matches and ORVIK SSDSU11T6A does
// not, although rules 013 and 015 list that form for their own products.
constexpr RuleRow rule014Rows[] = {
    {rule014Row1, {.product = &products::Suvany, .productFamily = "ORVIK SSD Suva SU7 Series", .oem = &oems::Generic, .protocol = &protocols::NVME}},
};
constinit const RuleTable productRule014Table{rule014Rows};

// Gorvaine
constexpr RuleTest rule015Row1[] = {
    exactModel("ORVIK SSDGV1080GA"),
    exactModel("ORVIK SSDGV1120GA"),
    exactModel("ORVIK SSDGV1160GA"),
    exactModel("ORVIK SSDGV1240GA"),
    exactModel("ORVIK SSDGV1256GA"),
    exactModel("ORVIK SSDGV1300GA"),
    exactModel("ORVIK SSDGV1400GA"),
    exactModel("ORVIK SSDGV1480GA"),
    exactModel("ORVIK SSDGV1512GA"),
    exactModel("ORVIK SSDGV1600GA"),
    exactModel("ORVIK SSDGV1800GA"),
    exactModel("ORVIK SSDGV1960GA"),
    exactModel("ORVIK SSDGV11T0A"),
    exactModel("ORVIK SSDGV11T2A"),
    exactModel("ORVIK SSDGV11T6A"),
    exactModel("ORVIK SSDGV11T9A"),
    exactModel("ORVIK SSDGV12T0A"),
    exactModel("ORVIK SSDGV13T2A"),
    exactModel("ORVIK SSDGV13T8A"),
    exactModel("ORVIK SSDGV14T0A"),
    exactModel("ORVIK SSDGV17T6A"),
    exactModel("ORVIK SSDGV18T0A"),
};
// Twenty-two models, the same forms as in rows 1, 4, 5, 6 and 7 behind another digit. The T forms
// reach 8T0 here, and unlike in rule 011 there are no strings ending in B.
constexpr RuleTest rule015Row2[] = {
    exactModel("ORVIK SSDGV2080GA"),
    exactModel("ORVIK SSDGV2120GA"),
    exactModel("ORVIK SSDGV2160GA"),
    exactModel("ORVIK SSDGV2240GA"),
    exactModel("ORVIK SSDGV2256GA"),
    exactModel("ORVIK SSDGV2300GA"),
    exactModel("ORVIK SSDGV2400GA"),
    exactModel("ORVIK SSDGV2480GA"),
    exactModel("ORVIK SSDGV2512GA"),
    exactModel("ORVIK SSDGV2600GA"),
    exactModel("ORVIK SSDGV2800GA"),
    exactModel("ORVIK SSDGV2960GA"),
    exactModel("ORVIK SSDGV21T0A"),
    exactModel("ORVIK SSDGV21T2A"),
    exactModel("ORVIK SSDGV21T6A"),
    exactModel("ORVIK SSDGV21T9A"),
    exactModel("ORVIK SSDGV22T0A"),
    exactModel("ORVIK SSDGV23T2A"),
    exactModel("ORVIK SSDGV23T8A"),
    exactModel("ORVIK SSDGV24T0A"),
    exactModel("ORVIK SSDGV27T6A"),
    exactModel("ORVIK SSDGV28T0A"),
};
// Apart from rule 001 this is the only list here made of prefixes. The hyphen at the end closes
// the number: a model starting with ORVIK GVP01- matches, while one starting with ORVIK GVP012
// does not, since a 2 stands where the hyphen is expected. The numbers run from 00 to 11, so ORVIK
// GVP12- is not covered. What follows the hyphen is left open.
constexpr RuleTest rule015Row3[] = {
    modelPrefix("ORVIK GVP00-"),
    modelPrefix("ORVIK GVP01-"),
    modelPrefix("ORVIK GVP02-"),
    modelPrefix("ORVIK GVP03-"),
    modelPrefix("ORVIK GVP04-"),
    modelPrefix("ORVIK GVP05-"),
    modelPrefix("ORVIK GVP06-"),
    modelPrefix("ORVIK GVP07-"),
    modelPrefix("ORVIK GVP08-"),
    modelPrefix("ORVIK GVP09-"),
    modelPrefix("ORVIK GVP10-"),
    modelPrefix("ORVIK GVP11-"),
};
// The digit after GV goes on with 4, because row 3 is taken by the prefixes. Digit and row number
// stay equal that way, and ORVIK SSDGV3080GA is in no list.
constexpr RuleTest rule015Row4[] = {
    exactModel("ORVIK SSDGV4080GA"),
    exactModel("ORVIK SSDGV4120GA"),
    exactModel("ORVIK SSDGV4160GA"),
    exactModel("ORVIK SSDGV4240GA"),
    exactModel("ORVIK SSDGV4256GA"),
    exactModel("ORVIK SSDGV4300GA"),
    exactModel("ORVIK SSDGV4400GA"),
    exactModel("ORVIK SSDGV4480GA"),
    exactModel("ORVIK SSDGV4512GA"),
    exactModel("ORVIK SSDGV4600GA"),
    exactModel("ORVIK SSDGV4800GA"),
    exactModel("ORVIK SSDGV4960GA"),
    exactModel("ORVIK SSDGV41T0A"),
    exactModel("ORVIK SSDGV41T2A"),
    exactModel("ORVIK SSDGV41T6A"),
    exactModel("ORVIK SSDGV41T9A"),
    exactModel("ORVIK SSDGV42T0A"),
    exactModel("ORVIK SSDGV43T2A"),
    exactModel("ORVIK SSDGV43T8A"),
    exactModel("ORVIK SSDGV44T0A"),
    exactModel("ORVIK SSDGV47T6A"),
    exactModel("ORVIK SSDGV48T0A"),
};
constexpr RuleTest rule015Row5[] = {
    exactModel("ORVIK SSDGV5080GA"),
    exactModel("ORVIK SSDGV5120GA"),
    exactModel("ORVIK SSDGV5160GA"),
    exactModel("ORVIK SSDGV5240GA"),
    exactModel("ORVIK SSDGV5256GA"),
    exactModel("ORVIK SSDGV5300GA"),
    exactModel("ORVIK SSDGV5400GA"),
    exactModel("ORVIK SSDGV5480GA"),
    exactModel("ORVIK SSDGV5512GA"),
    exactModel("ORVIK SSDGV5600GA"),
    exactModel("ORVIK SSDGV5800GA"),
    exactModel("ORVIK SSDGV5960GA"),
    exactModel("ORVIK SSDGV51T0A"),
    exactModel("ORVIK SSDGV51T2A"),
    exactModel("ORVIK SSDGV51T6A"),
    exactModel("ORVIK SSDGV51T9A"),
    exactModel("ORVIK SSDGV52T0A"),
    exactModel("ORVIK SSDGV53T2A"),
    exactModel("ORVIK SSDGV53T8A"),
    exactModel("ORVIK SSDGV54T0A"),
    exactModel("ORVIK SSDGV57T6A"),
    exactModel("ORVIK SSDGV58T0A"),
};
constexpr RuleTest rule015Row6[] = {
    exactModel("ORVIK SSDGV6080GA"),
    exactModel("ORVIK SSDGV6120GA"),
    exactModel("ORVIK SSDGV6160GA"),
    exactModel("ORVIK SSDGV6240GA"),
    exactModel("ORVIK SSDGV6256GA"),
    exactModel("ORVIK SSDGV6300GA"),
    exactModel("ORVIK SSDGV6400GA"),
    exactModel("ORVIK SSDGV6480GA"),
    exactModel("ORVIK SSDGV6512GA"),
    exactModel("ORVIK SSDGV6600GA"),
    exactModel("ORVIK SSDGV6800GA"),
    exactModel("ORVIK SSDGV6960GA"),
    exactModel("ORVIK SSDGV61T0A"),
    exactModel("ORVIK SSDGV61T2A"),
    exactModel("ORVIK SSDGV61T6A"),
    exactModel("ORVIK SSDGV61T9A"),
    exactModel("ORVIK SSDGV62T0A"),
    exactModel("ORVIK SSDGV63T2A"),
    exactModel("ORVIK SSDGV63T8A"),
    exactModel("ORVIK SSDGV64T0A"),
    exactModel("ORVIK SSDGV67T6A"),
    exactModel("ORVIK SSDGV68T0A"),
};
// Last of the six exact lists. A new form for all OEMs with exact strings means six edits, one in
// each of rows 1, 2, 4, 5, 6 and 7; row 3 needs none, as its prefixes accept any ending.
constexpr RuleTest rule015Row7[] = {
    exactModel("ORVIK SSDGV7080GA"),
    exactModel("ORVIK SSDGV7120GA"),
    exactModel("ORVIK SSDGV7160GA"),
    exactModel("ORVIK SSDGV7240GA"),
    exactModel("ORVIK SSDGV7256GA"),
    exactModel("ORVIK SSDGV7300GA"),
    exactModel("ORVIK SSDGV7400GA"),
    exactModel("ORVIK SSDGV7480GA"),
    exactModel("ORVIK SSDGV7512GA"),
    exactModel("ORVIK SSDGV7600GA"),
    exactModel("ORVIK SSDGV7800GA"),
    exactModel("ORVIK SSDGV7960GA"),
    exactModel("ORVIK SSDGV71T0A"),
    exactModel("ORVIK SSDGV71T2A"),
    exactModel("ORVIK SSDGV71T6A"),
    exactModel("ORVIK SSDGV71T9A"),
    exactModel("ORVIK SSDGV72T0A"),
    exactModel("ORVIK SSDGV73T2A"),
    exactModel("ORVIK SSDGV73T8A"),
    exactModel("ORVIK SSDGV74T0A"),
    exactModel("ORVIK SSDGV77T6A"),
    exactModel("ORVIK SSDGV78T0A"),
};
// Each row has an OEM of its own, seven in all, and nothing else changes. A model that starts with
// ORVIK GVP05- fails rows 1 and 2, which hold exact strings only, then matches in row 3 and gets
// oems::Oskavel. ORVIK SSDGV78T0A is the form 8T0 behind the digit 7, the last string of row 7,
// and gets oems::Dunmarrow. The two kinds of test cannot compete for a model, because the texts
// already part right after ORVIK and its space.
constexpr RuleRow rule015Rows[] = {
    {rule015Row1, {.product = &products::Gorvaine, .productFamily = "ORVIK SSD Gorva GV5 Series", .oem = &oems::Tulvesk, .protocol = &protocols::ATA}},
    {rule015Row2, {.product = &products::Gorvaine, .productFamily = "ORVIK SSD Gorva GV5 Series", .oem = &oems::Pollimar, .protocol = &protocols::ATA}},
    {rule015Row3, {.product = &products::Gorvaine, .productFamily = "ORVIK SSD Gorva GV5 Series", .oem = &oems::Oskavel, .protocol = &protocols::ATA}},
    {rule015Row4, {.product = &products::Gorvaine, .productFamily = "ORVIK SSD Gorva GV5 Series", .oem = &oems::Generic, .protocol = &protocols::ATA}},
    {rule015Row5, {.product = &products::Gorvaine, .productFamily = "ORVIK SSD Gorva GV5 Series", .oem = &oems::Zk, .protocol = &protocols::ATA}},
    {rule015Row6, {.product = &products::Gorvaine, .productFamily = "ORVIK SSD Gorva GV5 Series", .oem = &oems::Vaskerin, .protocol = &protocols::ATA}},
    {rule015Row7, {.product = &products::Gorvaine, .productFamily = "ORVIK SSD Gorva GV5 Series", .oem = &oems::Dunmarrow, .protocol = &protocols::ATA}},
};
constinit const RuleTable productRule015Table{rule015Rows};

// Quadrell760
constexpr RuleTest rule016Row1[] = {
    exactModel("ORVIK SSDQD1080GA"),
};
// Each list of this rule holds a single test. Every model here has its own configId and a row can
// carry only one, so models cannot be grouped as in the rules before.
constexpr RuleTest rule016Row2[] = {
    exactModel("ORVIK SSDQD2080GA"),
};
constexpr RuleTest rule016Row3[] = {
    exactModel("ORVIK SSDQD3080GA"),
};
constexpr RuleTest rule016Row4[] = {
    exactModel("ORVIK SSDQD4080GA"),
};
constexpr RuleTest rule016Row5[] = {
    exactModel("ORVIK SSDQD5080GA"),
};
constexpr RuleTest rule016Row6[] = {
    exactModel("ORVIK SSDQD6080GA"),
};
constexpr RuleTest rule016Row7[] = {
    exactModel("ORVIK SSDQD7080GA"),
};
constexpr RuleTest rule016Row8[] = {
    exactModel("ORVIK SSDQD8080GA"),
};
constexpr RuleTest rule016Row9[] = {
    exactModel("ORVIK SSDQD9080GA"),
};
// The row number before 080 has two digits now. Exact tests keep this model apart from row 1:
// ORVIK SSDQD10080GA and ORVIK SSDQD1080GA are different strings, whereas a prefix test on ORVIK
// SSDQD1 would accept both and let row 1 win.
constexpr RuleTest rule016Row10[] = {
    exactModel("ORVIK SSDQD10080GA"),
};
// Rows 1 to 6 write oems::Generic, rows 7 to 10 oems::Pollimar. The configId cannot be worked out
// from the model: rows 1 to 4 run from Q7MC_128 to Q7MC_1024, rows 5 and 6 hold Q7MS_256 and
// Q7MS_512, and rows 7 to 10 run from Q7PC_128 to Q7PC_1024, while the models all end in 080GA.
// ORVIK SSDQD6080GA, for example, is found in row 6 and gets Q7MS_512. The link lies in the
// pairing of list and row, so swapping two list names would compile and exchange their ids.
constexpr RuleRow rule016Rows[] = {
    {rule016Row1, {.product = &products::Quadrell760, .productFamily = "ORVIK SSD Quadra QD7 Series", .oem = &oems::Generic, .configId = "Q7MC_128", .protocol = &protocols::NVME, .formFactor = &form_factors::M_2}},
    {rule016Row2, {.product = &products::Quadrell760, .productFamily = "ORVIK SSD Quadra QD7 Series", .oem = &oems::Generic, .configId = "Q7MC_256", .protocol = &protocols::NVME, .formFactor = &form_factors::M_2}},
    {rule016Row3, {.product = &products::Quadrell760, .productFamily = "ORVIK SSD Quadra QD7 Series", .oem = &oems::Generic, .configId = "Q7MC_512", .protocol = &protocols::NVME, .formFactor = &form_factors::M_2}},
    {rule016Row4, {.product = &products::Quadrell760, .productFamily = "ORVIK SSD Quadra QD7 Series", .oem = &oems::Generic, .configId = "Q7MC_1024", .protocol = &protocols::NVME, .formFactor = &form_factors::M_2}},
    {rule016Row5, {.product = &products::Quadrell760, .productFamily = "ORVIK SSD Quadra QD7 Series", .oem = &oems::Generic, .configId = "Q7MS_256", .protocol = &protocols::NVME, .formFactor = &form_factors::M_2}},
    {rule016Row6, {.product = &products::Quadrell760, .productFamily = "ORVIK SSD Quadra QD7 Series", .oem = &oems::Generic, .configId = "Q7MS_512", .protocol = &protocols::NVME, .formFactor = &form_factors::M_2}},
    {rule016Row7, {.product = &products::Quadrell760, .productFamily = "ORVIK SSD Quadra QD7 Series", .oem = &oems::Pollimar, .configId = "Q7PC_128", .protocol = &protocols::NVME, .formFactor = &form_factors::M_2}},
    {rule016Row8, {.product = &products::Quadrell760, .productFamily = "ORVIK SSD Quadra QD7 Series", .oem = &oems::Pollimar, .configId = "Q7PC_256", .protocol = &protocols::NVME, .formFactor = &form_factors::M_2}},
    {rule016Row9, {.product = &products::Quadrell760, .productFamily = "ORVIK SSD Quadra QD7 Series", .oem = &oems::Pollimar, .configId = "Q7PC_512", .protocol = &protocols::NVME, .formFactor = &form_factors::M_2}},
    {rule016Row10, {.product = &products::Quadrell760, .productFamily = "ORVIK SSD Quadra QD7 Series", .oem = &oems::Pollimar, .configId = "Q7PC_1024", .protocol = &protocols::NVME, .formFactor = &form_factors::M_2}},
};
constinit const RuleTable productRule016Table{rule016Rows};

// MordaneDP
constexpr RuleTest rule017Row1[] = {
    exactModel("ORVIK SSDMP1080GA"),
    exactModel("ORVIK SSDMP1120GA"),
    exactModel("ORVIK SSDMP1160GA"),
    exactModel("ORVIK SSDMP1240GA"),
    exactModel("ORVIK SSDMP1256GA"),
    exactModel("ORVIK SSDMP1300GA"),
};
// Six forms as in row 1. These two are the only lists of the rule with a 300 model; rows 3 to 6
// stop at 256.
constexpr RuleTest rule017Row2[] = {
    exactModel("ORVIK SSDMP2080GA"),
    exactModel("ORVIK SSDMP2120GA"),
    exactModel("ORVIK SSDMP2160GA"),
    exactModel("ORVIK SSDMP2240GA"),
    exactModel("ORVIK SSDMP2256GA"),
    exactModel("ORVIK SSDMP2300GA"),
};
constexpr RuleTest rule017Row3[] = {
    exactModel("ORVIK SSDMP3080GA"),
    exactModel("ORVIK SSDMP3120GA"),
    exactModel("ORVIK SSDMP3160GA"),
    exactModel("ORVIK SSDMP3240GA"),
    exactModel("ORVIK SSDMP3256GA"),
};
// The five forms are those of row 3, but the OEM changes with this list from oems::Generic to
// oems::Pruvelle, so the two cannot be joined.
constexpr RuleTest rule017Row4[] = {
    exactModel("ORVIK SSDMP4080GA"),
    exactModel("ORVIK SSDMP4120GA"),
    exactModel("ORVIK SSDMP4160GA"),
    exactModel("ORVIK SSDMP4240GA"),
    exactModel("ORVIK SSDMP4256GA"),
};
constexpr RuleTest rule017Row5[] = {
    exactModel("ORVIK SSDMP5080GA"),
    exactModel("ORVIK SSDMP5120GA"),
    exactModel("ORVIK SSDMP5160GA"),
    exactModel("ORVIK SSDMP5240GA"),
    exactModel("ORVIK SSDMP5256GA"),
};
constexpr RuleTest rule017Row6[] = {
    exactModel("ORVIK SSDMP6080GA"),
    exactModel("ORVIK SSDMP6120GA"),
    exactModel("ORVIK SSDMP6160GA"),
    exactModel("ORVIK SSDMP6240GA"),
    exactModel("ORVIK SSDMP6256GA"),
};
// Two groups of three rows: 1 to 3 write oems::Generic, 4 to 6 write oems::Pruvelle, and inside a
// group the attributes are equal. Which row of a group holds a model makes no difference to the
// device, but a step from row 3 to row 4 changes its OEM. ORVIK SSDMP2300GA is found in row 2,
// while ORVIK SSDMP3300GA is in no row. The six lists hold 32 models together.
constexpr RuleRow rule017Rows[] = {
    {rule017Row1, {.product = &products::MordaneDP, .productFamily = "ORVIK SSD Mordra MD3 Dual Port Series", .oem = &oems::Generic, .protocol = &protocols::NVME}},
    {rule017Row2, {.product = &products::MordaneDP, .productFamily = "ORVIK SSD Mordra MD3 Dual Port Series", .oem = &oems::Generic, .protocol = &protocols::NVME}},
    {rule017Row3, {.product = &products::MordaneDP, .productFamily = "ORVIK SSD Mordra MD3 Dual Port Series", .oem = &oems::Generic, .protocol = &protocols::NVME}},
    {rule017Row4, {.product = &products::MordaneDP, .productFamily = "ORVIK SSD Mordra MD3 Dual Port Series", .oem = &oems::Pruvelle, .protocol = &protocols::NVME}},
    {rule017Row5, {.product = &products::MordaneDP, .productFamily = "ORVIK SSD Mordra MD3 Dual Port Series", .oem = &oems::Pruvelle, .protocol = &protocols::NVME}},
    {rule017Row6, {.product = &products::MordaneDP, .productFamily = "ORVIK SSD Mordra MD3 Dual Port Series", .oem = &oems::Pruvelle, .protocol = &protocols::NVME}},
};
constinit const RuleTable productRule017Table{rule017Rows};

// TamberloE
constexpr RuleTest rule018Row1[] = {
    exactModel("ORVIK SSDTE1080GA"),
};
// One model to a list, as in rule 016, because each has its own configId. The lists cannot be
// merged even though product, family, OEM and protocol are the same for all six.
constexpr RuleTest rule018Row2[] = {
    exactModel("ORVIK SSDTE2080GA"),
};
constexpr RuleTest rule018Row3[] = {
    exactModel("ORVIK SSDTE3080GA"),
};
// From this list on, the form factor is M_2 instead of FF_2_5. The model text gives no sign of it
// beyond the digit going from 3 to 4, so the change is visible only in the rows.
constexpr RuleTest rule018Row4[] = {
    exactModel("ORVIK SSDTE4080GA"),
};
constexpr RuleTest rule018Row5[] = {
    exactModel("ORVIK SSDTE5080GA"),
};
constexpr RuleTest rule018Row6[] = {
    exactModel("ORVIK SSDTE6080GA"),
};
// Rows 1 to 3 pair T5EA_120, T5EA_240 and T5EA_480 with FF_2_5; rows 4 to 6 pair T5EM_128,
// T5EM_256 and T5EM_512 with M_2. The first part of the id and the form factor change together, so
// a row copied from the other half needs both members adjusted. Traced for ORVIK SSDTE4080GA: rows
// 1 to 3 hold other strings, row 4 matches, and the device gets T5EM_128, M_2 and oems::Generic.
constexpr RuleRow rule018Rows[] = {
    {rule018Row1, {.product = &products::TamberloE, .productFamily = "ORVIK SSD Tamber TE5 Series", .oem = &oems::Generic, .configId = "T5EA_120", .protocol = &protocols::ATA, .formFactor = &form_factors::FF_2_5}},
    {rule018Row2, {.product = &products::TamberloE, .productFamily = "ORVIK SSD Tamber TE5 Series", .oem = &oems::Generic, .configId = "T5EA_240", .protocol = &protocols::ATA, .formFactor = &form_factors::FF_2_5}},
    {rule018Row3, {.product = &products::TamberloE, .productFamily = "ORVIK SSD Tamber TE5 Series", .oem = &oems::Generic, .configId = "T5EA_480", .protocol = &protocols::ATA, .formFactor = &form_factors::FF_2_5}},
    {rule018Row4, {.product = &products::TamberloE, .productFamily = "ORVIK SSD Tamber TE5 Series", .oem = &oems::Generic, .configId = "T5EM_128", .protocol = &protocols::ATA, .formFactor = &form_factors::M_2}},
    {rule018Row5, {.product = &products::TamberloE, .productFamily = "ORVIK SSD Tamber TE5 Series", .oem = &oems::Generic, .configId = "T5EM_256", .protocol = &protocols::ATA, .formFactor = &form_factors::M_2}},
    {rule018Row6, {.product = &products::TamberloE, .productFamily = "ORVIK SSD Tamber TE5 Series", .oem = &oems::Generic, .configId = "T5EM_512", .protocol = &protocols::ATA, .formFactor = &form_factors::M_2}},
};
constinit const RuleTable productRule018Table{rule018Rows};

// Marnock3
constexpr RuleTest rule019Row1[] = {
    exactModel("ORVIK  SSDMK1080GA"),
    exactModel("ORVIK  SSDMK1120GA"),
    exactModel("ORVIK  SSDMK1160GA"),
    exactModel("ORVIK  SSDMK1240GA"),
    exactModel("ORVIK  SSDMK1256GA"),
    exactModel("ORVIK  SSDMK1300GA"),
    exactModel("ORVIK  SSDMK1400GA"),
    exactModel("ORVIK  SSDMK1480GA"),
    exactModel("ORVIK  SSDMK1512GA"),
    exactModel("ORVIK  SSDMK1600GA"),
    exactModel("ORVIK  SSDMK1800GA"),
    exactModel("ORVIK  SSDMK1960GA"),
    exactModel("ORVIK  SSDMK11T0A"),
    exactModel("ORVIK  SSDMK11T2A"),
    exactModel("ORVIK  SSDMK11T6A"),
    exactModel("ORVIK  SSDMK11T9A"),
};
// Fifteen models, one fewer than row 1, where alone the 1T9 form occurs: ORVIK  SSDMK11T9A is
// listed, ORVIK  SSDMK21T9A is not. As in rule 008, two spaces follow ORVIK in each string of this
// rule, and a new entry has to be written the same way to be like the others.
constexpr RuleTest rule019Row2[] = {
    exactModel("ORVIK  SSDMK2080GA"),
    exactModel("ORVIK  SSDMK2120GA"),
    exactModel("ORVIK  SSDMK2160GA"),
    exactModel("ORVIK  SSDMK2240GA"),
    exactModel("ORVIK  SSDMK2256GA"),
    exactModel("ORVIK  SSDMK2300GA"),
    exactModel("ORVIK  SSDMK2400GA"),
    exactModel("ORVIK  SSDMK2480GA"),
    exactModel("ORVIK  SSDMK2512GA"),
    exactModel("ORVIK  SSDMK2600GA"),
    exactModel("ORVIK  SSDMK2800GA"),
    exactModel("ORVIK  SSDMK2960GA"),
    exactModel("ORVIK  SSDMK21T0A"),
    exactModel("ORVIK  SSDMK21T2A"),
    exactModel("ORVIK  SSDMK21T6A"),
};
constexpr RuleTest rule019Row3[] = {
    exactModel("ORVIK  SSDMK3080GA"),
    exactModel("ORVIK  SSDMK3120GA"),
    exactModel("ORVIK  SSDMK3160GA"),
    exactModel("ORVIK  SSDMK3240GA"),
    exactModel("ORVIK  SSDMK3256GA"),
    exactModel("ORVIK  SSDMK3300GA"),
    exactModel("ORVIK  SSDMK3400GA"),
    exactModel("ORVIK  SSDMK3480GA"),
    exactModel("ORVIK  SSDMK3512GA"),
    exactModel("ORVIK  SSDMK3600GA"),
    exactModel("ORVIK  SSDMK3800GA"),
    exactModel("ORVIK  SSDMK3960GA"),
    exactModel("ORVIK  SSDMK31T0A"),
    exactModel("ORVIK  SSDMK31T2A"),
    exactModel("ORVIK  SSDMK31T6A"),
};
// Holds the fifteen forms of rows 2, 3 and 5. The digit 4 comes before the form, so ORVIK
// SSDMK41T0A is read as 4 and 1T0.
constexpr RuleTest rule019Row4[] = {
    exactModel("ORVIK  SSDMK4080GA"),
    exactModel("ORVIK  SSDMK4120GA"),
    exactModel("ORVIK  SSDMK4160GA"),
    exactModel("ORVIK  SSDMK4240GA"),
    exactModel("ORVIK  SSDMK4256GA"),
    exactModel("ORVIK  SSDMK4300GA"),
    exactModel("ORVIK  SSDMK4400GA"),
    exactModel("ORVIK  SSDMK4480GA"),
    exactModel("ORVIK  SSDMK4512GA"),
    exactModel("ORVIK  SSDMK4600GA"),
    exactModel("ORVIK  SSDMK4800GA"),
    exactModel("ORVIK  SSDMK4960GA"),
    exactModel("ORVIK  SSDMK41T0A"),
    exactModel("ORVIK  SSDMK41T2A"),
    exactModel("ORVIK  SSDMK41T6A"),
};
constexpr RuleTest rule019Row5[] = {
    exactModel("ORVIK  SSDMK5080GA"),
    exactModel("ORVIK  SSDMK5120GA"),
    exactModel("ORVIK  SSDMK5160GA"),
    exactModel("ORVIK  SSDMK5240GA"),
    exactModel("ORVIK  SSDMK5256GA"),
    exactModel("ORVIK  SSDMK5300GA"),
    exactModel("ORVIK  SSDMK5400GA"),
    exactModel("ORVIK  SSDMK5480GA"),
    exactModel("ORVIK  SSDMK5512GA"),
    exactModel("ORVIK  SSDMK5600GA"),
    exactModel("ORVIK  SSDMK5800GA"),
    exactModel("ORVIK  SSDMK5960GA"),
    exactModel("ORVIK  SSDMK51T0A"),
    exactModel("ORVIK  SSDMK51T2A"),
    exactModel("ORVIK  SSDMK51T6A"),
};
// Five rows with five OEMs and otherwise equal attributes, 16 + 4 * 15 = 76 models. Traced for
// ORVIK  SSDMK41T2A: rows 1 to 3 list the form 1T2 only behind their own digits, row 4 has the
// equal string, and the device gets oems::Rusnivar. Among rules 001 to 020 no other row names that
// OEM.
constexpr RuleRow rule019Rows[] = {
    {rule019Row1, {.product = &products::Marnock3, .productFamily = "ORVIK SSD Marno MK3 Series", .oem = &oems::Generic, .protocol = &protocols::ATA}},
    {rule019Row2, {.product = &products::Marnock3, .productFamily = "ORVIK SSD Marno MK3 Series", .oem = &oems::Zk, .protocol = &protocols::ATA}},
    {rule019Row3, {.product = &products::Marnock3, .productFamily = "ORVIK SSD Marno MK3 Series", .oem = &oems::Pollimar, .protocol = &protocols::ATA}},
    {rule019Row4, {.product = &products::Marnock3, .productFamily = "ORVIK SSD Marno MK3 Series", .oem = &oems::Rusnivar, .protocol = &protocols::ATA}},
    {rule019Row5, {.product = &products::Marnock3, .productFamily = "ORVIK SSD Marno MK3 Series", .oem = &oems::Vaskerin, .protocol = &protocols::ATA}},
};
constinit const RuleTable productRule019Table{rule019Rows};

// RistavelRefresh535
constexpr RuleTest rule020Row1[] = {
    exactModel("ORVIK SSDRR1080GA"),
};
// The lists of this rule are built alike: ORVIK SSDRR, then the row number without a leading zero,
// then 080GA. Row 2 gives ORVIK SSDRR2080GA and row 51 gives ORVIK SSDRR51080GA, so a string can
// be checked against the name of its list.
constexpr RuleTest rule020Row2[] = {
    exactModel("ORVIK SSDRR2080GA"),
};
constexpr RuleTest rule020Row3[] = {
    exactModel("ORVIK SSDRR3080GA"),
};
constexpr RuleTest rule020Row4[] = {
    exactModel("ORVIK SSDRR4080GA"),
};
constexpr RuleTest rule020Row5[] = {
    exactModel("ORVIK SSDRR5080GA"),
};
constexpr RuleTest rule020Row6[] = {
    exactModel("ORVIK SSDRR6080GA"),
};
constexpr RuleTest rule020Row7[] = {
    exactModel("ORVIK SSDRR7080GA"),
};
constexpr RuleTest rule020Row8[] = {
    exactModel("ORVIK SSDRR8080GA"),
};
constexpr RuleTest rule020Row9[] = {
    exactModel("ORVIK SSDRR9080GA"),
};
// First row number with two digits. ORVIK SSDRR10080GA and the ORVIK SSDRR1080GA of row 1 both
// begin with ORVIK SSDRR10, and the shorter ORVIK SSDRR1 begins eleven strings, those of rows 1
// and 10 to 19. Exact tests tell them apart; a prefix would send several models to the first row
// that fits.
constexpr RuleTest rule020Row10[] = {
    exactModel("ORVIK SSDRR10080GA"),
};
constexpr RuleTest rule020Row11[] = {
    exactModel("ORVIK SSDRR11080GA"),
};
// The second OEM group begins here. Rows 1 to 11 share oems::Generic, so the first group has
// eleven rows and the four after it have ten each, which makes 11 + 4 * 10 = 51. The groups start
// at rows 1, 12, 22, 32 and 42; rows 11, 21, 31, 41 and 51 each close a group.
constexpr RuleTest rule020Row12[] = {
    exactModel("ORVIK SSDRR12080GA"),
};
constexpr RuleTest rule020Row13[] = {
    exactModel("ORVIK SSDRR13080GA"),
};
constexpr RuleTest rule020Row14[] = {
    exactModel("ORVIK SSDRR14080GA"),
};
constexpr RuleTest rule020Row15[] = {
    exactModel("ORVIK SSDRR15080GA"),
};
constexpr RuleTest rule020Row16[] = {
    exactModel("ORVIK SSDRR16080GA"),
};
constexpr RuleTest rule020Row17[] = {
    exactModel("ORVIK SSDRR17080GA"),
};
constexpr RuleTest rule020Row18[] = {
    exactModel("ORVIK SSDRR18080GA"),
};
constexpr RuleTest rule020Row19[] = {
    exactModel("ORVIK SSDRR19080GA"),
};
constexpr RuleTest rule020Row20[] = {
    exactModel("ORVIK SSDRR20080GA"),
};
constexpr RuleTest rule020Row21[] = {
    exactModel("ORVIK SSDRR21080GA"),
};
// Start of the rows with oems::Pollimar, which last until row 31. The configIds do not restart
// with the OEM: row 21 has 20320, row 22 has R3LA_480 and row 23 goes on with 20322.
constexpr RuleTest rule020Row22[] = {
    exactModel("ORVIK SSDRR22080GA"),
};
constexpr RuleTest rule020Row23[] = {
    exactModel("ORVIK SSDRR23080GA"),
};
constexpr RuleTest rule020Row24[] = {
    exactModel("ORVIK SSDRR24080GA"),
};
constexpr RuleTest rule020Row25[] = {
    exactModel("ORVIK SSDRR25080GA"),
};
constexpr RuleTest rule020Row26[] = {
    exactModel("ORVIK SSDRR26080GA"),
};
constexpr RuleTest rule020Row27[] = {
    exactModel("ORVIK SSDRR27080GA"),
};
constexpr RuleTest rule020Row28[] = {
    exactModel("ORVIK SSDRR28080GA"),
};
constexpr RuleTest rule020Row29[] = {
    exactModel("ORVIK SSDRR29080GA"),
};
constexpr RuleTest rule020Row30[] = {
    exactModel("ORVIK SSDRR30080GA"),
};
constexpr RuleTest rule020Row31[] = {
    exactModel("ORVIK SSDRR31080GA"),
};
// Start of the rows with oems::Vaskerin, up to row 41. The change of OEM shows only in the row
// table, as the model strings simply count on.
constexpr RuleTest rule020Row32[] = {
    exactModel("ORVIK SSDRR32080GA"),
};
constexpr RuleTest rule020Row33[] = {
    exactModel("ORVIK SSDRR33080GA"),
};
constexpr RuleTest rule020Row34[] = {
    exactModel("ORVIK SSDRR34080GA"),
};
constexpr RuleTest rule020Row35[] = {
    exactModel("ORVIK SSDRR35080GA"),
};
constexpr RuleTest rule020Row36[] = {
    exactModel("ORVIK SSDRR36080GA"),
};
constexpr RuleTest rule020Row37[] = {
    exactModel("ORVIK SSDRR37080GA"),
};
constexpr RuleTest rule020Row38[] = {
    exactModel("ORVIK SSDRR38080GA"),
};
constexpr RuleTest rule020Row39[] = {
    exactModel("ORVIK SSDRR39080GA"),
};
constexpr RuleTest rule020Row40[] = {
    exactModel("ORVIK SSDRR40080GA"),
};
constexpr RuleTest rule020Row41[] = {
    exactModel("ORVIK SSDRR41080GA"),
};
// Start of the last group, rows 42 to 51 with oems::Pelzanor, an OEM that no other rule from 001
// to 020 names.
constexpr RuleTest rule020Row42[] = {
    exactModel("ORVIK SSDRR42080GA"),
};
constexpr RuleTest rule020Row43[] = {
    exactModel("ORVIK SSDRR43080GA"),
};
constexpr RuleTest rule020Row44[] = {
    exactModel("ORVIK SSDRR44080GA"),
};
constexpr RuleTest rule020Row45[] = {
    exactModel("ORVIK SSDRR45080GA"),
};
constexpr RuleTest rule020Row46[] = {
    exactModel("ORVIK SSDRR46080GA"),
};
constexpr RuleTest rule020Row47[] = {
    exactModel("ORVIK SSDRR47080GA"),
};
constexpr RuleTest rule020Row48[] = {
    exactModel("ORVIK SSDRR48080GA"),
};
constexpr RuleTest rule020Row49[] = {
    exactModel("ORVIK SSDRR49080GA"),
};
constexpr RuleTest rule020Row50[] = {
    exactModel("ORVIK SSDRR50080GA"),
};
// Last of the 51 lists. A list that no row names is never tested, and a row that names the wrong
// list would give one model the OEM and configId of another, so a list and its row have to be
// added together and carry the same number.
constexpr RuleTest rule020Row51[] = {
    exactModel("ORVIK SSDRR51080GA"),
};
// Product, family, .lsi and protocol are equal in all rows; .oem and .configId vary. Odd rows
// carry an id equal to 20299 plus the row number: 20300 in row 1, 20320 in row 21, 20350 in row
// 51. Even rows run through six text ids and start over after twelve rows, so R3LA_120 stands in
// rows 2, 14, 26, 38 and 50. Such an id is not unique alone, but it is together with the OEM,
// which differs in those five rows. ORVIK SSDRR37080GA, for example, gets oems::Vaskerin and
// 20336.
constexpr RuleRow rule020Rows[] = {
    {rule020Row1, {.product = &products::RistavelRefresh535, .productFamily = "ORVIK SSD Ristra RR5 Series", .oem = &oems::Generic, .configId = "20300", .lsi = true, .protocol = &protocols::ATA}},
    {rule020Row2, {.product = &products::RistavelRefresh535, .productFamily = "ORVIK SSD Ristra RR5 Series", .oem = &oems::Generic, .configId = "R3LA_120", .lsi = true, .protocol = &protocols::ATA}},
    {rule020Row3, {.product = &products::RistavelRefresh535, .productFamily = "ORVIK SSD Ristra RR5 Series", .oem = &oems::Generic, .configId = "20302", .lsi = true, .protocol = &protocols::ATA}},
    {rule020Row4, {.product = &products::RistavelRefresh535, .productFamily = "ORVIK SSD Ristra RR5 Series", .oem = &oems::Generic, .configId = "R3LM_480", .lsi = true, .protocol = &protocols::ATA}},
    {rule020Row5, {.product = &products::RistavelRefresh535, .productFamily = "ORVIK SSD Ristra RR5 Series", .oem = &oems::Generic, .configId = "20304", .lsi = true, .protocol = &protocols::ATA}},
    {rule020Row6, {.product = &products::RistavelRefresh535, .productFamily = "ORVIK SSD Ristra RR5 Series", .oem = &oems::Generic, .configId = "R3LA_1920", .lsi = true, .protocol = &protocols::ATA}},
    {rule020Row7, {.product = &products::RistavelRefresh535, .productFamily = "ORVIK SSD Ristra RR5 Series", .oem = &oems::Generic, .configId = "20306", .lsi = true, .protocol = &protocols::ATA}},
    {rule020Row8, {.product = &products::RistavelRefresh535, .productFamily = "ORVIK SSD Ristra RR5 Series", .oem = &oems::Generic, .configId = "R3LM_120", .lsi = true, .protocol = &protocols::ATA}},
    {rule020Row9, {.product = &products::RistavelRefresh535, .productFamily = "ORVIK SSD Ristra RR5 Series", .oem = &oems::Generic, .configId = "20308", .lsi = true, .protocol = &protocols::ATA}},
    {rule020Row10, {.product = &products::RistavelRefresh535, .productFamily = "ORVIK SSD Ristra RR5 Series", .oem = &oems::Generic, .configId = "R3LA_480", .lsi = true, .protocol = &protocols::ATA}},
    {rule020Row11, {.product = &products::RistavelRefresh535, .productFamily = "ORVIK SSD Ristra RR5 Series", .oem = &oems::Generic, .configId = "20310", .lsi = true, .protocol = &protocols::ATA}},
    {rule020Row12, {.product = &products::RistavelRefresh535, .productFamily = "ORVIK SSD Ristra RR5 Series", .oem = &oems::Zk, .configId = "R3LM_1920", .lsi = true, .protocol = &protocols::ATA}},
    {rule020Row13, {.product = &products::RistavelRefresh535, .productFamily = "ORVIK SSD Ristra RR5 Series", .oem = &oems::Zk, .configId = "20312", .lsi = true, .protocol = &protocols::ATA}},
    {rule020Row14, {.product = &products::RistavelRefresh535, .productFamily = "ORVIK SSD Ristra RR5 Series", .oem = &oems::Zk, .configId = "R3LA_120", .lsi = true, .protocol = &protocols::ATA}},
    {rule020Row15, {.product = &products::RistavelRefresh535, .productFamily = "ORVIK SSD Ristra RR5 Series", .oem = &oems::Zk, .configId = "20314", .lsi = true, .protocol = &protocols::ATA}},
    {rule020Row16, {.product = &products::RistavelRefresh535, .productFamily = "ORVIK SSD Ristra RR5 Series", .oem = &oems::Zk, .configId = "R3LM_480", .lsi = true, .protocol = &protocols::ATA}},
    {rule020Row17, {.product = &products::RistavelRefresh535, .productFamily = "ORVIK SSD Ristra RR5 Series", .oem = &oems::Zk, .configId = "20316", .lsi = true, .protocol = &protocols::ATA}},
    {rule020Row18, {.product = &products::RistavelRefresh535, .productFamily = "ORVIK SSD Ristra RR5 Series", .oem = &oems::Zk, .configId = "R3LA_1920", .lsi = true, .protocol = &protocols::ATA}},
    {rule020Row19, {.product = &products::RistavelRefresh535, .productFamily = "ORVIK SSD Ristra RR5 Series", .oem = &oems::Zk, .configId = "20318", .lsi = true, .protocol = &protocols::ATA}},
    {rule020Row20, {.product = &products::RistavelRefresh535, .productFamily = "ORVIK SSD Ristra RR5 Series", .oem = &oems::Zk, .configId = "R3LM_120", .lsi = true, .protocol = &protocols::ATA}},
    {rule020Row21, {.product = &products::RistavelRefresh535, .productFamily = "ORVIK SSD Ristra RR5 Series", .oem = &oems::Zk, .configId = "20320", .lsi = true, .protocol = &protocols::ATA}},
    {rule020Row22, {.product = &products::RistavelRefresh535, .productFamily = "ORVIK SSD Ristra RR5 Series", .oem = &oems::Pollimar, .configId = "R3LA_480", .lsi = true, .protocol = &protocols::ATA}},
    {rule020Row23, {.product = &products::RistavelRefresh535, .productFamily = "ORVIK SSD Ristra RR5 Series", .oem = &oems::Pollimar, .configId = "20322", .lsi = true, .protocol = &protocols::ATA}},
    {rule020Row24, {.product = &products::RistavelRefresh535, .productFamily = "ORVIK SSD Ristra RR5 Series", .oem = &oems::Pollimar, .configId = "R3LM_1920", .lsi = true, .protocol = &protocols::ATA}},
    {rule020Row25, {.product = &products::RistavelRefresh535, .productFamily = "ORVIK SSD Ristra RR5 Series", .oem = &oems::Pollimar, .configId = "20324", .lsi = true, .protocol = &protocols::ATA}},
    {rule020Row26, {.product = &products::RistavelRefresh535, .productFamily = "ORVIK SSD Ristra RR5 Series", .oem = &oems::Pollimar, .configId = "R3LA_120", .lsi = true, .protocol = &protocols::ATA}},
    {rule020Row27, {.product = &products::RistavelRefresh535, .productFamily = "ORVIK SSD Ristra RR5 Series", .oem = &oems::Pollimar, .configId = "20326", .lsi = true, .protocol = &protocols::ATA}},
    {rule020Row28, {.product = &products::RistavelRefresh535, .productFamily = "ORVIK SSD Ristra RR5 Series", .oem = &oems::Pollimar, .configId = "R3LM_480", .lsi = true, .protocol = &protocols::ATA}},
    {rule020Row29, {.product = &products::RistavelRefresh535, .productFamily = "ORVIK SSD Ristra RR5 Series", .oem = &oems::Pollimar, .configId = "20328", .lsi = true, .protocol = &protocols::ATA}},
    {rule020Row30, {.product = &products::RistavelRefresh535, .productFamily = "ORVIK SSD Ristra RR5 Series", .oem = &oems::Pollimar, .configId = "R3LA_1920", .lsi = true, .protocol = &protocols::ATA}},
    {rule020Row31, {.product = &products::RistavelRefresh535, .productFamily = "ORVIK SSD Ristra RR5 Series", .oem = &oems::Pollimar, .configId = "20330", .lsi = true, .protocol = &protocols::ATA}},
    {rule020Row32, {.product = &products::RistavelRefresh535, .productFamily = "ORVIK SSD Ristra RR5 Series", .oem = &oems::Vaskerin, .configId = "R3LM_120", .lsi = true, .protocol = &protocols::ATA}},
    {rule020Row33, {.product = &products::RistavelRefresh535, .productFamily = "ORVIK SSD Ristra RR5 Series", .oem = &oems::Vaskerin, .configId = "20332", .lsi = true, .protocol = &protocols::ATA}},
    {rule020Row34, {.product = &products::RistavelRefresh535, .productFamily = "ORVIK SSD Ristra RR5 Series", .oem = &oems::Vaskerin, .configId = "R3LA_480", .lsi = true, .protocol = &protocols::ATA}},
    {rule020Row35, {.product = &products::RistavelRefresh535, .productFamily = "ORVIK SSD Ristra RR5 Series", .oem = &oems::Vaskerin, .configId = "20334", .lsi = true, .protocol = &protocols::ATA}},
    {rule020Row36, {.product = &products::RistavelRefresh535, .productFamily = "ORVIK SSD Ristra RR5 Series", .oem = &oems::Vaskerin, .configId = "R3LM_1920", .lsi = true, .protocol = &protocols::ATA}},
    {rule020Row37, {.product = &products::RistavelRefresh535, .productFamily = "ORVIK SSD Ristra RR5 Series", .oem = &oems::Vaskerin, .configId = "20336", .lsi = true, .protocol = &protocols::ATA}},
    {rule020Row38, {.product = &products::RistavelRefresh535, .productFamily = "ORVIK SSD Ristra RR5 Series", .oem = &oems::Vaskerin, .configId = "R3LA_120", .lsi = true, .protocol = &protocols::ATA}},
    {rule020Row39, {.product = &products::RistavelRefresh535, .productFamily = "ORVIK SSD Ristra RR5 Series", .oem = &oems::Vaskerin, .configId = "20338", .lsi = true, .protocol = &protocols::ATA}},
    {rule020Row40, {.product = &products::RistavelRefresh535, .productFamily = "ORVIK SSD Ristra RR5 Series", .oem = &oems::Vaskerin, .configId = "R3LM_480", .lsi = true, .protocol = &protocols::ATA}},
    {rule020Row41, {.product = &products::RistavelRefresh535, .productFamily = "ORVIK SSD Ristra RR5 Series", .oem = &oems::Vaskerin, .configId = "20340", .lsi = true, .protocol = &protocols::ATA}},
    {rule020Row42, {.product = &products::RistavelRefresh535, .productFamily = "ORVIK SSD Ristra RR5 Series", .oem = &oems::Pelzanor, .configId = "R3LA_1920", .lsi = true, .protocol = &protocols::ATA}},
    {rule020Row43, {.product = &products::RistavelRefresh535, .productFamily = "ORVIK SSD Ristra RR5 Series", .oem = &oems::Pelzanor, .configId = "20342", .lsi = true, .protocol = &protocols::ATA}},
    {rule020Row44, {.product = &products::RistavelRefresh535, .productFamily = "ORVIK SSD Ristra RR5 Series", .oem = &oems::Pelzanor, .configId = "R3LM_120", .lsi = true, .protocol = &protocols::ATA}},
    {rule020Row45, {.product = &products::RistavelRefresh535, .productFamily = "ORVIK SSD Ristra RR5 Series", .oem = &oems::Pelzanor, .configId = "20344", .lsi = true, .protocol = &protocols::ATA}},
    {rule020Row46, {.product = &products::RistavelRefresh535, .productFamily = "ORVIK SSD Ristra RR5 Series", .oem = &oems::Pelzanor, .configId = "R3LA_480", .lsi = true, .protocol = &protocols::ATA}},
    {rule020Row47, {.product = &products::RistavelRefresh535, .productFamily = "ORVIK SSD Ristra RR5 Series", .oem = &oems::Pelzanor, .configId = "20346", .lsi = true, .protocol = &protocols::ATA}},
    {rule020Row48, {.product = &products::RistavelRefresh535, .productFamily = "ORVIK SSD Ristra RR5 Series", .oem = &oems::Pelzanor, .configId = "R3LM_1920", .lsi = true, .protocol = &protocols::ATA}},
    {rule020Row49, {.product = &products::RistavelRefresh535, .productFamily = "ORVIK SSD Ristra RR5 Series", .oem = &oems::Pelzanor, .configId = "20348", .lsi = true, .protocol = &protocols::ATA}},
    {rule020Row50, {.product = &products::RistavelRefresh535, .productFamily = "ORVIK SSD Ristra RR5 Series", .oem = &oems::Pelzanor, .configId = "R3LA_120", .lsi = true, .protocol = &protocols::ATA}},
    {rule020Row51, {.product = &products::RistavelRefresh535, .productFamily = "ORVIK SSD Ristra RR5 Series", .oem = &oems::Pelzanor, .configId = "20350", .lsi = true, .protocol = &protocols::ATA}},
};
// A model found in this table is in none of the tables 001 to 019, since no string there begins
// with ORVIK SSDRR. The rows leave no room for near matches: ORVIK SSDRR51080GA is the last model
// covered, and ORVIK SSDRR52080GA has no row.
constinit const RuleTable productRule020Table{rule020Rows};

}  // namespace dravo::features::product_identifiers::quarnell_ssd
