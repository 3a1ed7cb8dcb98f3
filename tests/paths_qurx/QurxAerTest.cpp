// An Asynchronous Event Request on the chipset RAID path: queued at once, held in the driver,
// completed when the drive has an event.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "dravo/command_paths/win/nvme/command_path_nvme_qurx/CommandPath_NVME_Qurx.h"
#include "dravo/commands/nvme/Command.h"
#include "dravo/core/device/AsyncEngine.h"
#include "platform/sim/nvme_miniport/NvmeMiniport.h"
#include "tests/paths_qurx/QurxRig.h"

namespace qurx_aer_test_file {

using namespace qurxtest;
namespace nvme = dravo::commands::nvme;
using Completion = dravo::core::QueueableCommand::AsyncCompletion;

// Shared between the test thread and the thread that runs the callback: lock guards completions,
// and arrived is signalled after each one is added.
struct Received {
    std::mutex lock;
    std::condition_variable arrived;
    std::vector<Completion> completions;
};

// The command carries its context as an integer, so the cast turns it back into the test's
// Received. The completion is copied under the lock, which leaves the test independent of the
// callback's pointer.
void onCompletion(Completion* completion)
{
    auto* received = reinterpret_cast<Received*>(completion->context);
    std::lock_guard<std::mutex> guard(received->lock);
    received->completions.push_back(*completion);
    received->arrived.notify_all();
}

TEST(QurxAer, QueuedAtOnceAndCompletedByTheDrivesEvent)
{
    Rig rig;
    Received received;
    {
        // The inner block destroys the path before the completions are read without the lock
        // further down, and received, declared earlier, outlives it.
        dravo::command_paths::nvme::qurx::CommandPath path(rig.port);
        nvme::AsynchronousEventRequest request;
        request.asyncCompletion.context = reinterpret_cast<std::uint64_t>(&received);
        request.asyncCompletion.callback = onCompletion;
        const auto queued = path.sendCommand(request, dravo::core::Payload(), rig.attributes);
        // 42 reports that the request was queued; the drive's own answer comes later, through the
        // callback.
        EXPECT_EQ(queued.status.code, 42);
        EXPECT_EQ(queued.status.message, "AER command has been queued successfully.");
        ASSERT_NE(path.getAsyncEngine(), nullptr);
        EXPECT_EQ(path.getAsyncEngine()->getSenderThreadCount(), 16u);
        EXPECT_EQ(path.getAsyncEngine()->getCallbackThreadCount(), 16u);
        // Queuing returns before the request is known to have reached the driver, so this polls up
        // to 1000 times, 5 ms apart, before an event is posted.
        bool held = false;
        for (int i = 0; i < 1000 && !held; ++i) {
            held = sim::nvme_miniport::heldEventRequests(*rig.machine, 0) == 1;
            if (!held) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_TRUE(held);
        sim::nvme_miniport::postAsyncEvent(*rig.machine, 0, 2, 0x01, 0x03);
        std::unique_lock<std::mutex> guard(received.lock);
        // The predicate covers a completion that arrived before the wait began, as well as
        // spurious wakeups.
        ASSERT_TRUE(received.arrived.wait_for(guard, std::chrono::seconds(10), [&] { return !received.completions.empty(); }));
    }
    const Completion got = received.completions.front();
    EXPECT_EQ(got.statusCode, 0);
    // An NVMe completion entry is 16 bytes. Dword 0 holds the event type in the low bits of byte 0
    // and the log page in byte 2, hence the 2 and 0x03 posted above.
    ASSERT_EQ(got.data.size(), 16u);
    EXPECT_EQ(got.data.data()[0], 0x02);
    EXPECT_EQ(got.data.data()[2], 0x03);
    const auto sent = rig.sent();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.front().signature, "OrvikNvm");
    EXPECT_EQ(sent.front().command[0], 0x0C);
}

}  // namespace qurx_aer_test_file
