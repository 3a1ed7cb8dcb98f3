#pragma once

#include <string>

#include "dravo/core/Payload.h"

namespace dravo::core::files {

// The whole file; an empty payload when it cannot be read or is larger than a payload holds.
Payload readFile(std::string path);
bool fileExists(std::string path);
// A path that names the same file from any working directory: rooted at "/", a drive letter
// with its separator ("C:\\"), or a UNC share ("\\\\server").
bool isAbsolutePath(const std::string& path);
// Creates or truncates the file and writes the payload's bytes; false for a payload without data.
bool writeFile(std::string path, const Payload& payload);

}  // namespace dravo::core::files
