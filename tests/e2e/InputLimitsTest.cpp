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

using programrig::JournalLine;
using programrig::Launch;
using programrig::Machine;
using programrig::ProgramRun;
using programrig::runByName;
using programrig::Started;

// IOCTL_STORAGE_FIRMWARE_ACTIVATE as the simulated driver journals it.
constexpr char kActivateIoctl[] = "code=002DDC08";

// The firmware slots the drive was asked to activate, from the driver's journal of
// IOCTL_STORAGE_FIRMWARE_ACTIVATE (the slot is byte 12 of the request).
std::vector<int> activatedSlots(const Machine& machine)
{
    std::vector<int> slots;
    for (const JournalLine& line : machine.journal("ioctl")) {
        if (line.detail.rfind(kActivateIoctl, 0) != 0) continue;
        const std::string data = line.detail.substr(line.detail.find("data=") + 5);
        slots.push_back(std::stoi(data.substr(24, 2), nullptr, 16));
    }
    return slots;
}

// Every value outside the help's list is refused with the status of its property, before a
// command reaches the drive: no value may wrap around to a slot or action the user did not name.
TEST(InputLimits, SlotAndActionValuesOutsideTheHelpAreRefusedBeforeAnythingIsSent)
{
    const std::string slotRefusal = "Invalid firmware slot value.";
    const std::string actionRefusal = "Invalid firmware commit action value.";
    struct Case {
        std::vector<std::string> properties;
        int code;
        const std::string& message;
    } cases[] = {
        {{"Slot=257"}, 175, slotRefusal},
        {{"Slot=256"}, 175, slotRefusal},
        {{"Slot=65537"}, 175, slotRefusal},
        {{"Slot=4294967297"}, 175, slotRefusal},
        {{"Slot=18446744073709551617"}, 175, slotRefusal},
        {{"Slot=-255"}, 175, slotRefusal},
        {{"Slot=+1"}, 175, slotRefusal},
        {{"Slot=0x1"}, 175, slotRefusal},
        {{"Slot=1a"}, 175, slotRefusal},
        {{"Slot=8"}, 175, slotRefusal},
        {{"Slot=0"}, 175, slotRefusal},
        {{"Slot=2", "Action=257"}, 174, actionRefusal},
        {{"Slot=2", "Action=65537"}, 174, actionRefusal},
        {{"Slot=2", "Action=-255"}, 174, actionRefusal},
        {{"Slot=2", "Action=4"}, 174, actionRefusal},
        {{"Slot=257", "Action=257"}, 174, actionRefusal},
        {{"Action=257"}, 174, actionRefusal},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = {"load", "-force", "-ssd", "0"};
        arguments.insert(arguments.end(), c.properties.begin(), c.properties.end());
        std::string line;
        for (const auto& word : arguments) line += word + " ";
        SCOPED_TRACE(line);
        Machine machine("app-nvme.json");
        const ProgramRun run = runByName(machine, arguments);
        EXPECT_EQ(run.code, c.code) << run.out;
        EXPECT_NE(run.out.find("Error: " + c.message), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("Updating firmware..."), std::string::npos) << run.out;
        EXPECT_TRUE(activatedSlots(machine).empty()) << run.out;
        EXPECT_TRUE(programrig::drivesSentFirmware(machine.journal()).empty()) << run.out;
    }
}

// The values the help lists still reach the drive as given.
TEST(InputLimits, EveryListedSlotIsActivatedAsGiven)
{
    for (const std::string slot : {"1", "2", "7", "07"}) {
        SCOPED_TRACE("Slot=" + slot);
        Machine machine("app-nvme.json");
        const ProgramRun run = runByName(machine, {"load", "-force", "-ssd", "0", "Slot=" + slot});
        EXPECT_NE(run.out.find("Updating firmware..."), std::string::npos) << run.out;
        EXPECT_EQ(activatedSlots(machine), std::vector<int>{std::stoi(slot)}) << run.out;
    }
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
