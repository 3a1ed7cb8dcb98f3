#pragma once

#include <memory>
#include <string>

#include "dravo/command_paths/common/ata/command_path_ata/CommandPath_ATA.h"
#include "dravo/command_paths/win/scsi/command_path_scsi_msft/CommandPath_SCSI_MSFT.h"

namespace dravo::command_paths::ata::scsi_msft {

// ATA commands to a drive the system sees as a SCSI device (a translating driver or bridge):
// each goes out as ATA PASS-THROUGH through an inner SCSI path, and the drive's registers come
// back in the ATA Status Return descriptor of the sense data.
class CommandPath : public common::CommandPath {
public:
    static const std::string NAME;

    explicit CommandPath(std::shared_ptr<core::Connection> connection);
    ~CommandPath() override;

    std::unique_ptr<core::CommandPath> clone() const override;
    core::CommandResult sendCommand(const core::Command& command, const core::Payload& payload,
                                    const core::AttributeCollection& deviceAttributes) override;

private:
    std::unique_ptr<scsi::msft::CommandPath> scsiPath;
};

}  // namespace dravo::command_paths::ata::scsi_msft
