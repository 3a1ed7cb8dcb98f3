#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace dravo::core::memory {

// The checked copy used in place of a raw one: 0 when copied, 22 (EINVAL) for a null pointer,
// 34 (ERANGE) when the source is larger than the destination. A too-large source is reported
// as fatal before anything else is decided. Source and destination must not overlap.
int32_t memCopy(void* destination, uint64_t destinationSize, const void* source, uint64_t sourceSize);

// The bytes memCopy has copied in this process so far. Bulk data (images, command data on its
// way into a driver's request) moves only through memCopy, so the benchmark reads from the
// difference how often the program copies each byte it sends.
uint64_t copiedBytes();

// How many fixed-size records follow the head of a driver's answer: the count the driver
// states, but never more than the buffer has room for or the bytes it says it returned cover.
// Drivers have been seen to state counts their answer does not hold.
constexpr std::size_t recordsWithin(uint64_t stated, std::size_t bufferSize, std::size_t returned, std::size_t head,
                                    std::size_t recordSize)
{
    const std::size_t room = bufferSize > head ? (bufferSize - head) / recordSize : 0;
    const std::size_t held = returned > head ? (std::min(returned, bufferSize) - head) / recordSize : 0;
    return static_cast<std::size_t>(std::min<uint64_t>(stated, std::min(room, held)));
}

}  // namespace dravo::core::memory
