/*
 * Holds the storage and the spelling of the texts that identification writes into drive attributes
 * and that readers compare with. Nothing is computed: each string is built from a literal at
 * start-up. Including the header first gives these const objects external linkage, without which
 * uses in other files would not link. Spaces, underscores and capitals are not uniform across the
 * texts, and a comparison sees the text, not the C++ name.
 */
#include "dravo/features/product_identifiers/product_identifiers_orvikssd/ProductVocabulary.h"

namespace dravo::features::product_identifiers {

namespace products {
const std::string Quelvanta = "Quelvanta";
// The TovrinPlus texts that follow all begin with this one. A starts-with test would accept Tovrin
// Plus QLC as the plain product, so equality is needed to tell them apart.
const std::string TovrinPlus = "Tovrin Plus";
const std::string TovrinPlusDP = "Tovrin Plus DP";
const std::string TovrinPlusQLC = "Tovrin Plus QLC";
const std::string TovrinPlusRR = "Tovrin Plus RR";
const std::string TovrinPlusRRQLC = "Tovrin Plus RR QLC";
// Also the beginning of Tovrin Plus RRR EE 8k, so code that matches by prefix has to try the
// longer text first.
const std::string TovrinPlusRRREE = "Tovrin Plus RRR EE";
const std::string TovrinPlusRRREE8k = "Tovrin Plus RRR EE 8k";
const std::string TovrinPlusRRRVE = "Tovrin Plus RRR VE";
const std::string TovrinPlusRefresh = "Tovrin Plus Refresh";
const std::string TovrinPlusRefresh3 = "Tovrin Plus Refresh 3";
const std::string TovrinPlusRefreshQLC = "Tovrin Plus Refresh QLC";
const std::string TovrinPlusRefreshQLCPDP = "Tovrin Plus Refresh QLC PDP";
const std::string TovrinPlusRefreshQLCZNS = "Tovrin Plus Refresh QLC ZNS";
const std::string Nostrel = "Nostrel";
const std::string Faldric = "Faldric";
const std::string FaldricPlus = "Faldric Plus";
const std::string FaldricQuantum = "Faldric Quantum";
const std::string Orrimont = "Orrimont";
const std::string Suvany = "Suvany";
const std::string Trelmoss = "Trelmoss";
const std::string Drusal = "Drusal";
const std::string Wembrick = "Wembrick";
const std::string Lostravo = "Lostravo";
const std::string Mordane = "Mordane";
const std::string Mordane7MM = "Mordane 7MM";
const std::string MordaneDP = "Mordane DP";
const std::string MordaneM2 = "Mordane M2";
// Three words here, while MordaneRefresh below is a single word. A starts-with test for
// MordaneRefresh accepts MordaneRefresh DP but misses this text; one for Mordane accepts both.
const std::string MordaneRefreshRefresh = "Mordane Refresh Refresh";
const std::string MordaneX8 = "Mordane X8";
const std::string MordaneRefresh = "MordaneRefresh";
const std::string MordaneRefreshDP = "MordaneRefresh DP";
const std::string MordaneRefreshM2 = "MordaneRefresh M2";
const std::string MordaneRefreshQLC = "MordaneRefresh QLC";
const std::string MordaneRefreshQLC16kIU = "MordaneRefresh QLC 16k IU";
const std::string Quivelt = "Quivelt";
const std::string Harvosk = "Harvosk";
const std::string HarvoskHD = "Harvosk HD";
const std::string HarvoskM2 = "Harvosk M2";
const std::string Tindrel = "Tindrel";
const std::string Buvrane = "Buvrane";
const std::string Sarkeen = "Sarkeen";
const std::string Volkett = "Volkett";
const std::string Volkett2 = "Volkett 2";
const std::string VolkettSLC = "Volkett SLC";
const std::string Pasquor = "Pasquor";
const std::string PasquorX8 = "Pasquor X8";
const std::string Dorvaine = "Dorvaine";
const std::string Remsly = "Remsly";
const std::string Marnock10 = "Marnock 10";
const std::string Marnock3 = "Marnock 3";
const std::string MarnockSEHD = "MarnockSE HD";
const std::string MarnockSEL95 = "MarnockSE L95";
// Underscores here against a space in MarnockSE L95, so this text does not begin with the shorter
// one, although the C++ names suggest that it does.
const std::string MarnockSEL95E = "MarnockSE_L95_E";
const std::string Quadrell = "Quadrell";
// Digits follow the family name directly, but DC and E come after an underscore: Quadrell760,
// Quadrell_DC. Tamberlo, Pellworth and Moravel follow the same pattern.
const std::string Quadrell760 = "Quadrell760";
const std::string QuadrellDC = "Quadrell_DC";
const std::string QuadrellE = "Quadrell_E";
const std::string Tumbrow = "Tumbrow";
const std::string Lessivar = "Lessivar";
const std::string Dravenish = "Dravenish";
const std::string Corvassin = "Corvassin";
const std::string CorvassinFRefreshPLC = "Corvassin F Refresh PLC";
const std::string Selvatch = "Selvatch";
const std::string Nimbrel = "Nimbrel";
const std::string Vardeck = "Vardeck";
const std::string Boskery = "Boskery";
const std::string Tamberlo = "Tamberlo";
const std::string Tamberlo545 = "Tamberlo545";
const std::string TamberloDC = "Tamberlo_DC";
const std::string TamberloE = "Tamberlo_E";
const std::string Ferrowin = "Ferrowin";
const std::string Pellworth = "Pellworth";
// Refresh is set off by a space here and in Enbrick Refresh, but not in WistraneRefresh or
// RistavelRefresh. Appending a fixed suffix to a family name therefore does not give the right
// text for all of them.
const std::string PellworthRefresh = "Pellworth Refresh";
const std::string Pellworth540 = "Pellworth540";
const std::string PellworthBinary = "PellworthBinary";
const std::string PellworthBinary540 = "PellworthBinary540";
const std::string PellworthDC = "Pellworth_DC";
const std::string PellworthE = "Pellworth_E";
const std::string Gastrove = "Gastrove";
const std::string Ulvering = "Ulvering";
const std::string Dantrevo = "Dantrevo";
const std::string Kemvarro = "Kemvarro";
const std::string Saldrick = "Saldrick";
const std::string SaldrickRefresh = "Saldrick Refresh";
const std::string Moravel = "Moravel";
const std::string Moravel600 = "Moravel600";
const std::string MoravelDC = "Moravel_DC";
const std::string MoravelE = "Moravel_E";
const std::string Wistrane = "Wistrane";
const std::string WistraneRefresh = "WistraneRefresh";
const std::string Enbrick = "Enbrick";
const std::string EnbrickRefresh = "Enbrick Refresh";
const std::string Norvalis = "Norvalis";
const std::string Coldivar = "Coldivar";
const std::string OmbriskPro = "OmbriskPro";
const std::string Haverlune = "Haverlune";
const std::string Quenwick = "Quenwick";
const std::string Quenwick3 = "Quenwick3";
const std::string Ristavel = "Ristavel";
const std::string RistavelRefresh = "RistavelRefresh";
const std::string RistavelRefresh2 = "RistavelRefresh2";
// Begins with both RistavelRefresh and RistavelRefresh2, so a prefix search would find three
// candidates for this one text.
const std::string RistavelRefresh2535 = "RistavelRefresh2535";
const std::string RistavelRefresh535 = "RistavelRefresh535";
const std::string RistavelRefreshBinary = "RistavelRefreshBinary";
const std::string RistavelRefreshBinary535 = "RistavelRefreshBinary535";
const std::string Gorvaine = "Gorvaine";
const std::string GorvaineHD = "Gorvaine HD";
const std::string GorvaineTemblo = "Gorvaine Temblo";
const std::string GorvaineM2 = "Gorvaine M2";
const std::string Straveny = "Straveny";
const std::string StravenyRefresh = "Straveny Refresh";
const std::string StravenyRefreshRefresh = "Straveny Refresh Refresh";
}  // namespace products

namespace oems {
const std::string Ulvana = "Ulvana";
const std::string Brindosa = "Brindosa";
const std::string Kestova = "Kestova";
const std::string Menderly = "Menderly";
const std::string Rusnivar = "Rusnivar";
const std::string Vortane = "Vortane";
const std::string Vaskerin = "Vaskerin";
// All capitals in the text but not in the C++ name, as with TULVESK, OSTRAVEL, ZK and OSKAVEL. An
// exact comparison with Pruvelle in mixed case fails.
const std::string Pruvelle = "PRUVELLE";
const std::string Tulvesk = "TULVESK";
const std::string Fenwaze = "Fenwaze";
const std::string Dunmarrow = "Dunmarrow";
const std::string Generic = "Generic";
const std::string Ostravel = "OSTRAVEL";
const std::string Zk = "ZK";
const std::string Jaskoll = "Jaskoll";
const std::string Oskavel = "OSKAVEL";
const std::string Pollimar = "Pollimar";
const std::string Halbrecht = "Halbrecht";
const std::string Nethravo = "Nethravo";
const std::string Pelzanor = "Pelzanor";
}  // namespace oems

namespace protocols {
const std::string ATA = "ATA";
// This text and NVMe below are unequal in an exact comparison. A reader has to use the constant
// the writer used, or ignore case.
const std::string NVME = "NVME";
const std::string NVMe = "NVMe";
const std::string SCSI = "SCSI";
const std::string UART = "UART";
}  // namespace protocols

namespace form_factors {
const std::string E1 = "E1";
// There is no underscore between E1 and L, unlike E1_L_9_5mm, so a search for E1_L finds that text
// and not this one.
const std::string E1L_18mm = "E1L_18mm";
const std::string E1_L_9_5mm = "E1_L_9_5mm";
const std::string E1_S_15mm = "E1_S_15mm";
const std::string E3_S = "E3_S";
const std::string E3_S_7_5mm = "E3_S_7_5mm";
const std::string EDSFF_1U_Long = "EDSFF_1U_Long";
// M2 and M_2 are separate values, and the texts with a length, such as M_2_80mm, extend the
// second. A test for M2 alone misses all of those.
const std::string M2 = "M2";
const std::string M_2 = "M_2";
const std::string M_2_110mm = "M_2_110mm";
const std::string M_2_2080 = "M_2_2080";
const std::string M_2_42mm = "M_2_42mm";
const std::string M_2_80mm = "M_2_80mm";
const std::string Ruler = "Ruler";
const std::string SFF_7mm = "SFF_7mm";
const std::string SiP = "SiP";
const std::string U_2_15mm = "U_2_15mm";
const std::string FF_2280 = "_2280";
// A substring search for this text also hits _2_5in; equality keeps the two apart.
const std::string FF_2_5 = "_2_5";
const std::string FF_2_5in = "_2_5in";
const std::string FF_7mm = "_7mm";
const std::string X4_AIC = "x4_AIC";
const std::string X8 = "x8";
const std::string X8_AIC = "x8_AIC";
}  // namespace form_factors

namespace client_ssds {
// The table in SerialNumberDetection.cpp has no row for this code or for XT, so detectSerialNumber
// sets nothing for a serial that carries either.
const std::string SaldrickCode = "XS";
const std::string SaldrickRefreshCode = "XT";
const std::string SaldrickMarketingName = "ORVIK K47 Series";
const std::string SaldrickRefreshMarketingName = "ORVIK K48 Series";
// A second object with the same text as products::SaldrickRefresh. The two compare equal but have
// different addresses, and a new spelling has to go into both to keep them equal.
const std::string SaldrickRefresh = "Saldrick Refresh";
}  // namespace client_ssds

}  // namespace dravo::features::product_identifiers
