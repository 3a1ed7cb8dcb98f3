#pragma once

#include <string>

namespace dravo::core::texts {

// What a requested property reads when the drive or the feature has no value for it. One text
// for the whole program: the health features, the SMART filter and the result conversion of the
// application all write it, and readers compare it byte for byte.
const std::string& propertyNotFound();

}  // namespace dravo::core::texts
