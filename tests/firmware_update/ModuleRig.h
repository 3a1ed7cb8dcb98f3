#pragma once

// Test modules placed where a discovery run finds them: a copy of a built test module under a
// name of the test's choosing, with its answers in the sidecar beside it.

#include <string>

#include "tests/support/TempDir.h"

namespace dravo::testsupport::fwu {

// Text: no library at all, a file holding the answers' text.
enum class ModuleBuild { Full, NoMapping, Text };

// Copies the module into root/<directory>/<fileName>, writes the answers beside it and
// returns the directory's path.
std::string placeModule(const TempDir& root, const std::string& directory, const std::string& answers,
                        const std::string& fileName = "module.so", ModuleBuild build = ModuleBuild::Full);

// Whether any library below the path is mapped into this process.
bool anyLibraryMappedBelow(const std::string& path);

}  // namespace dravo::testsupport::fwu
