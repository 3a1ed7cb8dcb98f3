// The decision behind the mapping export: which of the module's images one drive needs, and in
// which order, from the drive attributes the program sends.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dravo/core/Attribute.h"
#include "dravo/core/AttributeCollection.h"

namespace lodmera {

// Source (always empty), Destination (the revision the drive ends on, or empty), Package (the
// image names in the order they are sent) and Status (64 current, 65 update, 68 support).
// Every input, an empty one included, gets an answer.
std::unique_ptr<dravo::core::AttributeCollection> MapTargetFirmware(
    std::unique_ptr<dravo::core::AttributeCollection> driveAttributes);

// The value of the attribute named like the descriptor (ignoring case) read as text, whatever
// its declared type; empty when absent.
std::string GetStringProperty(const dravo::core::AttributeCollection& attributes,
                              const dravo::core::Attribute& descriptor);
// The value bytes less the last one (a string's NUL); empty for an empty value.
std::string GetPropertyText(const dravo::core::Attribute& attribute);
void SetStringProperty(dravo::core::AttributeCollection& attributes, const dravo::core::Attribute& descriptor,
                       const std::string& text);
// The names joined by "~".
void SetStringListProperty(dravo::core::AttributeCollection& attributes, const dravo::core::Attribute& descriptor,
                           const std::vector<std::string>& names);
// The code as an 8-byte unsigned value.
void SetStatusProperty(dravo::core::AttributeCollection& attributes, const dravo::core::Attribute& descriptor,
                       int32_t code);

}  // namespace lodmera
