// The keys a disk's "drive" object may hold and the range of each, checked before any engine
// is built: a misspelt key, a value that would be wrapped or cut to its field, or a recorded
// file that cannot be used is refused with the exact key, at load, whatever the disk's stack.
#pragma once

#include <filesystem>

#include <nlohmann/json_fwd.hpp>

namespace sim::drives {

// Throws MachineError whose key is relative to the drive object ("nvme.frmw.slots").
void validateProfile(const nlohmann::json& drive, const std::filesystem::path& baseDir);

}  // namespace sim::drives
