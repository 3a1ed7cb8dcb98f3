/*
 * Applies 113 product rules to one device, and can also hand out the table behind a rule by its
 * number. Control enters at applyProductRules, which builds a HeldIdentity and then calls the
 * numbered functions one after another. Each of those only pairs its own table with the shared
 * applyRule, so a product is described by data and not by code of its own. The device is the state
 * that passes from rule to rule, which is why the order of the calls counts. productRuleTable
 * stands apart from this path: it touches no device and serves numbers from 1 to 113.
 */
#include "dravo/features/product_identifiers/product_identifiers_orvikssd/ProductRules.h"

#include <array>

#include "dravo/features/product_identifiers/product_identifiers_orvikssd/ProductRuleTables.h"

namespace dravo::features::product_identifiers::quarnell_ssd {

// The result is what the rules leave in the device; there is no return value and no report of
// which rule matched. The identifier parameter is unnamed because the body does not read it, so
// the same device gets the same run whatever identifier is passed. There is no early exit either:
// a match in rule 001 does not stop rules 002 to 113. If a rule throws, the rules after it do not
// run.
void applyProductRules(const ProductIdentifier& /*identifier*/, core::Device& device)
{
    // Has to be built before the first rule, and needs its name: a named local lives until the
    // closing brace and so spans all 113 calls, while an unnamed temporary would be destroyed at
    // the end of this statement. It is destroyed after rule 113, or during unwinding if a rule
    // throws. The code below does not mention it again, but removing it would also remove what its
    // constructor and destructor do with the device.
    const HeldIdentity identity(device);
    // The position in this list decides which rule wins. If two rules match one device and set the
    // same attribute, the value from the lower line remains. A new rule therefore goes where its
    // priority needs it, and two lines can trade places without effect only when their tables
    // cannot both match the same device.
    applyProductRule001(device);
    applyProductRule002(device);
    applyProductRule003(device);
    applyProductRule004(device);
    applyProductRule005(device);
    applyProductRule006(device);
    applyProductRule007(device);
    applyProductRule008(device);
    applyProductRule009(device);
    applyProductRule010(device);
    applyProductRule011(device);
    applyProductRule012(device);
    applyProductRule013(device);
    applyProductRule014(device);
    applyProductRule015(device);
    applyProductRule016(device);
    applyProductRule017(device);
    applyProductRule018(device);
    applyProductRule019(device);
    applyProductRule020(device);
    // The tables of the twenty calls above test the model alone, and their model strings do not
    // overlap, so at most one of the twenty matches a device. ORVIK SSDTB1080GA, for example, is
    // listed in rule 002 and in none of the other nineteen. Their order among themselves does not
    // change the result, but their place ahead of the calls below does, since a later rule can
    // replace what they set.
    applyProductRule021(device);
    applyProductRule022(device);
    applyProductRule023(device);
    applyProductRule024(device);
    applyProductRule025(device);
    applyProductRule026(device);
    applyProductRule027(device);
    applyProductRule028(device);
    applyProductRule029(device);
    applyProductRule030(device);
    applyProductRule031(device);
    applyProductRule032(device);
    applyProductRule033(device);
    applyProductRule034(device);
    applyProductRule035(device);
    applyProductRule036(device);
    applyProductRule037(device);
    applyProductRule038(device);
    applyProductRule039(device);
    applyProductRule040(device);
    applyProductRule041(device);
    applyProductRule042(device);
    applyProductRule043(device);
    applyProductRule044(device);
    applyProductRule045(device);
    applyProductRule046(device);
    applyProductRule047(device);
    applyProductRule048(device);
    applyProductRule049(device);
    applyProductRule050(device);
    applyProductRule051(device);
    applyProductRule052(device);
    applyProductRule053(device);
    applyProductRule054(device);
    applyProductRule055(device);
    applyProductRule056(device);
    applyProductRule057(device);
    applyProductRule058(device);
    applyProductRule059(device);
    applyProductRule060(device);
    applyProductRule061(device);
    applyProductRule062(device);
    applyProductRule063(device);
    applyProductRule064(device);
    applyProductRule065(device);
    applyProductRule066(device);
    applyProductRule067(device);
    applyProductRule068(device);
    applyProductRule069(device);
    applyProductRule070(device);
    applyProductRule071(device);
    applyProductRule072(device);
    applyProductRule073(device);
    applyProductRule074(device);
    applyProductRule075(device);
    applyProductRule076(device);
    applyProductRule077(device);
    applyProductRule078(device);
    applyProductRule079(device);
    applyProductRule080(device);
    applyProductRule081(device);
    applyProductRule082(device);
    applyProductRule083(device);
    applyProductRule084(device);
    applyProductRule085(device);
    applyProductRule086(device);
    applyProductRule087(device);
    applyProductRule088(device);
    applyProductRule089(device);
    applyProductRule090(device);
    applyProductRule091(device);
    applyProductRule092(device);
    applyProductRule093(device);
    applyProductRule094(device);
    applyProductRule095(device);
    applyProductRule096(device);
    applyProductRule097(device);
    applyProductRule098(device);
    applyProductRule099(device);
    applyProductRule100(device);
    applyProductRule101(device);
    applyProductRule102(device);
    applyProductRule103(device);
    applyProductRule104(device);
    applyProductRule105(device);
    applyProductRule106(device);
    applyProductRule107(device);
    applyProductRule108(device);
    applyProductRule109(device);
    applyProductRule110(device);
    applyProductRule111(device);
    applyProductRule112(device);
    // The last call has the final word, as no later rule can overwrite an attribute it sets. A
    // rule 114 would need more than a line here: also a declaration in the header, a wrapper
    // function, a table, and an entry in the array of productRuleTable, whose size is written out
    // as 113.
    applyProductRule113(device);
}

// The wrappers differ only in the table they pass, and the number in the function name has to
// equal the number in the table name. A mismatch would still compile, because the tables share one
// type, and would apply one table twice and another not at all. Each wrapper can be called by
// itself, but then it runs without the HeldIdentity that applyProductRules keeps alive around the
// full run.
void applyProductRule001(core::Device& device) { applyRule(productRule001Table, device); }
void applyProductRule002(core::Device& device) { applyRule(productRule002Table, device); }
void applyProductRule003(core::Device& device) { applyRule(productRule003Table, device); }
void applyProductRule004(core::Device& device) { applyRule(productRule004Table, device); }
void applyProductRule005(core::Device& device) { applyRule(productRule005Table, device); }
void applyProductRule006(core::Device& device) { applyRule(productRule006Table, device); }
void applyProductRule007(core::Device& device) { applyRule(productRule007Table, device); }
void applyProductRule008(core::Device& device) { applyRule(productRule008Table, device); }
void applyProductRule009(core::Device& device) { applyRule(productRule009Table, device); }
void applyProductRule010(core::Device& device) { applyRule(productRule010Table, device); }
void applyProductRule011(core::Device& device) { applyRule(productRule011Table, device); }
void applyProductRule012(core::Device& device) { applyRule(productRule012Table, device); }
void applyProductRule013(core::Device& device) { applyRule(productRule013Table, device); }
void applyProductRule014(core::Device& device) { applyRule(productRule014Table, device); }
void applyProductRule015(core::Device& device) { applyRule(productRule015Table, device); }
void applyProductRule016(core::Device& device) { applyRule(productRule016Table, device); }
void applyProductRule017(core::Device& device) { applyRule(productRule017Table, device); }
void applyProductRule018(core::Device& device) { applyRule(productRule018Table, device); }
void applyProductRule019(core::Device& device) { applyRule(productRule019Table, device); }
void applyProductRule020(core::Device& device) { applyRule(productRule020Table, device); }
void applyProductRule021(core::Device& device) { applyRule(productRule021Table, device); }
void applyProductRule022(core::Device& device) { applyRule(productRule022Table, device); }
void applyProductRule023(core::Device& device) { applyRule(productRule023Table, device); }
void applyProductRule024(core::Device& device) { applyRule(productRule024Table, device); }
void applyProductRule025(core::Device& device) { applyRule(productRule025Table, device); }
void applyProductRule026(core::Device& device) { applyRule(productRule026Table, device); }
void applyProductRule027(core::Device& device) { applyRule(productRule027Table, device); }
void applyProductRule028(core::Device& device) { applyRule(productRule028Table, device); }
void applyProductRule029(core::Device& device) { applyRule(productRule029Table, device); }
void applyProductRule030(core::Device& device) { applyRule(productRule030Table, device); }
void applyProductRule031(core::Device& device) { applyRule(productRule031Table, device); }
void applyProductRule032(core::Device& device) { applyRule(productRule032Table, device); }
void applyProductRule033(core::Device& device) { applyRule(productRule033Table, device); }
void applyProductRule034(core::Device& device) { applyRule(productRule034Table, device); }
void applyProductRule035(core::Device& device) { applyRule(productRule035Table, device); }
void applyProductRule036(core::Device& device) { applyRule(productRule036Table, device); }
void applyProductRule037(core::Device& device) { applyRule(productRule037Table, device); }
void applyProductRule038(core::Device& device) { applyRule(productRule038Table, device); }
void applyProductRule039(core::Device& device) { applyRule(productRule039Table, device); }
void applyProductRule040(core::Device& device) { applyRule(productRule040Table, device); }
void applyProductRule041(core::Device& device) { applyRule(productRule041Table, device); }
void applyProductRule042(core::Device& device) { applyRule(productRule042Table, device); }
void applyProductRule043(core::Device& device) { applyRule(productRule043Table, device); }
void applyProductRule044(core::Device& device) { applyRule(productRule044Table, device); }
void applyProductRule045(core::Device& device) { applyRule(productRule045Table, device); }
void applyProductRule046(core::Device& device) { applyRule(productRule046Table, device); }
void applyProductRule047(core::Device& device) { applyRule(productRule047Table, device); }
void applyProductRule048(core::Device& device) { applyRule(productRule048Table, device); }
void applyProductRule049(core::Device& device) { applyRule(productRule049Table, device); }
void applyProductRule050(core::Device& device) { applyRule(productRule050Table, device); }
void applyProductRule051(core::Device& device) { applyRule(productRule051Table, device); }
void applyProductRule052(core::Device& device) { applyRule(productRule052Table, device); }
void applyProductRule053(core::Device& device) { applyRule(productRule053Table, device); }
void applyProductRule054(core::Device& device) { applyRule(productRule054Table, device); }
void applyProductRule055(core::Device& device) { applyRule(productRule055Table, device); }
void applyProductRule056(core::Device& device) { applyRule(productRule056Table, device); }
void applyProductRule057(core::Device& device) { applyRule(productRule057Table, device); }
void applyProductRule058(core::Device& device) { applyRule(productRule058Table, device); }
void applyProductRule059(core::Device& device) { applyRule(productRule059Table, device); }
void applyProductRule060(core::Device& device) { applyRule(productRule060Table, device); }
void applyProductRule061(core::Device& device) { applyRule(productRule061Table, device); }
void applyProductRule062(core::Device& device) { applyRule(productRule062Table, device); }
void applyProductRule063(core::Device& device) { applyRule(productRule063Table, device); }
void applyProductRule064(core::Device& device) { applyRule(productRule064Table, device); }
void applyProductRule065(core::Device& device) { applyRule(productRule065Table, device); }
void applyProductRule066(core::Device& device) { applyRule(productRule066Table, device); }
void applyProductRule067(core::Device& device) { applyRule(productRule067Table, device); }
void applyProductRule068(core::Device& device) { applyRule(productRule068Table, device); }
void applyProductRule069(core::Device& device) { applyRule(productRule069Table, device); }
void applyProductRule070(core::Device& device) { applyRule(productRule070Table, device); }
void applyProductRule071(core::Device& device) { applyRule(productRule071Table, device); }
void applyProductRule072(core::Device& device) { applyRule(productRule072Table, device); }
void applyProductRule073(core::Device& device) { applyRule(productRule073Table, device); }
void applyProductRule074(core::Device& device) { applyRule(productRule074Table, device); }
void applyProductRule075(core::Device& device) { applyRule(productRule075Table, device); }
void applyProductRule076(core::Device& device) { applyRule(productRule076Table, device); }
void applyProductRule077(core::Device& device) { applyRule(productRule077Table, device); }
void applyProductRule078(core::Device& device) { applyRule(productRule078Table, device); }
void applyProductRule079(core::Device& device) { applyRule(productRule079Table, device); }
void applyProductRule080(core::Device& device) { applyRule(productRule080Table, device); }
void applyProductRule081(core::Device& device) { applyRule(productRule081Table, device); }
void applyProductRule082(core::Device& device) { applyRule(productRule082Table, device); }
void applyProductRule083(core::Device& device) { applyRule(productRule083Table, device); }
void applyProductRule084(core::Device& device) { applyRule(productRule084Table, device); }
void applyProductRule085(core::Device& device) { applyRule(productRule085Table, device); }
void applyProductRule086(core::Device& device) { applyRule(productRule086Table, device); }
void applyProductRule087(core::Device& device) { applyRule(productRule087Table, device); }
void applyProductRule088(core::Device& device) { applyRule(productRule088Table, device); }
void applyProductRule089(core::Device& device) { applyRule(productRule089Table, device); }
void applyProductRule090(core::Device& device) { applyRule(productRule090Table, device); }
void applyProductRule091(core::Device& device) { applyRule(productRule091Table, device); }
void applyProductRule092(core::Device& device) { applyRule(productRule092Table, device); }
void applyProductRule093(core::Device& device) { applyRule(productRule093Table, device); }
void applyProductRule094(core::Device& device) { applyRule(productRule094Table, device); }
void applyProductRule095(core::Device& device) { applyRule(productRule095Table, device); }
void applyProductRule096(core::Device& device) { applyRule(productRule096Table, device); }
void applyProductRule097(core::Device& device) { applyRule(productRule097Table, device); }
void applyProductRule098(core::Device& device) { applyRule(productRule098Table, device); }
void applyProductRule099(core::Device& device) { applyRule(productRule099Table, device); }
void applyProductRule100(core::Device& device) { applyRule(productRule100Table, device); }
void applyProductRule101(core::Device& device) { applyRule(productRule101Table, device); }
void applyProductRule102(core::Device& device) { applyRule(productRule102Table, device); }
void applyProductRule103(core::Device& device) { applyRule(productRule103Table, device); }
void applyProductRule104(core::Device& device) { applyRule(productRule104Table, device); }
void applyProductRule105(core::Device& device) { applyRule(productRule105Table, device); }
void applyProductRule106(core::Device& device) { applyRule(productRule106Table, device); }
void applyProductRule107(core::Device& device) { applyRule(productRule107Table, device); }
void applyProductRule108(core::Device& device) { applyRule(productRule108Table, device); }
void applyProductRule109(core::Device& device) { applyRule(productRule109Table, device); }
void applyProductRule110(core::Device& device) { applyRule(productRule110Table, device); }
void applyProductRule111(core::Device& device) { applyRule(productRule111Table, device); }
void applyProductRule112(core::Device& device) { applyRule(productRule112Table, device); }
void applyProductRule113(core::Device& device) { applyRule(productRule113Table, device); }

// Looks a table up by rule number, not by zero-based index: 1 gives productRule001Table and 113
// gives productRule113Table. The RuleTable is returned by value, so the caller holds an object of
// its own and assigning to it leaves the array as it was. No rule is applied here. The lookup and
// the wrappers agree only because both follow the same numbering.
RuleTable productRuleTable(int number)
{
    // Built once, no later than the first call, and the language makes concurrent first calls wait
    // until it is complete. Position carries the meaning: the entry at index i belongs to rule i +
    // 1. The size guards one side only. A 114th entry does not compile, but if one is dropped the
    // rest move up without an error: without the entry for rule 050, number 50 would return table
    // 051 and number 113 a default one.
    static const std::array<RuleTable, 113> tables{
        productRule001Table, productRule002Table, productRule003Table, productRule004Table,
        productRule005Table, productRule006Table, productRule007Table, productRule008Table,
        productRule009Table, productRule010Table, productRule011Table, productRule012Table,
        productRule013Table, productRule014Table, productRule015Table, productRule016Table,
        productRule017Table, productRule018Table, productRule019Table, productRule020Table,
        productRule021Table, productRule022Table, productRule023Table, productRule024Table,
        productRule025Table, productRule026Table, productRule027Table, productRule028Table,
        productRule029Table, productRule030Table, productRule031Table, productRule032Table,
        productRule033Table, productRule034Table, productRule035Table, productRule036Table,
        productRule037Table, productRule038Table, productRule039Table, productRule040Table,
        productRule041Table, productRule042Table, productRule043Table, productRule044Table,
        productRule045Table, productRule046Table, productRule047Table, productRule048Table,
        productRule049Table, productRule050Table, productRule051Table, productRule052Table,
        productRule053Table, productRule054Table, productRule055Table, productRule056Table,
        productRule057Table, productRule058Table, productRule059Table, productRule060Table,
        productRule061Table, productRule062Table, productRule063Table, productRule064Table,
        productRule065Table, productRule066Table, productRule067Table, productRule068Table,
        productRule069Table, productRule070Table, productRule071Table, productRule072Table,
        productRule073Table, productRule074Table, productRule075Table, productRule076Table,
        productRule077Table, productRule078Table, productRule079Table, productRule080Table,
        productRule081Table, productRule082Table, productRule083Table, productRule084Table,
        productRule085Table, productRule086Table, productRule087Table, productRule088Table,
        productRule089Table, productRule090Table, productRule091Table, productRule092Table,
        productRule093Table, productRule094Table, productRule095Table, productRule096Table,
        productRule097Table, productRule098Table, productRule099Table, productRule100Table,
        productRule101Table, productRule102Table, productRule103Table, productRule104Table,
        productRule105Table, productRule106Table, productRule107Table, productRule108Table,
        productRule109Table, productRule110Table, productRule111Table, productRule112Table,
        productRule113Table,
    };
    // The valid range is 1 to 113, both ends included; 0, -5 and 114 all take this branch. The
    // size is cast to int so that the comparison is made between signed values. A number out of
    // range is not treated as an error: the caller receives a default RuleTable and no exception,
    // so it must check the number itself if it needs to tell the cases apart.
    if (number < 1 || number > static_cast<int>(tables.size())) {
        return {};
    }
    // The subtraction turns the rule number into an index: 1 reads tables[0], 20 reads tables[19]
    // and 113 reads tables[112]. It relies on the check above, because operator[] of std::array
    // does not promise to check bounds, and 0 - 1 cast to std::size_t would become the largest
    // value of that type.
    return tables[static_cast<std::size_t>(number - 1)];
}

}  // namespace dravo::features::product_identifiers::quarnell_ssd
