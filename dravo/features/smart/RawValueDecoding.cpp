// The maker's drives pack several quantities into one 48-bit raw value, and where each sits
// depends on the product and on the OEM the drive was built for. The rules are data: an
// identifier selects a list of (condition, layout) pairs, the first condition that holds picks
// the layout, and a layout places each quantity at its bits.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dravo/core/Strings.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/features/product_identifiers/product_identifiers_orvikssd/ProductVocabulary.h"
#include "dravo/features/smart/SmartAttributeRecord.h"

namespace dravo::features::smart {

namespace {

namespace products = product_identifiers::products;
namespace oems = product_identifiers::oems;

// Describes one number packed into a raw value. decodeRawValue makes an attribute from it and
// stores the unit as that attribute's description.
struct Quantity {
    const char* name;
    const char* displayName;
    std::string (*type)();
    const char* unit;
};

const Quantity CurrentTemperature{"CurrentTemperature", "Current Temperature", core::attribute_types::uint16, "degree C"};
const Quantity HighestTemperature{"HighestTemperature", "Highest Temperature", core::attribute_types::uint16, "degree C"};
const Quantity LowestTemperature{"LowestTemperature", "Lowest Temperature", core::attribute_types::uint16, "degree C"};
const Quantity OverTemperatureCounter{"OverTemperatureCounter", "Over Temperature Counter", core::attribute_types::uint16, ""};
const Quantity MinimumEraseCycles{"MinimumEraseCycles", "Minimum erase cycles", core::attribute_types::uint16, ""};
const Quantity MaximumEraseCycles{"MaximumEraseCycles", "Maximum erase cycles", core::attribute_types::uint16, ""};
const Quantity AverageEraseCycles{"AverageEraseCycles", "Average erase cycles", core::attribute_types::uint16, ""};
const Quantity ThrottleStatus{"ThrottleStatus", "Throttle Status", core::attribute_types::uint16, "%"};
const Quantity ThrottlingEventCount{"ThrottlingEventCount", "Throttling Event Count", core::attribute_types::uint16, ""};
const Quantity CorrectedReadErrors{"CorrectedReadErrors", "Corrected Read Errors", core::attribute_types::uint16, ""};
const Quantity LBAsRead{"LBAsRead", "LBAs Read this Cycle", core::attribute_types::uint32, ""};
const Quantity LastTestResult{"LastTestResult", "Last Test Result", core::attribute_types::uint16, "microseconds"};
const Quantity TimeSinceLastTest{"TimeSinceLastTest", "Time Since Last Test", core::attribute_types::uint16, "Minutes"};
const Quantity TotalTests{"TotalTests", "Total Tests", core::attribute_types::uint16, ""};

// Bits are counted from the least significant bit of the raw value, starting at 0. The quantity is
// held by address, so it must live as long as the layout; the constants above do.
struct Field {
    const Quantity* quantity;
    unsigned lowBit;
    unsigned bits;
};
using Layout = std::vector<Field>;

// Three 16-bit words. Raw 001400370023h reads as current 23h = 35, highest 37h = 55 and lowest 14h
// = 20.
const Layout TemperatureA{{&CurrentTemperature, 0, 16}, {&HighestTemperature, 16, 16}, {&LowestTemperature, 32, 16}};
// Differs from TemperatureA in that the highest and lowest words change places. Picking the wrong
// one of the two swaps the extremes without any error.
const Layout TemperatureB{{&CurrentTemperature, 0, 16}, {&HighestTemperature, 32, 16}, {&LowestTemperature, 16, 16}};
// Single bytes with a counter above them; bits 8 to 15 are not read. Raw 000237140023h gives
// current 35, lowest 20, highest 55 and an over-temperature count of 2.
const Layout TemperatureC{{&CurrentTemperature, 0, 8},
                          {&HighestTemperature, 24, 8},
                          {&LowestTemperature, 16, 8},
                          {&OverTemperatureCounter, 32, 16}};
const Layout DorvaineTemperature{{&CurrentTemperature, 0, 8}};
const Layout EraseCycles{{&MinimumEraseCycles, 0, 16}, {&MaximumEraseCycles, 16, 16}, {&AverageEraseCycles, 32, 16}};
const Layout SelfTests{{&LastTestResult, 0, 16}, {&TimeSinceLastTest, 16, 16}, {&TotalTests, 32, 16}};
// The status is the low byte and the count the 24 bits above it: raw 0532h means 50 % and 5
// events. Higher bits are not read.
const Layout Throttling{{&ThrottleStatus, 0, 8}, {&ThrottlingEventCount, 8, 24}};
// The low 32 bits count the LBAs read and the top 16 bits the corrected errors.
const Layout ReadErrors{{&CorrectedReadErrors, 32, 16}, {&LBAsRead, 0, 32}};

// What the conditions read of the drive.
struct Drive {
    std::string product;
    std::string oem;
    bool gen3Sata;
    bool nvme;
    // Matches the whole product name, whereas productHas below also accepts a name that merely
    // contains the given part.
    bool productIs(const std::string& name) const { return product == name; }
    bool productHas(const std::string& part) const { return product.find(part) != std::string::npos; }
};

// The layout is held by address and must outlive the table, which the namespace-scope layouts
// above do.
struct Choice {
    std::function<bool(const Drive&)> holds;
    const Layout* layout;
};

// Choices are tried from first to last and the first match wins, so narrow conditions have to
// stand before broad ones.
struct Rule {
    const char* identifier;
    std::vector<Choice> choices;
};

bool always(const Drive&) { return true; }

// Built on first use: the vocabulary is itself built during static initialisation.
const std::vector<Rule>& rules()
{
    // Each identifier needs a single rule holding all its choices, because decodeRawValue stops at
    // the first rule that matches the name.
    static const std::vector<Rule> table = {
        {"C2", {{[](const Drive& d) { return d.productIs(products::Dorvaine); }, &DorvaineTemperature}}},
        {"BE",
         {{[](const Drive& d) {
               // These products are matched by full name and before the SATA generation is looked
               // at, so they get TemperatureA even if the drive also counts as gen3Sata.
               return d.productIs(products::Ferrowin) || d.productIs(products::Quivelt) ||
                      d.productIs(products::Coldivar) || d.productIs(products::Ristavel) ||
                      d.productIs(products::RistavelRefresh) || d.productIs(products::RistavelRefresh535);
           },
           &TemperatureA},
          {[](const Drive& d) {
               // Has to stand before the plain gen3Sata choice that follows. The other way round,
               // that broader test would catch these OEM drives and read them with TemperatureC.
               return d.gen3Sata &&
                      (d.oem == oems::Oskavel || (d.oem == oems::Pollimar && d.productHas(products::Straveny)));
           },
           &TemperatureB},
          {[](const Drive& d) { return d.gen3Sata; }, &TemperatureC},
          {[](const Drive& d) { return d.productHas(products::Tamberlo) || d.productHas(products::Pellworth); },
           &TemperatureA}}},
        {"AD", {{[](const Drive& d) { return !d.productHas(products::Tamberlo); }, &EraseCycles}}},
        {"AF", {{always, &SelfTests}}},
        {"EB", {{always, &SelfTests}}},
        {"EA", {{always, &Throttling}}},
        {"0D", {{[](const Drive& d) { return d.nvme; }, &ReadErrors}}},
    };
    return table;
}

// Moves the field down to bit 0 and masks off what lies above: from 001400370023h, lowBit 16 and
// 16 bits give 37h. `bits` must stay below 64, since a shift by 64 is undefined; the widest field
// uses 32.
std::uint64_t bitsOf(std::uint64_t n, unsigned lowBit, unsigned bits)
{
    return (n >> lowBit) & ((std::uint64_t{1} << bits) - 1);
}

}  // namespace

// Adds the unpacked quantities to the record next to Raw, which stays unchanged. Raw must already
// be set when this is called; without it nothing is added.
void SmartAttributeRecord::decodeRawValue()
{
    namespace coreattrs = core::attributes;
    // The layouts apply to the maker's own drives, so on other drives the raw value is left as a
    // plain number.
    if (!deviceAttributes.getBoolean(coreattrs::Quarnell())) {
        return;
    }
    auto raw = attributes.find(std::string("Raw"));
    if (raw == attributes.end()) {
        return;
    }
    // At most 8 bytes, least significant first; the getter zero-extends a shorter value.
    const std::uint64_t n = raw->second.getUInt64();
    // The drive's properties are read once into a small struct, so the conditions in the table
    // need no access to the attribute collection.
    const Drive drive{deviceAttributes.getString(coreattrs::Product()), deviceAttributes.getString(coreattrs::OEM()),
                      deviceAttributes.getBoolean(coreattrs::QuarnellGen3SATA()),
                      deviceAttributes.getBoolean(coreattrs::QuarnellNVMe())};
    for (const Rule& rule : rules()) {
        if (!core::strings::equals(name, rule.identifier, true)) {
            continue;
        }
        for (const Choice& choice : rule.choices) {
            if (!choice.holds(drive)) {
                continue;
            }
            // The raw number was copied into `n` beforehand, so adding attributes in this loop
            // does not depend on the `raw` iterator staying valid.
            for (const Field& field : *choice.layout) {
                core::Attribute decoded(field.quantity->name, field.quantity->displayName, field.quantity->type());
                decoded.setDescription(field.quantity->unit);
                decoded.setUInt64(bitsOf(n, field.lowBit, field.bits));
                attributes.add(decoded);
            }
            // One layout per record: later choices might hold too, but would place the same names
            // at other bits.
            return;
        }
        // The identifier has a rule, but none of its conditions fits this drive. The record then
        // keeps just its raw value, as it does for an identifier without a rule.
        return;
    }
}

}  // namespace dravo::features::smart
