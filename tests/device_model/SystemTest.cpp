#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "dravo/core/device/System.win.h"
#include "platform/sim/Sim.h"
#include "platform/win/windows.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SimMachine.h"

namespace dravo::core {
namespace system_test_file {

const char* const WINPE = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\WinPE";

nlohmann::json machineWith(const nlohmann::json& extra)
{
    nlohmann::json doc = ::testsupport::oneDiskMachine();
    for (const auto& [key, value] : extra.items()) {
        doc[key] = value;
    }
    return doc;
}

// Every case starts from an empty version cache; the cache is process-wide.
struct SystemTest : ::testing::Test {
    void SetUp() override { System::clearVersionCache(); }
    void TearDown() override { System::clearVersionCache(); }
};

TEST_F(SystemTest, OsTypeFollowsTheWinPeKey)
{
    {
        ::testsupport::InstalledMachine machine(machineWith({{"registry", {{WINPE, nlohmann::json::object()}}}}));
        EXPECT_EQ(System().getOSType(), "WindowsPE");
        EXPECT_EQ(System::OS_WINDOWS_PE, "WindowsPE");
    }
    ::testsupport::InstalledMachine machine(::testsupport::oneDiskMachine());
    EXPECT_EQ(System().getOSType(), "Windows");
}

TEST_F(SystemTest, MinimumVersionIsComparedOnTheProductVersion)
{
    struct Case {
        const char* product;
        bool newer;
    };
    const Case cases[] = {{"10.0.10240.16404", false},
                          {"10.0.10240.16405", true},
                          {"10.0.19041.1", true},
                          {"6.3.9600.0", false}};
    for (const auto& c : cases) {
        System::clearVersionCache();
        // The file version says the opposite, so an answer from it shows.
        ::testsupport::InstalledMachine machine(
            machineWith({{"kernelVersion", c.product}, {"kernelFileVersion", c.newer ? "6.3.9600.0" : "10.0.19041.1"}}));
        System system;
        EXPECT_EQ(system.getVersion(), c.product);
        EXPECT_EQ(system.isVersionSameOrNewer(), c.newer) << c.product;
    }
}

TEST_F(SystemTest, ComparisonIsLoggedAsPackedNumbers)
{
    ::testsupport::InstalledMachine machine(machineWith({{"kernelVersion", "10.0.10240.16405"}}));
    dravo::testsupport::LogCapture log;
    EXPECT_TRUE(System().isVersionSameOrNewer());
    EXPECT_TRUE(log.hasMessageContaining("Current Version: 2814750438211605, Compared Version: 2814750438211605"));
    EXPECT_TRUE(log.hasMessageContaining("Kernel Version = 10.0.10240.16405"));
}

TEST_F(SystemTest, VersionIsCachedOnlyWhenRead)
{
    {
        ::testsupport::InstalledMachine machine(machineWith({{"kernelVersionResource", false}}));
        dravo::testsupport::LogCapture log;
        System system;
        EXPECT_EQ(system.getVersion(), "");
        EXPECT_FALSE(system.isVersionSameOrNewer());
        EXPECT_TRUE(log.hasMessageContaining("Version string was in unexpected format: "));
    }
    ::testsupport::InstalledMachine machine(machineWith({{"kernelVersion", "10.0.22621.1"}}));
    EXPECT_EQ(System().getVersion(), "10.0.22621.1") << "a failed read is not cached";
    ::testsupport::InstalledMachine later(machineWith({{"kernelVersion", "6.3.9600.0"}}));
    EXPECT_EQ(System().getVersion(), "10.0.22621.1") << "a successful read is";
}

TEST_F(SystemTest, RescanReenumeratesTheRootOrFails)
{
    {
        ::testsupport::InstalledMachine machine(::testsupport::oneDiskMachine());
        EXPECT_EQ(System().rescan(), statuses::success());
        int rescans = 0;
        for (const auto& entry : machine->journal()) {
            rescans += entry.action == "rescan";
        }
        EXPECT_EQ(rescans, 1);
    }
    ::testsupport::InstalledMachine machine(machineWith({{"rescanFails", true}}));
    const Status failed = System().rescan();
    EXPECT_EQ(failed, Status(39, ""));
    EXPECT_EQ(failed.getMessage(), "System rescan failed.");
}

TEST_F(SystemTest, IsSupportedAnswersNo)
{
    System system;
    for (const char* name : {"", "Windows", "Linux"}) {
        EXPECT_FALSE(system.isSupported(name)) << name;
    }
}

TEST(OsErrorMessage, IsOneLineOrEmpty)
{
    const std::string text = getOSErrorMessage(5);
    EXPECT_EQ(text, "Access is denied.");
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
    EXPECT_EQ(getOSErrorMessage(0x7FFFFFF0u), "");
}

// On a Windows installed without English texts the reason is still given, in its own language.
TEST(OsErrorMessage, TakesTheSystemsLanguageWithoutEnglishTexts)
{
    ::testsupport::InstalledMachine machine(machineWith({{"messageLanguage", 1031}}));
    EXPECT_EQ(getOSErrorMessage(5), "Zugriff verweigert");
    EXPECT_EQ(getOSErrorMessage(87), "Falscher Parameter.");
    // No text in any language.
    EXPECT_EQ(getOSErrorMessage(1117), "");
}

TEST(ModuleDirectory, IsTheProgramsDirectoryWithItsSeparator)
{
    char self[4096] = {};
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
    const std::string program(self);
    const std::string expected = program.substr(0, program.rfind('/') + 1);

    SetLastError(1234);  // stale, from an earlier failed call
    EXPECT_EQ(getModuleDirectory(), expected);
    // Nor does it open the library search to that directory: the process keeps the search
    // it was given at start.
    char directory[4096] = {};
    GetDllDirectoryA(sizeof directory, directory);
    EXPECT_EQ(std::string(directory), "");
}

struct KeepAwake : ::testing::Test {
    ::testsupport::InstalledMachine machine{::testsupport::oneDiskMachine()};

    std::vector<std::string> executionStates()
    {
        std::vector<std::string> states;
        for (const auto& entry : machine->journal()) {
            if (entry.action == "execution-state") {
                states.push_back(entry.detail);
            }
        }
        return states;
    }
};

TEST_F(KeepAwake, NestedGuardsSetAndClearOnce)
{
    const std::size_t handlersBefore = sim::consoleHandlerCount();
    {
        KeepSystemAwake outer;
        EXPECT_EQ(sim::consoleHandlerCount(), handlersBefore + 1);
        {
            KeepSystemAwake inner;
            EXPECT_EQ(KeepSystemAwake::count(), 2);
        }
        EXPECT_EQ(sim::consoleHandlerCount(), handlersBefore + 1);
        EXPECT_EQ(executionStates(), (std::vector<std::string>{"0x80000041"}));
    }
    EXPECT_EQ(KeepSystemAwake::count(), 0);
    EXPECT_EQ(sim::consoleHandlerCount(), handlersBefore);
    EXPECT_EQ(executionStates(), (std::vector<std::string>{"0x80000041", "0x80000000"}));
}

// In a child process: a control event under a guard must wait for the last guard, then end
// the program the default way. The sleeper is manual, so the handler's one-second naps cost
// nothing real.
void eventWaitsForTheLastGuard(int signal)
{
    auto clock = std::make_shared<sim::ManualClock>();
    sim::setClock(clock);
    auto guard = std::make_unique<KeepSystemAwake>();
    ::kill(::getpid(), signal);
    for (int i = 0; i < 100000 && clock->slept() < 3000; ++i) {
        ::usleep(100);
    }
    std::fprintf(stderr, "still running after %llu ms\n", static_cast<unsigned long long>(clock->slept()));
    guard.reset();
    ::sleep(5);
    std::fprintf(stderr, "not ended\n");
    std::_Exit(0);
}

TEST(KeepAwakeDeathTest, CtrlCWaitsForTheLastGuardThenEndsTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(eventWaitsForTheLastGuard(SIGINT), ::testing::KilledBySignal(SIGINT), "still running after");
}

TEST(KeepAwakeDeathTest, CloseWaitsForTheLastGuardThenEndsTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(eventWaitsForTheLastGuard(SIGHUP), ::testing::KilledBySignal(SIGHUP), "still running after");
}

}  // namespace system_test_file
}  // namespace dravo::core
