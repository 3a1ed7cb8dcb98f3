// Asynchronous Event Requests: queued on the path's engine, held in the driver until the drive
// has an event, and cancelled when the path goes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "dravo/command_paths/win/nvme/command_path_nvme_vexa/CommandPath_NVME_Vexa.h"
#include "dravo/commands/nvme/Command.h"
#include "dravo/core/device/AsyncEngine.h"
#include "platform/sim/nvme_miniport/NvmeMiniport.h"
#include "platform/win/errors.h"
#include "platform/win/kernel.h"
#include "platform/win/miniport.h"
#include "tests/paths_miniport/MiniportRig.h"
#include "tests/support/LogCapture.h"

namespace aer_test_file {

using namespace miniporttest;
namespace nvme = dravo::commands::nvme;
namespace vexa = dravo::command_paths::nvme::vexa;
using Completion = dravo::core::QueueableCommand::AsyncCompletion;

// What the completion callback received, for the test thread to wait on.
struct Received {
    // Guards completions, which the callback fills while the test thread waits.
    std::mutex lock;
    std::condition_variable arrived;
    std::vector<Completion> completions;

    // Returns true once at least count completions have arrived, or false after ten seconds. The
    // predicate is checked under the lock before sleeping, so a completion that came earlier is
    // not missed.
    bool waitFor(size_t count)
    {
        std::unique_lock<std::mutex> guard(lock);
        return arrived.wait_for(guard, std::chrono::seconds(10), [&] { return completions.size() >= count; });
    }
};

// Turns the context number back into the Received it came from and stores a copy of the
// completion, so the test does not depend on how long the callback's argument lives.
void onCompletion(Completion* completion)
{
    auto* received = reinterpret_cast<Received*>(completion->context);
    std::lock_guard<std::mutex> guard(received->lock);
    received->completions.push_back(*completion);
    received->arrived.notify_all();
}

// Passes the address of received through the 64-bit context. The object must therefore outlive
// every request sent with it: the tests declare it before the path, so the path is destroyed first
// and late cancellations still find it.
nvme::AsynchronousEventRequest eventRequest(Received& received)
{
    nvme::AsynchronousEventRequest request;
    request.asyncCompletion.context = reinterpret_cast<std::uint64_t>(&received);
    request.asyncCompletion.callback = onCompletion;
    return request;
}

// Polls until the driver holds at least count requests, giving up after 1000 rounds of 5 ms, about
// five seconds. Tests need it because sendCommand returns once the request is queued, which can be
// before the driver has it.
bool waitHeld(Rig& rig, size_t count)
{
    for (int i = 0; i < 1000; ++i) {
        if (sim::nvme_miniport::heldEventRequests(*rig.machine, 0) >= count) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

TEST(Aer, QueuedOnOneEngineAndCompletedByTheDrivesEvent)
{
    Rig rig;
    Received received;
    // The log is read once the engine's threads are gone: they write records of their own.
    dravo::testsupport::LogCapture log;
    {
        // The inner block ends the path, and with it the engine's threads, before the log and the
        // completions are read below.
        vexa::CommandPath path(rig.port);
        const auto first = path.sendCommand(eventRequest(received), dravo::core::Payload(), rig.attributes);
        // Code 42 reports only that the request was queued. The drive's answer comes later through
        // the callback, so there is no protocol result or data yet.
        EXPECT_EQ(first.status.code, 42);
        EXPECT_EQ(first.status.message, "AER command has been queued successfully.");
        EXPECT_EQ(first.protocolResult, nullptr);
        EXPECT_EQ(first.outputPayload.size(), 0u);
        ASSERT_NE(path.getAsyncEngine(), nullptr);
        EXPECT_EQ(path.getAsyncEngine()->getSenderThreadCount(), 16u);
        EXPECT_EQ(path.getAsyncEngine()->getCallbackThreadCount(), 16u);
        ASSERT_TRUE(waitHeld(rig, 1));

        const auto* engine = path.getAsyncEngine();
        EXPECT_EQ(path.sendCommand(eventRequest(received), dravo::core::Payload(), rig.attributes).status.code, 42);
        // The second request must reuse the engine the first one created; the log count below
        // confirms a single creation.
        EXPECT_EQ(path.getAsyncEngine(), engine);
        ASSERT_TRUE(waitHeld(rig, 2));

        // Two requests are held but one event completes only one of them. The other is still
        // waiting when the block ends and is cancelled then.
        sim::nvme_miniport::postAsyncEvent(*rig.machine, 0, 2, 0x01, 0x03);
        ASSERT_TRUE(received.waitFor(1));
    }
    // The first entry is the event's, because waitFor(1) succeeded before the path was destroyed;
    // a cancellation can only come after it. No lock is taken, as the threads that run the
    // callback have ended.
    const Completion got = received.completions.front();
    EXPECT_EQ(got.statusCode, 0);
    EXPECT_EQ(got.statusCategory, 0);
    // The data is the 16-byte completion entry. Its first three bytes repeat the values given to
    // postAsyncEvent: type 2, information 1, log page 3.
    ASSERT_EQ(got.data.size(), 16u);
    EXPECT_EQ(got.data.data()[0], 0x02);  // notice
    EXPECT_EQ(got.data.data()[1], 0x01);
    EXPECT_EQ(got.data.data()[2], 0x03);  // firmware slot log
    const auto messages = log.messages();
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                            [](const std::string& m) { return m.find("Creating async engine for AER") != m.npos; }),
              1);
    // The request went to the driver without the caller's flag: as an ordinary admin command.
    const auto sent = rig.sent();
    ASSERT_FALSE(sent.empty());
    // 0x0C is the NVMe admin opcode for an Asynchronous Event Request.
    EXPECT_EQ(sent.front().command[0], 0x0C);
    EXPECT_EQ(sent.front().dataBufferLen, 0u);
}

TEST(Aer, DriverFailureReachesTheRecordNotTheCaller)
{
    // Opcode 12 is 0x0C, so the fault hits the event request: the driver answers it with return
    // code 22.
    Rig rig(miniportMachine("vexa", nlohmann::json::parse(R"({"faults": [{"opcode": 12, "returnCode": 22}]})")));
    Received received;
    vexa::CommandPath path(rig.port);
    // The caller still gets 42, since queueing worked. The 22 appears only in the completion, with
    // category 3.
    EXPECT_EQ(path.sendCommand(eventRequest(received), dravo::core::Payload(), rig.attributes).status.code, 42);
    ASSERT_TRUE(received.waitFor(1));
    EXPECT_EQ(received.completions.front().statusCode, 22);
    EXPECT_EQ(received.completions.front().statusCategory, 3);
}

TEST(Aer, DurationComesFromThePerformanceCounter)
{
    // The manual clock is installed before the rig and the path exist, so time moves only when the
    // test advances it.
    auto clock = std::make_shared<sim::ManualClock>();
    sim::setClock(clock);
    {
        Rig rig;
        Received received;
        vexa::CommandPath path(rig.port);
        path.sendCommand(eventRequest(received), dravo::core::Payload(), rig.attributes);
        ASSERT_TRUE(waitHeld(rig, 1));
        // The clock counts in nanoseconds: 2500000 are the 2500 microseconds expected below. The
        // advance has to come after waitHeld, when the request is already under way, or it would
        // not count towards the duration.
        clock->advance(2500000);
        sim::nvme_miniport::postAsyncEvent(*rig.machine, 0, 1, 0, 2);
        ASSERT_TRUE(received.waitFor(1));
        // The tolerance of one microsecond allows for rounding in the conversion from counter
        // ticks.
        EXPECT_NEAR(static_cast<double>(received.completions.front().elapsedMicroseconds), 2500.0, 1.0);
    }
    sim::setClock(nullptr);
}

TEST(Aer, WithoutTheFlagItGoesOnTheCallersThread)
{
    Rig rig;
    // With an event already waiting, the synchronous request below is answered at once; without
    // one it would block this thread, since the driver holds such requests until an event comes.
    sim::nvme_miniport::postAsyncEvent(*rig.machine, 0, 2, 0x00, 0x04);  // kept until a request comes
    vexa::CommandPath path(rig.port);
    nvme::AsynchronousEventRequest request;
    request.asynchronous = false;
    const auto result = path.sendCommand(request, dravo::core::Payload(), rig.attributes);
    EXPECT_EQ(result.status.code, 0);
    ASSERT_NE(result.protocolResult, nullptr);
    // The engine is created only when a request asks for it, so a synchronous send leaves none.
    EXPECT_EQ(path.getAsyncEngine(), nullptr);
}

TEST(Aer, DestroyingThePathCancelsWhatWaitsInTheDriver)
{
    Rig rig;
    Received received;
    auto path = std::make_unique<vexa::CommandPath>(rig.port);
    path->sendCommand(eventRequest(received), dravo::core::Payload(), rig.attributes);
    ASSERT_TRUE(waitHeld(rig, 1));
    const auto start = std::chrono::steady_clock::now();
    path.reset();
    // No event is ever posted here, so a destructor that merely waited for the request would not
    // return. The bound shows that it cancels instead.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    ASSERT_TRUE(received.waitFor(1));
    // 995 is ERROR_OPERATION_ABORTED. Cancelled requests still reach the callback, so each caller
    // hears the end of its request.
    EXPECT_EQ(received.completions.front().statusCode, 995);
    EXPECT_EQ(received.completions.front().statusCategory, 1);
    EXPECT_EQ(sim::nvme_miniport::heldEventRequests(*rig.machine, 0), 0u);
}

TEST(CancelIo, HeldControlRequestEndsWithOperationAborted)
{
    Rig rig;
    HANDLE handle = rig.port->getHandle();
    // With nothing pending, CancelIoEx fails with ERROR_NOT_FOUND. This also shows that the later
    // success comes from the held request.
    EXPECT_FALSE(CancelIoEx(handle, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_FOUND));

    std::vector<BYTE> request(sizeof(NVME_PASS_THROUGH_IOCTL), 0);
    SRB_IO_CONTROL header{};
    // 28 is the size of SRB_IO_CONTROL. Length counts only what follows that header, hence the
    // subtraction below.
    header.HeaderLength = 28;
    std::memcpy(header.Signature, "NvmeMini", 8);
    header.ControlCode = 0xE0002000u;
    header.Length = static_cast<ULONG>(request.size() - 28);
    std::memcpy(request.data(), &header, sizeof header);
    // Byte 52 is where the NVMe command begins, and its first byte is the opcode.
    request[52] = 0x0C;
    DWORD error = 0;
    // The call has no OVERLAPPED and blocks while the driver holds the request, so it needs a
    // thread of its own for the test to cancel it.
    std::thread sender([&] {
        DWORD returned = 0;
        if (!DeviceIoControl(handle, IOCTL_SCSI_MINIPORT, request.data(), static_cast<DWORD>(request.size()),
                             request.data(), static_cast<DWORD>(request.size()), &returned, nullptr))
            error = GetLastError();
    });
    // Cancelling before the driver holds the request would find nothing to cancel and leave the
    // sender blocked.
    ASSERT_TRUE(waitHeld(rig, 1));
    EXPECT_TRUE(CancelIoEx(handle, nullptr));
    // The join also makes the sender's write to error visible here, so the plain variable needs no
    // lock.
    sender.join();
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_OPERATION_ABORTED));
}

}  // namespace aer_test_file
