// Console: standard handles, the terminal's size, control handlers fed by signals, and the
// console window's close item.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/sim/internal/Handles.h"
#include "platform/win/console.h"
#include "platform/win/kernel.h"

using sim::kernel::fail;

namespace {

std::mutex consoleLock;
std::optional<std::pair<int, int>> sizeOverride;

HANDLE stdHandle(int fd) {
    static HANDLE handles[3] = {nullptr, nullptr, nullptr};
    std::lock_guard<std::mutex> guard(consoleLock);
    if (handles[fd] == nullptr) handles[fd] = sim::kernel::insert(std::make_shared<sim::kernel::FileHandle>(fd, false, false));
    return handles[fd];
}

// ---- Control handlers ------------------------------------------------------------------------

std::mutex handlerLock;
std::vector<PHANDLER_ROUTINE> handlers;  // called last-added first
bool ignoreCtrlC = false;
int signalPipe[2] = {-1, -1};

bool dispatch(DWORD event) {
    std::vector<PHANDLER_ROUTINE> copy;
    {
        std::lock_guard<std::mutex> guard(handlerLock);
        if (event == CTRL_C_EVENT && ignoreCtrlC) return true;
        copy = handlers;
    }
    for (auto it = copy.rbegin(); it != copy.rend(); ++it)
        if ((*it)(event)) return true;
    return false;
}

int signalFor(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT: return SIGINT;
        case CTRL_CLOSE_EVENT: return SIGHUP;
        default: return SIGTERM;
    }
}

// Windows runs each console event on a new thread; an unclaimed Ctrl-C ends the process, and
// a close, logoff or shutdown ends it once the handlers have returned.
void runEvent(DWORD event) {
    std::thread([event] {
        bool claimed = dispatch(event);
        if (claimed && (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT)) return;
        int sig = signalFor(event);
        std::signal(sig, SIG_DFL);
        ::raise(sig);
    }).detach();
}

void onSignal(int sig) {
    unsigned char event = sig == SIGINT ? CTRL_C_EVENT : sig == SIGHUP ? CTRL_CLOSE_EVENT : CTRL_SHUTDOWN_EVENT;
    int saved = errno;
    ssize_t ignored = ::write(signalPipe[1], &event, 1);
    (void)ignored;
    errno = saved;
}

void startSignalDispatch() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (::pipe2(signalPipe, O_CLOEXEC) != 0) return;
        std::thread([] {
            for (;;) {
                unsigned char event;
                ssize_t n = ::read(signalPipe[0], &event, 1);
                if (n == 1) runEvent(event);
                else if (n < 0 && errno != EINTR) return;
            }
        }).detach();
        struct sigaction action {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &action, nullptr);
    });
}

// ---- The console window ----------------------------------------------------------------------

int consoleWindow;
int systemMenu;
UINT closeItemState = MF_ENABLED;

}  // namespace

namespace sim {

void setConsoleSize(std::optional<std::pair<int, int>> columnsRows) {
    std::lock_guard<std::mutex> guard(consoleLock);
    sizeOverride = columnsRows;
}

size_t consoleHandlerCount() {
    std::lock_guard<std::mutex> guard(handlerLock);
    return handlers.size();
}

bool deliverConsoleEvent(DWORD event) {
    bool claimed = false;
    std::thread([&] { claimed = dispatch(event); }).join();
    return claimed;
}

}  // namespace sim

HANDLE WINAPI GetStdHandle(DWORD nStdHandle) {
    if (nStdHandle == STD_INPUT_HANDLE) return stdHandle(0);
    if (nStdHandle == STD_OUTPUT_HANDLE) return stdHandle(1);
    if (nStdHandle == STD_ERROR_HANDLE) return stdHandle(2);
    return fail(ERROR_INVALID_HANDLE, INVALID_HANDLE_VALUE);
}

BOOL WINAPI GetConsoleScreenBufferInfo(HANDLE hConsoleOutput, PCONSOLE_SCREEN_BUFFER_INFO info) {
    auto f = sim::kernel::lookupAs<sim::kernel::FileHandle>(hConsoleOutput);
    if (!f) return fail(ERROR_INVALID_HANDLE, FALSE);
    if (info == nullptr) return fail(ERROR_NOACCESS, FALSE);
    int columns = 0, rows = 0;
    {
        std::lock_guard<std::mutex> guard(consoleLock);
        if (sizeOverride) {
            columns = sizeOverride->first;
            rows = sizeOverride->second;
        }
    }
    if (columns == 0) {
        // A redirected handle is a file, not a screen buffer: Windows fails the call, and so
        // does a descriptor that is not a terminal here.
        struct winsize size {};
        if (!::isatty(f->fd) || ::ioctl(f->fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0)
            return fail(ERROR_INVALID_HANDLE, FALSE);
        columns = size.ws_col;
        rows = size.ws_row == 0 ? 25 : size.ws_row;
    }
    auto clamp = [](int v) { return static_cast<SHORT>(std::clamp(v, 1, 32767)); };
    info->dwSize = {clamp(columns), clamp(rows)};
    info->dwCursorPosition = {0, 0};
    info->wAttributes = 0x0007;  // light grey on black
    info->srWindow = {0, 0, static_cast<SHORT>(clamp(columns) - 1), static_cast<SHORT>(clamp(rows) - 1)};
    info->dwMaximumWindowSize = {clamp(columns), clamp(rows)};
    return TRUE;
}

namespace {

BOOL changeHandlers(PHANDLER_ROUTINE routine, BOOL add) {
    std::lock_guard<std::mutex> guard(handlerLock);
    if (routine == nullptr) {
        ignoreCtrlC = add != 0;
        return TRUE;
    }
    if (add) {
        handlers.push_back(routine);
        return TRUE;
    }
    auto it = std::find(handlers.rbegin(), handlers.rend(), routine);
    if (it == handlers.rend()) return fail(ERROR_INVALID_PARAMETER, FALSE);
    handlers.erase(std::next(it).base());
    return TRUE;
}

}  // namespace

BOOL WINAPI SetConsoleCtrlHandler(PHANDLER_ROUTINE HandlerRoutine, BOOL Add) {
    startSignalDispatch();
    const BOOL done = changeHandlers(HandlerRoutine, Add);
    // Journaled with its outcome, so that a test can tell a handler that was installed for the
    // length of an update from one that never was, or whose removal Windows refused.
    char routine[24];
    std::snprintf(routine, sizeof routine, "0x%" PRIxPTR, reinterpret_cast<std::uintptr_t>(HandlerRoutine));
    std::string detail = HandlerRoutine == nullptr ? std::string("null") : std::string(routine);
    if (!done) detail += " refused";
    const DWORD error = GetLastError();
    sim::current()->record("console.handler", Add ? "add" : "remove", detail);
    SetLastError(error);
    return done;
}

HWND WINAPI GetConsoleWindow() {
    if (!sim::current()->consoleWindow()) return nullptr;
    return reinterpret_cast<HWND>(&consoleWindow);
}

HMENU WINAPI GetSystemMenu(HWND hWnd, BOOL bRevert) {
    if (hWnd != GetConsoleWindow()) return fail(ERROR_INVALID_HANDLE, HMENU{nullptr});
    std::lock_guard<std::mutex> guard(consoleLock);
    if (bRevert) {
        closeItemState = MF_ENABLED;
        return nullptr;
    }
    return reinterpret_cast<HMENU>(&systemMenu);
}

BOOL WINAPI EnableMenuItem(HMENU hMenu, UINT uIDEnableItem, UINT uEnable) {
    if (hMenu != reinterpret_cast<HMENU>(&systemMenu)) return fail(ERROR_INVALID_HANDLE, -1);
    if (uIDEnableItem != SC_CLOSE || (uEnable & 0x400u) != 0) return -1;  // only the close item, by command
    UINT previous;
    {
        std::lock_guard<std::mutex> guard(consoleLock);
        previous = closeItemState;
        closeItemState = uEnable & (MF_GRAYED | MF_DISABLED);
    }
    sim::current()->record("console.close-item", "SC_CLOSE",
                           (uEnable & (MF_GRAYED | MF_DISABLED)) != 0 ? "disabled" : "enabled");
    return static_cast<BOOL>(previous);
}
