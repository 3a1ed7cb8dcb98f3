#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "dravo/core/Payload.h"
#include "dravo/core/Status.h"

namespace dravo::core {
class AttributeCollection;
}
namespace dravo::commands::nvme {
class Command;
}

// The chipset RAID driver's two NVMe requests ("OrvikNvm" pass-through and "OrvikFw " firmware,
// platform/win/miniport.h), built apart from sending them.
namespace dravo::command_paths::nvme::qurx {

// The name of the NVMe firmware image download command, which the firmware request builder and
// the command path both look for.
const std::string& firmwareDownloadName();

// "IOCTL_RAID_FIRMWARE", "QURX_IOCTL_NVME_PASS_THROUGH" or "Unknown Control Code".
std::string controlCodeName(std::uint32_t controlCode);

struct Request {
    core::Payload buffer;
    std::uint32_t dataLength = 0;
};

// The transfer length of a request: transferBlocks × SectorSize, else transferBytes cut to 32
// bits; nothing when the block product does not fit 32 bits.
std::optional<std::uint32_t> dataLength(const commands::nvme::Command& command,
                                        const core::AttributeCollection& deviceAttributes);

// Both builders answer nothing, with `refusal` set to status 36, for a request that cannot be
// sent as asked: a drive address outside one byte (the driver would reach another drive), a size
// beyond 32 bits, or a firmware chunk whose payload is not exactly its transfer length.
std::optional<Request> buildPassThrough(const commands::nvme::Command& command, const core::Payload& payload,
                                        const core::AttributeCollection& deviceAttributes,
                                        std::uint64_t timeoutNanoseconds, core::Status& refusal);
std::optional<Request> buildFirmwareRequest(const commands::nvme::Command& command, const core::Payload& payload,
                                            const core::AttributeCollection& deviceAttributes,
                                            std::uint64_t timeoutNanoseconds, core::Status& refusal);

}  // namespace dravo::command_paths::nvme::qurx
