#pragma once

// What the two resize roads of the max address job share: the request property that decides,
// and the arithmetic whose intermediate values can pass 64 bits (a native maximum near 2^64,
// its count of sectors, and those counts times the sector size).

#include <cstdint>
#include <limits>
#include <string>

#include "dravo/core/Attribute.h"
#include "dravo/core/AttributeCollection.h"
#include "dravo/core/Status.h"

namespace dravo::interfaces::dravoi::max_address_targets {

// What a drive that does not say its sector size is taken to have.
inline constexpr std::uint64_t DEFAULT_SECTOR = 512;

inline bool succeeded(const core::Status& status) { return status == core::statuses::success(); }

enum class Choice { None, Capacity, Native, Percent, Value };

// The first of Capacity, Native, Percent and Value that the request holds (names compared
// ignoring case) and its number; Native carries none, only its presence counts.
struct Request {
    Choice choice = Choice::None;
    std::uint64_t number = 0;
};
Request chosen(const core::AttributeCollection& request);

// Saturates instead of wrapping: a value past 64 bits is then refused or clamped, never
// turned into a small one.
inline std::uint64_t narrow(core::uint128 value)
{
    constexpr std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
    return value > top ? top : static_cast<std::uint64_t>(value);
}

// percent / 100 of max in double precision, truncated. Above 2^53 the double rounds and can
// land past max, or on 2^64 itself, which no uint64 holds; a share of at most 100 % never
// exceeds max, so it is clamped there.
std::uint64_t percentOf(std::uint64_t percent, std::uint64_t max);

// The last LBA of a capacity of gib units of 2^30 bytes in sectors of sector bytes; 0 when not
// even one sector fits.
std::uint64_t lastLbaOfCapacity(std::uint64_t gib, std::uint64_t sector);

// Bytes or counts past 64 bits in decimal, for the log and the messages.
std::string decimal(core::uint128 value);

}  // namespace dravo::interfaces::dravoi::max_address_targets
