// Rules 093 to 113. The tables are empty until their row data is written.

#include "dravo/features/product_identifiers/product_identifiers_orvikssd/ProductRuleTables.h"

namespace dravo::features::product_identifiers::quarnell_ssd {

// Supplies the empty tables of the last block of rules, ready without any start-up code. A const
// object at namespace scope is private to its file unless an extern declaration comes before it,
// so the include above the definitions matters to anyone who links to these names. Filling in one
// table leaves the others untouched, as no table refers to another.
constinit const RuleTable productRule093Table{};
constinit const RuleTable productRule094Table{};
constinit const RuleTable productRule095Table{};
constinit const RuleTable productRule096Table{};
constinit const RuleTable productRule097Table{};
constinit const RuleTable productRule098Table{};
constinit const RuleTable productRule099Table{};
constinit const RuleTable productRule100Table{};
constinit const RuleTable productRule101Table{};
constinit const RuleTable productRule102Table{};
constinit const RuleTable productRule103Table{};
constinit const RuleTable productRule104Table{};
constinit const RuleTable productRule105Table{};
constinit const RuleTable productRule106Table{};
constinit const RuleTable productRule107Table{};
constinit const RuleTable productRule108Table{};
constinit const RuleTable productRule109Table{};
constinit const RuleTable productRule110Table{};
constinit const RuleTable productRule111Table{};
constinit const RuleTable productRule112Table{};
constinit const RuleTable productRule113Table{};

}  // namespace dravo::features::product_identifiers::quarnell_ssd
