#pragma once

#include <memory>
#include <string>

#include "dravo/core/device/CommandPath.h"

namespace dravo::command_paths::mmio {

// The register-level road to an NVMe controller that no NVMe pass-through reaches: the miniport
// driver's private functions, each named by number in the request's control code, through
// IOCTL_SCSI_MINIPORT on the controller's port.
class CommandPath : public core::CommandPath {
public:
    static const std::string NAME;

    explicit CommandPath(std::shared_ptr<core::Connection> connection);

    std::unique_ptr<core::CommandPath> clone() const override;
    core::CommandResult sendCommand(const core::Command& command, const core::Payload& payload,
                                    const core::AttributeCollection& deviceAttributes) override;
    // The register-level Identify passes through sendCommand with success.
    bool test(const core::AttributeCollection& deviceAttributes) override;
    using core::CommandPath::copyFrom;
    virtual void copyFrom(const CommandPath& other);
};

}  // namespace dravo::command_paths::mmio
