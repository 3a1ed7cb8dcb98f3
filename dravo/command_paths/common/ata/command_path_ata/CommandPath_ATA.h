#pragma once

#include "dravo/core/device/CommandPath.h"

namespace dravo::command_paths::ata::common {

// The base of every path that carries ATA commands. Its test clears a sticky abort with
// CHECK POWER MODE, then asks for IDENTIFY DEVICE and trusts the path when the data's
// checksum holds.
class CommandPath : public core::CommandPath {
public:
    using core::CommandPath::CommandPath;

    bool test(const core::AttributeCollection& deviceAttributes) override;

protected:
    // Sends the test's CHECK POWER MODE and IDENTIFY DEVICE and judges the answer; a path
    // that carries the same commands under another command set gives its own two commands.
    bool testWith(const core::Command& checkPowerMode, const core::Command& identify,
                  const core::AttributeCollection& deviceAttributes);
    // True when IDENTIFY DEVICE succeeded and its data's checksum holds; logs the verdict.
    static bool identifyIsValid(const core::CommandResult& identifyResult);
};

}  // namespace dravo::command_paths::ata::common
