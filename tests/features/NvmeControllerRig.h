// A device whose "NVME" command set goes straight to a simulated NVMe controller: every admin
// command's submission entry and data buffer reach the engine as a driver that passes whole
// entries would hand them over, and the completion comes back as the NVMe protocol result.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "dravo/core/device/Device.h"
#include "platform/sim/drives/NvmeController.h"

namespace featuretest {

// What the controller was sent, and how much of each answer the "driver" hands back.
struct ControllerLink {
    std::shared_ptr<sim::drives::NvmeController> controller;
    std::vector<sim::drives::NvmeCommand> sent;
    // Bytes reported for a data-in command, when a test wants a driver that returns fewer.
    std::optional<std::uint32_t> returnedBytes;

    std::vector<sim::drives::NvmeCommand> sentWithOpcode(std::uint8_t opcode) const;
};

// One controller from a drive profile (merged into a small default NVMe profile) and a device
// on it with "Quarnell" set; `attributes` are further device attributes.
struct NvmeControllerRig {
    explicit NvmeControllerRig(const nlohmann::json& profile = nlohmann::json::object(),
                               const nlohmann::json& attributes = nlohmann::json::object());

    std::shared_ptr<ControllerLink> link;
    std::shared_ptr<dravo::core::Device> device;
};

}  // namespace featuretest
