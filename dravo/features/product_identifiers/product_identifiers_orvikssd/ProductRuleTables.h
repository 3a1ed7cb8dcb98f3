/*
 * Declares the constant tables that applyRule runs, along with a lookup that finds a table by its
 * rule number. Each table is a span, a pointer and a length, so passing one by value copies no
 * rows, and the row and test arrays behind it must live as long as the table is read. Code that
 * knows its rule can name the table directly, while code that walks the rules by number goes
 * through productRuleTable.
 */
#pragma once

// The rule tables, one per rule, defined in the source file of their group of rules. The rule
// functions run them; the data tests read them.

#include "dravo/features/product_identifiers/product_identifiers_orvikssd/ProductRuleEngine.h"

namespace dravo::features::product_identifiers::quarnell_ssd {

// extern is needed here because a const variable at namespace scope otherwise has internal
// linkage. A source file that defines a table must include this header before the definition, as
// the declaration seen there gives the table external linkage; without it the definition would
// still compile but stay private to its file, and other users of the table would fail to link.
// Name and namespace must agree exactly for the same reason.
extern const RuleTable productRule001Table;
extern const RuleTable productRule002Table;
extern const RuleTable productRule003Table;
extern const RuleTable productRule004Table;
extern const RuleTable productRule005Table;
extern const RuleTable productRule006Table;
extern const RuleTable productRule007Table;
extern const RuleTable productRule008Table;
extern const RuleTable productRule009Table;
extern const RuleTable productRule010Table;
extern const RuleTable productRule011Table;
extern const RuleTable productRule012Table;
extern const RuleTable productRule013Table;
extern const RuleTable productRule014Table;
extern const RuleTable productRule015Table;
extern const RuleTable productRule016Table;
extern const RuleTable productRule017Table;
extern const RuleTable productRule018Table;
extern const RuleTable productRule019Table;
extern const RuleTable productRule020Table;
// These declarations do not promise constant initialisation; that comes from constinit on the
// definition, as with productRule073Table, where the compiler rejects an initialiser that would
// have to run at start-up. A table defined that way can be read from static initialisers in other
// files, whatever their order.
extern const RuleTable productRule021Table;
extern const RuleTable productRule022Table;
extern const RuleTable productRule023Table;
extern const RuleTable productRule024Table;
extern const RuleTable productRule025Table;
extern const RuleTable productRule026Table;
extern const RuleTable productRule027Table;
extern const RuleTable productRule028Table;
extern const RuleTable productRule029Table;
extern const RuleTable productRule030Table;
extern const RuleTable productRule031Table;
extern const RuleTable productRule032Table;
extern const RuleTable productRule033Table;
extern const RuleTable productRule034Table;
extern const RuleTable productRule035Table;
extern const RuleTable productRule036Table;
extern const RuleTable productRule037Table;
extern const RuleTable productRule038Table;
extern const RuleTable productRule039Table;
extern const RuleTable productRule040Table;
extern const RuleTable productRule041Table;
extern const RuleTable productRule042Table;
extern const RuleTable productRule043Table;
extern const RuleTable productRule044Table;
extern const RuleTable productRule045Table;
extern const RuleTable productRule046Table;
extern const RuleTable productRule047Table;
extern const RuleTable productRule048Table;
extern const RuleTable productRule049Table;
extern const RuleTable productRule050Table;
extern const RuleTable productRule051Table;
extern const RuleTable productRule052Table;
extern const RuleTable productRule053Table;
extern const RuleTable productRule054Table;
extern const RuleTable productRule055Table;
extern const RuleTable productRule056Table;
extern const RuleTable productRule057Table;
extern const RuleTable productRule058Table;
extern const RuleTable productRule059Table;
extern const RuleTable productRule060Table;
extern const RuleTable productRule061Table;
extern const RuleTable productRule062Table;
extern const RuleTable productRule063Table;
extern const RuleTable productRule064Table;
extern const RuleTable productRule065Table;
extern const RuleTable productRule066Table;
extern const RuleTable productRule067Table;
extern const RuleTable productRule068Table;
extern const RuleTable productRule069Table;
extern const RuleTable productRule070Table;
extern const RuleTable productRule071Table;
extern const RuleTable productRule072Table;
// Defined as an empty span, so applyRule finds no row to try and returns without writing, leaving
// even Quarnell as it was.
extern const RuleTable productRule073Table;
extern const RuleTable productRule074Table;
extern const RuleTable productRule075Table;
extern const RuleTable productRule076Table;
extern const RuleTable productRule077Table;
extern const RuleTable productRule078Table;
extern const RuleTable productRule079Table;
extern const RuleTable productRule080Table;
extern const RuleTable productRule081Table;
extern const RuleTable productRule082Table;
extern const RuleTable productRule083Table;
extern const RuleTable productRule084Table;
extern const RuleTable productRule085Table;
extern const RuleTable productRule086Table;
extern const RuleTable productRule087Table;
extern const RuleTable productRule088Table;
extern const RuleTable productRule089Table;
extern const RuleTable productRule090Table;
extern const RuleTable productRule091Table;
extern const RuleTable productRule092Table;
extern const RuleTable productRule093Table;
extern const RuleTable productRule094Table;
extern const RuleTable productRule095Table;
extern const RuleTable productRule096Table;
extern const RuleTable productRule097Table;
extern const RuleTable productRule098Table;
extern const RuleTable productRule099Table;
extern const RuleTable productRule100Table;
extern const RuleTable productRule101Table;
extern const RuleTable productRule102Table;
extern const RuleTable productRule103Table;
extern const RuleTable productRule104Table;
extern const RuleTable productRule105Table;
extern const RuleTable productRule106Table;
extern const RuleTable productRule107Table;
extern const RuleTable productRule108Table;
extern const RuleTable productRule109Table;
extern const RuleTable productRule110Table;
extern const RuleTable productRule111Table;
extern const RuleTable productRule112Table;
// The highest number productRuleTable knows is 113, so a further rule needs a declaration here, a
// definition in a source file and a wider range in the lookup. Names pad the number to three
// digits, while the lookup takes it plain: rule 7 is productRule007Table and productRuleTable(7).
extern const RuleTable productRule113Table;

// The table of rule number (1 to 113); an empty table for any other number.
RuleTable productRuleTable(int number);

}  // namespace dravo::features::product_identifiers::quarnell_ssd
