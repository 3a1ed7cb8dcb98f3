#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "dravo/features/nvme_get_log/UUID.h"

namespace dravo::core {
class Attribute;
class Device;
}  // namespace dravo::core

namespace dravo::features::nvme_get_log {

// The UUIDs a log page may be read under, and the drive's UUID List that gives each its index.
class UUIDSelector {
public:
    explicit UUIDSelector(std::shared_ptr<core::Device> device);

    // The zero UUID at 0 and each listed UUID at its position + 1 (a repeated one keeps the later
    // position); empty on a drive without UUID support. A list that cannot be read leaves only
    // the zero UUID. Each call reads the list again.
    std::map<UUID, std::uint8_t> readUUIDIndexes() const;
    // Whether one of this page's UUIDs sits at the index the "UUIDIndex" attribute names.
    bool isUUIDIndexValid(const core::Attribute& uuidIndex) const;

    std::shared_ptr<core::Device> device;
    std::vector<UUID> uuids;
};

}  // namespace dravo::features::nvme_get_log
