/*
 * Defines the destructors and copyFrom of the two identifier bases; only the product base has
 * state to copy, its priority.
 */
#include "dravo/core/device/ProductIdentifier.h"
#include "dravo/core/device/ProtocolIdentifier.h"

namespace dravo::core {

ProtocolIdentifier::~ProtocolIdentifier() = default;

void ProtocolIdentifier::copyFrom(const ProtocolIdentifier&) {}

ProductIdentifier::~ProductIdentifier() = default;

void ProductIdentifier::copyFrom(const ProductIdentifier& other)
{
    priority = other.priority;
}

}  // namespace dravo::core
