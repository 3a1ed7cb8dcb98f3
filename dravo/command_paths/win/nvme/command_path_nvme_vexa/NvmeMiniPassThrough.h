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

// The "NvmeMini" pass-through request (NVME_PASS_THROUGH_IOCTL, platform/win/miniport.h) as the
// miniport NVMe paths build it, apart from sending it, and the names of its codes for the log.
namespace dravo::command_paths::nvme::vexa {

// "NVME_PASS_THROUGH_SRB_IO_CODE", "NVME_PASS_THROUGH_VENDOR_SPECIFIC_ADMIN_COMMAND" or
// "Unknown Control Code".
std::string controlCodeName(std::uint32_t controlCode);
// The names of the two completion-validity bytes the driver writes; "Unknown value" otherwise.
std::string cqeValidityName(std::uint8_t value);
std::string cqeValidityErrorName(std::uint8_t value);

// One filled request and its data length after any cut of a short payload.
struct PassThroughRequest {
    core::Payload buffer;
    std::uint32_t dataLength = 0;
};

// Fills the request for the command, or answers the refusal (status 36) of a request that cannot
// be sent whole: a size beyond 32 bits, or a firmware chunk whose payload is not exactly its
// transfer length (the driver would store a cut or zero-padded image).
std::optional<PassThroughRequest> buildPassThrough(const commands::nvme::Command& command,
                                                   const core::Payload& payload,
                                                   const core::AttributeCollection& deviceAttributes,
                                                   std::uint64_t timeoutNanoseconds, core::Status& refusal);

}  // namespace dravo::command_paths::nvme::vexa
