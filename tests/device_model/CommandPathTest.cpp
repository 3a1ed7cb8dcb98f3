/*
 * Checks the contract of command paths and their connections: timeouts, closing, partition
 * answers, cloning and engine ownership. A path shares its connection with its clones but gives
 * each clone an engine of its own, so closing through one path affects the other while queued work
 * stays apart. The fakes write to state objects held by shared pointer, which lets a test read
 * counters after the path itself is gone. Finder extensions are checked for carrying their
 * priority through a copy.
 */
#include <gtest/gtest.h>

#include <limits>

#include "tests/support/DeviceDoubles.h"
#include "dravo/core/device/DeviceFinderExtension.h"

namespace dravo::core {
namespace command_path_test_file {

using testsupport::ConnectionState;
using testsupport::EngineState;
using testsupport::FakeConnection;
using testsupport::ScriptedCommandPath;
using testsupport::ScriptedEngine;

TEST(CommandPath, TimeoutsAreNanosecondsExactInSixtyFourBits)
{
    ScriptedCommandPath path;
    // A new path starts with five seconds.
    EXPECT_EQ(path.getTimeout(), 5000000000ULL);

    // The multiplication by 1000000000 has to happen in 64 bits: 20 seconds is already past the
    // 32-bit limit of 4294967295. The largest 32-bit second count still fits, so no input
    // overflows.
    const std::pair<std::uint32_t, std::uint64_t> cases[] = {
        {0, 0},
        {20, 20000000000ULL},
        {std::numeric_limits<std::uint32_t>::max(), 4294967295000000000ULL},
    };
    for (const auto& [seconds, nanoseconds] : cases) {
        path.setTimeoutSeconds(seconds);
        EXPECT_EQ(path.getTimeout(), nanoseconds) << seconds;
    }
    // Unlike setTimeoutSeconds, this setter takes nanoseconds and stores them unscaled.
    path.setTimeout(7);
    EXPECT_EQ(path.getTimeout(), 7u);
}

TEST(CommandPath, WholeSecondsRoundUp)
{
    // A started second counts in full: 1 ns gives 1, and 5000000001 ns gives 6. The maximum,
    // 18446744073709551615, must give 18446744074; adding 999999999 before dividing would wrap
    // around there and give a tiny result.
    const std::pair<std::uint64_t, std::uint64_t> cases[] = {
        {0, 0}, {1, 1}, {1500000000ULL, 2}, {5000000000ULL, 5}, {5000000001ULL, 6},
        {std::numeric_limits<std::uint64_t>::max(), 18446744074ULL},
    };
    for (const auto& [nanoseconds, seconds] : cases) {
        EXPECT_EQ(timeoutToSeconds(nanoseconds), seconds) << nanoseconds;
    }
}

TEST(CommandPath, CloseWithoutConnectionSaysSo)
{
    ScriptedCommandPath path;
    const Status status = path.closeConnection();
    EXPECT_EQ(status, Status(53, ""));
    EXPECT_EQ(status.getMessage(), "There was no connection to close.");
    // The hook is reached even with no connection, so the call is counted although nothing was
    // closed.
    EXPECT_EQ(path.script->closes, 1) << "closeConnection goes through doCloseConnection";
}

TEST(CommandPath, CloneSharesTheConnection)
{
    auto state = std::make_shared<ConnectionState>();
    ScriptedCommandPath path("ata::fake", std::make_shared<FakeConnection>(state));
    path.setTimeoutSeconds(60);
    auto clone = path.clone();

    EXPECT_EQ(clone->getName(), "ata::fake");
    EXPECT_EQ(clone->getTimeout(), 60000000000ULL);
    // Equal pointers: the clone holds the very same connection object, not a copy of it.
    EXPECT_EQ(clone->getConnection(), path.getConnection());
    EXPECT_EQ(clone->closeConnection(), statuses::success());
    EXPECT_EQ(state->closes, 1);
    // The close went through the clone, yet the original path sees its connection closed too.
    EXPECT_FALSE(path.getConnection()->isOpen());
}

TEST(CommandPath, PartitionAnswerComesFromTheConnection)
{
    ScriptedCommandPath bare;
    EXPECT_EQ(bare.isPartitioned(), Status(3, ""));
    EXPECT_EQ(bare.isPartitioned().getMessage(), "Device has no partitions.");

    auto state = std::make_shared<ConnectionState>();
    ScriptedCommandPath connected("p", std::make_shared<FakeConnection>(state));
    // Changed after the connection was built; the fake answers from the shared state, so the new
    // value takes effect at once.
    state->partitioned = Status(2, "Device has one or more partitions.");
    EXPECT_EQ(connected.isPartitioned(), Status(2, ""));
}

// A connection that keeps the base's partition answer.
class PlainConnection : public Connection {
public:
    Status open() override { return statuses::success(); }
    Status close() override { return statuses::success(); }
    bool isOpen() override { return true; }
    std::unique_ptr<Connection> clone() const override { return std::make_unique<PlainConnection>(); }
};

TEST(Connection, BaseHasNoPartitions)
{
    PlainConnection connection;
    const Status answer = connection.isPartitioned();
    EXPECT_EQ(answer, Status(3, ""));
    // Having no partitions is a code of its own, so callers cannot treat the answer as a plain
    // success or failure.
    EXPECT_NE(answer, statuses::success());
}

TEST(CommandPath, CopyFromGivesANewIdleEngineOrKeepsItsOwn)
{
    auto state = std::make_shared<EngineState>();
    ScriptedCommandPath withEngine("a");
    // The path takes ownership; the raw pointers returned by getAsyncEngine below are for looking
    // only.
    withEngine.installEngine(std::make_unique<ScriptedEngine>(3, 2, state));
    ScriptedCommandPath without("b");

    auto clone = withEngine.clone();
    ASSERT_NE(clone->getAsyncEngine(), nullptr);
    // A different engine with the same thread counts and no running threads: the configuration is
    // copied, the work is not.
    EXPECT_NE(clone->getAsyncEngine(), withEngine.getAsyncEngine());
    EXPECT_EQ(clone->getAsyncEngine()->getSenderThreadCount(), 3u);
    EXPECT_EQ(clone->getAsyncEngine()->getCallbackThreadCount(), 2u);
    EXPECT_EQ(clone->getAsyncEngine()->getRunningThreadCount(), 0u);

    // Remembers the address, to tell an engine left in place from one that was replaced by an
    // equal one.
    AsyncEngine* own = clone->getAsyncEngine();
    // The name is taken over although the engine is not, so the copy did happen.
    clone->copyFrom(without);
    EXPECT_EQ(clone->getAsyncEngine(), own) << "a source without an engine leaves the target's";
    EXPECT_EQ(clone->getName(), "b");
}

TEST(CommandPath, DestroyingThePathStopsItsEngine)
{
    // Declared outside the block so that it outlives the path and the engine, and the counter can
    // still be read.
    auto state = std::make_shared<EngineState>();
    {
        ScriptedCommandPath path;
        path.installEngine(std::make_unique<ScriptedEngine>(1, 1, state));
    }
    // No command was ever added, so this single uninitialize comes from stopping an idle engine.
    EXPECT_EQ(state->uninitializes, 1);
}

// Smallest concrete extension, with a scan that finds nothing; it exists to exercise the base's
// name and priority.
class FakeExtension : public DeviceFinderExtension {
public:
    FakeExtension() : DeviceFinderExtension("NVME") {}
    void scan(DeviceList&) override {}
    std::unique_ptr<DeviceFinderExtension> clone() const override
    {
        auto copy = std::make_unique<FakeExtension>();
        // The constructor sets the name but leaves the priority at 100. Without this call the
        // clone would lose the 7 set by the test.
        copy->copyFrom(*this);
        return copy;
    }
};

TEST(Priorities, StartAtHundredAndCarryOverInCopies)
{
    FakeExtension extension;
    EXPECT_EQ(extension.getPriority(), 100);
    extension.setPriority(7);
    auto extensionCopy = extension.clone();
    EXPECT_EQ(extensionCopy->getPriority(), 7);
    EXPECT_EQ(extensionCopy->getName(), "NVME");
}

}  // namespace command_path_test_file
}  // namespace dravo::core
