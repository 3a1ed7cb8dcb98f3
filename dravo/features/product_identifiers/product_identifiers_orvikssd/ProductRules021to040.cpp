// Rules 021 to 040: model numbers; rule 035 also serial-number prefixes.
#include "dravo/features/product_identifiers/product_identifiers_orvikssd/ProductRuleTables.h"
#include "dravo/features/product_identifiers/product_identifiers_orvikssd/ProductVocabulary.h"

namespace dravo::features::product_identifiers::quarnell_ssd {

// MordaneRefreshQLC
constexpr RuleTest rule021Row1[] = {
    exactModel("ORVIK MQ21A0080G"),
    exactModel("ORVIK MQ21A0120G"),
    exactModel("ORVIK MQ21A0160G"),
    exactModel("ORVIK MQ21A0240G"),
    exactModel("ORVIK MQ21A0256G"),
    exactModel("ORVIK MQ21A0360G"),
    exactModel("ORVIK MQ21A0480G"),
    exactModel("ORVIK MQ21A0512G"),
    exactModel("ORVIK MQ21A0960G"),
};
constexpr RuleTest rule021Row2[] = {
    exactModel("ORVIK MQ21B0080G"),
    exactModel("ORVIK MQ21B0120G"),
    exactModel("ORVIK MQ21B0160G"),
    exactModel("ORVIK MQ21B0240G"),
    exactModel("ORVIK MQ21B0256G"),
    exactModel("ORVIK MQ21B0360G"),
    exactModel("ORVIK MQ21B0480G"),
    exactModel("ORVIK MQ21B0512G"),
};
constexpr RuleTest rule021Row3[] = {
    exactModel("ORVIK MQ21C0080G"),
    exactModel("ORVIK MQ21C0120G"),
    exactModel("ORVIK MQ21C0160G"),
    exactModel("ORVIK MQ21C0240G"),
    exactModel("ORVIK MQ21C0256G"),
    exactModel("ORVIK MQ21C0360G"),
    exactModel("ORVIK MQ21C0480G"),
    exactModel("ORVIK MQ21C0512G"),
};
constexpr RuleTest rule021Row4[] = {
    exactModel("ORVIK MQ21D0080G"),
    exactModel("ORVIK MQ21D0120G"),
    exactModel("ORVIK MQ21D0160G"),
    exactModel("ORVIK MQ21D0240G"),
    exactModel("ORVIK MQ21D0256G"),
    exactModel("ORVIK MQ21D0360G"),
    exactModel("ORVIK MQ21D0480G"),
    exactModel("ORVIK MQ21D0512G"),
};
constexpr RuleTest rule021Row5[] = {
    exactModel("ORVIK MQ21E0080G"),
    exactModel("ORVIK MQ21E0120G"),
    exactModel("ORVIK MQ21E0160G"),
    exactModel("ORVIK MQ21E0240G"),
    exactModel("ORVIK MQ21E0256G"),
    exactModel("ORVIK MQ21E0360G"),
    exactModel("ORVIK MQ21E0480G"),
    exactModel("ORVIK MQ21E0512G"),
};
constexpr RuleTest rule021Row6[] = {
    exactModel("ORVIK MQ21F0080G"),
    exactModel("ORVIK MQ21F0120G"),
    exactModel("ORVIK MQ21F0160G"),
    exactModel("ORVIK MQ21F0240G"),
    exactModel("ORVIK MQ21F0256G"),
    exactModel("ORVIK MQ21F0360G"),
    exactModel("ORVIK MQ21F0480G"),
    exactModel("ORVIK MQ21F0512G"),
};
constexpr RuleRow rule021Rows[] = {
    {rule021Row1, {.product = &products::MordaneRefreshQLC, .productFamily = "Orvik SSD Mordane QN5 Series", .oem = &oems::Generic, .protocol = &protocols::NVME}},
    {rule021Row2, {.product = &products::MordaneRefreshQLC, .productFamily = "Orvik SSD Mordane QN5 Series", .oem = &oems::Generic, .protocol = &protocols::NVME, .formFactor = &form_factors::U_2_15mm}},
    {rule021Row3, {.product = &products::MordaneRefreshQLC, .productFamily = "Orvik SSD Mordane QN5 Series Data Center", .oem = &oems::Kestova, .protocol = &protocols::NVME}},
    {rule021Row4, {.product = &products::MordaneRefreshQLC, .productFamily = "Orvik SSD Mordane QN5 Series Data Center", .oem = &oems::Kestova, .protocol = &protocols::NVME}},
    {rule021Row5, {.product = &products::MordaneRefreshQLC, .productFamily = "Orvik SSD Mordane QN5P Series", .oem = &oems::Fenwaze, .protocol = &protocols::NVME}},
    {rule021Row6, {.product = &products::MordaneRefreshQLC, .productFamily = "Orvik SSD Mordane QN5P Series", .oem = &oems::Fenwaze, .protocol = &protocols::NVME}},
};
constinit const RuleTable productRule021Table{rule021Rows};

// StravenyRefreshRefresh
constexpr RuleTest rule022Row1[] = {
    exactModel("ORVIK SR22A0080G"),
    exactModel("ORVIK SR22A0120G"),
    exactModel("ORVIK SR22A0160G"),
    exactModel("ORVIK SR22A0240G"),
    exactModel("ORVIK SR22A0256G"),
    exactModel("ORVIK SR22A0360G"),
    exactModel("ORVIK SR22A0480G"),
    exactModel("ORVIK SR22A0512G"),
    exactModel("ORVIK SR22A0960G"),
    exactModel("ORVIK SR22A01T0"),
    exactModel("ORVIK SR22A01T9"),
    exactModel("ORVIK SR22A02T0"),
};
constexpr RuleTest rule022Row2[] = {
    exactModel("ORVIK SR22B0080G"),
    exactModel("ORVIK SR22B0120G"),
    exactModel("ORVIK SR22B0160G"),
    exactModel("ORVIK SR22B0240G"),
    exactModel("ORVIK SR22B0256G"),
    exactModel("ORVIK SR22B0360G"),
    exactModel("ORVIK SR22B0480G"),
    exactModel("ORVIK SR22B0512G"),
    exactModel("ORVIK SR22B0960G"),
    exactModel("ORVIK SR22B01T0"),
    exactModel("ORVIK SR22B01T9"),
    exactModel("ORVIK SR22B02T0"),
};
constexpr RuleTest rule022Row3[] = {
    exactModel("ORVIK SR22C0080G"),
    exactModel("ORVIK SR22C0120G"),
    exactModel("ORVIK SR22C0160G"),
    exactModel("ORVIK SR22C0240G"),
    exactModel("ORVIK SR22C0256G"),
    exactModel("ORVIK SR22C0360G"),
    exactModel("ORVIK SR22C0480G"),
    exactModel("ORVIK SR22C0512G"),
    exactModel("ORVIK SR22C0960G"),
    exactModel("ORVIK SR22C01T0"),
    exactModel("ORVIK SR22C01T9"),
    exactModel("ORVIK SR22C02T0"),
};
constexpr RuleTest rule022Row4[] = {
    exactModel("ORVIK SR22D0080G"),
    exactModel("ORVIK SR22D0120G"),
    exactModel("ORVIK SR22D0160G"),
    exactModel("ORVIK SR22D0240G"),
    exactModel("ORVIK SR22D0256G"),
    exactModel("ORVIK SR22D0360G"),
    exactModel("ORVIK SR22D0480G"),
    exactModel("ORVIK SR22D0512G"),
    exactModel("ORVIK SR22D0960G"),
    exactModel("ORVIK SR22D01T0"),
    exactModel("ORVIK SR22D01T9"),
    exactModel("ORVIK SR22D02T0"),
};
constexpr RuleTest rule022Row5[] = {
    exactModel("ORVIK SR22E0080G"),
    exactModel("ORVIK SR22E0120G"),
    exactModel("ORVIK SR22E0160G"),
    exactModel("ORVIK SR22E0240G"),
    exactModel("ORVIK SR22E0256G"),
    exactModel("ORVIK SR22E0360G"),
    exactModel("ORVIK SR22E0480G"),
    exactModel("ORVIK SR22E0512G"),
    exactModel("ORVIK SR22E0960G"),
    exactModel("ORVIK SR22E01T0"),
    exactModel("ORVIK SR22E01T9"),
    exactModel("ORVIK SR22E02T0"),
};
constexpr RuleTest rule022Row6[] = {
    exactModel("ORVIK SR22F0080G"),
    exactModel("ORVIK SR22F0120G"),
    exactModel("ORVIK SR22F0160G"),
    exactModel("ORVIK SR22F0240G"),
    exactModel("ORVIK SR22F0256G"),
    exactModel("ORVIK SR22F0360G"),
    exactModel("ORVIK SR22F0480G"),
    exactModel("ORVIK SR22F0512G"),
    exactModel("ORVIK SR22F0960G"),
    exactModel("ORVIK SR22F01T0"),
    exactModel("ORVIK SR22F01T9"),
    exactModel("ORVIK SR22F02T0"),
};
constexpr RuleTest rule022Row7[] = {
    exactModel("ORVIK SR22G0080G"),
    exactModel("ORVIK SR22G0120G"),
    exactModel("ORVIK SR22G0160G"),
    exactModel("ORVIK SR22G0240G"),
    exactModel("ORVIK SR22G0256G"),
    exactModel("ORVIK SR22G0360G"),
    exactModel("ORVIK SR22G0480G"),
    exactModel("ORVIK SR22G0512G"),
    exactModel("ORVIK SR22G0960G"),
    exactModel("ORVIK SR22G01T0"),
    exactModel("ORVIK SR22G01T9"),
    exactModel("ORVIK SR22G02T0"),
};
constexpr RuleTest rule022Row8[] = {
    exactModel("ORVIK SR22H0080G"),
    exactModel("ORVIK SR22H0120G"),
    exactModel("ORVIK SR22H0160G"),
    exactModel("ORVIK SR22H0240G"),
    exactModel("ORVIK SR22H0256G"),
    exactModel("ORVIK SR22H0360G"),
    exactModel("ORVIK SR22H0480G"),
    exactModel("ORVIK SR22H0512G"),
    exactModel("ORVIK SR22H0960G"),
    exactModel("ORVIK SR22H01T0"),
    exactModel("ORVIK SR22H01T9"),
    exactModel("ORVIK SR22H02T0"),
};
constexpr RuleTest rule022Row9[] = {
    exactModel("ORVIK SR22I0080G"),
    exactModel("ORVIK SR22I0120G"),
    exactModel("ORVIK SR22I0160G"),
    exactModel("ORVIK SR22I0240G"),
    exactModel("ORVIK SR22I0256G"),
    exactModel("ORVIK SR22I0360G"),
    exactModel("ORVIK SR22I0480G"),
    exactModel("ORVIK SR22I0512G"),
    exactModel("ORVIK SR22I0960G"),
    exactModel("ORVIK SR22I01T0"),
    exactModel("ORVIK SR22I01T9"),
    exactModel("ORVIK SR22I02T0"),
};
constexpr RuleTest rule022Row10[] = {
    exactModel("ORVIK SR22J0080G"),
    exactModel("ORVIK SR22J0120G"),
    exactModel("ORVIK SR22J0160G"),
    exactModel("ORVIK SR22J0240G"),
    exactModel("ORVIK SR22J0256G"),
    exactModel("ORVIK SR22J0360G"),
    exactModel("ORVIK SR22J0480G"),
    exactModel("ORVIK SR22J0512G"),
    exactModel("ORVIK SR22J0960G"),
    exactModel("ORVIK SR22J01T0"),
    exactModel("ORVIK SR22J01T9"),
    exactModel("ORVIK SR22J02T0"),
};
constexpr RuleTest rule022Row11[] = {
    exactModel("ORVIK SR22K0080G"),
    exactModel("ORVIK SR22K0120G"),
    exactModel("ORVIK SR22K0160G"),
    exactModel("ORVIK SR22K0240G"),
    exactModel("ORVIK SR22K0256G"),
    exactModel("ORVIK SR22K0360G"),
    exactModel("ORVIK SR22K0480G"),
    exactModel("ORVIK SR22K0512G"),
    exactModel("ORVIK SR22K0960G"),
    exactModel("ORVIK SR22K01T0"),
    exactModel("ORVIK SR22K01T9"),
    exactModel("ORVIK SR22K02T0"),
    exactModel("ORVIK SR22K03T8"),
    exactModel("ORVIK SR22K04T0"),
};
constexpr RuleRow rule022Rows[] = {
    {rule022Row1, {.product = &products::StravenyRefreshRefresh, .productFamily = "Orvik SSD Straven S3 Series", .oem = &oems::Generic, .protocol = &protocols::ATA, .formFactor = &form_factors::FF_2_5in}},
    {rule022Row2, {.product = &products::StravenyRefreshRefresh, .productFamily = "Orvik SSD Straven S3 Series", .oem = &oems::Generic, .protocol = &protocols::ATA, .formFactor = &form_factors::FF_2_5in}},
    {rule022Row3, {.product = &products::StravenyRefreshRefresh, .productFamily = "Orvik SSD Straven S3 Series", .oem = &oems::Zk, .protocol = &protocols::ATA}},
    {rule022Row4, {.product = &products::StravenyRefreshRefresh, .productFamily = "Orvik SSD Straven S3 Series", .oem = &oems::Zk, .protocol = &protocols::ATA}},
    {rule022Row5, {.product = &products::StravenyRefreshRefresh, .productFamily = "Orvik SSD Straven S3 Series M.2", .oem = &oems::Pollimar, .protocol = &protocols::ATA, .formFactor = &form_factors::M2}},
    {rule022Row6, {.product = &products::StravenyRefreshRefresh, .productFamily = "Orvik SSD Straven S3 Series M.2", .oem = &oems::Pollimar, .protocol = &protocols::ATA}},
    {rule022Row7, {.product = &products::StravenyRefreshRefresh, .productFamily = "Orvik SSD Straven S3 Series M.2", .oem = &oems::Rusnivar, .protocol = &protocols::ATA}},
    {rule022Row8, {.product = &products::StravenyRefreshRefresh, .productFamily = "Orvik SSD Straven S3 Series M.2", .oem = &oems::Rusnivar, .protocol = &protocols::ATA}},
    {rule022Row9, {.product = &products::StravenyRefreshRefresh, .productFamily = "Orvik SSD Straven S3 Pro Series", .oem = &oems::Vaskerin, .protocol = &protocols::ATA, .formFactor = &form_factors::M_2}},
    {rule022Row10, {.product = &products::StravenyRefreshRefresh, .productFamily = "Orvik SSD Straven S3 Pro Series", .oem = &oems::Vaskerin, .protocol = &protocols::ATA}},
    {rule022Row11, {.product = &products::StravenyRefreshRefresh, .productFamily = "Orvik SSD Straven S3 Pro Series", .oem = &oems::Generic, .protocol = &protocols::ATA}},
};
constinit const RuleTable productRule022Table{rule022Rows};

// Quenwick
constexpr RuleTest rule023Row1[] = {
    exactModel("ORVIK QW23A0080G"),
    exactModel("ORVIK QW23A0120G"),
    exactModel("ORVIK QW23A0160G"),
    exactModel("ORVIK QW23A0240G"),
    exactModel("ORVIK QW23A0256G"),
    exactModel("ORVIK QW23A0360G"),
    exactModel("ORVIK QW23A0480G"),
    exactModel("ORVIK QW23A0512G"),
    exactModel("ORVIK QW23A0960G"),
    exactModel("ORVIK QW23A01T0"),
    exactModel("ORVIK QW23A01T9"),
    exactModel("ORVIK QW23A02T0"),
    exactModel("ORVIK QW23A03T8"),
    exactModel("ORVIK QW23A04T0"),
    exactModel("ORVIK QW23A07T6"),
};
constexpr RuleTest rule023Row2[] = {
    exactModel("ORVIK QW23B0080G"),
    exactModel("ORVIK QW23B0120G"),
    exactModel("ORVIK QW23B0160G"),
    exactModel("ORVIK QW23B0240G"),
    exactModel("ORVIK QW23B0256G"),
    exactModel("ORVIK QW23B0360G"),
    exactModel("ORVIK QW23B0480G"),
    exactModel("ORVIK QW23B0512G"),
    exactModel("ORVIK QW23B0960G"),
    exactModel("ORVIK QW23B01T0"),
    exactModel("ORVIK QW23B01T9"),
    exactModel("ORVIK QW23B02T0"),
    exactModel("ORVIK QW23B03T8"),
    exactModel("ORVIK QW23B04T0"),
    exactModel("ORVIK QW23B07T6"),
};
constexpr RuleTest rule023Row3[] = {
    modelPrefix("ORVIK QW23OS0-"),
    modelPrefix("ORVIK QW23OS1-"),
    modelPrefix("ORVIK QW23OS2-"),
    modelPrefix("ORVIK QW23OS3-"),
    modelPrefix("ORVIK QW23OS4-"),
    modelPrefix("ORVIK QW23OS5-"),
};
constexpr RuleTest rule023Row4[] = {
    exactModel("ORVIK QW23D0080G"),
    exactModel("ORVIK QW23D0120G"),
    exactModel("ORVIK QW23D0160G"),
    exactModel("ORVIK QW23D0240G"),
    exactModel("ORVIK QW23D0256G"),
    exactModel("ORVIK QW23D0360G"),
    exactModel("ORVIK QW23D0480G"),
    exactModel("ORVIK QW23D0512G"),
    exactModel("ORVIK QW23D0960G"),
    exactModel("ORVIK QW23D01T0"),
    exactModel("ORVIK QW23D01T9"),
    exactModel("ORVIK QW23D02T0"),
    exactModel("ORVIK QW23D03T8"),
    exactModel("ORVIK QW23D04T0"),
};
constexpr RuleTest rule023Row5[] = {
    exactModel("ORVIK QW23E0080G"),
    exactModel("ORVIK QW23E0120G"),
    exactModel("ORVIK QW23E0160G"),
    exactModel("ORVIK QW23E0240G"),
    exactModel("ORVIK QW23E0256G"),
    exactModel("ORVIK QW23E0360G"),
    exactModel("ORVIK QW23E0480G"),
    exactModel("ORVIK QW23E0512G"),
    exactModel("ORVIK QW23E0960G"),
    exactModel("ORVIK QW23E01T0"),
    exactModel("ORVIK QW23E01T9"),
    exactModel("ORVIK QW23E02T0"),
    exactModel("ORVIK QW23E03T8"),
    exactModel("ORVIK QW23E04T0"),
};
constexpr RuleTest rule023Row6[] = {
    exactModel("ORVIK QW23F0080G"),
    exactModel("ORVIK QW23F0120G"),
    exactModel("ORVIK QW23F0160G"),
    exactModel("ORVIK QW23F0240G"),
    exactModel("ORVIK QW23F0256G"),
    exactModel("ORVIK QW23F0360G"),
    exactModel("ORVIK QW23F0480G"),
    exactModel("ORVIK QW23F0512G"),
    exactModel("ORVIK QW23F0960G"),
    exactModel("ORVIK QW23F01T0"),
    exactModel("ORVIK QW23F01T9"),
    exactModel("ORVIK QW23F02T0"),
    exactModel("ORVIK QW23F03T8"),
    exactModel("ORVIK QW23F04T0"),
};
constexpr RuleTest rule023Row7[] = {
    exactModel("ORVIK QW23G0080G"),
    exactModel("ORVIK QW23G0120G"),
    exactModel("ORVIK QW23G0160G"),
    exactModel("ORVIK QW23G0240G"),
    exactModel("ORVIK QW23G0256G"),
    exactModel("ORVIK QW23G0360G"),
    exactModel("ORVIK QW23G0480G"),
    exactModel("ORVIK QW23G0512G"),
    exactModel("ORVIK QW23G0960G"),
    exactModel("ORVIK QW23G01T0"),
    exactModel("ORVIK QW23G01T9"),
    exactModel("ORVIK QW23G02T0"),
    exactModel("ORVIK QW23G03T8"),
    exactModel("ORVIK QW23G04T0"),
};
constexpr RuleRow rule023Rows[] = {
    {rule023Row1, {.product = &products::Quenwick, .productFamily = "Orvik SSD Quenwick Q2 Series", .oem = &oems::Tulvesk, .protocol = &protocols::ATA}},
    {rule023Row2, {.product = &products::Quenwick, .productFamily = "Orvik SSD Quenwick Q2 Series", .oem = &oems::Pollimar, .protocol = &protocols::ATA}},
    {rule023Row3, {.product = &products::Quenwick, .productFamily = "Orvik SSD Quenwick Q2 Series", .oem = &oems::Oskavel, .protocol = &protocols::ATA}},
    {rule023Row4, {.product = &products::Quenwick, .productFamily = "Orvik SSD Quenwick Q2 Series", .oem = &oems::Generic, .protocol = &protocols::ATA}},
    {rule023Row5, {.product = &products::Quenwick, .productFamily = "Orvik SSD Quenwick Q2 Series", .oem = &oems::Zk, .protocol = &protocols::ATA}},
    {rule023Row6, {.product = &products::Quenwick, .productFamily = "Orvik SSD Quenwick Q2 Series", .oem = &oems::Vaskerin, .protocol = &protocols::ATA}},
    {rule023Row7, {.product = &products::Quenwick, .productFamily = "Orvik SSD Quenwick Q2 Series", .oem = &oems::Nethravo, .protocol = &protocols::ATA}},
};
constinit const RuleTable productRule023Table{rule023Rows};

// TovrinPlusQLC
constexpr RuleTest rule024Row1[] = {
    exactModel("ORVIK TQ24A0080G"),
    exactModel("ORVIK TQ24A0120G"),
    exactModel("ORVIK TQ24A0160G"),
    exactModel("ORVIK TQ24A0240G"),
    exactModel("ORVIK TQ24A0256G"),
    exactModel("ORVIK TQ24A0360G"),
    exactModel("ORVIK TQ24A0480G"),
    exactModel("ORVIK TQ24A0512G"),
    exactModel("ORVIK TQ24A0960G"),
    exactModel("ORVIK TQ24A01T0"),
    exactModel("ORVIK TQ24A01T9"),
    exactModel("ORVIK TQ24A02T0"),
    exactModel("ORVIK TQ24A03T8"),
    exactModel("ORVIK TVP0843512G"),
};
constexpr RuleTest rule024Row2[] = {
    exactModel("ORVIK TQ24B0080G"),
    exactModel("ORVIK TQ24B0120G"),
    exactModel("ORVIK TQ24B0160G"),
    exactModel("ORVIK TQ24B0240G"),
    exactModel("ORVIK TQ24B0256G"),
    exactModel("ORVIK TQ24B0360G"),
    exactModel("ORVIK TQ24B0480G"),
    exactModel("ORVIK TQ24B0512G"),
    exactModel("ORVIK TQ24B0960G"),
    exactModel("ORVIK TQ24B01T0"),
    exactModel("ORVIK TQ24B01T9"),
    exactModel("ORVIK TQ24B02T0"),
    exactModel("ORVIK TQ24B03T8"),
};
constexpr RuleTest rule024Row3[] = {
    exactModel("ORVIK TQ24C0080G"),
    exactModel("ORVIK TQ24C0120G"),
    exactModel("ORVIK TQ24C0160G"),
    exactModel("ORVIK TQ24C0240G"),
    exactModel("ORVIK TQ24C0256G"),
    exactModel("ORVIK TQ24C0360G"),
    exactModel("ORVIK TQ24C0480G"),
    exactModel("ORVIK TQ24C0512G"),
    exactModel("ORVIK TQ24C0960G"),
    exactModel("ORVIK TQ24C01T0"),
    exactModel("ORVIK TQ24C01T9"),
    exactModel("ORVIK TQ24C02T0"),
    exactModel("ORVIK TQ24C03T8"),
};
constexpr RuleRow rule024Rows[] = {
    {rule024Row1, {.product = &products::TovrinPlusQLC, .productFamily = "Orvik SSD Tovrin TQ4 Series", .protocol = &protocols::NVME}},
    {rule024Row2, {.product = &products::TovrinPlusQLC, .productFamily = "Orvik SSD Tovrin TQ4 Series", .oem = &oems::Generic, .protocol = &protocols::NVME, .formFactor = &form_factors::U_2_15mm}},
    {rule024Row3, {.product = &products::TovrinPlusQLC, .productFamily = "Orvik SSD Tovrin TQ4 Series", .oem = &oems::Halbrecht, .protocol = &protocols::NVME}},
};
constinit const RuleTable productRule024Table{rule024Rows};

// MordaneRefreshRefresh
constexpr RuleTest rule025Row1[] = {
    exactModel("ORVIK MR25A0080G"),
    exactModel("ORVIK MR25A0120G"),
    exactModel("ORVIK MR25A0160G"),
    exactModel("ORVIK MR25A0240G"),
    exactModel("ORVIK MR25A0256G"),
    exactModel("ORVIK MR25A0360G"),
    exactModel("ORVIK MR25A0480G"),
    exactModel("ORVIK MR25A0512G"),
    exactModel("ORVIK MR25A0960G"),
    exactModel("ORVIK MR25A01T0"),
    exactModel("ORVIK MR25A01T9"),
    exactModel("ORVIK MR25A02T0"),
    exactModel("ORVIK MR25A03T8"),
    exactModel("ORVIK MR25A04T0"),
    exactModel("ORVIK MR25A07T6"),
};
constexpr RuleRow rule025Rows[] = {
    {rule025Row1, {.product = &products::MordaneRefreshRefresh, .productFamily = "Orvik SSD Mordane MR7 Series", .oem = &oems::Generic, .protocol = &protocols::NVME}},
};
constinit const RuleTable productRule025Table{rule025Rows};

// MarnockSEL95
constexpr RuleTest rule026Row1[] = {
    exactModel("ORVIK ML26A0080G"),
    exactModel("ORVIK ML26A0120G"),
    exactModel("ORVIK ML26A0160G"),
    exactModel("ORVIK ML26A0240G"),
    exactModel("ORVIK ML26A0256G"),
    exactModel("ORVIK ML26A0360G"),
    exactModel("ORVIK ML26A0480G"),
    exactModel("ORVIK ML26A0512G"),
    exactModel("ORVIK ML26A0960G"),
    exactModel("ORVIK ML26A01T0"),
    exactModel("ORVIK ML26A01T9"),
    exactModel("ORVIK ML26A02T0"),
    exactModel("ORVIK ML26A03T8"),
    exactModel("ORVIK ML26A04T0"),
    exactModel("ORVIK ML26A07T6"),
    exactModel("ORVIK ML26A08T0"),
    exactModel("ORVIK ML26A015T"),
    exactModel("ORVIK ML26A030T"),
    exactModel("ORVIK ML26A032G"),
    exactModel("ORVIK ML26A064G"),
};
constexpr RuleTest rule026Row2[] = {
    exactModel("ORVIK ML26B0080G"),
    exactModel("ORVIK ML26B0120G"),
    exactModel("ORVIK ML26B0160G"),
    exactModel("ORVIK ML26B0240G"),
    exactModel("ORVIK ML26B0256G"),
    exactModel("ORVIK ML26B0360G"),
    exactModel("ORVIK ML26B0480G"),
    exactModel("ORVIK ML26B0512G"),
    exactModel("ORVIK ML26B0960G"),
    exactModel("ORVIK ML26B01T0"),
    exactModel("ORVIK ML26B01T9"),
    exactModel("ORVIK ML26B02T0"),
    exactModel("ORVIK ML26B03T8"),
    exactModel("ORVIK ML26B04T0"),
    exactModel("ORVIK ML26B07T6"),
    exactModel("ORVIK ML26B08T0"),
    exactModel("ORVIK ML26B015T"),
    exactModel("ORVIK ML26B030T"),
    exactModel("ORVIK ML26B032G"),
    exactModel("ORVIK ML26B064G"),
};
constexpr RuleTest rule026Row3[] = {
    exactModel("ORVIK ML26C0080G"),
    exactModel("ORVIK ML26C0120G"),
    exactModel("ORVIK ML26C0160G"),
    exactModel("ORVIK ML26C0240G"),
    exactModel("ORVIK ML26C0256G"),
    exactModel("ORVIK ML26C0360G"),
    exactModel("ORVIK ML26C0480G"),
    exactModel("ORVIK ML26C0512G"),
    exactModel("ORVIK ML26C0960G"),
    exactModel("ORVIK ML26C01T0"),
    exactModel("ORVIK ML26C01T9"),
    exactModel("ORVIK ML26C02T0"),
    exactModel("ORVIK ML26C03T8"),
    exactModel("ORVIK ML26C04T0"),
    exactModel("ORVIK ML26C07T6"),
    exactModel("ORVIK ML26C08T0"),
    exactModel("ORVIK ML26C015T"),
    exactModel("ORVIK ML26C030T"),
    exactModel("ORVIK ML26C032G"),
    exactModel("ORVIK ML26C064G"),
};
constexpr RuleTest rule026Row4[] = {
    exactModel("ORVIK ML26D0080G"),
    exactModel("ORVIK ML26D0120G"),
    exactModel("ORVIK ML26D0160G"),
    exactModel("ORVIK ML26D0240G"),
    exactModel("ORVIK ML26D0256G"),
    exactModel("ORVIK ML26D0360G"),
    exactModel("ORVIK ML26D0480G"),
    exactModel("ORVIK ML26D0512G"),
    exactModel("ORVIK ML26D0960G"),
    exactModel("ORVIK ML26D01T0"),
    exactModel("ORVIK ML26D01T9"),
    exactModel("ORVIK ML26D02T0"),
    exactModel("ORVIK ML26D03T8"),
    exactModel("ORVIK ML26D04T0"),
    exactModel("ORVIK ML26D07T6"),
    exactModel("ORVIK ML26D08T0"),
    exactModel("ORVIK ML26D015T"),
    exactModel("ORVIK ML26D030T"),
    exactModel("ORVIK ML26D032G"),
    exactModel("ORVIK ML26D064G"),
};
constexpr RuleTest rule026Row5[] = {
    exactModel("ORVIK ML26E0080G"),
    exactModel("ORVIK ML26E0120G"),
    exactModel("ORVIK ML26E0160G"),
    exactModel("ORVIK ML26E0240G"),
    exactModel("ORVIK ML26E0256G"),
    exactModel("ORVIK ML26E0360G"),
    exactModel("ORVIK ML26E0480G"),
    exactModel("ORVIK ML26E0512G"),
    exactModel("ORVIK ML26E0960G"),
    exactModel("ORVIK ML26E01T0"),
    exactModel("ORVIK ML26E01T9"),
    exactModel("ORVIK ML26E02T0"),
    exactModel("ORVIK ML26E03T8"),
    exactModel("ORVIK ML26E04T0"),
    exactModel("ORVIK ML26E07T6"),
    exactModel("ORVIK ML26E08T0"),
    exactModel("ORVIK ML26E015T"),
    exactModel("ORVIK ML26E030T"),
    exactModel("ORVIK ML26E032G"),
    exactModel("ORVIK ML26E064G"),
};
constexpr RuleTest rule026Row6[] = {
    exactModel("ORVIK ML26F0080G"),
    exactModel("ORVIK ML26F0120G"),
    exactModel("ORVIK ML26F0160G"),
    exactModel("ORVIK ML26F0240G"),
    exactModel("ORVIK ML26F0256G"),
    exactModel("ORVIK ML26F0360G"),
    exactModel("ORVIK ML26F0480G"),
    exactModel("ORVIK ML26F0512G"),
    exactModel("ORVIK ML26F0960G"),
    exactModel("ORVIK ML26F01T0"),
    exactModel("ORVIK ML26F01T9"),
    exactModel("ORVIK ML26F02T0"),
    exactModel("ORVIK ML26F03T8"),
    exactModel("ORVIK ML26F04T0"),
    exactModel("ORVIK ML26F07T6"),
    exactModel("ORVIK ML26F08T0"),
    exactModel("ORVIK ML26F015T"),
    exactModel("ORVIK ML26F030T"),
    exactModel("ORVIK ML26F032G"),
    exactModel("ORVIK ML26F064G"),
};
constexpr RuleTest rule026Row7[] = {
    exactModel("ORVIK ML26G0080G"),
    exactModel("ORVIK ML26G0120G"),
    exactModel("ORVIK ML26G0160G"),
    exactModel("ORVIK ML26G0240G"),
    exactModel("ORVIK ML26G0256G"),
    exactModel("ORVIK ML26G0360G"),
    exactModel("ORVIK ML26G0480G"),
    exactModel("ORVIK ML26G0512G"),
    exactModel("ORVIK ML26G0960G"),
    exactModel("ORVIK ML26G01T0"),
    exactModel("ORVIK ML26G01T9"),
    exactModel("ORVIK ML26G02T0"),
    exactModel("ORVIK ML26G03T8"),
    exactModel("ORVIK ML26G04T0"),
    exactModel("ORVIK ML26G07T6"),
};
constexpr RuleRow rule026Rows[] = {
    {rule026Row1, {.product = &products::MarnockSEL95, .productFamily = "Orvik SSD Marnock L95 Series", .oem = &oems::Pollimar, .protocol = &protocols::ATA}},
    {rule026Row2, {.product = &products::MarnockSEL95, .productFamily = "Orvik SSD Marnock L95 Series", .oem = &oems::Rusnivar, .protocol = &protocols::ATA}},
    {rule026Row3, {.product = &products::MarnockSEL95, .productFamily = "Orvik SSD Marnock L95 Series", .oem = &oems::Oskavel, .protocol = &protocols::ATA}},
    {rule026Row4, {.product = &products::MarnockSEL95, .productFamily = "Orvik SSD Marnock L95 Series", .oem = &oems::Generic, .protocol = &protocols::ATA}},
    {rule026Row5, {.product = &products::MarnockSEL95, .productFamily = "Orvik SSD Marnock L95 Series", .oem = &oems::Zk, .protocol = &protocols::ATA}},
    {rule026Row6, {.product = &products::MarnockSEL95, .productFamily = "Orvik SSD Marnock L95 Series", .oem = &oems::Vaskerin, .protocol = &protocols::ATA}},
    {rule026Row7, {.product = &products::MarnockSEL95, .productFamily = "Orvik SSD Marnock L95 Series", .oem = &oems::Fenwaze, .protocol = &protocols::ATA}},
};
constinit const RuleTable productRule026Table{rule026Rows};

// WistraneRefresh
constexpr RuleTest rule027Row1[] = {
    exactModel("ORVIK WR27A0080G"),
    exactModel("ORVIK WR27A0120G"),
    exactModel("ORVIK WR27A0160G"),
    exactModel("ORVIK WR27A0240G"),
    exactModel("ORVIK WR27A0256G"),
    exactModel("ORVIK WR27A0360G"),
    exactModel("ORVIK WR27A0480G"),
    exactModel("ORVIK WR27A0512G"),
    exactModel("ORVIK WR27A0960G"),
    exactModel("ORVIK WR27A01T0"),
    exactModel("ORVIK WR27A01T9"),
    exactModel("ORVIK WR27A02T0"),
    exactModel("ORVIK WR27A03T8"),
    exactModel("ORVIK WR27A04T0"),
    exactModel("ORVIK WR27A07T6"),
    exactModel("ORVIK WR27A08T0"),
    exactModel("ORVIK WR27A015T"),
    exactModel("ORVIK WR27A030T"),
};
constexpr RuleTest rule027Row2[] = {
    exactModel("ORVIK WR27B0080G"),
    exactModel("ORVIK WR27B0120G"),
    exactModel("ORVIK WR27B0160G"),
    exactModel("ORVIK WR27B0240G"),
    exactModel("ORVIK WR27B0256G"),
    exactModel("ORVIK WR27B0360G"),
    exactModel("ORVIK WR27B0480G"),
    exactModel("ORVIK WR27B0512G"),
    exactModel("ORVIK WR27B0960G"),
    exactModel("ORVIK WR27B01T0"),
    exactModel("ORVIK WR27B01T9"),
    exactModel("ORVIK WR27B02T0"),
    exactModel("ORVIK WR27B03T8"),
    exactModel("ORVIK WR27B04T0"),
    exactModel("ORVIK WR27B07T6"),
    exactModel("ORVIK WR27B08T0"),
    exactModel("ORVIK WR27B015T"),
    exactModel("ORVIK WR27B030T"),
};
constexpr RuleTest rule027Row3[] = {
    exactModel("ORVIK WR27C0080G"),
    exactModel("ORVIK WR27C0120G"),
    exactModel("ORVIK WR27C0160G"),
    exactModel("ORVIK WR27C0240G"),
    exactModel("ORVIK WR27C0256G"),
    exactModel("ORVIK WR27C0360G"),
    exactModel("ORVIK WR27C0480G"),
    exactModel("ORVIK WR27C0512G"),
    exactModel("ORVIK WR27C0960G"),
    exactModel("ORVIK WR27C01T0"),
    exactModel("ORVIK WR27C01T9"),
    exactModel("ORVIK WR27C02T0"),
    exactModel("ORVIK WR27C03T8"),
    exactModel("ORVIK WR27C04T0"),
    exactModel("ORVIK WR27C07T6"),
    exactModel("ORVIK WR27C08T0"),
    exactModel("ORVIK WR27C015T"),
    exactModel("ORVIK WR27C030T"),
};
constexpr RuleRow rule027Rows[] = {
    {rule027Row1, {.product = &products::WistraneRefresh, .productFamily = "Orvik SSD Wistran W5 Series", .oem = &oems::Generic, .protocol = &protocols::NVME}},
    {rule027Row2, {.product = &products::WistraneRefresh, .productFamily = "Orvik SSD Wistran W5 Series Client", .protocol = &protocols::NVME}},
    {rule027Row3, {.product = &products::WistraneRefresh, .productFamily = "Orvik SSD Wistran W5 Series Client", .oem = &oems::Generic, .protocol = &protocols::NVME}},
};
constinit const RuleTable productRule027Table{rule027Rows};

// PellworthBinary540
constexpr RuleTest rule028Row1[] = {
    exactModel("ORVIK PB28A512G"),
};
constexpr RuleTest rule028Row2[] = {
    exactModel("ORVIK PB28B256G"),
};
constexpr RuleTest rule028Row3[] = {
    exactModel("ORVIK PB28B512G"),
};
constexpr RuleTest rule028Row4[] = {
    exactModel("ORVIK PB28A256G"),
};
constexpr RuleRow rule028Rows[] = {
    {rule028Row1, {.product = &products::PellworthBinary540, .productFamily = "Orvik SSD Pellworth 540 Series", .oem = &oems::Generic, .configId = "N1UA_512", .protocol = &protocols::ATA, .formFactor = &form_factors::FF_2_5}},
    {rule028Row2, {.product = &products::PellworthBinary540, .productFamily = "Orvik SSD Pellworth 540 Series", .oem = &oems::Generic, .configId = "N1UB_256", .protocol = &protocols::ATA, .formFactor = &form_factors::M_2}},
    {rule028Row3, {.product = &products::PellworthBinary540, .productFamily = "Orvik SSD Pellworth 540 Series", .oem = &oems::Generic, .configId = "N1UB_512", .protocol = &protocols::ATA, .formFactor = &form_factors::M_2}},
    {rule028Row4, {.product = &products::PellworthBinary540, .productFamily = "Orvik SSD Pellworth 540 Series", .oem = &oems::Generic, .configId = "N1UA_256", .protocol = &protocols::ATA, .formFactor = &form_factors::FF_2_5}},
};
constinit const RuleTable productRule028Table{rule028Rows};

// MordaneM2
constexpr RuleTest rule029Row1[] = {
    exactModel("ORVIK MM29A0080G"),
    exactModel("ORVIK MM29A0120G"),
    exactModel("ORVIK MM29A0160G"),
    exactModel("ORVIK MM29A0240G"),
    exactModel("ORVIK MM29A0256G"),
    exactModel("ORVIK MM29A0360G"),
    exactModel("ORVIK MM29A0480G"),
    exactModel("ORVIK MM29A0512G"),
    exactModel("ORVIK MM29A0960G"),
    exactModel("ORVIK MM29A01T0"),
    exactModel("ORVIK MM29A01T9"),
};
constexpr RuleTest rule029Row2[] = {
    exactModel("ORVIK MM29B0080G"),
    exactModel("ORVIK MM29B0120G"),
    exactModel("ORVIK MM29B0160G"),
    exactModel("ORVIK MM29B0240G"),
    exactModel("ORVIK MM29B0256G"),
    exactModel("ORVIK MM29B0360G"),
    exactModel("ORVIK MM29B0480G"),
    exactModel("ORVIK MM29B0512G"),
    exactModel("ORVIK MM29B0960G"),
    exactModel("ORVIK MM29B01T0"),
};
constexpr RuleTest rule029Row3[] = {
    exactModel("ORVIK MM29C0080G"),
    exactModel("ORVIK MM29C0120G"),
    exactModel("ORVIK MM29C0160G"),
    exactModel("ORVIK MM29C0240G"),
    exactModel("ORVIK MM29C0256G"),
    exactModel("ORVIK MM29C0360G"),
    exactModel("ORVIK MM29C0480G"),
    exactModel("ORVIK MM29C0512G"),
    exactModel("ORVIK MM29C0960G"),
    exactModel("ORVIK MM29C01T0"),
};
constexpr RuleRow rule029Rows[] = {
    {rule029Row1, {.product = &products::MordaneM2, .productFamily = "Orvik SSD Mordane M2 Series", .oem = &oems::Generic, .protocol = &protocols::NVME}},
    {rule029Row2, {.product = &products::MordaneM2, .productFamily = "Orvik SSD Mordane M2 Series 110", .oem = &oems::Generic, .protocol = &protocols::NVME, .formFactor = &form_factors::M_2_110mm}},
    {rule029Row3, {.product = &products::MordaneM2, .productFamily = "Orvik SSD Mordane M2 Series 110", .oem = &oems::Fenwaze, .protocol = &protocols::NVME}},
};
constinit const RuleTable productRule029Table{rule029Rows};

// GorvaineM2
constexpr RuleTest rule030Row1[] = {
    exactModel("ORVIK GM30A0080G"),
    exactModel("ORVIK GM30A0120G"),
    exactModel("ORVIK GM30A0160G"),
    exactModel("ORVIK GM30A0240G"),
};
constexpr RuleTest rule030Row2[] = {
    exactModel("ORVIK GM30B0080G"),
    exactModel("ORVIK GM30B0120G"),
    exactModel("ORVIK GM30B0160G"),
};
constexpr RuleTest rule030Row3[] = {
    exactModel("ORVIK GM30C0080G"),
    exactModel("ORVIK GM30C0120G"),
    exactModel("ORVIK GM30C0160G"),
};
constexpr RuleTest rule030Row4[] = {
    exactModel("ORVIK GM30D0080G"),
    exactModel("ORVIK GM30D0120G"),
    exactModel("ORVIK GM30D0160G"),
};
constexpr RuleTest rule030Row5[] = {
    exactModel("ORVIK GM30E0080G"),
    exactModel("ORVIK GM30E0120G"),
    exactModel("ORVIK GM30E0160G"),
};
constexpr RuleRow rule030Rows[] = {
    {rule030Row1, {.product = &products::GorvaineM2, .productFamily = "Orvik SSD Gorvaine G2 M.2 Series", .oem = &oems::Generic, .protocol = &protocols::ATA}},
    {rule030Row2, {.product = &products::GorvaineM2, .productFamily = "Orvik SSD Gorvaine G2 M.2 Series", .oem = &oems::Zk, .protocol = &protocols::ATA}},
    {rule030Row3, {.product = &products::GorvaineM2, .productFamily = "Orvik SSD Gorvaine G2 M.2 Series", .oem = &oems::Pollimar, .protocol = &protocols::ATA}},
    {rule030Row4, {.product = &products::GorvaineM2, .productFamily = "Orvik SSD Gorvaine G2 M.2 Series", .oem = &oems::Vaskerin, .protocol = &protocols::ATA}},
    {rule030Row5, {.product = &products::GorvaineM2, .productFamily = "Orvik SSD Gorvaine G2 M.2 Series", .oem = &oems::Pruvelle, .protocol = &protocols::ATA}},
};
constinit const RuleTable productRule030Table{rule030Rows};

// Remsly
constexpr RuleTest rule031Row1[] = {
    exactModel("ORVIK RM31A0080G"),
    exactModel("ORVIK RM31A0120G"),
    exactModel("ORVIK RM31A0160G"),
    exactModel("ORVIK RM31A0240G"),
    exactModel("ORVIK RM31A0256G"),
    exactModel("ORVIK RM31A0360G"),
    exactModel("ORVIK RM31A0480G"),
    exactModel("ORVIK RM31A0512G"),
    exactModel("ORVIK RM31A0960G"),
    exactModel("ORVIK RM31A01T0"),
    exactModel("ORVIK RM31A01T9"),
    exactModel("ORVIK RM31A02T0"),
    exactModel("ORVIK RM31A03T8"),
    exactModel("ORVIK RM31A04T0"),
    exactModel("ORVIK RM31A07T6"),
    exactModel("ORVIK RM31A08T0"),
    exactModel("ORVIK RM31A015T"),
    exactModel("ORVIK RM31A030T"),
    exactModel("ORVIK RM31A032G"),
    exactModel("ORVIK RM31A064G"),
    exactModel("ORVIK RM31A1080G"),
    exactModel("ORVIK RM31A1120G"),
    exactModel("ORVIK RM31A1160G"),
    exactModel("ORVIK RM31A1240G"),
    exactModel("ORVIK RM31A1256G"),
    exactModel("ORVIK RM31A1360G"),
    exactModel("ORVIK RM31A1480G"),
};
constexpr RuleTest rule031Row2[] = {
    exactModel("ORVIK RM31B0080G"),
    exactModel("ORVIK RM31B0120G"),
    exactModel("ORVIK RM31B0160G"),
    exactModel("ORVIK RM31B0240G"),
    exactModel("ORVIK RM31B0256G"),
    exactModel("ORVIK RM31B0360G"),
    exactModel("ORVIK RM31B0480G"),
    exactModel("ORVIK RM31B0512G"),
    exactModel("ORVIK RM31B0960G"),
    exactModel("ORVIK RM31B01T0"),
    exactModel("ORVIK RM31B01T9"),
    exactModel("ORVIK RM31B02T0"),
    exactModel("ORVIK RM31B03T8"),
    exactModel("ORVIK RM31B04T0"),
    exactModel("ORVIK RM31B07T6"),
    exactModel("ORVIK RM31B08T0"),
    exactModel("ORVIK RM31B015T"),
    exactModel("ORVIK RM31B030T"),
    exactModel("ORVIK RM31B032G"),
    exactModel("ORVIK RM31B064G"),
    exactModel("ORVIK RM31B1080G"),
    exactModel("ORVIK RM31B1120G"),
    exactModel("ORVIK RM31B1160G"),
    exactModel("ORVIK RM31B1240G"),
    exactModel("ORVIK RM31B1256G"),
    exactModel("ORVIK RM31B1360G"),
};
constexpr RuleRow rule031Rows[] = {
    {rule031Row1, {.product = &products::Remsly, .productFamily = "Orvik SSD Remsly R1 Series", .protocol = &protocols::NVME}},
    {rule031Row2, {.product = &products::Remsly, .productFamily = "Orvik SSD Remsly R1 Series", .oem = &oems::Generic, .protocol = &protocols::NVME, .formFactor = &form_factors::SFF_7mm}},
};
constinit const RuleTable productRule031Table{rule031Rows};

// RistavelRefreshBinary
constexpr RuleTest rule032Row1[] = {
    exactModel("ORVIK RB32120GV"),
    exactModel("ORVIK RB32120GV LSI"),
};
constexpr RuleTest rule032Row2[] = {
    exactModel("ORVIK RB32240GV"),
    exactModel("ORVIK RB32240GV LSI"),
};
constexpr RuleTest rule032Row3[] = {
    exactModel("ORVIK RB32360GV"),
    exactModel("ORVIK RB32360GV LSI"),
};
constexpr RuleTest rule032Row4[] = {
    exactModel("ORVIK RB32480GV"),
    exactModel("ORVIK RB32480GV LSI"),
};
constexpr RuleTest rule032Row5[] = {
    exactModel("ORVIK RB32960GV"),
    exactModel("ORVIK RB32960GV LSI"),
};
constexpr RuleRow rule032Rows[] = {
    {rule032Row1, {.product = &products::RistavelRefreshBinary, .productFamily = "Orvik SSD Ristavel RB Series", .oem = &oems::Vaskerin, .configId = "29723", .lsi = true, .protocol = &protocols::ATA}},
    {rule032Row2, {.product = &products::RistavelRefreshBinary, .productFamily = "Orvik SSD Ristavel RB Series", .oem = &oems::Vaskerin, .configId = "29725", .lsi = true, .protocol = &protocols::ATA}},
    {rule032Row3, {.product = &products::RistavelRefreshBinary, .productFamily = "Orvik SSD Ristavel RB Series", .oem = &oems::Vaskerin, .configId = "29724", .lsi = true, .protocol = &protocols::ATA}},
    {rule032Row4, {.product = &products::RistavelRefreshBinary, .productFamily = "Orvik SSD Ristavel RB Series", .oem = &oems::Vaskerin, .configId = "29727", .lsi = true, .protocol = &protocols::ATA}},
    {rule032Row5, {.product = &products::RistavelRefreshBinary, .productFamily = "Orvik SSD Ristavel RB Series", .oem = &oems::Vaskerin, .configId = "29726", .lsi = true, .protocol = &protocols::ATA}},
};
constinit const RuleTable productRule032Table{rule032Rows};

// HarvoskM2
constexpr RuleTest rule033Row1[] = {
    exactModel("ORVIK HM33A0080G"),
    exactModel("ORVIK HM33A0120G"),
    exactModel("ORVIK HM33A0160G"),
    exactModel("ORVIK HM33A0240G"),
    exactModel("ORVIK HM33A0256G"),
    exactModel("ORVIK HM33A0360G"),
    exactModel("ORVIK HM33A0480G"),
    exactModel("ORVIK HM33A0512G"),
};
constexpr RuleTest rule033Row2[] = {
    exactModel("ORVIK HM33B0080G"),
    exactModel("ORVIK HM33B0120G"),
    exactModel("ORVIK HM33B0160G"),
    exactModel("ORVIK HM33B0240G"),
    exactModel("ORVIK HM33B0256G"),
    exactModel("ORVIK HM33B0360G"),
    exactModel("ORVIK HM33B0480G"),
    exactModel("ORVIK HM33B0512G"),
};
constexpr RuleTest rule033Row3[] = {
    exactModel("ORVIK HM33C0080G"),
    exactModel("ORVIK HM33C0120G"),
    exactModel("ORVIK HM33C0160G"),
    exactModel("ORVIK HM33C0240G"),
    exactModel("ORVIK HM33C0256G"),
    exactModel("ORVIK HM33C0360G"),
    exactModel("ORVIK HM33C0480G"),
};
constexpr RuleTest rule033Row4[] = {
    exactModel("ORVIK HM33D0080G"),
    exactModel("ORVIK HM33D0120G"),
    exactModel("ORVIK HM33D0160G"),
    exactModel("ORVIK HM33D0240G"),
    exactModel("ORVIK HM33D0256G"),
    exactModel("ORVIK HM33D0360G"),
    exactModel("ORVIK HM33D0480G"),
};
constexpr RuleTest rule033Row5[] = {
    exactModel("ORVIK HM33E0080G"),
    exactModel("ORVIK HM33E0120G"),
    exactModel("ORVIK HM33E0160G"),
    exactModel("ORVIK HM33E0240G"),
    exactModel("ORVIK HM33E0256G"),
    exactModel("ORVIK HM33E0360G"),
    exactModel("ORVIK HM33E0480G"),
};
constexpr RuleRow rule033Rows[] = {
    {rule033Row1, {.product = &products::HarvoskM2, .productFamily = "Orvik SSD Harvosk H2 M.2 Series", .oem = &oems::Generic, .protocol = &protocols::ATA}},
    {rule033Row2, {.product = &products::HarvoskM2, .productFamily = "Orvik SSD Harvosk H2 M.2 Series", .oem = &oems::Generic, .protocol = &protocols::ATA}},
    {rule033Row3, {.product = &products::HarvoskM2, .productFamily = "Orvik SSD Harvosk H2 M.2 Series OEM", .oem = &oems::Dunmarrow, .protocol = &protocols::ATA}},
    {rule033Row4, {.product = &products::HarvoskM2, .productFamily = "Orvik SSD Harvosk H2 M.2 Series OEM", .oem = &oems::Rusnivar, .protocol = &protocols::ATA}},
    {rule033Row5, {.product = &products::HarvoskM2, .productFamily = "Orvik SSD Harvosk H2 M.2 Series OEM", .oem = &oems::Vaskerin, .protocol = &protocols::ATA}},
};
constinit const RuleTable productRule033Table{rule033Rows};

// PellworthE
constexpr RuleTest rule034Row1[] = {
    exactModel("ORVIK PE34UB048G"),
};
constexpr RuleTest rule034Row2[] = {
    exactModel("ORVIK PE34UB080G"),
};
constexpr RuleTest rule034Row3[] = {
    exactModel("ORVIK PE34UA120G"),
};
constexpr RuleTest rule034Row4[] = {
    exactModel("ORVIK PE34UB180G"),
};
constexpr RuleTest rule034Row5[] = {
    exactModel("ORVIK PE34UA080G"),
};
constexpr RuleTest rule034Row6[] = {
    exactModel("ORVIK PE34UA180G"),
};
constexpr RuleTest rule034Row7[] = {
    exactModel("ORVIK PE34UB120G"),
};
constexpr RuleRow rule034Rows[] = {
    {rule034Row1, {.product = &products::PellworthE, .productFamily = "Orvik SSD Pellworth E Series", .oem = &oems::Generic, .configId = "M1UB_48", .protocol = &protocols::ATA, .formFactor = &form_factors::M_2}},
    {rule034Row2, {.product = &products::PellworthE, .productFamily = "Orvik SSD Pellworth E Series", .oem = &oems::Generic, .configId = "M1UB_80", .protocol = &protocols::ATA, .formFactor = &form_factors::M_2}},
    {rule034Row3, {.product = &products::PellworthE, .productFamily = "Orvik SSD Pellworth E Series", .oem = &oems::Generic, .configId = "M1UA_120", .protocol = &protocols::ATA, .formFactor = &form_factors::FF_2_5}},
    {rule034Row4, {.product = &products::PellworthE, .productFamily = "Orvik SSD Pellworth E Series", .oem = &oems::Generic, .configId = "M1UB_180", .protocol = &protocols::ATA, .formFactor = &form_factors::M_2}},
    {rule034Row5, {.product = &products::PellworthE, .productFamily = "Orvik SSD Pellworth E Series", .oem = &oems::Generic, .configId = "M1UA_80", .protocol = &protocols::ATA, .formFactor = &form_factors::FF_2_5}},
    {rule034Row6, {.product = &products::PellworthE, .productFamily = "Orvik SSD Pellworth E Series", .oem = &oems::Generic, .configId = "M1UA_180", .protocol = &protocols::ATA, .formFactor = &form_factors::FF_2_5}},
    {rule034Row7, {.product = &products::PellworthE, .productFamily = "Orvik SSD Pellworth E Series", .oem = &oems::Generic, .configId = "M1UB_120", .protocol = &protocols::ATA, .formFactor = &form_factors::M_2}},
};
constinit const RuleTable productRule034Table{rule034Rows};

// Faldric
constexpr RuleTest rule035Row1[] = {
    exactModel("ORVIK FD35A400G"),
    exactModel("ORVIK FD35A800G"),
    serialPrefix("OV35A0*"),
    serialPrefix("OV35A1*"),
    serialPrefix("OV35A**"),
    serialPrefix("OV35A2A"),
    serialPrefix("OV35A3B"),
    serialPrefix("OV35A*C"),
    serialPrefix("OV35A4D"),
    serialPrefix("OV35A5E"),
    serialPrefix("OV35A6F"),
    serialPrefix("OV35*0*"),
    serialPrefix("OV35*1*"),
    serialPrefix("OV35***"),
    serialPrefix("OV35*2A"),
    serialPrefix("OV35*3B"),
    serialPrefix("OV35**C"),
    serialPrefix("OV35*4D"),
    serialPrefix("OV35*5E"),
    serialPrefix("OV35*6F"),
    serialPrefix("OV35B0*"),
    serialPrefix("OV35B1*"),
    serialPrefix("OV35B**"),
    serialPrefix("OV35B2A"),
    serialPrefix("OV35B3B"),
    serialPrefix("OV35B*C"),
    serialPrefix("OV35B4D"),
    serialPrefix("OV35B5E"),
    serialPrefix("OV35B6F"),
};
constexpr RuleTest rule035Row2[] = {
    serialPrefix("OW35*1"),
    serialPrefix("OW35*2"),
    serialPrefix("OW35A*"),
    serialPrefix("OW35**"),
    serialPrefix("OW35B3"),
    exactModel("ORVIK FD35B0080G"),
    exactModel("ORVIK FD35B0120G"),
    exactModel("ORVIK FD35B0160G"),
    exactModel("ORVIK FD35B0240G"),
    exactModel("ORVIK FD35B0256G"),
    exactModel("ORVIK FD35B0360G"),
    exactModel("ORVIK FD35B0480G"),
    exactModel("ORVIK FD35B0512G"),
    exactModel("ORVIK FD35B0960G"),
    exactModel("ORVIK FD35B01T0"),
};
constexpr RuleRow rule035Rows[] = {
    {rule035Row1, {.product = &products::Faldric, .productFamily = "Orvik SAS SSD Faldric F4 Series", .protocol = &protocols::SCSI}},
    {rule035Row2, {.product = &products::Faldric, .productFamily = "Orvik SAS SSD Faldric F4 Series", .oem = &oems::Nethravo, .protocol = &protocols::SCSI}},
};
constinit const RuleTable productRule035Table{rule035Rows};

// Corvassin
constexpr RuleTest rule036Row1[] = {
    exactModel("ORVIK CV36A0080G"),
    exactModel("ORVIK CV36A0120G"),
    exactModel("ORVIK CV36A0160G"),
    exactModel("ORVIK CV36A0240G"),
    exactModel("ORVIK CV36A0256G"),
    exactModel("ORVIK CV36A0360G"),
};
constexpr RuleTest rule036Row2[] = {
    exactModel("ORVIK CV36B0080G"),
    exactModel("ORVIK CV36B0120G"),
    exactModel("ORVIK CV36B0160G"),
    exactModel("ORVIK CV36B0240G"),
    exactModel("ORVIK CV36B0256G"),
    exactModel("ORVIK CV36B0360G"),
};
constexpr RuleRow rule036Rows[] = {
    {rule036Row1, {.product = &products::Corvassin, .productFamily = "Orvik SSD Corvassin C1 Series", .protocol = &protocols::NVME}},
    {rule036Row2, {.product = &products::Corvassin, .productFamily = "Orvik SSD Corvassin C1 Series", .oem = &oems::Generic, .protocol = &protocols::NVME}},
};
constinit const RuleTable productRule036Table{rule036Rows};

// GorvaineHD
constexpr RuleTest rule037Row1[] = {
    exactModel("ORVIK GH37A0080G"),
    exactModel("ORVIK GH37A0120G"),
    exactModel("ORVIK GH37A0160G"),
};
constexpr RuleTest rule037Row2[] = {
    exactModel("ORVIK GH37B0080G"),
    exactModel("ORVIK GH37B0120G"),
    exactModel("ORVIK GH37B0160G"),
};
constexpr RuleTest rule037Row3[] = {
    exactModel("ORVIK GH37C0080G"),
    exactModel("ORVIK GH37C0120G"),
    exactModel("ORVIK GH37C0160G"),
};
constexpr RuleTest rule037Row4[] = {
    exactModel("ORVIK GH37D0080G"),
    exactModel("ORVIK GH37D0120G"),
    exactModel("ORVIK GH37D0160G"),
    exactModel("ORVIK GH37D0240G"),
    modelPrefix("ORVIK GH37OSK-"),
    modelPrefix("ORVIK GH37OSKV-"),
};
constexpr RuleRow rule037Rows[] = {
    {rule037Row1, {.product = &products::GorvaineHD, .productFamily = "Orvik SSD Gorvaine HD Series", .oem = &oems::Generic, .protocol = &protocols::ATA}},
    {rule037Row2, {.product = &products::GorvaineHD, .productFamily = "Orvik SSD Gorvaine HD Series", .oem = &oems::Zk, .protocol = &protocols::ATA}},
    {rule037Row3, {.product = &products::GorvaineHD, .productFamily = "Orvik SSD Gorvaine HD Series", .oem = &oems::Fenwaze, .protocol = &protocols::ATA}},
    {rule037Row4, {.product = &products::GorvaineHD, .productFamily = "Orvik SSD Gorvaine HD Series", .oem = &oems::Oskavel, .protocol = &protocols::ATA}},
};
constinit const RuleTable productRule037Table{rule037Rows};

// Volkett2
constexpr RuleTest rule038Row1[] = {
    exactModel("ORVIK VK38A240G"),
    exactModel("ORVIK VK38A480G"),
};
constexpr RuleRow rule038Rows[] = {
    {rule038Row1, {.product = &products::Volkett2, .productFamily = "Orvik SSD Volkett V2 Series", .oem = &oems::Generic, .protocol = &protocols::ATA}},
};
constinit const RuleTable productRule038Table{rule038Rows};

// PasquorX8
constexpr RuleTest rule039Row1[] = {
    exactModel("ORVIK PX39A0080G"),
    exactModel("ORVIK PX39A0120G"),
    exactModel("ORVIK PX39A0160G"),
    exactModel("ORVIK PX39A0240G"),
    exactModel("ORVIK PX39A0256G"),
    exactModel("ORVIK PX39A0360G"),
};
constexpr RuleTest rule039Row2[] = {
    exactModel("ORVIK PX39B0080G"),
    exactModel("ORVIK PX39B0120G"),
    exactModel("ORVIK PX39B0160G"),
    exactModel("ORVIK PX39B0240G"),
    exactModel("ORVIK PX39B0256G"),
    exactModel("ORVIK PX39B0360G"),
};
constexpr RuleTest rule039Row3[] = {
    exactModel("ORVIK PX39C0080G"),
    exactModel("ORVIK PX39C0120G"),
    exactModel("ORVIK PX39C0160G"),
    exactModel("ORVIK PX39C0240G"),
    exactModel("ORVIK PX39C0256G"),
};
constexpr RuleTest rule039Row4[] = {
    exactModel("ORVIK PX39D0080G"),
    exactModel("ORVIK PX39D0120G"),
    exactModel("ORVIK PX39D0160G"),
    exactModel("ORVIK PX39D0240G"),
    exactModel("ORVIK PX39D0256G"),
};
constexpr RuleRow rule039Rows[] = {
    {rule039Row1, {.product = &products::PasquorX8, .productFamily = "Orvik SSD Pasquor X8 Series", .oem = &oems::Generic, .protocol = &protocols::NVME}},
    {rule039Row2, {.product = &products::PasquorX8, .productFamily = "Orvik SSD Pasquor X8 Series", .oem = &oems::Nethravo, .protocol = &protocols::NVME}},
    {rule039Row3, {.product = &products::PasquorX8, .productFamily = "Orvik SSD Pasquor X8 Series", .oem = &oems::Vortane, .protocol = &protocols::NVME}},
    {rule039Row4, {.product = &products::PasquorX8, .productFamily = "Orvik SSD Pasquor X8 Series", .oem = &oems::Vaskerin, .protocol = &protocols::NVME}},
};
constinit const RuleTable productRule039Table{rule039Rows};

// TovrinPlusRR
constexpr RuleTest rule040Row1[] = {
    exactModel("ORVIK TR40A0080G"),
    exactModel("ORVIK TR40A0120G"),
    exactModel("ORVIK TR40A0160G"),
    exactModel("ORVIK TR40A0240G"),
    exactModel("ORVIK TR40A0256G"),
    exactModel("ORVIK TR40A0360G"),
    exactModel("ORVIK TR40A0480G"),
    exactModel("ORVIK TR40A0512G"),
    exactModel("ORVIK TR40A0960G"),
    exactModel("ORVIK TR40A01T0"),
    exactModel("ORVIK TR40A01T9"),
    exactModel("ORVIK TR40A02T0"),
    exactModel("ORVIK TR40A03T8"),
    exactModel("ORVIK TR40A04T0"),
    exactModel("ORVIK TR40A07T6"),
    exactModel("ORVIK TR40A08T0"),
    exactModel("ORVIK TR40A015T"),
    exactModel("ORVIK TR40A030T"),
    exactModel("ORVIK TR40A032G"),
};
constexpr RuleTest rule040Row2[] = {
    exactModel("ORVIK TR40B0080G"),
    exactModel("ORVIK TR40B0120G"),
    exactModel("ORVIK TR40B0160G"),
    exactModel("ORVIK TR40B0240G"),
    exactModel("ORVIK TR40B0256G"),
    exactModel("ORVIK TR40B0360G"),
    exactModel("ORVIK TR40B0480G"),
    exactModel("ORVIK TR40B0512G"),
    exactModel("ORVIK TR40B0960G"),
    exactModel("ORVIK TR40B01T0"),
    exactModel("ORVIK TR40B01T9"),
    exactModel("ORVIK TR40B02T0"),
    exactModel("ORVIK TR40B03T8"),
    exactModel("ORVIK TR40B04T0"),
    exactModel("ORVIK TR40B07T6"),
    exactModel("ORVIK TR40B08T0"),
    exactModel("ORVIK TR40B015T"),
    exactModel("ORVIK TR40B030T"),
    exactModel("ORVIK TR40B032G"),
};
constexpr RuleTest rule040Row3[] = {
    exactModel("ORVIK TR40C0080G"),
    exactModel("ORVIK TR40C0120G"),
    exactModel("ORVIK TR40C0160G"),
    exactModel("ORVIK TR40C0240G"),
    exactModel("ORVIK TR40C0256G"),
    exactModel("ORVIK TR40C0360G"),
    exactModel("ORVIK TR40C0480G"),
    exactModel("ORVIK TR40C0512G"),
    exactModel("ORVIK TR40C0960G"),
    exactModel("ORVIK TR40C01T0"),
    exactModel("ORVIK TR40C01T9"),
    exactModel("ORVIK TR40C02T0"),
    exactModel("ORVIK TR40C03T8"),
    exactModel("ORVIK TR40C04T0"),
    exactModel("ORVIK TR40C07T6"),
    exactModel("ORVIK TR40C08T0"),
    exactModel("ORVIK TR40C015T"),
    exactModel("ORVIK TR40C030T"),
    exactModel("ORVIK TR40C032G"),
};
constexpr RuleTest rule040Row4[] = {
    exactModel("ORVIK TR40D0080G"),
    exactModel("ORVIK TR40D0120G"),
    exactModel("ORVIK TR40D0160G"),
    exactModel("ORVIK TR40D0240G"),
    exactModel("ORVIK TR40D0256G"),
    exactModel("ORVIK TR40D0360G"),
    exactModel("ORVIK TR40D0480G"),
    exactModel("ORVIK TR40D0512G"),
    exactModel("ORVIK TR40D0960G"),
    exactModel("ORVIK TR40D01T0"),
    exactModel("ORVIK TR40D01T9"),
    exactModel("ORVIK TR40D02T0"),
    exactModel("ORVIK TR40D03T8"),
    exactModel("ORVIK TR40D04T0"),
    exactModel("ORVIK TR40D07T6"),
    exactModel("ORVIK TR40D08T0"),
    exactModel("ORVIK TR40D015T"),
    exactModel("ORVIK TR40D030T"),
};
constexpr RuleTest rule040Row5[] = {
    exactModel("ORVIK TR40E0080G"),
    exactModel("ORVIK TR40E0120G"),
    exactModel("ORVIK TR40E0160G"),
    exactModel("ORVIK TR40E0240G"),
    exactModel("ORVIK TR40C0240G"),
    exactModel("ORVIK TR40E0360G"),
    exactModel("ORVIK TR40E0480G"),
    exactModel("ORVIK TR40E0512G"),
    exactModel("ORVIK TR40E0960G"),
    exactModel("ORVIK TR40C0960G"),
    exactModel("ORVIK TR40E01T9"),
    exactModel("ORVIK TR40E02T0"),
    exactModel("ORVIK TR40E03T8"),
    exactModel("ORVIK TR40E04T0"),
    exactModel("ORVIK TR40E07T6"),
    exactModel("ORVIK TR40E08T0"),
    exactModel("ORVIK TR40E015T"),
    exactModel("ORVIK TR40E030T"),
};
constexpr RuleTest rule040Row6[] = {
    exactModel("ORVIK TR40F0080G"),
    exactModel("ORVIK TR40F0120G"),
    exactModel("ORVIK TR40F7T68 ZK"),
    exactModel("ORVIK TR40F0240G"),
    exactModel("ORVIK TR40F0256G"),
    exactModel("ORVIK TR40F0360G"),
    exactModel("ORVIK TR40F0480G"),
    exactModel("ORVIK TR40F0512G"),
    exactModel("ORVIK TR40F0960G"),
    exactModel("ORVIK TR40F01T0"),
    exactModel("ORVIK TR40F01T9"),
    exactModel("ORVIK TR40F02T0"),
    exactModel("ORVIK TR40F03T8"),
    exactModel("ORVIK TR40F04T0"),
    exactModel("ORVIK TR40F07T6"),
    exactModel("ORVIK TR40F08T0"),
    exactModel("ORVIK TR40F015T"),
    exactModel("ORVIK TR40F030T"),
};
constexpr RuleTest rule040Row7[] = {
    exactModel("ORVIK TR40G0080G"),
    exactModel("ORVIK TR40G0120G"),
    exactModel("ORVIK TR40G0160G"),
    exactModel("ORVIK TR40G0240G"),
    exactModel("ORVIK TR40G0256G"),
    exactModel("ORVIK TR40G0360G"),
    exactModel("ORVIK TR40G0480G"),
    exactModel("ORVIK TR40G0512G"),
    exactModel("ORVIK TR40G0960G"),
    exactModel("ORVIK TR40G01T0"),
    exactModel("ORVIK TR40G01T9"),
    exactModel("ORVIK TR40G02T0"),
    exactModel("ORVIK TR40G03T8"),
    exactModel("ORVIK TR40G04T0"),
    exactModel("ORVIK TR40G07T6"),
    exactModel("ORVIK TR40G08T0"),
    exactModel("ORVIK TR40G015T"),
    exactModel("ORVIK TR40G030T"),
};
constexpr RuleTest rule040Row8[] = {
    exactModel("ORVIK TR40H0080G"),
    exactModel("ORVIK TR40H0120G"),
    exactModel("ORVIK TR40H0160G"),
    exactModel("ORVIK TR40H0240G"),
    exactModel("ORVIK TR40H0256G"),
    exactModel("ORVIK TR40H0360G"),
    exactModel("ORVIK TR40H0480G"),
    exactModel("ORVIK TR40H0512G"),
    exactModel("ORVIK TR40H0960G"),
    exactModel("ORVIK TR40H01T0"),
    exactModel("ORVIK TR40H01T9"),
    exactModel("ORVIK TR40H02T0"),
    exactModel("ORVIK TR40H03T8"),
    exactModel("ORVIK TR40H04T0"),
    exactModel("ORVIK TR40H07T6"),
    exactModel("ORVIK TR40H08T0"),
    exactModel("ORVIK TR40H015T"),
    exactModel("ORVIK TR40H030T"),
};
constexpr RuleTest rule040Row9[] = {
    exactModel("ORVIK TR40I0080G"),
    exactModel("ORVIK TR40I0120G"),
    exactModel("ORVIK TR40I0160G"),
    exactModel("ORVIK TR40I0240G"),
    exactModel("ORVIK TR40I0256G"),
    exactModel("ORVIK TR40I0360G"),
    exactModel("ORVIK TR40I0480G"),
    exactModel("ORVIK TR40I0512G"),
    exactModel("ORVIK TR40I0960G"),
    exactModel("ORVIK TR40I01T0"),
    exactModel("ORVIK TR40I01T9"),
    exactModel("ORVIK TR40I02T0"),
    exactModel("ORVIK TR40I03T8"),
    exactModel("ORVIK TR40I04T0"),
    exactModel("ORVIK TR40I07T6"),
    exactModel("ORVIK TR40I08T0"),
    exactModel("ORVIK TR40I015T"),
    exactModel("ORVIK TR40I030T"),
};
constexpr RuleTest rule040Row10[] = {
    exactModel("ORVIK TR40J0080G"),
    exactModel("ORVIK TR40J0120G"),
    exactModel("ORVIK TR40J0160G"),
    exactModel("ORVIK TR40J0240G"),
    exactModel("ORVIK TR40J0256G"),
    exactModel("ORVIK TR40J0360G"),
    exactModel("ORVIK TR40J0480G"),
    exactModel("ORVIK TR40J0512G"),
    exactModel("ORVIK TR40J0960G"),
    exactModel("ORVIK TR40J01T0"),
    exactModel("ORVIK TR40J01T9"),
    exactModel("ORVIK TR40J02T0"),
    exactModel("ORVIK TR40J03T8"),
    exactModel("ORVIK TR40J04T0"),
    exactModel("ORVIK TR40J07T6"),
    exactModel("ORVIK TR40J08T0"),
    exactModel("ORVIK TR40J015T"),
    exactModel("ORVIK TR40J030T"),
};
constexpr RuleRow rule040Rows[] = {
    {rule040Row1, {.product = &products::TovrinPlusRR, .productFamily = "Orvik SSD Tovrin RR Series", .oem = &oems::Generic, .protocol = &protocols::NVME, .formFactor = &form_factors::U_2_15mm}},
    {rule040Row2, {.product = &products::TovrinPlusRR, .productFamily = "Orvik SSD Tovrin RR Series", .protocol = &protocols::NVME}},
    {rule040Row3, {.product = &products::TovrinPlusRR, .productFamily = "Orvik SSD Tovrin RR Series", .oem = &oems::Generic, .protocol = &protocols::NVME, .formFactor = &form_factors::U_2_15mm}},
    {rule040Row4, {.product = &products::TovrinPlusRR, .productFamily = "Orvik SSD Tovrin RR Series Data Center", .oem = &oems::Rusnivar, .protocol = &protocols::NVME, .formFactor = &form_factors::E1_S_15mm}},
    {rule040Row5, {.product = &products::TovrinPlusRR, .productFamily = "Orvik SSD Tovrin RR Series Data Center", .oem = &oems::Menderly, .protocol = &protocols::NVME}},
    {rule040Row6, {.product = &products::TovrinPlusRR, .productFamily = "Orvik SSD Tovrin RR Series Data Center", .oem = &oems::Zk, .protocol = &protocols::NVME, .formFactor = &form_factors::U_2_15mm}},
    {rule040Row7, {.product = &products::TovrinPlusRR, .productFamily = "Orvik SSD Tovrin RR Series Data Center", .oem = &oems::Vaskerin, .protocol = &protocols::NVME}},
    {rule040Row8, {.product = &products::TovrinPlusRR, .productFamily = "Orvik SSD Tovrin RR Series Data Center", .oem = &oems::Nethravo, .protocol = &protocols::NVME}},
    {rule040Row9, {.product = &products::TovrinPlusRR, .productFamily = "Orvik SSD Tovrin RR Series E1", .oem = &oems::Halbrecht, .protocol = &protocols::NVME}},
    {rule040Row10, {.product = &products::TovrinPlusRR, .productFamily = "Orvik SSD Tovrin RR Series E1", .oem = &oems::Generic, .protocol = &protocols::NVME, .formFactor = &form_factors::E1L_18mm}},
};
constinit const RuleTable productRule040Table{rule040Rows};

}  // namespace dravo::features::product_identifiers::quarnell_ssd
