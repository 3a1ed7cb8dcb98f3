#pragma once

#include <cstdint>

#include "dravo/core/Status.h"

// Kept below the command paths: the private miniport request reads the driver's return code
// itself, and the NVMe miniport and chipset-RAID paths map it with the same table.
namespace dravo::command_paths::nvme::vexa {

// The ReturnCode an NVMe miniport driver wrote into the SRB_IO_CONTROL header of an
// "NvmeMini" request: success for 0, otherwise category 3 with the code as status code.
core::Status driverReturnCodeToStatus(uint32_t returnCode);

}  // namespace dravo::command_paths::nvme::vexa
