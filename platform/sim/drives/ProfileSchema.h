// The keys a disk's "drive" object may hold and the range of each, checked before any engine
// is built: a misspelt key, a value that would be wrapped or cut to its field, or a recorded
// file that cannot be used is refused with the exact key, at load, whatever the disk's stack.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace sim {
class JsonReader;
}

namespace sim::drives {

// Throws MachineError whose key is relative to the drive object ("nvme.frmw.slots").
void validateProfile(const nlohmann::json& drive, const std::filesystem::path& baseDir);

// A controller's "settings", checked the same way against the keys that the driver
// personalities serving it (its own and its disks' stacks) read: a misspelt key or a value the
// driver cannot take is refused at load, not at the first request it would have changed.
void validateSettings(const JsonReader& settings, const std::vector<std::string>& personalities);

}  // namespace sim::drives
