// Rule 073: model numbers paired with serial-number patterns. The tables are empty until their row data is written.

#include "dravo/features/product_identifiers/product_identifiers_orvikssd/ProductRuleTables.h"

namespace dravo::features::product_identifiers::quarnell_ssd {

constinit const RuleTable productRule073Table{};

}  // namespace dravo::features::product_identifiers::quarnell_ssd
