#pragma once

#include <array>
#include <compare>
#include <cstdint>

namespace dravo::features::nvme_get_log {

// A UUID in the byte order of bytes 16-31 of a UUID List entry. Ordered bytewise, the first
// byte most significant, so it can key a map.
struct UUID {
    std::array<std::uint8_t, 16> bytes{};

    auto operator<=>(const UUID&) const = default;
    bool isZero() const
    {
        for (std::uint8_t b : bytes) {
            if (b != 0) return false;
        }
        return true;
    }
};

// Standard log pages are read without a UUID: index 0 stands for them.
inline constexpr UUID zeroUUID{};
// The maker's vendor log pages are read under this UUID where the drive keeps a UUID List.
inline constexpr UUID vendorLogPageUUID{
    {0xB2, 0xBB, 0xF6, 0x87, 0x41, 0x65, 0xAA, 0xAA, 0xAD, 0x43, 0x1B, 0xC1, 0x6E, 0x58, 0x19, 0x96}};

}  // namespace dravo::features::nvme_get_log
