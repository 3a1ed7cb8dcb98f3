// Block transfers on the disk handle, at once and queued, with every completion the disk driver
// may give.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

#include "dravo/command_paths/win/block/command_path_block/AsyncEngine_Block.h"
#include "dravo/command_paths/win/block/command_path_block/CommandPath_Block.h"
#include "dravo/commands/block/Command.h"
#include "dravo/commands/nvme/Command.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/protocol_results/block/ProtocolResult.h"
#include "tests/paths_inbox/InboxMachine.h"
#include "tests/support/LogCapture.h"

namespace block_path_test_file {

using namespace inboxtest;
using dravo::command_paths::block::CommandPath;
namespace block = dravo::commands::block;

struct BlockPath : ::testing::Test {
    testsupport::InstalledMachine machine{inboxMachine()};
    CommandPath path{openDisk(AhciDisk)};

    void behave(sim::IoCompletion completion, DWORD error = 0, DWORD shortBy = 0)
    {
        sim::inbox::setBlockBehaviour(*machine, AhciDisk, {completion, error, shortBy});
    }
    // The offset and length of the last transfer the disk saw.
    std::string lastTransfer()
    {
        std::string last;
        for (auto& e : machine->journal())
            if (e.action == "read" || e.action == "write") last = e.action + " " + e.detail;
        return last;
    }
};

TEST_F(BlockPath, BlockSizeComesFromTheCommandThenTheDevice)
{
    dravo::core::AttributeCollection both = sectorSize(520);
    both.setUInt32(dravo::core::attributes::SectorDataSize(), 512);
    block::ReadCommand read(10, 8);
    EXPECT_EQ(path.sendCommand(read, dravo::core::Payload(), both).status.code, 0);
    EXPECT_EQ(lastTransfer(), "read offset=5120 length=4096");

    read.blockSize = 1024;
    path.sendCommand(read, dravo::core::Payload(), both);
    EXPECT_EQ(lastTransfer(), "read offset=10240 length=8192");

    block::ReadCommand high(0x800000, 1);  // 4 GiB at 512-byte blocks
    auto beyond = path.sendCommand(high, dravo::core::Payload(), sectorSize(512));
    EXPECT_EQ(lastTransfer(), "read offset=4294967296 length=512");
    EXPECT_EQ(beyond.status.code, 49);  // past the end of the 2 MiB disk nothing is read

    auto none = path.sendCommand(block::ReadCommand(10, 8), dravo::core::Payload(), {});
    EXPECT_EQ(lastTransfer(), "read offset=0 length=0");
    EXPECT_EQ(none.status.code, 0);
}

TEST_F(BlockPath, WriteThenReadAtEveryCompletion)
{
    const std::pair<sim::IoCompletion, const char*> modes[] = {
        {sim::IoCompletion::Immediate, "immediate"}, {sim::IoCompletion::Queued, "pending"}};
    for (auto [mode, what] : modes) {
        behave(mode);
        dravo::testsupport::LogCapture log;
        dravo::core::Payload data(1024);
        std::memset(data.data(), 0xA5, 1024);
        auto written = path.sendCommand(block::WriteCommand(4, 2), data, sectorSize(512));
        EXPECT_EQ(written.status.code, 0) << what;
        EXPECT_EQ(written.outputPayload.size(), 0u) << what;
        auto* count = dynamic_cast<dravo::protocol_results::block::ProtocolResult*>(written.protocolResult.get());
        ASSERT_NE(count, nullptr) << what;
        EXPECT_EQ(count->bytesTransferred, 1024u) << what;
        auto read = path.sendCommand(block::ReadCommand(4, 2), dravo::core::Payload(), sectorSize(512));
        ASSERT_EQ(read.outputPayload.size(), 1024u) << what;
        EXPECT_EQ(read.outputPayload.data()[1023], 0xA5) << what;
        EXPECT_EQ(log.hasMessageContaining("IO still pending"), mode != sim::IoCompletion::Immediate) << what;
    }
}

TEST_F(BlockPath, FailuresAndShortTransfers)
{
    struct Case {
        const char* what;
        sim::IoCompletion completion;
        DWORD error;
        DWORD shortBy;
        int category;
        int code;
    };
    const Case cases[] = {
        {"fails at once", sim::IoCompletion::Queued, 31, 0, 1, 31},
        {"fails in the wait", sim::IoCompletion::Deferred, 1117, 0, 1, 1117},
        {"short", sim::IoCompletion::Queued, 0, 512, 0, 49},
    };
    for (const auto& c : cases) {
        behave(c.completion, c.error, c.shortBy);
        auto read = path.sendCommand(block::ReadCommand(0, 2), dravo::core::Payload(), sectorSize(512));
        EXPECT_EQ(read.status.category, c.category) << c.what;
        EXPECT_EQ(read.status.code, c.code) << c.what;
        if (c.code == 49) {
            auto* count = dynamic_cast<dravo::protocol_results::block::ProtocolResult*>(read.protocolResult.get());
            ASSERT_NE(count, nullptr);
            EXPECT_EQ(count->bytesTransferred, 512u);
        } else {
            EXPECT_EQ(read.protocolResult, nullptr) << c.what;
        }
    }
    behave(sim::IoCompletion::Queued);
    auto unaligned = path.sendCommand(block::ReadCommand(0, 1), dravo::core::Payload(), sectorSize(100));
    EXPECT_EQ(unaligned.status.code, 87);
}

TEST_F(BlockPath, RefusalsSendNothing)
{
    auto other = path.sendCommand(dravo::commands::nvme::Identify(), dravo::core::Payload(), {});
    EXPECT_EQ(other.status.code, 22);
    EXPECT_EQ(other.command, nullptr);
    auto shortPayload = path.sendCommand(block::WriteCommand(0, 2), dravo::core::Payload(512), sectorSize(512));
    EXPECT_EQ(shortPayload.status.code, 36);
    EXPECT_EQ(lastTransfer(), "");
    EXPECT_TRUE(path.test({}));
}

// Collects the completions of queued commands.
struct Completions {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::pair<std::int32_t, dravo::core::Payload>> seen;

    static Completions* current;
    static void callback(dravo::core::QueueableCommand::AsyncCompletion* c)
    {
        std::lock_guard<std::mutex> guard(current->lock);
        current->seen.emplace_back(c->statusCode, c->data);
        current->changed.notify_all();
    }
    bool waitFor(size_t n)
    {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(10), [&] { return seen.size() >= n; });
    }
};
Completions* Completions::current = nullptr;

block::ReadCommand queuedRead(std::uint64_t first)
{
    block::ReadCommand read(first, 1, true);
    read.asyncCompletion.callback = &Completions::callback;
    return read;
}

TEST_F(BlockPath, QueuedReadCompletesThroughItsCallback)
{
    Completions done;
    Completions::current = &done;
    dravo::core::Payload data(512);
    std::memset(data.data(), 0x3C, 512);
    path.sendCommand(block::WriteCommand(100, 1), data, sectorSize(512));
    dravo::testsupport::LogCapture log;
    auto queued = path.sendCommand(queuedRead(100), dravo::core::Payload(), sectorSize(512));
    EXPECT_EQ(queued.status.code, 26);
    EXPECT_EQ(queued.outputPayload.size(), 0u);
    ASSERT_TRUE(done.waitFor(1));
    EXPECT_EQ(done.seen[0].first, 0);
    ASSERT_EQ(done.seen[0].second.size(), 512u);
    EXPECT_EQ(done.seen[0].second.data()[0], 0x3C);
    auto* engine = dynamic_cast<dravo::command_paths::block::AsyncEngine*>(path.getAsyncEngine());
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->getEventCount(), 32u);
    EXPECT_EQ(engine->getRunningThreadCount(), 34u);
    path.sendCommand(queuedRead(100), dravo::core::Payload(), sectorSize(512));
    ASSERT_TRUE(done.waitFor(2));
    EXPECT_EQ(engine->getEventCount(), 32u);
    EXPECT_TRUE(log.hasMessageContaining("Creating events for use by async engine"));

    behave(sim::IoCompletion::Queued, 87);
    path.sendCommand(queuedRead(0), dravo::core::Payload(), sectorSize(512));
    ASSERT_TRUE(done.waitFor(3));
    EXPECT_EQ(done.seen[2].first, 87);
    Completions::current = nullptr;
}

TEST_F(BlockPath, ThirtyTwoTransfersInFlightAndTheNextWaits)
{
    Completions done;
    Completions::current = &done;
    behave(sim::IoCompletion::Held);
    for (int i = 0; i < 33; ++i) path.sendCommand(queuedRead(static_cast<std::uint64_t>(i)), dravo::core::Payload(), sectorSize(512));
    for (int spin = 0; spin < 1000 && sim::inbox::heldTransfers(*machine, AhciDisk) < 32; ++spin)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(sim::inbox::heldTransfers(*machine, AhciDisk), 32u);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(sim::inbox::heldTransfers(*machine, AhciDisk), 32u);
    EXPECT_EQ(sim::inbox::releaseHeldTransfers(*machine, AhciDisk), 32u);
    for (int spin = 0; spin < 1000 && sim::inbox::heldTransfers(*machine, AhciDisk) < 1; ++spin)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(sim::inbox::releaseHeldTransfers(*machine, AhciDisk), 1u);
    ASSERT_TRUE(done.waitFor(33));
    Completions::current = nullptr;
}

// Threads of this process as the kernel lists them. A joined thread may linger in the list for
// a moment after its join returned, so a caller expecting a drop gives it that moment.
size_t processThreads(size_t expected = 0)
{
    size_t n = 0;
    for (int spin = 0; spin < 500; ++spin) {
        n = 0;
        for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ++n;
        if (expected == 0 || n == expected) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return n;
}

TEST(BlockPathLifetime, DestroyingThePathJoinsItsThreadsAndClosesItsEvents)
{
    testsupport::InstalledMachine machine(inboxMachine());
    const size_t threads = processThreads();
    const size_t events = sim::openEventHandles();
    {
        CommandPath path(openDisk(AhciDisk));
        Completions done;
        Completions::current = &done;
        path.sendCommand(queuedRead(0), dravo::core::Payload(), sectorSize(512));
        ASSERT_TRUE(done.waitFor(1));
        Completions::current = nullptr;
        EXPECT_EQ(path.getAsyncEngine()->getRunningThreadCount(), 34u);
        EXPECT_EQ(processThreads(threads + 34), threads + 34);  // 32 senders, 2 callbacks
        EXPECT_EQ(sim::openEventHandles(), events + 32);
    }
    EXPECT_EQ(processThreads(threads), threads);
    EXPECT_EQ(sim::openEventHandles(), events);
}

TEST(BlockPathLifetime, APathThatNeverQueuedStartsNoThread)
{
    testsupport::InstalledMachine machine(inboxMachine());
    const size_t threads = processThreads();
    const size_t events = sim::openEventHandles();
    {
        CommandPath path(openDisk(AhciDisk));
        path.sendCommand(block::ReadCommand(0, 1), dravo::core::Payload(), sectorSize(512));
        EXPECT_EQ(path.getAsyncEngine()->getRunningThreadCount(), 0u);
        auto copy = path.clone();
        EXPECT_NE(copy->getAsyncEngine(), path.getAsyncEngine());
        EXPECT_EQ(copy->getAsyncEngine()->getRunningThreadCount(), 0u);
        EXPECT_EQ(processThreads(), threads);
        EXPECT_EQ(sim::openEventHandles(), events);
    }
    EXPECT_EQ(processThreads(), threads);
    EXPECT_EQ(sim::openEventHandles(), events);
}

}  // namespace block_path_test_file
