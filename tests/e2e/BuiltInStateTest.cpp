// The built-in machine as a user meets it: no machine file named, its state kept in a directory
// under XDG_STATE_HOME or HOME. Another user may have made that directory first (HOME naming
// someone else's home, or /tmp when neither is set): the run then refuses it, naming it, before
// it reads, loads or replaces anything there.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "tests/e2e/ProgramRig.h"

namespace built_in_state_test_file {

namespace fs = std::filesystem;
using programrig::Launch;
using programrig::Machine;
using programrig::ProgramRun;

constexpr uid_t kNobody = 65534;

// Where the state directory stands, as the environment names it.
struct Place {
    const char* variable;
    const char* base;      // under the scratch directory
    const char* stateDir;  // under the scratch directory
};
constexpr Place kPlaces[] = {
    {"XDG_STATE_HOME", "state", "state/dravo-sim"},
    {"HOME", "home", "home/.local/state/dravo-sim"},
};

// The program on the built-in machine, with only `place` telling where its state goes.
Launch builtInUnder(const Machine& scratch, const Place& place)
{
    Launch launch;
    const std::string base = scratch.directory() + "/" + place.base;
    launch.environment = {"DRAVO_SIM_MACHINE=", "DRAVO_SIM_RESET=", "XDG_STATE_HOME=", "HOME=",
                          std::string(place.variable) + "=" + base};
    return launch;
}

void chownAll(const std::string& path, uid_t user)
{
    for (const auto& entry : fs::recursive_directory_iterator(path))
        ASSERT_EQ(::lchown(entry.path().c_str(), user, user), 0) << entry.path();
    ASSERT_EQ(::lchown(path.c_str(), user, user), 0) << path;
}

// A machine of the planter's own: a drive no built-in machine has.
void plantMachine(const std::string& dir)
{
    fs::create_directories(dir);
    nlohmann::json planted = programrig::machineFile("app-nvme.json");
    programrig::driveIn(planted, "QN760B000102")["serial"] = "PLANTED00001";
    testsupport::writeFile(dir + "/machine.json", planted.dump(2));
}

TEST(BuiltInState, AStateDirectoryAnotherUserPlantedIsRefusedAndLeftAsItIs)
{
    if (::geteuid() != 0) GTEST_SKIP() << "planting another user's directory needs root";
    // The update lock's file, as a run of `load` leaves it in a state directory of its own, which
    // is made for the running user alone.
    std::string lockName;
    {
        Machine scratch("app-nvme.json");
        const ProgramRun first = scratch.run({"load", "-force"}, builtInUnder(scratch, kPlaces[0]));
        ASSERT_EQ(first.code, 0) << first.out << first.err;
        const std::string stateDir = scratch.directory() + "/" + kPlaces[0].stateDir;
        struct stat st {};
        ASSERT_EQ(::stat(stateDir.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        for (const auto& entry : fs::directory_iterator(stateDir))
            if (entry.path().extension() == ".lock") lockName = entry.path().filename().string();
        ASSERT_FALSE(lockName.empty());
    }
    struct Case {
        const char* what;
        std::function<void(const std::string& scratch, const std::string& stateDir)> plant;
        const char* said;
    } cases[] = {
        {"a link to a directory of root's holding a machine file",
         [](const std::string& scratch, const std::string& stateDir) {
             plantMachine(scratch + "/roots");
             fs::create_directories(fs::path(stateDir).parent_path());
             fs::create_symlink(scratch + "/roots", stateDir);
         },
         "is a symbolic link"},
        {"another user's directory holding a machine of theirs",
         [](const std::string&, const std::string& stateDir) {
             plantMachine(stateDir);
             chownAll(stateDir, kNobody);
         },
         "belongs to user 65534, not to the running user 0"},
        {"another user's directory holding the update lock's file",
         [&lockName](const std::string&, const std::string& stateDir) {
             fs::create_directories(stateDir);
             testsupport::writeFile(stateDir + "/" + lockName, "");
             ASSERT_EQ(::chmod((stateDir + "/" + lockName).c_str(), 0600), 0);
             chownAll(stateDir, kNobody);
         },
         "belongs to user 65534, not to the running user 0"},
        {"a file in the directory's place",
         [](const std::string&, const std::string& stateDir) {
             fs::create_directories(fs::path(stateDir).parent_path());
             testsupport::writeFile(stateDir, "");
         },
         "is not a directory"},
    };
    for (const Place& place : kPlaces) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(place.variable) + ": " + c.what);
            Machine scratch("app-nvme.json");
            const std::string stateDir = scratch.directory() + "/" + place.stateDir;
            c.plant(scratch.directory(), stateDir);
            const auto before = testsupport::treeOf(scratch.directory() + "/" + place.base);
            const auto roots = fs::exists(scratch.directory() + "/roots")
                                   ? testsupport::treeOf(scratch.directory() + "/roots")
                                   : std::map<std::string, std::string>();
            for (const std::vector<std::string>& arguments :
                 {std::vector<std::string>{"show"}, std::vector<std::string>{"load", "-force"}}) {
                SCOPED_TRACE(arguments.front());
                const ProgramRun run = scratch.run(arguments, builtInUnder(scratch, place));
                EXPECT_EQ(run.code, 78) << run.out << run.err;
                EXPECT_NE(run.err.find("simulated machine: " + stateDir + ": the built-in machine's state directory " +
                                       c.said),
                          std::string::npos)
                    << run.err;
                EXPECT_EQ(run.out.find("PLANTED00001"), std::string::npos) << run.out;
                EXPECT_EQ(testsupport::treeOf(scratch.directory() + "/" + place.base), before);
                if (!roots.empty()) {
                    EXPECT_EQ(testsupport::treeOf(scratch.directory() + "/roots"), roots);
                }
            }
            EXPECT_TRUE(scratch.journal().empty());
        }
    }
}

}  // namespace built_in_state_test_file
