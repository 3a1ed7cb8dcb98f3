#pragma once

#include <string>

// The registered names of the command paths. A path's constructor copies its own name, a device
// registers the path under it, and finders look paths up by it; the text is exact. Paths that
// are built elsewhere read their NAME from here too, so each name is written once.
namespace dravo::command_paths::names {

inline const std::string NVME_VEXA = "nvme::vexa";
inline const std::string SCSI_MSFT = "scsi::msft";
inline const std::string NVME_WINDOWS_DEBUG = "nvme::windows_debug";
inline const std::string MMIO_VEXA = "mmio::vexa";
inline const std::string ATA_MSFT = "ata::msft";
inline const std::string GENERIC_IOCTL = "ioctl::generic";
inline const std::string SMART_MSFT = "smart::msft";
inline const std::string ATA_SCSI_MSFT = "ata::scsi_msft";
inline const std::string NVME_MSFT_8_1 = "nvme::msft_8_1";
inline const std::string ATA_CSMI = "ata::csmi";
inline const std::string NVME_QURX = "nvme::qurx";
inline const std::string BLOCK_MSFT = "block::msft";
inline const std::string NVME_MSFT = "nvme::msft";
inline const std::string NVME_LSI = "nvme::lsi";
inline const std::string SCSI_LSI = "scsi::lsi";
inline const std::string NVME_QURXE_RAID = "nvme::qurxe_raid";
inline const std::string ATA_LSI = "ata::lsi";

}  // namespace dravo::command_paths::names
