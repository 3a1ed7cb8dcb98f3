// Mutexes: per-thread ownership, names and namespaces, and named mutexes shared with another
// process on the same machine file (the test program started again as the holder).
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>

#include "platform/sim/Sim.h"
#include "platform/win/windows.h"
#include "tests/support/SimMachine.h"

namespace mutex_test_file {

// The cases drive the Win32 mutex calls and check each outcome by return value and last error.
// Ownership is probed from a short-lived second thread, because the owning thread could simply
// wait again. To get a second process, the test program starts itself again with this variable set
// to a mutex name, which turns the otherwise skipped MutexHolder case into the child's whole run.
// The child reports over its standard output and takes one order on its standard input. Holder
// keeps the parent's ends of those pipes: holds() must return true before the mutex is probed, and
// end() finishes the child.
constexpr char kHolderVariable[] = "DRAVO_TEST_MUTEX_HOLDER";

// What another thread gets from a wait with no time to wait, and from a release.
std::pair<DWORD, DWORD> fromAnotherThread(HANDLE mutex) {
    std::pair<DWORD, DWORD> outcome;
    // A fresh thread is needed because a wait by the owner succeeds at once. It is joined before
    // the return, so the captured local stays valid.
    std::thread([&] {
        outcome.first = WaitForSingleObject(mutex, 0);
        // The error is read on the same thread, since the last error is per thread. When the wait
        // succeeded, this release undoes it and the mutex is left as it was found.
        outcome.second = ReleaseMutex(mutex) ? ERROR_SUCCESS : GetLastError();
    }).join();
    return outcome;
}

TEST(Mutexes, OwnershipBelongsToAThreadAndCountsItsWaits) {
    // Initial ownership counts as the first wait, so this thread already owes one release.
    HANDLE mutex = CreateMutexA(nullptr, TRUE, nullptr);
    ASSERT_NE(mutex, nullptr);
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);  // owned twice now
    EXPECT_EQ(fromAnotherThread(mutex), std::make_pair(DWORD{WAIT_TIMEOUT}, DWORD{ERROR_NOT_OWNER}));
    // This takes the count from two to one, so the mutex stays owned.
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_EQ(fromAnotherThread(mutex).first, WAIT_TIMEOUT) << "one wait is still to be released";
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_FALSE(ReleaseMutex(mutex));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
    // The mutex is free now, so the other thread can both take it and give it back.
    EXPECT_EQ(fromAnotherThread(mutex), std::make_pair(DWORD{WAIT_OBJECT_0}, DWORD{ERROR_SUCCESS}));
    EXPECT_TRUE(CloseHandle(mutex));
    // A closed handle gives a different error from a mutex that is merely not owned.
    EXPECT_FALSE(ReleaseMutex(mutex));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(Mutexes, NamesNamespacesAndWhatOpeningFinds) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir.file("machine.json"), testsupport::oneDiskMachine().dump());
    // The machine has to come from a file, because the lock file of a named mutex is placed beside
    // it and takes its name from it.
    testsupport::InstalledMachine machine(sim::Machine::fromFile(dir.file("machine.json")));

    EXPECT_EQ(OpenMutexA(SYNCHRONIZE, FALSE, "Global\\vantrel.test"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    HANDLE global = CreateMutexA(nullptr, TRUE, "Global\\vantrel.test");
    ASSERT_NE(global, nullptr);
    // The failed open above left an error behind, so this also shows that creating a new mutex
    // resets it.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_TRUE(std::filesystem::exists(dir.file("machine.json.Global_vantrel.test.lock")));
    EXPECT_TRUE(ReleaseMutex(global)) << "the creator asked for it and got it";

    // Names compare with their case; a name without a namespace is the session's own.
    struct Case {
        const char* first;
        const char* second;
        // True when both names must lead to one mutex.
        bool same;
    } pairs[] = {
        {"Global\\vantrel.test", "Global\\vantrel.test", true},
        {"vantrel.test", "Local\\vantrel.test", true},
        {"Global\\vantrel.test", "Local\\vantrel.test", false},
        {"vantrel.test", "VANTREL.test", false},
    };
    for (const auto& c : pairs) {
        SCOPED_TRACE(std::string(c.first) + " / " + c.second);
        // For the Global rows this joins the mutex that the handle above keeps open, and for the
        // others it creates one.
        HANDLE first = CreateMutexA(nullptr, FALSE, c.first);
        HANDLE second = CreateMutexA(nullptr, TRUE, c.second);
        ASSERT_NE(second, nullptr);
        // Both results give a usable handle, so only the last error tells a new mutex from an
        // existing one.
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(c.same ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS));
        // Initial ownership goes to the creator only.
        EXPECT_EQ(ReleaseMutex(second), c.same ? FALSE : TRUE);
        // This thread takes the first mutex, so the probe through the second handle times out only
        // if both handles mean the same mutex.
        ASSERT_EQ(WaitForSingleObject(first, 0), WAIT_OBJECT_0);
        EXPECT_EQ(fromAnotherThread(second).first, c.same ? DWORD{WAIT_TIMEOUT} : DWORD{WAIT_OBJECT_0});
        EXPECT_TRUE(ReleaseMutex(first));
        // Both must be closed before the next row: a Local\vantrel.test left over from the second
        // row would make the third report it as already existing.
        CloseHandle(first);
        CloseHandle(second);
    }
    HANDLE opened = OpenMutexA(SYNCHRONIZE, FALSE, "Global\\vantrel.test");
    EXPECT_NE(opened, nullptr) << "a handle is still open";
    CloseHandle(opened);
    EXPECT_EQ(OpenMutexA(SYNCHRONIZE, FALSE, "Local\\vantrel.test"), nullptr) << "all its handles are closed";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

    // In turn: nothing after the namespace, an unknown namespace, and a second backslash within
    // the name.
    for (const char* refused : {"Global\\", "Nowhere\\vantrel.test", "Global\\a\\b"}) {
        SCOPED_TRACE(refused);
        EXPECT_EQ(CreateMutexA(nullptr, FALSE, refused), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    }
    CloseHandle(global);
}

// The other process: takes the mutex named by the variable, says so, then ends as its input
// tells it: "release" releases first, anything else leaves the mutex owned.
TEST(MutexHolder, ServesAsTheOtherProcess) {
    const char* name = std::getenv(kHolderVariable);
    if (name == nullptr) GTEST_SKIP() << "run by the cross-process case only";
    HANDLE mutex = CreateMutexA(nullptr, FALSE, name);
    ASSERT_NE(mutex, nullptr);
    ASSERT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
    // The flush matters: standard output is a pipe here, and a buffered line would leave the
    // parent waiting in holds().
    std::cout << "held" << std::endl;
    std::string order;
    // Blocks until the parent decides. If the input ends without a line, the order stays empty and
    // the mutex stays owned.
    std::getline(std::cin, order);
    if (order == "release") ReleaseMutex(mutex);
    // Ends at once, without destructors or exit handlers, so nothing in this process gives the
    // mutex up in an orderly way.
    std::_Exit(0);
}

// One child process that owns the mutex, with the parent's ends of its two pipes. Call end() once
// for each Holder, as it closes both ends and collects the child.
class Holder {
public:
    Holder(const std::string& machineFile, const std::string& name) {
        int toChild[2];
        int fromChild[2];
        if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0) throw std::runtime_error("no pipes");
        pid = ::fork();
        // The child puts the pipes in place of its standard input and output, passes the names
        // through the environment and runs this same executable with only the holder case
        // selected. Status 127 is reached only if that start fails.
        if (pid == 0) {
            ::dup2(toChild[0], 0);
            ::dup2(fromChild[1], 1);
            ::setenv(kHolderVariable, name.c_str(), 1);
            ::setenv("DRAVO_SIM_MACHINE", machineFile.c_str(), 1);
            ::execl("/proc/self/exe", "test_suites", "--gtest_filter=MutexHolder.*", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(toChild[0]);
        ::close(fromChild[1]);
        // The parent has already closed its copies of the child's ends. With the child's write end
        // still open here, holds() would never see the end of the output.
        input = toChild[1];
        output = ::fdopen(fromChild[0], "r");
    }
    // Reads lines until the holder says it holds the mutex; false when it ended first.
    bool holds() {
        char line[4096];
        while (std::fgets(line, sizeof line, output) != nullptr) {
            // The test framework's own lines come first and are skipped. fgets keeps the newline,
            // so the comparison includes it.
            if (std::string(line) == "held\n") return true;
        }
        return false;
    }
    // Returns only after the child has terminated, so a wait that follows sees the state it left.
    void end(const std::string& order) {
        const std::string text = order + "\n";
        [[maybe_unused]] const ssize_t written = ::write(input, text.data(), text.size());
        ::close(input);
        int status = 0;
        ::waitpid(pid, &status, 0);
        // Closed last, so the child has a reader for its output as long as it runs.
        std::fclose(output);
    }

private:
    pid_t pid = -1;
    int input = -1;
    std::FILE* output = nullptr;
};

TEST(Mutexes, ANamedMutexIsSharedWithAnotherProcessOnTheSameMachineFile) {
    testsupport::TempDir dir;
    const std::string file = dir.file("machine.json");
    testsupport::writeFile(file, testsupport::oneDiskMachine().dump());
    testsupport::InstalledMachine machine(sim::Machine::fromFile(file));
    const char* name = "Global\\vantrel.shared";

    struct Case {
        const char* order;
        // An abandoned mutex still passes to the waiter; the result only tells that its owner
        // ended without releasing it.
        DWORD afterItEnds;
    } cases[] = {{"release", WAIT_OBJECT_0}, {"end", WAIT_ABANDONED}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.order);
        Holder holder(file, name);
        ASSERT_TRUE(holder.holds());
        // Opened while the child lives, so the mutex outlasts the child and can be found
        // abandoned.
        HANDLE mutex = OpenMutexA(SYNCHRONIZE, FALSE, name);
        ASSERT_NE(mutex, nullptr) << "it exists in the other process";
        EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_TIMEOUT);
        // A wait with a real timeout must also run out, not just the immediate check.
        EXPECT_EQ(WaitForSingleObject(mutex, 50), WAIT_TIMEOUT);
        holder.end(c.order);
        EXPECT_EQ(WaitForSingleObject(mutex, 10000), c.afterItEnds);
        // Succeeds in both cases, since WAIT_ABANDONED gives ownership as well.
        EXPECT_TRUE(ReleaseMutex(mutex));
        CloseHandle(mutex);
    }
    // A holder that ended while nobody else had the mutex open leaves nothing behind.
    Holder holder(file, name);
    ASSERT_TRUE(holder.holds());
    holder.end("end");
    EXPECT_EQ(OpenMutexA(SYNCHRONIZE, FALSE, name), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    HANDLE fresh = CreateMutexA(nullptr, FALSE, name);
    ASSERT_NE(fresh, nullptr);
    // The name counts as new, and the wait below gets a plain success instead of an abandoned
    // mutex.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(WaitForSingleObject(fresh, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseMutex(fresh));
    CloseHandle(fresh);
}

}  // namespace mutex_test_file
