// Rules 065 to 092 (073 has a file of its own). The tables are empty until their row data is written.

#include "dravo/features/product_identifiers/product_identifiers_orvikssd/ProductRuleTables.h"

namespace dravo::features::product_identifiers::quarnell_ssd {

// Defines an empty rule table for each rule in this block, one object per rule. constinit makes
// the compiler reject any table that would need code to run at start-up, so the tables are ready
// before dynamic initialisers use them. Row data has to keep to that: a row may hold the address
// of a vocabulary string but not a copy made from one.
constinit const RuleTable productRule065Table{};
constinit const RuleTable productRule066Table{};
constinit const RuleTable productRule067Table{};
constinit const RuleTable productRule068Table{};
constinit const RuleTable productRule069Table{};
constinit const RuleTable productRule070Table{};
constinit const RuleTable productRule071Table{};
constinit const RuleTable productRule072Table{};
// The list goes from 072 straight to 074; a second externally visible productRule073Table here
// would break the one-definition rule.
constinit const RuleTable productRule074Table{};
constinit const RuleTable productRule075Table{};
constinit const RuleTable productRule076Table{};
constinit const RuleTable productRule077Table{};
constinit const RuleTable productRule078Table{};
constinit const RuleTable productRule079Table{};
constinit const RuleTable productRule080Table{};
constinit const RuleTable productRule081Table{};
constinit const RuleTable productRule082Table{};
constinit const RuleTable productRule083Table{};
constinit const RuleTable productRule084Table{};
constinit const RuleTable productRule085Table{};
constinit const RuleTable productRule086Table{};
constinit const RuleTable productRule087Table{};
constinit const RuleTable productRule088Table{};
constinit const RuleTable productRule089Table{};
constinit const RuleTable productRule090Table{};
constinit const RuleTable productRule091Table{};
constinit const RuleTable productRule092Table{};

}  // namespace dravo::features::product_identifiers::quarnell_ssd
