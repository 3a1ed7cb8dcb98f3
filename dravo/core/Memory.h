#pragma once

#include <cstdint>

namespace dravo::core::memory {

// The checked copy used in place of a raw one: 0 when copied, 22 (EINVAL) for a null pointer,
// 34 (ERANGE) when the source is larger than the destination. A too-large source is reported
// as fatal before anything else is decided. Source and destination must not overlap.
int32_t memCopy(void* destination, uint64_t destinationSize, const void* source, uint64_t sourceSize);

}  // namespace dravo::core::memory
