/*
 * Picks the deciding property of a resize request and does the arithmetic that leads to a last
 * LBA, widening to 128 bits or clamping so that large values never wrap.
 */
#include "dravo/interfaces/dravoi/jobs/MaxAddressTargets.h"

#include <boost/multiprecision/cpp_int.hpp>

#include "dravo/core/attributes/FeatureAttributes.h"

namespace dravo::interfaces::dravoi::max_address_targets {

namespace maxattrs = features::max_address::attributes;

Request chosen(const core::AttributeCollection& request)
{
    if (request.contains(maxattrs::Capacity())) return {Choice::Capacity, request.getUInt64(maxattrs::Capacity())};
    if (request.contains(maxattrs::Native())) return {Choice::Native, 0};
    if (request.contains(maxattrs::Percent())) return {Choice::Percent, request.getUInt64(maxattrs::Percent())};
    if (request.contains(maxattrs::Value())) return {Choice::Value, request.getUInt64(maxattrs::Value())};
    return {};
}

std::uint64_t percentOf(std::uint64_t percent, std::uint64_t max)
{
    const double share = static_cast<double>(percent) / 100.0 * static_cast<double>(max);
    // Converting a double of 2^64 or more to uint64 is undefined, so this test must come before
    // the cast.
    if (share >= 18446744073709551616.0) return max;
    const auto truncated = static_cast<std::uint64_t>(share);
    return percent <= 100 && truncated > max ? max : truncated;
}

std::uint64_t lastLbaOfCapacity(std::uint64_t gib, std::uint64_t sector)
{
    if (sector == 0) return 0;
    const core::uint128 sectors = (static_cast<core::uint128>(gib) << 30) / sector;
    // Without the test, 0 sectors minus 1 would wrap and narrow would give the largest LBA. One
    // GiB in 4096-byte sectors is 262144 sectors, so LBA 262143.
    return sectors == 0 ? 0 : narrow(sectors - 1);
}

std::string decimal(core::uint128 value)
{
    boost::multiprecision::uint128_t wide = static_cast<std::uint64_t>(value >> 64);
    wide <<= 64;
    wide |= static_cast<std::uint64_t>(value);
    return wide.str();
}

}  // namespace dravo::interfaces::dravoi::max_address_targets
