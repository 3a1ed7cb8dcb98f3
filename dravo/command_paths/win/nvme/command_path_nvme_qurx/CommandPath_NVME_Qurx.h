#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "dravo/command_paths/win/nvme/command_path_nvme_vexa/MiniportPath.h"

namespace dravo::commands::nvme {
class Command;
}

namespace dravo::command_paths::nvme::qurx {

// NVMe drives behind the maker's chipset RAID controller, reached through the RAID driver's
// private requests on the controller's SCSI port and addressed by the device's PathID, TargetID
// and Lun: firmware downloads and activations as "OrvikFw " requests, every other command as an
// "OrvikNvm" pass-through, and Asynchronous Event Requests waiting in the driver on the path's
// engine.
class CommandPath : public vexa::MiniportPath {
public:
    static const std::string NAME;
    static constexpr std::uint64_t TIMEOUT_NS = 60000000000ULL;

    explicit CommandPath(std::shared_ptr<core::Connection> connection);
    // Cancels the event requests still in the driver before the engine's threads are joined.
    ~CommandPath() override;

    std::unique_ptr<core::CommandPath> clone() const override;
    core::CommandResult sendCommand(const core::Command& command, const core::Payload& payload,
                                    const core::AttributeCollection& deviceAttributes) override;
    using vexa::MiniportPath::copyFrom;
    virtual void copyFrom(const CommandPath& other);

    void sendQurxNVMePassthrough(const commands::nvme::Command& command, const core::Payload& payload,
                                 const core::AttributeCollection& deviceAttributes, core::CommandResult& result,
                                 core::Status& status);
    void sendQurxNVMeFirmwarePassthrough(const commands::nvme::Command& command, const core::Payload& payload,
                                         const core::AttributeCollection& deviceAttributes,
                                         core::CommandResult& result, core::Status& status);
    // The path's one DeviceIoControl; the whole request goes in and comes back in place.
    void sendDeviceIoControl(core::Payload& request, core::CommandResult& result, core::Status& status);
    // The transfer length L of a request; nothing when the block product does not fit 32 bits.
    std::optional<std::uint32_t> getDataLength(const commands::nvme::Command& command,
                                               const core::AttributeCollection& deviceAttributes);

protected:
    std::unique_ptr<core::AsyncEngine> makeEventEngine() const override;
};

}  // namespace dravo::command_paths::nvme::qurx
