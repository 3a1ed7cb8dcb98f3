#pragma once

#include <cstdint>

#include "dravo/protocol_results/ata/ProtocolResult.h"

namespace dravo::commands::ata {
class Command;
}

// The Register FISes of a SATA command, as the pass-through interfaces that take a whole FIS
// (the LSI library, CSMI's STP pass-through) carry them.
namespace dravo::command_paths::support::ata {

// Writes the command's Register Host-to-Device FIS (20 bytes) at `fis`; the previous task file
// goes into the expanded fields only for an extended command, the rest is left as it was.
void fillRegisterHostToDevice(std::uint8_t* fis, const commands::ata::Command& command);

// The task files of a Register Device-to-Host FIS at `fis`: status and error in the command and
// features registers; the previous task file only for an extended command.
protocol_results::ata::ProtocolResult readRegisterDeviceToHost(const std::uint8_t* fis, bool extended);

}  // namespace dravo::command_paths::support::ata
