#pragma once

#include "dravo/core/Attribute.h"

// One factory per core attribute key, named like the key: each call returns a new descriptor
// (key, display name, type name, empty description and value) that callers hand to the typed
// getters and setters of AttributeCollection or Device.
namespace dravo::core::attributes {

#define DRAVO_CORE_ATTRIBUTE(key, displayName, type) ::dravo::core::Attribute key();
#include "dravo/core/attributes/CoreAttributes.def"
#undef DRAVO_CORE_ATTRIBUTE

}  // namespace dravo::core::attributes
