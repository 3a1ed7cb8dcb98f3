/*
 * Expands the shared .def list into factory bodies, so a key added there is declared and defined
 * together.
 */
#include "dravo/core/attributes/CoreAttributes.h"

namespace dravo::core::attributes {

#define DRAVO_CORE_ATTRIBUTE(key, displayName, type) \
    ::dravo::core::Attribute key() { return ::dravo::core::Attribute(#key, displayName, attribute_types::type()); }
#include "dravo/core/attributes/CoreAttributes.def"
#undef DRAVO_CORE_ATTRIBUTE

}  // namespace dravo::core::attributes
