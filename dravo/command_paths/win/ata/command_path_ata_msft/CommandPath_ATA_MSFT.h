#pragma once

#include <memory>
#include <string>

#include "dravo/command_paths/common/ata/command_path_ata/CommandPath_ATA.h"

namespace dravo::command_paths::ata::msft {

// ATA commands through the inbox storage stack's ATA pass-through. The inbox drivers refuse
// non-data requests on some controllers, so a command without data is sent as a one-block
// PIO read unless it says otherwise; and some drives keep an abort sticky until a command
// clears it, so after an error the next PIO command is preceded by CHECK POWER MODE.
class CommandPath : public common::CommandPath {
public:
    static const std::string NAME;

    explicit CommandPath(std::shared_ptr<core::Connection> connection);

    std::unique_ptr<core::CommandPath> clone() const override;
    core::CommandResult sendCommand(const core::Command& command, const core::Payload& payload,
                                    const core::AttributeCollection& deviceAttributes) override;
    using core::CommandPath::copyFrom;
    virtual void copyFrom(const CommandPath& other);

    bool getStickyAbortFlag() const { return stickyAbortFlag; }

private:
    bool stickyAbortFlag = false;
};

}  // namespace dravo::command_paths::ata::msft
