#pragma once

#include <cstdint>
#include <string>

namespace dravo::features::firmware_update {

// The folder beside the program that holds the firmware modules; the module build places its
// library there under the same name.
inline const std::string FIRMWARE_MODULES_DIRECTORY = "FirmwareModules";

// The largest image an update sends (10 MiB): no drive of the maker takes a larger one, and a
// module or file answering more is refused before the drive is touched.
inline constexpr std::uint32_t MAX_FIRMWARE_IMAGE_BYTES = 0xA00000;

}  // namespace dravo::features::firmware_update
