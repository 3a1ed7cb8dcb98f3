#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dravo/core/Attribute.h"
#include "dravo/core/AttributeCollection.h"
#include "dravo/core/attributes/FeatureAttributes.h"

namespace dravo::features::smart {

namespace attributes {
// The raw value scaled to bytes where the drive counts in larger units.
core::Attribute RawBytes();
}  // namespace attributes

// One SMART attribute of a drive as named, typed values (ID, Description, Raw, Normalized ...),
// whichever protocol it came from. Storing "Raw" unpacks what the maker's drives pack into it,
// so every producer gets the same decoded values without asking for them.
class SmartAttributeRecord {
public:
    // name: the identifier text the decoding selects by ("C2", "E2", "11F" ...); the drive's
    // attributes are copied, so later changes of the drive do not reach the record.
    SmartAttributeRecord(std::string name, const core::AttributeCollection& deviceAttributes);

    void setValue(const core::Attribute& descriptor, const std::string& text);
    void setUInt64(const core::Attribute& descriptor, std::uint64_t value);
    void setUInt32(const core::Attribute& descriptor, std::uint32_t value);
    void setUInt8(const core::Attribute& descriptor, std::uint8_t value);

    // Adds the quantities packed into "Raw" for this identifier on this product.
    void decodeRawValue();

    core::AttributeCollection attributes;
    core::AttributeCollection deviceAttributes;
    std::string name;

private:
    void afterStore(const core::Attribute& descriptor);
};

using SmartAttributeList = std::vector<std::unique_ptr<SmartAttributeRecord>>;

// "Raw (Bytes)" = raw × unit, held at the largest 64-bit value where the product does not fit:
// a wrapped byte count would read as a small, plausible number.
std::uint64_t saturatingProduct(std::uint64_t raw, std::uint64_t unit);

}  // namespace dravo::features::smart
