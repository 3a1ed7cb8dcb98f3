#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dravo/command_paths/win/nvme/command_path_nvme_vexa/MiniportPath.h"

namespace dravo::commands::nvme {
class Command;
}

namespace dravo::command_paths::nvme::vexa {

// NVMe commands through an NVMe miniport driver that answers the "NvmeMini" interface (the
// maker's own driver family, and drivers of others that answer it alike): each command goes
// whole, submission entry and data, in one IOCTL_SCSI_MINIPORT request to the drive the device's
// PathID, TargetID and Lun address on the port. The driver's own Reset command becomes a bus
// reset; Asynchronous Event Requests wait in the driver on the path's engine.
class CommandPath : public MiniportPath {
public:
    static const std::string NAME;
    // Format, sanitize and firmware commits may run long inside the driver.
    static constexpr std::uint64_t TIMEOUT_NS = 60000000000ULL;

    explicit CommandPath(std::shared_ptr<core::Connection> connection);
    // Cancels the event requests still in the driver before the engine's threads are joined:
    // they would otherwise wait for an event that may never come.
    ~CommandPath() override;

    std::unique_ptr<core::CommandPath> clone() const override;
    core::CommandResult sendCommand(const core::Command& command, const core::Payload& payload,
                                    const core::AttributeCollection& deviceAttributes) override;
    using MiniportPath::copyFrom;
    virtual void copyFrom(const CommandPath& other);
    // Lets a variant adjust a filled request just before it is sent; nothing here.
    virtual void modifyTransferPassthru(core::Payload& request, const core::AttributeCollection& deviceAttributes);

    // IOCTL_STORAGE_RESET_BUS with PathId 0 on the path's handle.
    core::Status reset();

protected:
    // For the variants: their own name on the same connection.
    CommandPath(std::shared_ptr<core::Connection> connection, std::string pathName);

private:
    core::CommandResult sendPassThrough(const commands::nvme::Command& command, const core::Payload& payload,
                                        const core::AttributeCollection& deviceAttributes);
};

}  // namespace dravo::command_paths::nvme::vexa
