// What `load` takes from the command line before it touches a drive: only the slot and action
// values its help lists, and only a source file that is regular and of a size a drive takes,
// found out without reading a huge file or waiting on a pipe.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "tests/e2e/ProgramRig.h"

namespace input_limits_test_file {

using programrig::Launch;
using programrig::Machine;
using programrig::ProgramRun;
using programrig::Started;

ProgramRun runByName(Machine& machine, const std::vector<std::string>& arguments)
{
    Launch launch;
    launch.started = Started::ByNameThroughPath;
    return machine.run(arguments, launch);
}

// A sparse file of 2 GiB: its size alone refuses it, so the run takes no longer than any other.
TEST(InputLimits, AHugeSourceFileIsRefusedByItsSize)
{
    Machine machine("app-nvme.json");
    const std::string huge = machine.directory() + "/huge.bin";
    const int descriptor = ::open(huge.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    ASSERT_GE(descriptor, 0);
    ASSERT_EQ(::ftruncate(descriptor, off_t{2} << 30), 0);
    ::close(descriptor);

    const auto start = std::chrono::steady_clock::now();
    const ProgramRun run = runByName(machine, {"load", "-force", "-source", huge, "-ssd", "0"});
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(run.code, 223) << run.out;
    EXPECT_NE(run.out.find("Provided firmware binary is too large."), std::string::npos) << run.out;
    EXPECT_TRUE(programrig::drivesSentFirmware(machine.journal()).empty());
    // Reading the whole file took minutes; a run that only asks for the size takes seconds.
    EXPECT_LT(seconds, 60.0);
}

// A pipe is refused without being opened: opening it would wait for a writer, and reading it
// might never end. A watcher stands ready as the writer and says whether the program opened it.
TEST(InputLimits, ASourceThatIsNoRegularFileIsRefusedAtOnce)
{
    Machine machine("app-nvme.json");
    const std::string pipe = machine.directory() + "/image.fifo";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::atomic<bool> done{false};
    std::atomic<bool> opened{false};
    std::thread watcher([&] {
        while (!done) {
            // Succeeds only while a reader has the pipe open; the writer's close then ends
            // that reader's wait.
            const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0) {
                opened = true;
                ::close(writer);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    const ProgramRun fifo = runByName(machine, {"load", "-force", "-source", pipe, "-ssd", "0"});
    done = true;
    watcher.join();
    EXPECT_FALSE(opened) << fifo.out;
    EXPECT_EQ(fifo.code, 52) << fifo.out;
    EXPECT_NE(fifo.out.find("Failed to load firmware."), std::string::npos) << fifo.out;

    const ProgramRun device = runByName(machine, {"load", "-force", "-source", "/dev/zero", "-ssd", "0"});
    EXPECT_EQ(device.code, 52) << device.out;
    EXPECT_TRUE(programrig::drivesSentFirmware(machine.journal()).empty());
}

}  // namespace input_limits_test_file
