#pragma once

#include "dravo/interfaces/cli/cliframework/CommandSpec.h"

// The command-line parts that only the tool feature declares.
namespace pemlox::ssd {

extern const cli::framework::CommandPart ssdTarget;
extern const cli::framework::CommandPart logTarget;
extern const cli::framework::CommandPart sourceOption;
extern const cli::framework::CommandPart allowPowerTransitionsOption;

}  // namespace pemlox::ssd
