#pragma once

#include "dravo/core/Attribute.h"
#include "dravo/core/attributes/CoreAttributes.h"

// The descriptor factories of the drive features, each feature in its own namespace
// dravo::features::<feature>::attributes. A key may stand in several namespaces, with a display
// name or type of its own in each.
#define DRAVO_FEATURE_ATTRIBUTE(feature, key, displayName, type, description) \
    namespace dravo::features::feature::attributes {                          \
    ::dravo::core::Attribute key();                                           \
    }
#define DRAVO_FEATURE_ATTRIBUTE_ALIAS(feature, key, target) DRAVO_FEATURE_ATTRIBUTE(feature, key, , , )
#include "dravo/core/attributes/FeatureAttributes.def"
#undef DRAVO_FEATURE_ATTRIBUTE_ALIAS
#undef DRAVO_FEATURE_ATTRIBUTE
