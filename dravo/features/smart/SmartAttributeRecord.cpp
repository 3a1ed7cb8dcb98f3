/*
 * Stores typed values in a SMART record and starts the decoding once the raw value arrives. Each
 * setter stores first and then calls afterStore, since decodeRawValue takes no argument and works
 * from what the record holds.
 */
#include "dravo/features/smart/SmartAttributeRecord.h"

#include <limits>

#include "dravo/core/Strings.h"

namespace dravo::features::smart {

namespace attributes {
core::Attribute RawBytes() { return core::Attribute("Raw (Bytes)", "Raw In Bytes", core::attribute_types::uint64()); }
}  // namespace attributes

SmartAttributeRecord::SmartAttributeRecord(std::string name, const core::AttributeCollection& deviceAttributes)
    : deviceAttributes(deviceAttributes), name(std::move(name))
{
}

void SmartAttributeRecord::setValue(const core::Attribute& descriptor, const std::string& text)
{
    attributes.setString(descriptor, text);
    afterStore(descriptor);
}

void SmartAttributeRecord::setUInt64(const core::Attribute& descriptor, std::uint64_t value)
{
    attributes.setUInt64(descriptor, value);
    afterStore(descriptor);
}

void SmartAttributeRecord::setUInt32(const core::Attribute& descriptor, std::uint32_t value)
{
    attributes.setUInt32(descriptor, value);
    afterStore(descriptor);
}

void SmartAttributeRecord::setUInt8(const core::Attribute& descriptor, std::uint8_t value)
{
    attributes.setUInt8(descriptor, value);
    afterStore(descriptor);
}

void SmartAttributeRecord::afterStore(const core::Attribute& descriptor)
{
    // The whole name is compared, so storing "Raw (Bytes)" does not start the decoding again.
    if (core::strings::equals(descriptor.getName(), "Raw", true)) {
        decodeRawValue();
    }
}

std::uint64_t saturatingProduct(std::uint64_t raw, std::uint64_t unit)
{
    // Dividing the limit avoids the wrap that multiplying first would cause, and the zero test
    // guards the division. With unit 512 the largest raw value that fits is 2^55 - 1; 2^55 returns
    // the maximum.
    if (unit != 0 && raw > std::numeric_limits<std::uint64_t>::max() / unit) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    return raw * unit;
}

}  // namespace dravo::features::smart
