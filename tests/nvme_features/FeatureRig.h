// Small fixtures of the feature tests: a completion holding a chosen dword 0, a device of the
// maker's that no command reaches, and a record of what the status callback saw.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "dravo/core/Payload.h"
#include "dravo/core/Status.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/Device.h"
#include "dravo/features/Feature.h"

namespace featurerig {

inline dravo::core::Payload completionWith(std::uint32_t dword0, std::uint32_t bytes = 16)
{
    dravo::core::Payload entry(bytes);
    std::memcpy(entry.data(), &dword0, std::min<std::uint32_t>(bytes, 4));
    return entry;
}

inline std::shared_ptr<dravo::core::Device> makersDrive()
{
    auto device = std::make_shared<dravo::core::Device>();
    device->setAttributeBoolean(dravo::core::attributes::Quarnell(), true);
    device->setCommandSet("NVME", "none");
    return device;
}

struct Reports {
    std::vector<dravo::core::Status> seen;
    static void record(std::uint64_t context, const dravo::core::Status& s) { reinterpret_cast<Reports*>(context)->seen.push_back(s); }
    void listenTo(dravo::features::Feature& feature)
    {
        feature.callbackContext = reinterpret_cast<std::uint64_t>(this);
        feature.statusCallback = &Reports::record;
    }
};

}  // namespace featurerig
