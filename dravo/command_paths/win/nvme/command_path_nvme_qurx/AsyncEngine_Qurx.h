#pragma once

#include <cstdint>
#include <memory>

#include "dravo/command_paths/win/nvme/command_path_nvme_vexa/AsyncEngine_Vexa.h"

namespace dravo::command_paths::nvme::qurx {

// Asynchronous Event Requests of the chipset RAID path wait in the driver exactly as those of
// the miniport path do, so the miniport engine serves, cancelling included; only its clones
// stay of this class.
class AsyncEngine : public vexa::AsyncEngine {
public:
    AsyncEngine(std::uint32_t senderThreads, std::uint32_t callbackThreads);
    ~AsyncEngine() override;

    std::unique_ptr<core::AsyncEngine> clone() const override;
};

}  // namespace dravo::command_paths::nvme::qurx
