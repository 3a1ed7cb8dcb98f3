// Handle table, per-thread last error, events, timing and memory.
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "platform/sim/Sim.h"
#include "platform/sim/internal/Kernel.h"
#include "platform/win/kernel.h"

namespace sim::kernel {
namespace {

// The lock guards both the map and next. The shared pointers let an object outlive its entry while
// a call that looked it up is still using it.
struct Table {
    std::mutex lock;
    std::unordered_map<ULONG_PTR, std::shared_ptr<Object>> objects;
    // Windows hands out multiples of 4; starting high keeps them apart from small integers
    // that a confused caller might pass.
    ULONG_PTR next = 0x1000;
};

Table& table() {
    static Table* t = new Table;  // outlives static destructors that still close handles
    return *t;
}

}  // namespace

// Values go up by 4 and are not handed out again: 0x1000, 0x1004, 0x1008. A stale handle therefore
// finds nothing, not some newer object.
HANDLE insert(std::shared_ptr<Object> object) {
    Table& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    ULONG_PTR value = t.next;
    t.next += 4;
    t.objects.emplace(value, std::move(object));
    return reinterpret_cast<HANDLE>(value);
}

// Returns a shared reference, so the object stays alive for the caller even if another thread
// closes the handle in the meantime. Unknown values give null.
std::shared_ptr<Object> lookup(HANDLE handle) {
    Table& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.objects.find(reinterpret_cast<ULONG_PTR>(handle));
    return it == t.objects.end() ? nullptr : it->second;
}

bool remove(HANDLE handle) {
    std::shared_ptr<Object> object;
    {
        Table& t = table();
        std::lock_guard<std::mutex> guard(t.lock);
        auto it = t.objects.find(reinterpret_cast<ULONG_PTR>(handle));
        if (it == t.objects.end()) return false;
        object = std::move(it->second);
        t.objects.erase(it);
    }
    // Runs after the table's lock is released, so closed() can take other locks or use the table
    // without deadlocking. The entry is already gone, so a second close of the same handle returns
    // false and does not get here.
    object->closed();
    return true;
}

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool equalsIgnoreCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && lower(a) == lower(b);
}

// The two results count differently. For "abc", a buffer of 3 or a null one gives 4, the size
// needed with the terminator, and nothing is written; a buffer of 4 gets the text and the result
// is 3, without the terminator.
UINT copyOutText(const std::string& text, char* buffer, UINT size) {
    if (buffer == nullptr || size < text.size() + 1) return static_cast<UINT>(text.size() + 1);
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<UINT>(text.size());
}

// Takes YYYY-MM-DD and gives 100-nanosecond ticks since 1601-01-01, the Windows file time scale.
// 1970-01-01 gives 134774 days, which is 116444736000000000 ticks.
std::optional<ULONGLONG> driverDateTicks(const std::string& date) {
    // The length is tested first, so the two index accesses cannot run past a short string. Having
    // only digits between the dashes means stoi cannot throw below.
    bool digits = date.size() == 10 && date[4] == '-' && date[7] == '-';
    for (size_t i = 0; digits && i < date.size(); ++i)
        if (i != 4 && i != 7) digits = std::isdigit(static_cast<unsigned char>(date[i])) != 0;
    if (!digits) return std::nullopt;
    const std::chrono::year_month_day day{std::chrono::year{std::stoi(date.substr(0, 4))},
                                          std::chrono::month{static_cast<unsigned>(std::stoi(date.substr(5, 2)))},
                                          std::chrono::day{static_cast<unsigned>(std::stoi(date.substr(8, 2)))}};
    // Rejects dates that are well formed but not in the calendar, such as 2023-02-30, and years
    // before 1601, which would make the unsigned tick count wrap.
    if (!day.ok() || day.year() < std::chrono::year{1601}) return std::nullopt;
    constexpr long long kDays1601To1970 = 134774;
    const long long days = std::chrono::sys_days{day}.time_since_epoch().count() + kDays1601To1970;
    return static_cast<ULONGLONG>(days) * 86400ull * 10000000ull;
}

}  // namespace sim::kernel

namespace sim {
namespace {

class RealClock : public Clock {
public:
    // The steady clock does not jump when the system time is changed, so intervals measured with
    // it stay correct.
    ULONGLONG nowNanoseconds() override {
        return static_cast<ULONGLONG>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
    }
    void sleep(DWORD milliseconds) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
    bool waitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, DWORD milliseconds,
                 const std::function<bool()>& ready) override {
        return cv.wait_for(lock, std::chrono::milliseconds(milliseconds), ready);
    }
};

// Real time in which Sleep returns at once and moves the clock on by what it was asked for:
// a program run as its own process (the end-to-end tests) then skips the settle and poll
// delays of an update, while timed waits on other threads still wait for them.
class SkippedSleepClock : public RealClock {
public:
    ULONGLONG nowNanoseconds() override { return RealClock::nowNanoseconds() + skipped_.load(); }
    void sleep(DWORD milliseconds) override { skipped_ += static_cast<ULONGLONG>(milliseconds) * 1000000u; }

private:
    std::atomic<ULONGLONG> skipped_{0};
};

// Only the exact value "skip-sleep" selects the skipping clock; an unset variable or another value
// gives real time.
std::shared_ptr<Clock> startingClock() {
    const char* choice = std::getenv("DRAVO_SIM_CLOCK");
    if (choice != nullptr && std::string(choice) == "skip-sleep") return std::make_shared<SkippedSleepClock>();
    return std::make_shared<RealClock>();
}

std::mutex clockLock;
// Callers hold clockLock. The environment is read once, on first use, so changing the variable
// later has no effect.
std::shared_ptr<Clock>& clockSlot() {
    static std::shared_ptr<Clock>* slot = new std::shared_ptr<Clock>(startingClock());
    return *slot;
}

}  // namespace

// Passing null puts back plain real time, even if the process started with the skipping clock.
void setClock(std::shared_ptr<Clock> c) {
    std::lock_guard<std::mutex> guard(clockLock);
    clockSlot() = c ? std::move(c) : std::make_shared<RealClock>();
}

// Hands out a shared reference, so a thread in the middle of a sleep or wait keeps its clock alive
// while setClock() swaps in another.
std::shared_ptr<Clock> clock() {
    std::lock_guard<std::mutex> guard(clockLock);
    return clockSlot();
}

ULONGLONG ManualClock::nowNanoseconds() {
    std::lock_guard<std::mutex> guard(lock_);
    return now_;
}

// Returns at once. Sleeping 250 moves the time on by 250000000 nanoseconds and adds 250 to slept_,
// which advance() and waitFor() leave unchanged.
void ManualClock::sleep(DWORD milliseconds) {
    std::lock_guard<std::mutex> guard(lock_);
    now_ += static_cast<ULONGLONG>(milliseconds) * 1000000u;
    slept_ += milliseconds;
}

// Does not block or give up the caller's lock. If the condition does not hold yet, the whole
// timeout is taken to pass at once and the condition is tested once more. ready() runs outside
// lock_, so it may read this clock.
bool ManualClock::waitFor(std::condition_variable&, std::unique_lock<std::mutex>&, DWORD milliseconds,
                          const std::function<bool()>& ready) {
    if (ready()) return true;
    advance(static_cast<ULONGLONG>(milliseconds) * 1000000u);
    return ready();
}

void ManualClock::advance(ULONGLONG nanoseconds) {
    std::lock_guard<std::mutex> guard(lock_);
    now_ += nanoseconds;
}

ULONGLONG ManualClock::slept() const {
    std::lock_guard<std::mutex> guard(lock_);
    return slept_;
}

}  // namespace sim

// ---- Errors ----------------------------------------------------------------------------------

namespace {
// One value for each thread, so a failure on one thread does not disturb the error another is
// about to read.
thread_local DWORD lastError = ERROR_SUCCESS;
std::atomic<UINT> processErrorMode{0};
thread_local DWORD threadErrorMode = 0;
}  // namespace

DWORD WINAPI GetLastError() { return lastError; }
void WINAPI SetLastError(DWORD dwErrCode) { lastError = dwErrCode; }

UINT WINAPI SetErrorMode(UINT uMode) { return processErrorMode.exchange(uMode); }
UINT WINAPI GetErrorMode() { return processErrorMode.load(); }

BOOL WINAPI SetThreadErrorMode(DWORD dwNewMode, LPDWORD lpOldMode) {
    constexpr DWORD valid = SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX;
    // Unknown bits are refused before anything is written, so neither the old mode output nor the
    // thread's mode changes on failure.
    if ((dwNewMode & ~valid) != 0) return sim::kernel::fail(ERROR_INVALID_PARAMETER, FALSE);
    if (lpOldMode != nullptr) *lpOldMode = threadErrorMode;
    threadErrorMode = dwNewMode;
    return TRUE;
}
DWORD WINAPI GetThreadErrorMode() { return threadErrorMode; }

// ---- Handles and events ----------------------------------------------------------------------

BOOL WINAPI CloseHandle(HANDLE hObject) {
    // A handle that was closed before also ends up here, because remove() no longer finds it in
    // the table.
    if (hObject == nullptr || hObject == INVALID_HANDLE_VALUE || !sim::kernel::remove(hObject))
        return sim::kernel::fail(ERROR_INVALID_HANDLE, FALSE);
    return TRUE;
}

namespace sim::kernel {

// A manual-reset event stays signalled until reset() and lets all waiters through. An auto-reset
// one lets a single wait through and clears itself. The flag is kept, so a set() that comes before
// the wait is not lost.
class Event : public Waitable {
public:
    Event(bool manual, bool signalled) : manual_(manual), signalled_(signalled) {}
    void set() {
        std::lock_guard<std::mutex> guard(lock_);
        signalled_ = true;
        // All waiters are woken for both kinds. With auto-reset, the first to regain the lock
        // clears the flag; the others find it false and go on waiting.
        cv_.notify_all();
    }
    void reset() {
        std::lock_guard<std::mutex> guard(lock_);
        signalled_ = false;
    }
    DWORD wait(DWORD milliseconds) override {
        std::unique_lock<std::mutex> lock(lock_);
        auto ready = [this] { return signalled_; };
        bool got;
        // An infinite wait bypasses the clock and really blocks until set(), so a manual clock
        // cannot end it. A zero timeout only looks at the flag and moves no clock.
        if (milliseconds == INFINITE) {
            cv_.wait(lock, ready);
            got = true;
        } else if (milliseconds == 0) {
            got = signalled_;
        } else {
            got = sim::clock()->waitFor(cv_, lock, milliseconds, ready);
        }
        if (!got) return WAIT_TIMEOUT;
        // Clearing happens under the same lock as the test, so two threads cannot both consume one
        // signal.
        if (!manual_) signalled_ = false;
        return WAIT_OBJECT_0;
    }

private:
    std::mutex lock_;
    std::condition_variable cv_;
    bool manual_;
    bool signalled_;
};

// For completions inside the simulator: a handle that is no longer an event is passed over
// silently, where SetEvent would report ERROR_INVALID_HANDLE.
void signalEvent(HANDLE event) {
    if (auto e = lookupAs<Event>(event)) e->set();
}
void resetEventObject(HANDLE event) {
    if (auto e = lookupAs<Event>(event)) e->reset();
}

}  // namespace sim::kernel

size_t sim::openEventHandles() {
    kernel::Table& t = kernel::table();
    std::lock_guard<std::mutex> guard(t.lock);
    size_t n = 0;
    // The comparison adds 1 for each event and 0 for other objects. The table's lock is held
    // throughout, so the count is a consistent snapshot.
    for (const auto& [handle, object] : t.objects) n += dynamic_cast<const kernel::Event*>(object.get()) != nullptr;
    return n;
}

HANDLE WINAPI CreateEventW(LPSECURITY_ATTRIBUTES, BOOL bManualReset, BOOL bInitialState, LPCWSTR lpName) {
    // Named events would be shared between processes; nothing here needs one.
    if (lpName != nullptr && lpName[0] != 0) return sim::kernel::fail(ERROR_NOT_SUPPORTED, HANDLE{nullptr});
    SetLastError(ERROR_SUCCESS);
    return sim::kernel::insert(std::make_shared<sim::kernel::Event>(bManualReset != 0, bInitialState != 0));
}

HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES attributes, BOOL bManualReset, BOOL bInitialState,
                           LPCSTR lpName) {
    if (lpName != nullptr && lpName[0] != 0) return sim::kernel::fail(ERROR_NOT_SUPPORTED, HANDLE{nullptr});
    return CreateEventW(attributes, bManualReset, bInitialState, nullptr);
}

BOOL WINAPI SetEvent(HANDLE hEvent) {
    auto e = sim::kernel::lookupAs<sim::kernel::Event>(hEvent);
    if (!e) return sim::kernel::fail(ERROR_INVALID_HANDLE, FALSE);
    e->set();
    return TRUE;
}

BOOL WINAPI ResetEvent(HANDLE hEvent) {
    auto e = sim::kernel::lookupAs<sim::kernel::Event>(hEvent);
    if (!e) return sim::kernel::fail(ERROR_INVALID_HANDLE, FALSE);
    e->reset();
    return TRUE;
}

DWORD WINAPI WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
    auto object = sim::kernel::lookupAs<sim::kernel::Waitable>(hHandle);
    if (!object) return sim::kernel::fail(ERROR_INVALID_HANDLE, WAIT_FAILED);
    // The table's lock is not held while waiting, so other threads can still look up and signal
    // the event. The local reference keeps the object alive if its handle is closed meanwhile.
    return object->wait(dwMilliseconds);
}

// ---- Timing ----------------------------------------------------------------------------------

void WINAPI Sleep(DWORD dwMilliseconds) { sim::clock()->sleep(dwMilliseconds); }

// The performance counter runs at 10 MHz, the frequency Windows 10 reports on current hardware.
BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* lpFrequency) {
    if (lpFrequency == nullptr) return sim::kernel::fail(ERROR_NOACCESS, FALSE);
    lpFrequency->QuadPart = 10000000;
    return TRUE;
}

BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* lpPerformanceCount) {
    if (lpPerformanceCount == nullptr) return sim::kernel::fail(ERROR_NOACCESS, FALSE);
    // One tick is 100 nanoseconds, to match the reported 10 MHz: 1 millisecond, or 1000000
    // nanoseconds, gives 10000 ticks. Changing one of the two functions means changing the other.
    lpPerformanceCount->QuadPart = static_cast<LONGLONG>(sim::clock()->nowNanoseconds() / 100u);
    return TRUE;
}

ULONGLONG WINAPI GetTickCount64() { return sim::clock()->nowNanoseconds() / 1000000u; }
// Keeps the low 32 bits, so the value wraps to 0 after about 49.7 days; GetTickCount64 does not.
DWORD WINAPI GetTickCount() { return static_cast<DWORD>(GetTickCount64()); }

DWORD WINAPI GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }
DWORD WINAPI GetCurrentThreadId() { return static_cast<DWORD>(syscall(SYS_gettid)); }

// ---- Memory ----------------------------------------------------------------------------------

HLOCAL WINAPI LocalAlloc(UINT uFlags, SIZE_T uBytes) {
    // A request for zero bytes is raised to one, because malloc and calloc may answer null for
    // zero and that would look like running out of memory.
    void* p = (uFlags & LMEM_ZEROINIT) != 0 ? std::calloc(1, uBytes == 0 ? 1 : uBytes)
                                            : std::malloc(uBytes == 0 ? 1 : uBytes);
    if (p == nullptr) return sim::kernel::fail(ERROR_NOT_ENOUGH_MEMORY, HLOCAL{nullptr});
    return p;
}

HLOCAL WINAPI LocalFree(HLOCAL hMem) {
    // Freeing null does nothing, and the null return is how LocalFree reports success.
    std::free(hMem);
    return nullptr;
}

HANDLE WINAPI GetProcessHeap() {
    // One process heap; its handle only has to be a stable non-null value.
    static int heap;
    return &heap;
}

namespace {
std::atomic<bool> failHeapAllocations{false};
}  // namespace

// Affects HeapAlloc alone; LocalAlloc goes on working. The setting stays until it is called again
// with false.
void sim::setHeapAllocationFailure(bool fail) { failHeapAllocations.store(fail); }

LPVOID WINAPI HeapAlloc(HANDLE hHeap, DWORD dwFlags, SIZE_T dwBytes) {
    if (hHeap != GetProcessHeap()) return sim::kernel::fail(ERROR_INVALID_HANDLE, LPVOID{nullptr});
    // The simulated failure leaves the last error as it was, unlike a real shortage, where
    // LocalAlloc sets ERROR_NOT_ENOUGH_MEMORY.
    if (failHeapAllocations.load()) return nullptr;
    return LocalAlloc((dwFlags & HEAP_ZERO_MEMORY) != 0 ? LMEM_ZEROINIT : LMEM_FIXED, dwBytes);
}

BOOL WINAPI HeapFree(HANDLE hHeap, DWORD, LPVOID lpMem) {
    if (hHeap != GetProcessHeap()) return sim::kernel::fail(ERROR_INVALID_HANDLE, FALSE);
    // Matches HeapAlloc, whose blocks come from malloc or calloc through LocalAlloc.
    std::free(lpMem);
    return TRUE;
}
