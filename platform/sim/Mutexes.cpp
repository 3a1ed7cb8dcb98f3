// Named mutexes, shared by every process that runs on the same simulated machine.
//
// A mutex of a machine read from a file is a lock file beside that file, locked with open file
// description locks, which the kernel drops when a process ends however it ends:
//   byte 0  ownership: held exclusively by the process whose thread owns the mutex;
//   byte 1  existence: held shared by every process with a handle open, so that a process can
//           tell a mutex that exists elsewhere from a name nobody has opened.
// The owner writes its process id into the file and clears it on release; an owner that went
// away without releasing leaves it behind, and a waiter that then takes the mutex is told that
// it was abandoned, as Windows tells it. A machine built in code has no file: its mutexes are the
// process's own.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/sim/Sim.h"
#include "platform/sim/internal/Kernel.h"
#include "platform/win/kernel.h"

using sim::kernel::fail;

namespace {

constexpr off_t kOwnershipByte = 0;
constexpr off_t kExistenceByte = 1;

// F_OFD_SETLK(W) on one byte; false with errno set when it could not be had.
bool lockByte(int fd, short type, off_t byte, bool waitForIt) {
    struct flock request {};
    request.l_type = type;
    request.l_whence = SEEK_SET;
    request.l_start = byte;
    request.l_len = 1;
    return ::fcntl(fd, waitForIt ? F_OFD_SETLKW : F_OFD_SETLK, &request) == 0;
}

DWORD errorOf(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR: return ERROR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EROFS: return ERROR_ACCESS_DENIED;
        case EMFILE:
        case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
        default: return ERROR_GEN_FAILURE;
    }
}

// A lock file that cannot be opened says nothing about who holds the mutex: the name stands for
// an object the machine could not make, never for one that another run holds.
DWORD lockFileError(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR: return ERROR_PATH_NOT_FOUND;
        case EMFILE:
        case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
        default: return ERROR_NO_SYSTEM_RESOURCES;
    }
}

// The lock file of a mutex, made so that every user of the machine can open it, as every
// session can open a global mutex: its mode is set after creation, whatever the umask. The file
// is truncated and written, so what stands under its name must be a lock file and nothing else:
// a symbolic link would turn that onto a file of the link's choosing, a second hard link onto
// the file it shares, a device or a pipe onto whatever reads it. Any of them ends the run,
// naming the file, before anything was written.
[[noreturn]] void refuseLockFile(const std::string& file, const std::string& what) {
    std::cerr << "simulated machine: lock file " << file << " is " << what << "; a lock file is used only when it is a "
              << "regular file with one link, and this one is left as it is" << std::endl;
    std::fflush(nullptr);
    std::_Exit(78);
}

int openLockFile(const std::string& file) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Not held open waiting, whatever a planted name is (a pipe without a reader, a device).
        int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
        if (fd >= 0) {
            [[maybe_unused]] const int shared = ::fchmod(fd, 0666);
            return fd;
        }
        if (errno == EEXIST) fd = ::open(file.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            struct stat st {};
            if (::fstat(fd, &st) != 0) {
                const int error = errno;
                ::close(fd);
                errno = error;
                return -1;
            }
            if (!S_ISREG(st.st_mode)) refuseLockFile(file, "not a regular file");
            if (st.st_nlink != 1) refuseLockFile(file, "a file with " + std::to_string(st.st_nlink) + " links");
            return fd;
        }
        if (errno == ELOOP) refuseLockFile(file, "a symbolic link");
        // A pipe without a reader or a device without its driver cannot even be opened.
        if (errno == ENXIO || errno == ENODEV) refuseLockFile(file, "not a regular file");
        // Removed between the two opens by a run that cleaned up: try again.
        if (errno != ENOENT) return -1;
    }
    return -1;
}

// One mutex as this process sees it, shared by all its handles to the same name.
class MutexState {
public:
    explicit MutexState(int fd) : fd_(fd) {}
    ~MutexState() {
        if (fd_ >= 0) ::close(fd_);  // drops both locks
    }
    MutexState(const MutexState&) = delete;
    MutexState& operator=(const MutexState&) = delete;

    DWORD wait(DWORD milliseconds) {
        const DWORD self = GetCurrentThreadId();
        // The other party may be another process running on the wall clock, so the wait is
        // measured on it and not on the machine's clock.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        for (;;) {
            {
                std::lock_guard<std::mutex> guard(lock_);
                if (owner_ == self) {
                    ++recursion_;
                    return WAIT_OBJECT_0;
                }
                if (owner_ == 0) {
                    if (fd_ < 0) return take(self, false);
                    if (lockByte(fd_, F_WRLCK, kOwnershipByte, false)) return take(self, leftByAnOwner());
                    if (errno != EAGAIN && errno != EACCES) return fail(errorOf(errno), WAIT_FAILED);
                }
            }
            if (milliseconds != INFINITE && std::chrono::steady_clock::now() >= deadline) return WAIT_TIMEOUT;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    BOOL release() {
        std::lock_guard<std::mutex> guard(lock_);
        if (owner_ != GetCurrentThreadId()) return fail(ERROR_NOT_OWNER, FALSE);
        if (--recursion_ == 0) {
            owner_ = 0;
            if (fd_ >= 0) {
                [[maybe_unused]] const int cleared = ::ftruncate(fd_, 0);
                lockByte(fd_, F_UNLCK, kOwnershipByte, false);
            }
        }
        SetLastError(ERROR_SUCCESS);
        return TRUE;
    }

private:
    DWORD take(DWORD self, bool abandoned) {
        owner_ = self;
        recursion_ = 1;
        if (fd_ >= 0) {
            const std::string pid = std::to_string(::getpid()) + "\n";
            [[maybe_unused]] const int cleared = ::ftruncate(fd_, 0);
            [[maybe_unused]] const ssize_t written = ::pwrite(fd_, pid.data(), pid.size(), 0);
        }
        return abandoned ? WAIT_ABANDONED : WAIT_OBJECT_0;
    }

    bool leftByAnOwner() const {
        struct stat st {};
        return ::fstat(fd_, &st) == 0 && st.st_size > 0;
    }

    std::mutex lock_;
    int fd_;
    DWORD owner_ = 0;  // thread id; 0 while nobody owns it
    unsigned recursion_ = 0;
};

class MutexHandle : public sim::kernel::Waitable {
public:
    MutexHandle(std::shared_ptr<MutexState> state, std::string name) : state(std::move(state)), name(std::move(name)) {}
    DWORD wait(DWORD milliseconds) override {
        if (!name.empty()) {
            if (DWORD fault = sim::current()->takeFault("WaitForSingleObject", name)) return fail(fault, WAIT_FAILED);
        }
        return state->wait(milliseconds);
    }
    std::shared_ptr<MutexState> state;
    std::string name;  // as the caller gave it, for the machine's faults; "" for an unnamed mutex
};

std::mutex namesLock;
std::map<std::string, std::weak_ptr<MutexState>>& byName() {
    static auto* names = new std::map<std::string, std::weak_ptr<MutexState>>;
    return *names;
}

// The name in the session's namespace ("Local\\" is the session's own), or "" for a name that
// Windows would refuse: another backslash names an object directory that does not exist.
std::string canonicalName(const std::string& name) {
    std::string canonical = name;
    if (canonical.rfind("Global\\", 0) != 0) {
        if (canonical.rfind("Local\\", 0) != 0) canonical = "Local\\" + canonical;
    }
    const auto separator = canonical.find('\\');
    if (canonical.find('\\', separator + 1) != std::string::npos || separator + 1 == canonical.size()) return {};
    return canonical;
}

// The lock file of a name on the installed machine; "" for a machine without a file.
std::string lockFileOf(const std::string& canonical) {
    std::string machineFile = sim::current()->file();
    if (machineFile.empty()) return {};
    // Processes that name the same machine file differently share its mutexes.
    char real[PATH_MAX];
    if (::realpath(machineFile.c_str(), real) != nullptr) machineFile = real;
    std::string safe;
    for (char c : canonical) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
        safe += plain ? c : '_';
    }
    return machineFile + "." + safe + ".lock";
}

enum class Opening { CreateOrOpen, OpenExisting };

// The process's state for the name, joined or made; `existed` says whether any process had it
// open already. Null with the last error set when it cannot be had.
std::shared_ptr<MutexState> stateOf(const std::string& canonical, Opening opening, bool& existed) {
    std::lock_guard<std::mutex> guard(namesLock);
    if (auto known = byName()[canonical].lock()) {
        existed = true;
        return known;
    }
    const std::string file = lockFileOf(canonical);
    int fd = -1;
    existed = false;
    if (!file.empty()) {
        fd = openLockFile(file);
        if (fd < 0) return fail(lockFileError(errno), std::shared_ptr<MutexState>());
        if (lockByte(fd, F_WRLCK, kExistenceByte, false)) {
            // Nobody has it open: whatever an earlier owner left in the file is history.
            [[maybe_unused]] const int cleared = ::ftruncate(fd, 0);
        } else if (errno == EAGAIN || errno == EACCES) {
            existed = true;
        } else {
            const DWORD error = errorOf(errno);
            ::close(fd);
            return fail(error, std::shared_ptr<MutexState>());
        }
        if (!existed && opening == Opening::OpenExisting) {
            ::close(fd);
            return fail(ERROR_FILE_NOT_FOUND, std::shared_ptr<MutexState>());
        }
        // Converting the exclusive hold, or joining the others, is a shared hold from now on.
        lockByte(fd, F_RDLCK, kExistenceByte, true);
    } else if (opening == Opening::OpenExisting) {
        return fail(ERROR_FILE_NOT_FOUND, std::shared_ptr<MutexState>());
    }
    auto state = std::make_shared<MutexState>(fd);
    byName()[canonical] = state;
    return state;
}

}  // namespace

HANDLE WINAPI CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL bInitialOwner, LPCSTR lpName) {
    const std::string name = lpName == nullptr ? "" : lpName;
    if (!name.empty()) {
        if (DWORD fault = sim::current()->takeFault("CreateMutexA", name)) return fail(fault, HANDLE{nullptr});
    }
    std::shared_ptr<MutexState> state;
    bool existed = false;
    if (lpName == nullptr || lpName[0] == 0) {
        state = std::make_shared<MutexState>(-1);
    } else {
        const std::string canonical = canonicalName(lpName);
        if (canonical.empty()) return fail(ERROR_PATH_NOT_FOUND, HANDLE{nullptr});
        state = stateOf(canonical, Opening::CreateOrOpen, existed);
        if (!state) return nullptr;
    }
    // Windows gives initial ownership only to the creator of the mutex.
    if (bInitialOwner != FALSE && !existed) state->wait(0);
    HANDLE handle = sim::kernel::insert(std::make_shared<MutexHandle>(state, name));
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

HANDLE WINAPI OpenMutexA(DWORD, BOOL, LPCSTR lpName) {
    if (lpName == nullptr || lpName[0] == 0) return fail(ERROR_INVALID_PARAMETER, HANDLE{nullptr});
    const std::string canonical = canonicalName(lpName);
    if (canonical.empty()) return fail(ERROR_PATH_NOT_FOUND, HANDLE{nullptr});
    bool existed = false;
    std::shared_ptr<MutexState> state = stateOf(canonical, Opening::OpenExisting, existed);
    if (!state) return nullptr;
    SetLastError(ERROR_SUCCESS);
    return sim::kernel::insert(std::make_shared<MutexHandle>(state, lpName));
}

BOOL WINAPI ReleaseMutex(HANDLE hMutex) {
    auto handle = sim::kernel::lookupAs<MutexHandle>(hMutex);
    if (!handle) return fail(ERROR_INVALID_HANDLE, FALSE);
    return handle->state->release();
}
