/*
 * Lays out module directories on disk for discovery tests and reads the process's own memory map
 * to tell whether a library from them is still loaded.
 */
#include "tests/firmware_update/ModuleRig.h"

#include <filesystem>
#include <fstream>

namespace dravo::testsupport::fwu {

std::string placeModule(const TempDir& root, const std::string& directory, const std::string& answers,
                        const std::string& fileName, ModuleBuild build)
{
    const std::filesystem::path dir = root.path() / directory;
    std::filesystem::create_directories(dir);
    const std::filesystem::path library = dir / fileName;
    if (build == ModuleBuild::Text) {
        std::ofstream(library.string()) << answers;
        return dir.string();
    }
    std::filesystem::copy_file(build == ModuleBuild::Full ? FWU_TEST_MODULE : FWU_TEST_MODULE_NO_MAPPING, library,
                               std::filesystem::copy_options::overwrite_existing);
    // The suffix follows the whole file name, so module.so gets module.so.answers.
    std::ofstream(library.string() + ".answers") << answers;
    return dir.string();
}

bool anyLibraryMappedBelow(const std::string& path)
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        // This is a plain substring match, so the path should be as distinctive as a test's
        // temporary root.
        if (line.find(path) != std::string::npos) {
            return true;
        }
    }
    return false;
}

}  // namespace dravo::testsupport::fwu
