// Rules 048 to 064. The tables are empty until their row data is written.

#include "dravo/features/product_identifiers/product_identifiers_orvikssd/ProductRuleTables.h"

namespace dravo::features::product_identifiers::quarnell_ssd {

// Gives each rule from 048 to 064 its own namespace-scope table, initialised from empty braces and
// so given no rows here. The constinit keyword makes the compiler reject a table that would need
// run-time initialisation, so start-up order plays no part, and const keeps the tables from being
// changed while the program runs.
constinit const RuleTable productRule048Table{};
constinit const RuleTable productRule049Table{};
constinit const RuleTable productRule050Table{};
constinit const RuleTable productRule051Table{};
constinit const RuleTable productRule052Table{};
constinit const RuleTable productRule053Table{};
constinit const RuleTable productRule054Table{};
constinit const RuleTable productRule055Table{};
constinit const RuleTable productRule056Table{};
constinit const RuleTable productRule057Table{};
constinit const RuleTable productRule058Table{};
constinit const RuleTable productRule059Table{};
constinit const RuleTable productRule060Table{};
constinit const RuleTable productRule061Table{};
constinit const RuleTable productRule062Table{};
constinit const RuleTable productRule063Table{};
constinit const RuleTable productRule064Table{};

}  // namespace dravo::features::product_identifiers::quarnell_ssd
