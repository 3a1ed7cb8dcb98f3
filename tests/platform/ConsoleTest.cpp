// Console geometry and control handlers.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cinttypes>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/sim/Sim.h"
#include "platform/win/windows.h"
#include "tests/support/SimMachine.h"

namespace console_test_file {

TEST(ConsoleBuffer, ReportsTheTerminalWidthAsTheWindowRectangle) {
    sim::setConsoleSize(std::make_pair(100, 40));
    CONSOLE_SCREEN_BUFFER_INFO info{};
    ASSERT_TRUE(GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info));
    EXPECT_EQ(info.srWindow.Right - info.srWindow.Left, 99);
    EXPECT_EQ(info.srWindow.Bottom, 39);
    EXPECT_EQ(info.dwSize.X, 100);
    EXPECT_EQ(info.dwMaximumWindowSize.X, 100);
    sim::setConsoleSize(std::nullopt);
}

TEST(ConsoleBuffer, FailsWhenStandardOutputIsNotATerminal) {
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    int saved = ::dup(1);
    ::dup2(pipeEnds[1], 1);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    SetLastError(0);
    BOOL ok = GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info);
    DWORD error = GetLastError();
    ::dup2(saved, 1);
    ::close(saved);
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(GetStdHandle(12345), INVALID_HANDLE_VALUE);
}

std::atomic<int> handled{-1};
std::atomic<bool> claim{true};
std::promise<std::thread::id>* handlerThread = nullptr;

BOOL WINAPI recordingHandler(DWORD event) {
    handled = static_cast<int>(event);
    if (handlerThread != nullptr) handlerThread->set_value(std::this_thread::get_id());
    return claim ? TRUE : FALSE;
}

BOOL WINAPI refusingHandler(DWORD) { return FALSE; }

TEST(ConsoleControl, SigintReachesTheHandlerOnAThreadOfItsOwn) {
    ASSERT_TRUE(SetConsoleCtrlHandler(recordingHandler, TRUE));
    std::promise<std::thread::id> seen;
    handlerThread = &seen;
    claim = true;
    ASSERT_EQ(::kill(::getpid(), SIGINT), 0);
    auto future = seen.get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_NE(future.get(), std::this_thread::get_id());
    EXPECT_EQ(handled.load(), static_cast<int>(CTRL_C_EVENT));
    handlerThread = nullptr;
    ASSERT_TRUE(SetConsoleCtrlHandler(recordingHandler, FALSE));
}

std::string address(PHANDLER_ROUTINE routine) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%" PRIxPTR, reinterpret_cast<std::uintptr_t>(routine));
    return text;
}

TEST(ConsoleControl, LastAddedHandlerRunsFirstAndRemovalIsChecked) {
    testsupport::InstalledMachine machine(testsupport::oneDiskMachine());
    ASSERT_TRUE(SetConsoleCtrlHandler(recordingHandler, TRUE));
    ASSERT_TRUE(SetConsoleCtrlHandler(refusingHandler, TRUE));
    handled = -1;
    claim = true;
    // The refusing handler is asked first and passes the event on.
    EXPECT_TRUE(sim::deliverConsoleEvent(CTRL_CLOSE_EVENT));
    EXPECT_EQ(handled.load(), static_cast<int>(CTRL_CLOSE_EVENT));
    ASSERT_TRUE(SetConsoleCtrlHandler(recordingHandler, FALSE));
    EXPECT_FALSE(SetConsoleCtrlHandler(recordingHandler, FALSE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(sim::deliverConsoleEvent(CTRL_CLOSE_EVENT));
    // A null handler with TRUE ignores Ctrl-C only.
    ASSERT_TRUE(SetConsoleCtrlHandler(nullptr, TRUE));
    EXPECT_TRUE(sim::deliverConsoleEvent(CTRL_C_EVENT));
    EXPECT_FALSE(sim::deliverConsoleEvent(CTRL_CLOSE_EVENT));
    ASSERT_TRUE(SetConsoleCtrlHandler(nullptr, FALSE));
    ASSERT_TRUE(SetConsoleCtrlHandler(refusingHandler, FALSE));

    std::vector<std::string> calls;
    for (const auto& entry : machine->journal())
        if (entry.action == "console.handler") calls.push_back(entry.target + " " + entry.detail);
    const std::string recording = address(recordingHandler), refusing = address(refusingHandler);
    EXPECT_EQ(calls, (std::vector<std::string>{"add " + recording, "add " + refusing, "remove " + recording,
                                               "remove " + recording + " refused", "add null", "remove null",
                                               "remove " + refusing}));
}

TEST(ConsoleWindow, CloseItemIsDisabledAndRestoredAndJournalled) {
    testsupport::InstalledMachine machine(testsupport::oneDiskMachine());
    HMENU menu = GetSystemMenu(GetConsoleWindow(), FALSE);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(EnableMenuItem(menu, SC_CLOSE, MF_BYCOMMAND | MF_DISABLED | MF_GRAYED), static_cast<BOOL>(MF_ENABLED));
    EXPECT_EQ(EnableMenuItem(menu, SC_CLOSE, MF_BYCOMMAND | MF_ENABLED),
              static_cast<BOOL>(MF_DISABLED | MF_GRAYED));
    EXPECT_EQ(EnableMenuItem(menu, 0x1234, MF_BYCOMMAND | MF_ENABLED), -1);
    auto journal = machine->journal();
    ASSERT_EQ(journal.size(), 2u);
    EXPECT_EQ(journal[0].detail, "disabled");
    EXPECT_EQ(journal[1].detail, "enabled");
}

}  // namespace console_test_file
