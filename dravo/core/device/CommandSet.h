#pragma once

#include <string>

// Names of the command sets. A command carries one of these; a device maps each to the
// command path that carries it, and the paths compare incoming commands against them.
// The strings are exact and case-sensitive. Inline variables are initialised before any
// later static of a translation unit that includes this header, so start-up code can read them.
namespace dravo::core::commandset {

inline const std::string ATA = "ATA";
inline const std::string SMART = "SMART";
inline const std::string SCSI = "SCSI";
inline const std::string NVME = "NVME";
inline const std::string GENERIC_IOCTL = "GenericIOCTL";
inline const std::string MMIO = "MMIO";
// Built and sent by the maker's NVMe driver path itself; no device maps it.
inline const std::string VEXA_NVME_DRIVER = "nvme::vexa::driver";
// No command carries it; mapped so that the block path is reachable through the device.
inline const std::string BLOCK = "Block";
// The maker's debug NVMe driver takes the NVMe commands under this name.
inline const std::string WDNVME = "WDNVME";

}  // namespace dravo::core::commandset
