// The product vocabulary: exact texts that writers and readers of the product attributes share.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dravo/features/product_identifiers/product_identifiers_orvikssd/ProductVocabulary.h"
#include "tests/product_id/VocabularyOtherUnit.h"

namespace product_id_test {
namespace vocabulary_test_file {

namespace vocabulary = dravo::features::product_identifiers;
namespace products = vocabulary::products;
namespace oems = vocabulary::oems;
namespace protocols = vocabulary::protocols;
namespace form_factors = vocabulary::form_factors;
namespace client_ssds = vocabulary::client_ssds;

// The firmware module decides on these two texts by exact comparison; it cannot link the
// toolkit, so its literals are pinned here instead.
TEST(ProductVocabulary, MatchesTheTextsTheFirmwareModuleCompares) {
    EXPECT_EQ(products::Saldrick, std::string("Saldrick"));
    EXPECT_EQ(oems::Zk, std::string("ZK"));
}

TEST(ProductVocabulary, ValuesAreExactTexts) {
    EXPECT_NE(std::string("mordanerefresh"), products::MordaneRefresh);
    EXPECT_NE(std::string("MordaneRefresh "), products::MordaneRefresh);
    EXPECT_NE(products::MordaneRefresh, products::MordaneRefreshRefresh);
    EXPECT_NE(protocols::NVMe, protocols::NVME);
    EXPECT_NE(form_factors::M2, form_factors::M_2);
    EXPECT_NE(form_factors::X8, form_factors::X8_AIC);
    EXPECT_EQ(form_factors::X8, "x8");
    EXPECT_EQ(form_factors::FF_2_5in, "_2_5in");
    EXPECT_EQ(products::TovrinPlusRRREE8k, "Tovrin Plus RRR EE 8k");
    EXPECT_EQ(products::MarnockSEL95E, "MarnockSE_L95_E");
    EXPECT_EQ(oems::Pruvelle, "PRUVELLE");
    EXPECT_EQ(oems::Tulvesk, "TULVESK");
    EXPECT_EQ(oems::Oskavel, "OSKAVEL");
    EXPECT_EQ(oems::Ostravel, "OSTRAVEL");
}

TEST(ProductVocabulary, TwoObjectsHoldSaldrickRefresh) {
    EXPECT_EQ(products::SaldrickRefresh, client_ssds::SaldrickRefresh);
    EXPECT_NE(&products::SaldrickRefresh, &client_ssds::SaldrickRefresh);
}

TEST(ProductVocabulary, ClientMarketingNamesAreSeriesNames) {
    for (const std::string* name : {&client_ssds::SaldrickMarketingName, &client_ssds::SaldrickRefreshMarketingName}) {
        EXPECT_EQ(name->rfind("ORVIK ", 0), 0u) << *name;
        EXPECT_TRUE(name->ends_with(" Series")) << *name;
    }
    EXPECT_NE(client_ssds::SaldrickMarketingName, client_ssds::SaldrickRefreshMarketingName);
}

TEST(ProductVocabulary, EveryUnitReadsTheOneObject) {
    const std::vector<const std::string*> here{&products::Saldrick,       &products::SaldrickRefresh,
                                               &products::MordaneRefresh, &oems::Zk,
                                               &protocols::NVME,          &form_factors::FF_2_5,
                                               &client_ssds::SaldrickRefresh};
    EXPECT_EQ(here, vocabularyAddressesSeenElsewhere());
}

}  // namespace vocabulary_test_file
}  // namespace product_id_test
