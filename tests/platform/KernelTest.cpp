// Handle table, last error, events and the injectable clock.
#include <gtest/gtest.h>

#include <thread>

#include "platform/sim/Sim.h"
#include "platform/win/windows.h"
#include "tests/support/SimMachine.h"

namespace kernel_test_file {

// An event stays open while the bad closes run, so a close that hit the wrong table entry would
// show up in the SetEvent that follows.
TEST(HandleTable, ClosingNullInvalidOrClosedHandlesFailsAndChangesNothing) {
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    for (HANDLE bad : {HANDLE{nullptr}, INVALID_HANDLE_VALUE, reinterpret_cast<HANDLE>(0x7777)}) {
        // Clearing the last error first proves that the code read below was set by this
        // CloseHandle and not left over from the pass before.
        SetLastError(0);
        EXPECT_FALSE(CloseHandle(bad));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    }
    // The live handle survived the bad closes.
    EXPECT_TRUE(SetEvent(event));
    EXPECT_TRUE(CloseHandle(event));
    SetLastError(0);
    EXPECT_FALSE(CloseHandle(event));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(SetEvent(event));
}

// If the table gave a closed handle's value out again, a late second close of the old handle would
// close somebody else's object. The last two closes check this: the old value fails and the new
// one is still open.
TEST(HandleTable, HandlesAreNeverReused) {
    HANDLE first = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    ASSERT_TRUE(CloseHandle(first));
    HANDLE second = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    EXPECT_NE(first, second);
    EXPECT_FALSE(CloseHandle(first));
    EXPECT_TRUE(CloseHandle(second));
}

TEST(LastError, IsPerThread) {
    SetLastError(ERROR_ACCESS_DENIED);
    // The start value is neither of the codes in play, so the check fails if the thread did not
    // store its own reading.
    DWORD seen = 12345;
    std::thread([&] {
        seen = GetLastError();
        SetLastError(ERROR_GEN_FAILURE);
    }).join();
    EXPECT_EQ(seen, static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

TEST(LastError, FailedCallsSetItAndWrongHandleKindsAreRejected) {
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    DWORD bytes = 0;
    SetLastError(0);
    // The handle is live but names an event, so the error is ERROR_INVALID_FUNCTION. A number that
    // is no handle at all gives ERROR_INVALID_HANDLE below.
    EXPECT_FALSE(DeviceIoControl(event, 0x2D1080, nullptr, 0, nullptr, 0, &bytes, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FUNCTION));
    SetLastError(0);
    EXPECT_EQ(WaitForSingleObject(reinterpret_cast<HANDLE>(0x7777), 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    CloseHandle(event);
}

// Puts a fresh manual clock in place for each test and takes it out again afterwards, so that time
// moved by one test does not reach the next.
class ManualTime : public ::testing::Test {
protected:
    void SetUp() override { sim::setClock(clock); }
    void TearDown() override { sim::setClock(nullptr); }
    std::shared_ptr<sim::ManualClock> clock = std::make_shared<sim::ManualClock>();
};

TEST_F(ManualTime, SleepAndPerformanceCounterFollowTheInjectedClock) {
    LARGE_INTEGER frequency, before, after;
    ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
    ASSERT_TRUE(QueryPerformanceCounter(&before));
    Sleep(30000);  // thirty seconds, instantly
    ASSERT_TRUE(QueryPerformanceCounter(&after));
    // Dividing the ticks by the ticks per second gives whole seconds, so the check holds for
    // whatever frequency the counter reports.
    EXPECT_EQ((after.QuadPart - before.QuadPart) / frequency.QuadPart, 30);
    EXPECT_EQ(clock->slept(), 30000u);
    EXPECT_EQ(GetTickCount64(), 30000u);
}

TEST_F(ManualTime, TimedWaitsAdvanceTimeInsteadOfBlocking) {
    HANDLE autoReset = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    // Nothing signals the event, so the wait runs to its full timeout, which is added to the
    // manual clock at once.
    EXPECT_EQ(WaitForSingleObject(autoReset, 60000), WAIT_TIMEOUT);
    EXPECT_EQ(GetTickCount64(), 60000u);
    ASSERT_TRUE(SetEvent(autoReset));
    EXPECT_EQ(WaitForSingleObject(autoReset, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(autoReset, 0), WAIT_TIMEOUT);  // auto-reset consumed it

    HANDLE manual = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
    // An endless wait returns here because the earlier wait did not consume the signal of a
    // manual-reset event.
    EXPECT_EQ(WaitForSingleObject(manual, INFINITE), WAIT_OBJECT_0);  // stays signalled
    ASSERT_TRUE(ResetEvent(manual));
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);
    CloseHandle(autoReset);
    CloseHandle(manual);
}

TEST(ErrorMode, ThreadModeRejectsUnknownBitsAndReturnsTheOldMode) {
    // 99 is no expected mode, so the zero read below must have been written by the call.
    DWORD old = 99;
    ASSERT_TRUE(SetThreadErrorMode(SEM_FAILCRITICALERRORS, &old));
    EXPECT_EQ(old, 0u);
    EXPECT_FALSE(SetThreadErrorMode(SEM_NOALIGNMENTFAULTEXCEPT, &old));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(GetThreadErrorMode(), static_cast<DWORD>(SEM_FAILCRITICALERRORS));
    // The mode outlives the test, so it is put back to zero; the process mode below is likewise
    // restored from the value the first call returned.
    SetThreadErrorMode(0, nullptr);
    UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS);
    EXPECT_EQ(SetErrorMode(previous), static_cast<UINT>(SEM_FAILCRITICALERRORS));
}

}  // namespace kernel_test_file
