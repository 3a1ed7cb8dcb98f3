#include "dravo/security/Level0Discovery.h"

#include <algorithm>

#include "dravo/core/Logging.h"
#include "dravo/core/Memory.h"

namespace dravo::security {

namespace {

uint32_t bigEndian(const uint8_t* bytes, uint32_t count) {
    uint32_t value = 0;
    for (uint32_t i = 0; i < count; ++i) value = (value << 8) | bytes[i];
    return value;
}

}  // namespace

Level0Discovery::Level0Discovery() { DRAVO_LOG(debug) << "Creating empty Level 0 Discovery Object."; }

Level0Discovery::Level0Discovery(uint32_t size) : data(size) {
    DRAVO_LOG(debug) << "Creating Level 0 Discovery Object.";
}

bool Level0Discovery::Initialize(const uint8_t* buffer) {
    core::memory::memCopy(data.data(), data.size(), buffer, data.size());
    const uint8_t* bytes = data.data();
    uint32_t offset = kLevel0HeaderBytes;
    data.at(offset);
    // The walk ends at a zero feature code, and also where a descriptor would pass the data
    // read or the parameter data the header states: a drive that fills its buffer to the
    // last byte, or states a Length past it, must not lead the walk outside the response.
    const uint64_t stated = static_cast<uint64_t>(bigEndian(bytes, 4)) + 4;
    const uint64_t end = std::min<uint64_t>(data.size(), stated);
    bool selected = false;
    auto select = [&](uint32_t at, uint32_t size) {
        sscDescriptor = core::Payload(bytes + at, size);
        selected = true;
    };
    while (offset + 4 <= end) {
        const uint32_t code = bigEndian(bytes + offset, 2);
        if (code == 0) break;
        const uint32_t size = 4u + bytes[offset + 3];
        if (offset + size > end) {
            DRAVO_LOG(error) << "Level 0 Discovery descriptor " << code << " runs past the discovery data; walk ends";
            break;
        }
        descriptors[code] = core::Payload(bytes + offset, size);
        auto has = [&](uint32_t type) { return std::find(sscTypes.begin(), sscTypes.end(), type) != sscTypes.end(); };
        switch (code) {
            case features::Opal1:
                if (has(2)) break;
                sscTypes.push_back(1);
                if (!selected) select(offset, size);
                break;
            case features::Opal2:
                if (has(1)) {
                    *std::find(sscTypes.begin(), sscTypes.end(), 1u) = 2;
                    select(offset, size);
                } else {
                    sscTypes.push_back(2);
                    if (!selected) select(offset, size);
                }
                break;
            case features::Enterprise:
                sscTypes.push_back(4);
                if (!selected) select(offset, size);
                break;
            case features::Brivel: sscTypes.push_back(3); break;
            case features::Pyrite1:
            case features::Pyrite2:
                sscTypes.push_back(2);
                if (!selected) select(offset, size);
                break;
            default: break;
        }
        offset += size;
    }
    if (selected) return true;
    DRAVO_LOG(error) << "No SSC Found in Level 0 Discovery";
    return false;
}

const core::Payload* Level0Discovery::FindDescriptor(uint32_t code) const {
    auto it = descriptors.find(code);
    return it == descriptors.end() ? nullptr : &it->second;
}

}  // namespace dravo::security
