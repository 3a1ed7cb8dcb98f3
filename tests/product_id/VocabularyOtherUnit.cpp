// A second translation unit, so the vocabulary test can see whether every unit reads the same
// object rather than a copy of its own.
#include "tests/product_id/VocabularyOtherUnit.h"

#include "dravo/features/product_identifiers/product_identifiers_orvikssd/ProductVocabulary.h"

namespace product_id_test {

namespace vocabulary = dravo::features::product_identifiers;

std::vector<const std::string*> vocabularyAddressesSeenElsewhere() {
    return {&vocabulary::products::Saldrick,       &vocabulary::products::SaldrickRefresh,
            &vocabulary::products::MordaneRefresh, &vocabulary::oems::Zk,
            &vocabulary::protocols::NVME,          &vocabulary::form_factors::FF_2_5,
            &vocabulary::client_ssds::SaldrickRefresh};
}

}  // namespace product_id_test
