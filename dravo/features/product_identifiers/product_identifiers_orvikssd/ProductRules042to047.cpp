// Rules 042 to 047. The tables are empty until their row data is written.

#include "dravo/features/product_identifiers/product_identifiers_orvikssd/ProductRuleTables.h"

namespace dravo::features::product_identifiers::quarnell_ssd {

constinit const RuleTable productRule042Table{};
constinit const RuleTable productRule043Table{};
constinit const RuleTable productRule044Table{};
constinit const RuleTable productRule045Table{};
constinit const RuleTable productRule046Table{};
constinit const RuleTable productRule047Table{};

}  // namespace dravo::features::product_identifiers::quarnell_ssd
