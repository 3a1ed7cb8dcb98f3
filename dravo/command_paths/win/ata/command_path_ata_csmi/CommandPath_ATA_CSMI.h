#pragma once

#include <memory>
#include <string>

#include "dravo/command_paths/common/ata/command_path_ata/CommandPath_ATA.h"
#include "dravo/core/Payload.h"

namespace dravo::commands::ata {
class Command;
}

namespace dravo::command_paths::ata::csmi {

// ATA commands to a SATA drive behind a CSMI RAID driver: the drive has no handle of its own,
// so each command goes through the RAID driver's SCSI port as an STP pass-through addressed by
// the drive's port identifier and SAS address, and comes back as a device-to-host register FIS.
class CommandPath : public common::CommandPath {
public:
    static const std::string NAME;

    explicit CommandPath(std::shared_ptr<core::Connection> connection);

    std::unique_ptr<core::CommandPath> clone() const override;
    core::CommandResult sendCommand(const core::Command& command, const core::Payload& payload,
                                    const core::AttributeCollection& deviceAttributes) override;
};

// The request for one command, built apart from sending it: the CSMI STP pass-through buffer
// (168 + the transfer length), or an empty payload with the status that refuses the command.
struct StpRequest {
    core::Status status;
    core::Payload buffer;
    std::uint32_t transferLength = 0;
};
StpRequest buildStpRequest(const commands::ata::Command& command, const core::Payload& input,
                           const core::AttributeCollection& deviceAttributes, std::uint64_t timeoutNanoseconds);

}  // namespace dravo::command_paths::ata::csmi
