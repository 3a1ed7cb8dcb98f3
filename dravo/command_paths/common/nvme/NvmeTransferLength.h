#pragma once

#include <cstdint>
#include <optional>

#include "dravo/core/Payload.h"

namespace dravo::core {
class AttributeCollection;
}
namespace dravo::commands::nvme {
class Command;
}

// What the Windows NVMe paths share about the data an NVMe command moves.
namespace dravo::command_paths::support {

// The command's transfer length in bytes: `transferBlocks` × the device's sector size when it
// counts blocks, else `transferBytes`, cut to its low 32 bits with a warning (the drivers' length
// fields are 32 bits). Nothing when the block product does not fit 32 bits: a cut block count
// would move another amount than the caller asked for, so the paths refuse it.
std::optional<std::uint32_t> nvmeTransferLength(const commands::nvme::Command& command,
                                                const core::AttributeCollection& deviceAttributes);

// A firmware chunk must be exactly as long as its transfer: the drivers take the length from the
// request, so a longer payload would lose its tail and a shorter one go out zero-padded, both
// as a corrupt image. Logs the mismatch.
bool firmwareChunkFits(const core::Payload& payload, std::uint32_t length);

}  // namespace dravo::command_paths::support
