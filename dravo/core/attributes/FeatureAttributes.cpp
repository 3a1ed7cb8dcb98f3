/*
 * Turns the shared .def list into one descriptor factory per feature key.
 */
#include "dravo/core/attributes/FeatureAttributes.h"

// The namespace is reopened for each entry, so entries of different features may stand in any
// order.
#define DRAVO_FEATURE_ATTRIBUTE(feature, key, displayName, type, description)                          \
    namespace dravo::features::feature::attributes {                                                   \
    ::dravo::core::Attribute key() {                                                                   \
        ::dravo::core::Attribute descriptor(#key, displayName, ::dravo::core::attribute_types::type()); \
        descriptor.setDescription(description);                                                        \
        return descriptor;                                                                             \
    }                                                                                                  \
    }
// The descriptor is the target's own, so it carries the target's key text and not the alias's
// name.
#define DRAVO_FEATURE_ATTRIBUTE_ALIAS(feature, key, target) \
    namespace dravo::features::feature::attributes {        \
    ::dravo::core::Attribute key() { return target(); }     \
    }
#include "dravo/core/attributes/FeatureAttributes.def"
#undef DRAVO_FEATURE_ATTRIBUTE_ALIAS
#undef DRAVO_FEATURE_ATTRIBUTE
