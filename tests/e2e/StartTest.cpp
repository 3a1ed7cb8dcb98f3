// Starting the program as users do: by its name through PATH, by a path relative to where they
// stand, from a directory that holds libraries of its own. The firmware module and the adapter
// library always come from the program's own directory.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/e2e/ProgramRig.h"

namespace start_test_file {

using programrig::kSuccessBanner;
using programrig::Launch;
using programrig::Machine;
using programrig::makersDrives;
using programrig::ProgramRun;
using programrig::Started;
namespace fs = std::filesystem;

// A working directory laid out like the program's: a firmware-module directory and the adapter
// library, each holding the planted library, and a file under the program's name.
struct PlantedDirectory {
    testsupport::TempDir dir;
    PlantedDirectory()
    {
        fs::create_directories(dir.file("FirmwareModules"));
        fs::copy_file(VANTREL_PLANTED_LIBRARY, dir.file("FirmwareModules/liblodmera.so"));
        fs::copy_file(VANTREL_PLANTED_LIBRARY, dir.file("LSI.AdapterAPI.4.02.dll"));
        fs::copy_file(VANTREL_PLANTED_LIBRARY, dir.file("vantrel"));
    }
    std::string marker() const { return dir.file("planted-marker"); }
};

TEST(Start, FromAnyWhereTheProgramUsesItsOwnModuleAndAdapterLibraryAndNeverAPlantedOne)
{
    struct Case {
        const char* label;
        Started started;
    } starts[] = {
        {"by name through PATH", Started::ByNameThroughPath},
        {"by a relative path", Started::ByRelativePath},
        {"by its absolute path", Started::ByAbsolutePath},
    };
    struct Stack {
        const char* machine;
        bool lsi;
    } stacks[] = {{"app-ata.json", false}, {"app-lsi.json", true}};
    for (const auto& start : starts) {
        for (const auto& stack : stacks) {
            SCOPED_TRACE(std::string(start.label) + ", " + stack.machine);
            PlantedDirectory planted;
            Machine machine(stack.machine);
            Launch launch;
            launch.lsi = stack.lsi;
            launch.started = start.started;
            launch.workingDirectory = planted.dir.path();
            launch.environment = {"VANTREL_TEST_PLANTED_MARKER=" + planted.marker()};
            const auto serials = makersDrives(machine.document());
            ASSERT_FALSE(serials.empty());

            const ProgramRun show = machine.run({"show"}, launch);
            EXPECT_EQ(show.code, 0) << show.out << show.err;
            for (const auto& serial : serials)
                EXPECT_EQ(programrig::shownValue(show.out, serial, "FirmwareUpdateAvailable"), "ZKS3") << show.out;

            launch.input = "\n";
            const ProgramRun load = machine.run({"load", "-force"}, launch);
            EXPECT_EQ(load.code, 0) << load.out << load.err;
            EXPECT_EQ(load.out.find("No firmware module found."), std::string::npos) << load.out;
            EXPECT_NE(load.out.find(kSuccessBanner), std::string::npos) << load.out;
            for (const auto& serial : serials)
                EXPECT_EQ(programrig::runningFirmware(machine.document(), serial), "ZKS3") << serial;

            EXPECT_FALSE(fs::exists(planted.marker())) << "the planted library was loaded";
            const std::string plantedPath = fs::canonical(planted.dir.path()).string();
            bool moduleLoaded = false;
            for (const auto& line : machine.journal("library.load")) {
                const std::string loaded = line.target + " " + line.detail;
                EXPECT_EQ(loaded.find(plantedPath), std::string::npos) << loaded;
                moduleLoaded = moduleLoaded || line.detail.find("FirmwareModules/liblodmera.so") != std::string::npos;
            }
            EXPECT_TRUE(moduleLoaded);
        }
    }
}

}  // namespace start_test_file
