/*
 * Declares the entry point that runs the whole set of product rules on a device, and each rule as
 * a function of its own. The normal path is a single call of applyProductRules; the numbered
 * functions are the steps it is made of. All of them return void and take the device by non-const
 * reference, so a caller sees the outcome only as changes to that device. The two class types are
 * merely forward declared, which keeps this header free of includes.
 */
#pragma once

namespace dravo::core {
// A forward declaration is enough, because the device is only passed by reference here. Code that
// creates a device or calls its members needs the full class definition. The declaration has to
// sit in dravo::core: written inside the namespace below, it would introduce a different class
// with the same short name.
class Device;
}

namespace dravo::features::product_identifiers::quarnell_ssd {

// Belongs to this namespace, so the parameter below is quarnell_ssd::ProductIdentifier and not a
// class of that name from an enclosing namespace. The name alone suffices for callers that already
// hold a reference, and also for the definition of applyProductRules, which does not read the
// argument.
class ProductIdentifier;

// Runs the 113 product rules in ascending order, each once, on the device. Later rules
// overwrite what earlier ones wrote, attribute by attribute. Nothing is caught.
void applyProductRules(const ProductIdentifier& identifier, core::Device& device);

// One product line each; the first matching row of the rule's table writes.
void applyProductRule001(core::Device& device);
// The number also fixes the place in the full run, where 002 comes after 001. Code that calls
// single rules by hand in another order can end with different values wherever two of them match
// the same device.
void applyProductRule002(core::Device& device);
void applyProductRule003(core::Device& device);
void applyProductRule004(core::Device& device);
void applyProductRule005(core::Device& device);
void applyProductRule006(core::Device& device);
void applyProductRule007(core::Device& device);
void applyProductRule008(core::Device& device);
void applyProductRule009(core::Device& device);
void applyProductRule010(core::Device& device);
void applyProductRule011(core::Device& device);
void applyProductRule012(core::Device& device);
void applyProductRule013(core::Device& device);
void applyProductRule014(core::Device& device);
void applyProductRule015(core::Device& device);
void applyProductRule016(core::Device& device);
void applyProductRule017(core::Device& device);
void applyProductRule018(core::Device& device);
void applyProductRule019(core::Device& device);
void applyProductRule020(core::Device& device);
void applyProductRule021(core::Device& device);
void applyProductRule022(core::Device& device);
void applyProductRule023(core::Device& device);
void applyProductRule024(core::Device& device);
void applyProductRule025(core::Device& device);
void applyProductRule026(core::Device& device);
void applyProductRule027(core::Device& device);
void applyProductRule028(core::Device& device);
void applyProductRule029(core::Device& device);
void applyProductRule030(core::Device& device);
void applyProductRule031(core::Device& device);
void applyProductRule032(core::Device& device);
void applyProductRule033(core::Device& device);
void applyProductRule034(core::Device& device);
void applyProductRule035(core::Device& device);
void applyProductRule036(core::Device& device);
void applyProductRule037(core::Device& device);
void applyProductRule038(core::Device& device);
void applyProductRule039(core::Device& device);
void applyProductRule040(core::Device& device);
void applyProductRule041(core::Device& device);
void applyProductRule042(core::Device& device);
void applyProductRule043(core::Device& device);
void applyProductRule044(core::Device& device);
void applyProductRule045(core::Device& device);
void applyProductRule046(core::Device& device);
void applyProductRule047(core::Device& device);
void applyProductRule048(core::Device& device);
void applyProductRule049(core::Device& device);
void applyProductRule050(core::Device& device);
void applyProductRule051(core::Device& device);
void applyProductRule052(core::Device& device);
void applyProductRule053(core::Device& device);
void applyProductRule054(core::Device& device);
void applyProductRule055(core::Device& device);
void applyProductRule056(core::Device& device);
void applyProductRule057(core::Device& device);
void applyProductRule058(core::Device& device);
void applyProductRule059(core::Device& device);
void applyProductRule060(core::Device& device);
void applyProductRule061(core::Device& device);
void applyProductRule062(core::Device& device);
void applyProductRule063(core::Device& device);
void applyProductRule064(core::Device& device);
void applyProductRule065(core::Device& device);
void applyProductRule066(core::Device& device);
void applyProductRule067(core::Device& device);
void applyProductRule068(core::Device& device);
void applyProductRule069(core::Device& device);
void applyProductRule070(core::Device& device);
void applyProductRule071(core::Device& device);
void applyProductRule072(core::Device& device);
void applyProductRule073(core::Device& device);
void applyProductRule074(core::Device& device);
void applyProductRule075(core::Device& device);
void applyProductRule076(core::Device& device);
void applyProductRule077(core::Device& device);
void applyProductRule078(core::Device& device);
void applyProductRule079(core::Device& device);
void applyProductRule080(core::Device& device);
void applyProductRule081(core::Device& device);
void applyProductRule082(core::Device& device);
void applyProductRule083(core::Device& device);
void applyProductRule084(core::Device& device);
void applyProductRule085(core::Device& device);
void applyProductRule086(core::Device& device);
void applyProductRule087(core::Device& device);
void applyProductRule088(core::Device& device);
void applyProductRule089(core::Device& device);
void applyProductRule090(core::Device& device);
void applyProductRule091(core::Device& device);
void applyProductRule092(core::Device& device);
void applyProductRule093(core::Device& device);
void applyProductRule094(core::Device& device);
void applyProductRule095(core::Device& device);
void applyProductRule096(core::Device& device);
void applyProductRule097(core::Device& device);
void applyProductRule098(core::Device& device);
void applyProductRule099(core::Device& device);
void applyProductRule100(core::Device& device);
void applyProductRule101(core::Device& device);
void applyProductRule102(core::Device& device);
void applyProductRule103(core::Device& device);
void applyProductRule104(core::Device& device);
void applyProductRule105(core::Device& device);
void applyProductRule106(core::Device& device);
void applyProductRule107(core::Device& device);
void applyProductRule108(core::Device& device);
void applyProductRule109(core::Device& device);
void applyProductRule110(core::Device& device);
void applyProductRule111(core::Device& device);
void applyProductRule112(core::Device& device);
// The highest number. The call list in applyProductRules and the array in productRuleTable end at
// 113 as well, so the three have to grow together.
void applyProductRule113(core::Device& device);

}  // namespace dravo::features::product_identifiers::quarnell_ssd
