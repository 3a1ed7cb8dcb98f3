/*
 * Drives a scripted asynchronous engine through starting, queueing, stopping and cloning, and
 * checks what reaches the completion callbacks. Tests add engine commands whose context number
 * identifies them; sender threads send them, and the callback copies fields of each completion
 * record into the fixture's vectors. A shared state object counts calls and can hold sends at a
 * gate, which makes the otherwise timing-dependent situations repeatable. Tests call stop() before
 * reading the vectors, because its return means that the sends and callbacks have finished.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <numeric>
#include <thread>
#include <vector>

#include "tests/support/DeviceDoubles.h"
#include "tests/support/LogCapture.h"
#include "dravo/core/device/CommandSet.h"

namespace dravo::core {
namespace async_engine_test_file {

using testsupport::EngineState;
using testsupport::FakeCommand;
using testsupport::Latch;
using testsupport::ScriptedEngine;

// What the completion callbacks saw, keyed by the record's context.
struct Completions {
    // An engine may have several callback threads, so the vectors grow only under this lock.
    // Reading without it is fine once stop() has returned and no callback can still be running.
    std::mutex lock;
    std::vector<std::uint64_t> contexts;
    std::vector<std::int32_t> codes;
    std::vector<std::int32_t> categories;
    std::vector<std::int64_t> elapsed;
    std::vector<std::uint32_t> dataSizes;
};

// The callback is a plain function that receives nothing but the record, so it finds the current
// fixture through this pointer. SetUp and TearDown keep it valid for exactly one test at a time.
Completions* completions = nullptr;

// Appends to all five vectors under one lock, so the same index in each describes the same
// completion. A test can look up a context and use its position to read the code.
void recordCompletion(QueueableCommand::AsyncCompletion* record)
{
    std::lock_guard<std::mutex> guard(completions->lock);
    completions->contexts.push_back(record->context);
    completions->codes.push_back(record->statusCode);
    completions->categories.push_back(record->statusCategory);
    completions->elapsed.push_back(record->elapsedMicroseconds);
    completions->dataSizes.push_back(record->data.size());
}

struct AsyncEngineTest : ::testing::Test {
    Completions seen;
    AttributeCollection attributes;

    void SetUp() override { completions = &seen; }
    // A callback arriving after this would dereference null, so an engine must have finished its
    // work before the test body ends.
    void TearDown() override { completions = nullptr; }

    // Builds a command with a four-byte payload and no command path. The context must be set on
    // the inner command before it is wrapped, since that is the record the test identifies later.
    std::unique_ptr<AsyncEngineCommand> command(std::uint64_t context, bool withCallback = true)
    {
        FakeCommand aer(commandset::NVME, "AsynchronousEventRequest");
        aer.asyncCompletion.context = context;
        aer.asyncCompletion.callback = withCallback ? recordCompletion : nullptr;
        return std::make_unique<AsyncEngineCommand>(nullptr, aer, Payload(4), attributes);
    }
};

TEST_F(AsyncEngineTest, ThreadsStartOnTheFirstAddWithAtLeastOneOfEach)
{
    testsupport::LogCapture log;
    auto state = std::make_shared<EngineState>();
    // Requested counts of zero are raised to one each. No thread exists until something is added.
    ScriptedEngine engine(0, 0, state);
    EXPECT_EQ(engine.getSenderThreadCount(), 1u);
    EXPECT_EQ(engine.getCallbackThreadCount(), 1u);
    EXPECT_EQ(engine.getRunningThreadCount(), 0u);
    EXPECT_EQ(state->initializes, 0);

    engine.add(command(1));
    // One sender plus one callback thread gives two.
    EXPECT_EQ(engine.getRunningThreadCount(), 2u);
    engine.add(command(2));
    EXPECT_TRUE(engine.stop());
    EXPECT_EQ(state->initializes, 1);
    EXPECT_EQ(state->uninitializes, 1);
    EXPECT_EQ(engine.getRunningThreadCount(), 0u);

    int starts = 0;
    // Two adds were made, yet the start message may appear once: the second add must find the
    // threads already running.
    for (const auto& message : log.messages()) {
        starts += message.find("Sender and callback threads not created. Doing so now.") != std::string::npos;
    }
    EXPECT_EQ(starts, 1);
}

TEST_F(AsyncEngineTest, StopSendsEveryPendingCommandAndRunsEveryCallback)
{
    auto state = std::make_shared<EngineState>();
    // While the gate is closed a send cannot finish, which lets commands pile up behind the
    // senders.
    state->gate = std::make_shared<Latch>();
    ScriptedEngine engine(2, 3, state);
    for (std::uint64_t i = 1; i <= 20; ++i) {
        engine.add(command(i));
    }
    // Both senders are now held, so 18 of the 20 commands are still unsent when stop() is called.
    ASSERT_TRUE(state->waitForSendsEntered(2));
    // stop() blocks until the held sends finish, so another thread has to open the gate. Opening
    // it on this thread after stop() would deadlock; the short sleep lets stop() begin while the
    // gate is still closed.
    std::thread opener([gate = state->gate] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        gate->open();
    });
    EXPECT_TRUE(engine.stop());
    opener.join();

    EXPECT_EQ(state->sendsFinished, 20);
    // Two senders and three callback threads may complete commands in any order, so the contexts
    // are sorted before they are compared with 1 to 20.
    std::vector<std::uint64_t> contexts = seen.contexts;
    std::sort(contexts.begin(), contexts.end());
    std::vector<std::uint64_t> expected(20);
    std::iota(expected.begin(), expected.end(), 1);
    EXPECT_EQ(contexts, expected);
    for (auto slot : state->slots) {
        EXPECT_LT(slot, 2u);
    }
    for (auto elapsed : seen.elapsed) {
        EXPECT_EQ(elapsed, 42);
    }
    for (auto size : seen.dataSizes) {
        EXPECT_EQ(size, 4u) << "the record's data is the engine command's payload";
    }
}

TEST_F(AsyncEngineTest, TheSixtyFifthPendingCommandWaitsForASender)
{
    auto state = std::make_shared<EngineState>();
    state->gate = std::make_shared<Latch>();
    ScriptedEngine engine(1, 1, state);
    // The sender takes command 0 out of the queue and is held with it, so it uses none of the
    // pending capacity. The loop then fills all 64 places.
    engine.add(command(0));
    ASSERT_TRUE(state->waitForSendsEntered(1)) << "the only sender is now held";
    for (std::uint64_t i = 1; i <= AsyncEngine::PENDING_CAPACITY; ++i) {
        engine.add(command(i));
    }
    // This add must block, so it runs on its own thread while the test watches the future time
    // out.
    auto blocked = std::async(std::launch::async, [&] { engine.add(command(65)); });
    EXPECT_EQ(blocked.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    state->gate->open();
    // Ten seconds is only an upper bound; the wait ends as soon as the freed sender makes room.
    EXPECT_EQ(blocked.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    engine.stop();
    // One held command, 64 pending and the one that waited: 1 + 64 + 1 = 66.
    EXPECT_EQ(seen.contexts.size(), 66u);
}

TEST_F(AsyncEngineTest, StopWhenIdleStillUninitializesOnce)
{
    auto state = std::make_shared<EngineState>();
    ScriptedEngine engine(4, 4, state);
    // Uninitializing does not depend on an earlier initialize, so the two counters differ here.
    EXPECT_TRUE(engine.stop());
    EXPECT_EQ(state->initializes, 0);
    EXPECT_EQ(state->uninitializes, 1);
}

TEST_F(AsyncEngineTest, AddAfterStopQueuesNothingAndReportsNotRun)
{
    auto state = std::make_shared<EngineState>();
    ScriptedEngine engine(1, 1, state);
    engine.stop();
    // A rejected command still gets its callback, before add() returns: the results are read below
    // without any waiting, and no engine thread is running.
    engine.add(command(7));
    // Without a callback the rejection leaves no trace, which is why one completion is expected
    // from two adds.
    engine.add(command(8, false));
    EXPECT_EQ(state->initializes, 0) << "a stopped engine never starts";
    EXPECT_EQ(engine.getRunningThreadCount(), 0u);
    EXPECT_EQ(state->sendsEntered, 0);
    ASSERT_EQ(seen.contexts.size(), 1u);
    EXPECT_EQ(seen.contexts[0], 7u);
    EXPECT_EQ(seen.codes[0], statuses::notRun().code);
    EXPECT_EQ(seen.categories[0], 0);
}

TEST_F(AsyncEngineTest, AnAddWaitingForRoomGivesUpWhenStopped)
{
    auto state = std::make_shared<EngineState>();
    state->gate = std::make_shared<Latch>();
    ScriptedEngine engine(1, 1, state);
    engine.add(command(0));
    ASSERT_TRUE(state->waitForSendsEntered(1));
    for (std::uint64_t i = 1; i <= AsyncEngine::PENDING_CAPACITY; ++i) {
        engine.add(command(i));
    }
    auto blocked = std::async(std::launch::async, [&] { engine.add(command(100)); });
    // The add has to be waiting already when stop() begins; otherwise this would merely repeat the
    // add-after-stop case.
    ASSERT_EQ(blocked.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
    auto stopping = std::async(std::launch::async, [&] { return engine.stop(); });
    // The gate is still closed, so no place can have become free. The add can return only because
    // stop() woke it.
    EXPECT_EQ(blocked.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    state->gate->open();
    EXPECT_TRUE(stopping.get());
    std::lock_guard<std::mutex> guard(seen.lock);
    const auto late = std::find(seen.contexts.begin(), seen.contexts.end(), 100u);
    ASSERT_NE(late, seen.contexts.end());
    EXPECT_EQ(seen.codes[late - seen.contexts.begin()], statuses::notRun().code);
    // Command 0, the 64 pending ones and the refused command 100 each report once.
    EXPECT_EQ(seen.contexts.size(), 66u);
}

TEST_F(AsyncEngineTest, TheCallbackGetsTheStatusCategory)
{
    auto state = std::make_shared<EngineState>();
    // Code 0 in category 22 is "Completion Queue Invalid.", a failure.
    state->statuses.push_back(Status(22, 0, "Completion Queue Invalid."));
    state->statuses.push_back(statuses::success());
    // One sender and one callback thread keep completions in the order of the adds, so the vectors
    // are compared unsorted.
    ScriptedEngine engine(1, 1, state);
    engine.add(command(1));
    engine.add(command(2));
    engine.stop();
    ASSERT_EQ(seen.contexts.size(), 2u);
    // Both codes are 0, so a callback that looked at the code alone would take the failure for a
    // success.
    EXPECT_EQ(seen.codes, (std::vector<std::int32_t>{0, 0}));
    EXPECT_EQ(seen.categories, (std::vector<std::int32_t>{22, 0}));
}

TEST_F(AsyncEngineTest, ACommandWithoutCallbackIsJustSent)
{
    auto state = std::make_shared<EngineState>();
    ScriptedEngine engine(1, 1, state);
    engine.add(command(1, false));
    engine.stop();
    EXPECT_EQ(state->sendsFinished, 1);
    EXPECT_TRUE(seen.contexts.empty());
}

TEST_F(AsyncEngineTest, QueuedCommandsKeepTheirOwnAttributes)
{
    auto queued = std::make_unique<AttributeCollection>();
    queued->setString(Attribute("DevicePath", "Device Path", "string"), "\\\\.\\PHYSICALDRIVE1");
    FakeCommand aer(commandset::NVME, "AsynchronousEventRequest");
    AsyncEngineCommand engineCommand(nullptr, aer, Payload(), *queued);
    // The source collection is destroyed before the attributes are read; a command that held only
    // a reference to it would now read freed memory.
    queued.reset();
    EXPECT_EQ(engineCommand.getDeviceAttributes().getString(Attribute("DevicePath", "", "")),
              "\\\\.\\PHYSICALDRIVE1");
    EXPECT_NE(engineCommand.command.get(), nullptr);
    EXPECT_EQ(engineCommand.status, statuses::success());
}

TEST_F(AsyncEngineTest, CloneIsIdleWithTheSameCounts)
{
    auto state = std::make_shared<EngineState>();
    ScriptedEngine engine(16, 2, state);
    // Starts the source's threads, so that the clone's count of zero shows that running state is
    // not copied.
    engine.add(command(1));
    auto clone = engine.clone();
    EXPECT_EQ(clone->getSenderThreadCount(), 16u);
    EXPECT_EQ(clone->getCallbackThreadCount(), 2u);
    EXPECT_EQ(clone->getRunningThreadCount(), 0u);
    EXPECT_FALSE(clone->isStopped());
    engine.stop();
}

}  // namespace async_engine_test_file
}  // namespace dravo::core
