// Drive profiles of the built-in machine, for machines of other shapes that need drives the
// firmware module updates (its product line, OEM and revisions).
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace testsupport {

// The built-in machine's SATA drive of the maker on the inbox AHCI stack (revision "ZKS2").
inline constexpr const char* BUILT_IN_SATA_SERIAL = "QN545A000001";
// The built-in machine's NVMe drive of the maker on the inbox NVMe stack (revision "ZKS1").
inline constexpr const char* BUILT_IN_NVME_SERIAL = "QN760B000002";

// The profile of the built-in drive of `builtInSerial`, carrying `serial` instead of its own.
nlohmann::json builtInDriveProfile(const std::string& builtInSerial, const std::string& serial);

}  // namespace testsupport
