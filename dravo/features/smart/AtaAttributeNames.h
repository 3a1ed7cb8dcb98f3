#pragma once

#include <string>

#include "dravo/core/AttributeCollection.h"

namespace dravo::features::smart {

// The name of an ATA-style SMART attribute on this drive: several identifiers mean different
// things on different products and OEM builds. The identifier is two upper-case hex digits;
// anything else, or an identifier without a row, is "Unknown".
std::string getAtaAttributeName(const core::AttributeCollection& deviceAttributes, const std::string& identifier);

}  // namespace dravo::features::smart
