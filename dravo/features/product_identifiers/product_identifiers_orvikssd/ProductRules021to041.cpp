// Rules 021 to 041. The tables are empty until their row data is written.

#include "dravo/features/product_identifiers/product_identifiers_orvikssd/ProductRuleTables.h"

namespace dravo::features::product_identifiers::quarnell_ssd {

// Empty braces give each table a value with no rows, so these rule numbers exist as named objects
// but name no product, OEM or protocol. constinit makes the compiler reject an initialiser that is
// not constant, so the tables are ready before any dynamic initialisation runs. A rule gains data
// when its own row array goes inside the braces, as in productRule042Table{rule042Rows}.
constinit const RuleTable productRule021Table{};
constinit const RuleTable productRule022Table{};
constinit const RuleTable productRule023Table{};
constinit const RuleTable productRule024Table{};
constinit const RuleTable productRule025Table{};
constinit const RuleTable productRule026Table{};
constinit const RuleTable productRule027Table{};
constinit const RuleTable productRule028Table{};
constinit const RuleTable productRule029Table{};
constinit const RuleTable productRule030Table{};
constinit const RuleTable productRule031Table{};
constinit const RuleTable productRule032Table{};
constinit const RuleTable productRule033Table{};
constinit const RuleTable productRule034Table{};
constinit const RuleTable productRule035Table{};
constinit const RuleTable productRule036Table{};
constinit const RuleTable productRule037Table{};
constinit const RuleTable productRule038Table{};
constinit const RuleTable productRule039Table{};
constinit const RuleTable productRule040Table{};
constinit const RuleTable productRule041Table{};

}  // namespace dravo::features::product_identifiers::quarnell_ssd
