/*
 * Lets other files name the identification texts without spelling them out, in one namespace per
 * kind of text. Storage and spelling sit in ProductVocabulary.cpp, so changing a text recompiles
 * that file alone, while adding a name takes an edit in both. A mistyped constant stops the build,
 * where a mistyped literal would just compare unequal at run time. The serial number table takes
 * the addresses of product strings from here, and detectSerialNumber reads through them when it
 * stores the result.
 */
#pragma once

#include <string>

// The names product identification gives a drive (Product, OEM, ProductProtocol, FormFactor) and
// the texts the readers of those attributes compare with. Each is one object for the whole
// program, so writer and reader agree byte for byte; comparisons are exact unless the caller
// says otherwise. They are built during static initialisation: no static initialiser may read
// them (tables that copy them are built on first use).

namespace dravo::features::product_identifiers {

namespace products {
// extern is what makes these shared objects: a const at namespace scope otherwise has internal
// linkage. The definitions rely on these declarations coming first, so one removed here leaves its
// definition private to its own file.
extern const std::string Quelvanta;
extern const std::string TovrinPlus;
extern const std::string TovrinPlusDP;
extern const std::string TovrinPlusQLC;
extern const std::string TovrinPlusRR;
extern const std::string TovrinPlusRRQLC;
extern const std::string TovrinPlusRRREE;
extern const std::string TovrinPlusRRREE8k;
extern const std::string TovrinPlusRRRVE;
extern const std::string TovrinPlusRefresh;
extern const std::string TovrinPlusRefresh3;
extern const std::string TovrinPlusRefreshQLC;
extern const std::string TovrinPlusRefreshQLCPDP;
extern const std::string TovrinPlusRefreshQLCZNS;
extern const std::string Nostrel;
extern const std::string Faldric;
extern const std::string FaldricPlus;
extern const std::string FaldricQuantum;
extern const std::string Orrimont;
extern const std::string Suvany;
extern const std::string Trelmoss;
extern const std::string Drusal;
extern const std::string Wembrick;
extern const std::string Lostravo;
extern const std::string Mordane;
extern const std::string Mordane7MM;
extern const std::string MordaneDP;
extern const std::string MordaneM2;
// A value of its own, not another name for MordaneRefresh; code that handles one has to list the
// other separately if it means both.
extern const std::string MordaneRefreshRefresh;
extern const std::string MordaneX8;
// The C++ name does not show how the text is spaced. This one is a single word, while
// SaldrickRefresh holds a space, so look at the definition before matching against text from
// elsewhere.
extern const std::string MordaneRefresh;
extern const std::string MordaneRefreshDP;
extern const std::string MordaneRefreshM2;
extern const std::string MordaneRefreshQLC;
extern const std::string MordaneRefreshQLC16kIU;
extern const std::string Quivelt;
extern const std::string Harvosk;
extern const std::string HarvoskHD;
extern const std::string HarvoskM2;
extern const std::string Tindrel;
extern const std::string Buvrane;
extern const std::string Sarkeen;
// detectSerialNumber chooses between this and VolkettSLC by the form factor letter of the serial:
// A, H, K or T gives VolkettSLC, and any other letter, such as B, gives this one.
extern const std::string Volkett;
extern const std::string Volkett2;
extern const std::string VolkettSLC;
extern const std::string Pasquor;
extern const std::string PasquorX8;
extern const std::string Dorvaine;
extern const std::string Remsly;
extern const std::string Marnock10;
extern const std::string Marnock3;
extern const std::string MarnockSEHD;
extern const std::string MarnockSEL95;
extern const std::string MarnockSEL95E;
extern const std::string Quadrell;
extern const std::string Quadrell760;
extern const std::string QuadrellDC;
extern const std::string QuadrellE;
extern const std::string Tumbrow;
extern const std::string Lessivar;
extern const std::string Dravenish;
extern const std::string Corvassin;
extern const std::string CorvassinFRefreshPLC;
extern const std::string Selvatch;
extern const std::string Nimbrel;
extern const std::string Vardeck;
extern const std::string Boskery;
extern const std::string Tamberlo;
extern const std::string Tamberlo545;
extern const std::string TamberloDC;
extern const std::string TamberloE;
extern const std::string Ferrowin;
extern const std::string Pellworth;
extern const std::string PellworthRefresh;
extern const std::string Pellworth540;
extern const std::string PellworthBinary;
extern const std::string PellworthBinary540;
extern const std::string PellworthDC;
extern const std::string PellworthE;
extern const std::string Gastrove;
extern const std::string Ulvering;
extern const std::string Dantrevo;
extern const std::string Kemvarro;
extern const std::string Saldrick;
// client_ssds declares the same name. Using directives for both namespaces make the bare name
// ambiguous, so write the namespace out.
extern const std::string SaldrickRefresh;
extern const std::string Moravel;
extern const std::string Moravel600;
extern const std::string MoravelDC;
extern const std::string MoravelE;
extern const std::string Wistrane;
extern const std::string WistraneRefresh;
extern const std::string Enbrick;
extern const std::string EnbrickRefresh;
extern const std::string Norvalis;
extern const std::string Coldivar;
// The text is one word like the C++ name, unlike the TovrinPlus family, where Plus stands apart.
extern const std::string OmbriskPro;
extern const std::string Haverlune;
extern const std::string Quenwick;
extern const std::string Quenwick3;
extern const std::string Ristavel;
extern const std::string RistavelRefresh;
extern const std::string RistavelRefresh2;
extern const std::string RistavelRefresh2535;
extern const std::string RistavelRefresh535;
extern const std::string RistavelRefreshBinary;
extern const std::string RistavelRefreshBinary535;
extern const std::string Gorvaine;
extern const std::string GorvaineHD;
extern const std::string GorvaineTemblo;
extern const std::string GorvaineM2;
extern const std::string Straveny;
extern const std::string StravenyRefresh;
extern const std::string StravenyRefreshRefresh;
}  // namespace products

namespace oems {
// The names here are capitalised alike whatever the text looks like: Fenwaze reads as declared,
// but Ostravel holds capitals throughout. A caller that wants to accept either form has to ask for
// a comparison without case.
extern const std::string Ulvana;
extern const std::string Brindosa;
extern const std::string Kestova;
extern const std::string Menderly;
extern const std::string Rusnivar;
extern const std::string Vortane;
extern const std::string Vaskerin;
extern const std::string Pruvelle;
extern const std::string Tulvesk;
extern const std::string Fenwaze;
extern const std::string Dunmarrow;
extern const std::string Generic;
extern const std::string Ostravel;
extern const std::string Zk;
extern const std::string Jaskoll;
extern const std::string Oskavel;
extern const std::string Pollimar;
extern const std::string Halbrecht;
extern const std::string Nethravo;
extern const std::string Pelzanor;
}  // namespace oems

namespace protocols {
extern const std::string ATA;
// Differs from the next name only in the case of the last letter. Both compile wherever either
// does, so picking the wrong one shows up as a failed comparison and not as a build error.
extern const std::string NVME;
extern const std::string NVMe;
extern const std::string SCSI;
extern const std::string UART;
}  // namespace protocols

namespace form_factors {
extern const std::string E1;
extern const std::string E1L_18mm;
extern const std::string E1_L_9_5mm;
extern const std::string E1_S_15mm;
extern const std::string E3_S;
extern const std::string E3_S_7_5mm;
extern const std::string EDSFF_1U_Long;
// Not interchangeable with M_2: the underscore is part of that text. Code that accepts the form
// factor in either spelling has to test both constants.
extern const std::string M2;
extern const std::string M_2;
extern const std::string M_2_110mm;
extern const std::string M_2_2080;
extern const std::string M_2_42mm;
extern const std::string M_2_80mm;
extern const std::string Ruler;
extern const std::string SFF_7mm;
extern const std::string SiP;
extern const std::string U_2_15mm;
// The FF_ belongs to the C++ name alone; the text starts at the underscore, so FF_2280 holds
// _2280. The same goes for the next three.
extern const std::string FF_2280;
extern const std::string FF_2_5;
extern const std::string FF_2_5in;
extern const std::string FF_7mm;
// The x is a capital in the name and lower case in the text, as in the two names that follow. The
// product MordaneX8 does have a capital X in its text.
extern const std::string X4_AIC;
extern const std::string X8;
extern const std::string X8_AIC;
}  // namespace form_factors

namespace client_ssds {
// These codes have the same two-character shape as the line codes in a serial number, so compare
// them with the extracted code and not with the whole serial.
extern const std::string SaldrickCode;
extern const std::string SaldrickRefreshCode;
extern const std::string SaldrickMarketingName;
extern const std::string SaldrickRefreshMarketingName;
extern const std::string SaldrickRefresh;
}  // namespace client_ssds

}  // namespace dravo::features::product_identifiers
