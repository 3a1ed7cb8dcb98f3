#pragma once

// Small rules that the feature classes share: how a request property is matched to a
// descriptor and read as a flag, and how fields are cut from completion dword 0.

#include <cstdint>
#include <span>

#include "dravo/core/Attribute.h"
#include "dravo/core/AttributeCollection.h"
#include "dravo/core/Status.h"
#include "dravo/core/Strings.h"

namespace dravo::features::nvme_features::support {

inline bool succeeded(const core::Status& status) { return status == core::statuses::success(); }

// A property is the descriptor's when the keys match ignoring case and the types exactly.
inline bool matches(const core::Attribute& property, const core::Attribute& descriptor)
{
    return core::strings::equals(property.getName(), descriptor.getName(), true) &&
           property.getType() == descriptor.getType();
}

inline bool truthOf(const core::Attribute& property)
{
    const core::Payload& value = property.getValue();
    return value.size() >= 1 && value.data()[0] == 1;
}

// Bits low .. low + width - 1 of a dword, right-aligned.
inline std::uint32_t bits(std::uint32_t dword, unsigned low, unsigned width)
{
    return width >= 32 ? dword >> low : (dword >> low) & ((1u << width) - 1u);
}

// One property cut from completion dword 0; the descriptor's type decides whether it is
// stored as a flag or as a 32-bit number.
struct DwordField {
    core::Attribute (*descriptor)();
    unsigned low;
    unsigned width;
};

void addDwordFields(core::AttributeCollection& properties, std::uint32_t dword0, std::span<const DwordField> fields);

}  // namespace dravo::features::nvme_features::support
