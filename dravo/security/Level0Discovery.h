#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "dravo/core/Payload.h"

namespace dravo::security {

// Feature codes of the Level 0 Discovery descriptors the library reads.
namespace features {
inline constexpr uint32_t TPer = 0x0001;
inline constexpr uint32_t Locking = 0x0002;
inline constexpr uint32_t Enterprise = 0x0100;
inline constexpr uint32_t Opal1 = 0x0200;
inline constexpr uint32_t Opal2 = 0x0203;
inline constexpr uint32_t Pyrite1 = 0x0302;
inline constexpr uint32_t Pyrite2 = 0x0303;
inline constexpr uint32_t BlockSID = 0x0402;
inline constexpr uint32_t Brivel = 0xCAFE;
}  // namespace features

inline constexpr uint32_t kLevel0HeaderBytes = 48;

// A drive's Level 0 Discovery: every feature descriptor by code, and the security subsystem
// classes it offers with the descriptor of the one whose base ComID the sessions use.
class Level0Discovery {
public:
    Level0Discovery();
    explicit Level0Discovery(uint32_t size);
    // Copies share `data` and `sscDescriptor` and copy the map and the list.
    Level0Discovery(const Level0Discovery& other) = default;
    Level0Discovery& operator=(const Level0Discovery& other) = default;
    ~Level0Discovery() = default;

    // Copies data's size in bytes from `buffer` and walks the descriptors; true when an SSC
    // descriptor was selected. A response of 48 bytes or less throws the out-of-bounds status.
    bool Initialize(const uint8_t* buffer);

    // The stored copy of a descriptor (header and data), or null; never adds an entry.
    const core::Payload* FindDescriptor(uint32_t code) const;

    std::map<uint32_t, core::Payload> descriptors;
    core::Payload data;
    core::Payload sscDescriptor;
    std::vector<uint32_t> sscTypes;
};

}  // namespace dravo::security
