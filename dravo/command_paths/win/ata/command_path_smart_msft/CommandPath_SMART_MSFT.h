#pragma once

#include <memory>
#include <string>

#include "dravo/command_paths/common/ata/command_path_ata/CommandPath_ATA.h"

namespace dravo::command_paths::smart::msft {

// ATA commands of the command set "SMART" through the disk driver's SMART interface. The
// interface carries IDENTIFY DEVICE and the SMART subcommands only, and data only towards the
// host.
class CommandPath : public ata::common::CommandPath {
public:
    static const std::string NAME;

    explicit CommandPath(std::shared_ptr<core::Connection> connection);

    std::unique_ptr<core::CommandPath> clone() const override;
    core::CommandResult sendCommand(const core::Command& command, const core::Payload& payload,
                                    const core::AttributeCollection& deviceAttributes) override;
    // IDENTIFY DEVICE of the "SMART" set with a valid checksum. The family's test sends
    // commands of the "ATA" set, which this path refuses, so it could never pass here.
    bool test(const core::AttributeCollection& deviceAttributes) override;
};

}  // namespace dravo::command_paths::smart::msft
