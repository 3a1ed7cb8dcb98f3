// CreateFileA, DeviceIoControl, ReadFile, WriteFile and the overlapped-I/O calls, over the
// machine's device namespace and the host's files.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
#include <cstring>
#include <vector>

#include "platform/sim/internal/Handles.h"
#include "platform/sim/internal/MachineImpl.h"
#include "platform/win/kernel.h"

using sim::kernel::DeviceHandle;
using sim::kernel::fail;
using sim::kernel::FileHandle;

namespace sim::kernel {

// The handle table calls this after the handle has left it. The descriptor is closed only when
// this object owns it, as openHostFile's handles do; a handle made with owned false leaves the
// descriptor open for whoever supplied it.
void FileHandle::closed() {
    if (owned) ::close(fd);
}

}  // namespace sim::kernel

namespace {

// Searching with rfind from position 0 can match only at the very start, so this is a prefix test.
// "\\.\PhysicalDrive0" counts as a device, while a path with "\\.\" further in goes to the host's
// files.
bool isDeviceNamespace(const std::string& path) {
    return path.rfind("\\\\.\\", 0) == 0 || path.rfind("\\\\?\\", 0) == 0;
}

// Callers must pass errno straight after the failing call, before anything else can overwrite it.
// Several causes share one Windows code, and an errno not listed, EIO for example, becomes
// ERROR_GEN_FAILURE.
DWORD errnoToWindows(int error) {
    switch (error) {
        case ENOENT: return ERROR_FILE_NOT_FOUND;
        case ENOTDIR: return ERROR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EROFS: return ERROR_ACCESS_DENIED;
        case EEXIST: return ERROR_FILE_EXISTS;
        case EMFILE:
        case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
        case ENAMETOOLONG: return ERROR_INVALID_NAME;
        case EISDIR: return ERROR_ACCESS_DENIED;
        case ENOSPC: return ERROR_WRITE_FAULT;
        case EINVAL: return ERROR_INVALID_PARAMETER;
        default: return ERROR_GEN_FAILURE;
    }
}

// Turns the Windows access and disposition into open() flags. GENERIC_ALL counts as both read and
// write, and an access with neither bit opens read-only. CREATE_ALWAYS with GENERIC_WRITE, for
// example, gives O_WRONLY | O_CREAT | O_TRUNC. Failures return INVALID_HANDLE_VALUE, not null.
HANDLE openHostFile(const std::string& path, DWORD access, DWORD disposition, DWORD flags) {
    int mode = 0;
    bool read = (access & (GENERIC_READ | GENERIC_ALL)) != 0;
    bool write = (access & (GENERIC_WRITE | GENERIC_ALL)) != 0;
    mode = read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY;
    switch (disposition) {
        case CREATE_NEW: mode |= O_CREAT | O_EXCL; break;
        case CREATE_ALWAYS: mode |= O_CREAT | O_TRUNC; break;
        case OPEN_EXISTING: break;
        case OPEN_ALWAYS: mode |= O_CREAT; break;
        case TRUNCATE_EXISTING:
            // Truncating needs write access, so the request is refused here before open() can
            // touch the file.
            if (!write) return fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
            mode |= O_TRUNC;
            break;
        default: return fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
    }
    // O_CLOEXEC keeps the descriptor from leaking into programs this process starts. The mode 0644
    // matters only when open() creates the file.
    int fd = ::open(path.c_str(), mode | O_CLOEXEC, 0644);
    if (fd < 0) return fail(errnoToWindows(errno), INVALID_HANDLE_VALUE);
    return sim::kernel::insert(std::make_shared<FileHandle>(fd, true, (flags & FILE_FLAG_OVERLAPPED) != 0));
}

// An overlapped request reports its outcome in the OVERLAPPED block and sets the event. By
// default it answers ERROR_IO_PENDING as a storage driver that queues every request does, so
// callers exercise their GetOverlappedResult road; a device may choose another completion.
void finishOverlapped(const sim::IoResult& result, LPOVERLAPPED overlapped) {
    // The order matters: GetOverlappedResult polls Internal and reads InternalHigh once the state
    // is no longer pending, so the byte count must be in place before the status is stored. The
    // event comes last, so that a woken waiter finds the finished state.
    overlapped->InternalHigh = result.bytes;
    std::atomic_ref<ULONG_PTR>(overlapped->Internal).store(result.error);
    if (overlapped->hEvent != nullptr) sim::kernel::signalEvent(overlapped->hEvent);
}

// Turns a device or file result into what the Windows caller sees: return value, last error, byte
// count and OVERLAPPED block. Without an OVERLAPPED the completion kind plays no part, and the
// result is reported directly.
BOOL complete(const sim::IoResult& result, LPDWORD bytes, LPOVERLAPPED overlapped) {
    if (overlapped == nullptr) {
        if (bytes != nullptr) *bytes = result.bytes;
        if (result.error != ERROR_SUCCESS) return fail(result.error, FALSE);
        return TRUE;
    }
    // Windows resets the event when the request starts.
    if (overlapped->hEvent != nullptr) sim::kernel::resetEventObject(overlapped->hEvent);
    switch (result.completion) {
        // The request has no outcome yet. STATUS_PENDING must be stored before attach(), because
        // attach() finishes the request on the spot if it was already released or cancelled; the
        // other order would overwrite that outcome and leave the request pending for good.
        case sim::IoCompletion::Held:
            if (bytes != nullptr) *bytes = 0;
            std::atomic_ref<ULONG_PTR>(overlapped->Internal).store(STATUS_PENDING);
            overlapped->InternalHigh = 0;
            if (result.held) result.held->attach(overlapped);
            return fail(ERROR_IO_PENDING, FALSE);
        // The outcome is already in the block, but the caller is told ERROR_IO_PENDING even when
        // the request failed. The error then shows up only through GetOverlappedResult.
        case sim::IoCompletion::Deferred:
            if (bytes != nullptr) *bytes = 0;
            finishOverlapped(result, overlapped);
            return fail(ERROR_IO_PENDING, FALSE);
        // The call itself reports the outcome, TRUE or the error, and the block and event are
        // filled in as well for callers that look there.
        case sim::IoCompletion::Immediate:
            if (bytes != nullptr) *bytes = result.bytes;
            finishOverlapped(result, overlapped);
            if (result.error != ERROR_SUCCESS) return fail(result.error, FALSE);
            SetLastError(ERROR_SUCCESS);
            return TRUE;
        case sim::IoCompletion::Queued:
            break;
    }
    // Queued requests differ from deferred ones in how they fail: an error is returned by the call
    // at once and the event stays unsignalled. A successful 512-byte write sets the count to 512,
    // signals the event and returns FALSE with ERROR_IO_PENDING; GetOverlappedResult then finds
    // status 0 and 512 bytes.
    if (bytes != nullptr) *bytes = result.bytes;
    overlapped->Internal = result.error;
    overlapped->InternalHigh = result.bytes;
    if (result.error != ERROR_SUCCESS) return fail(result.error, FALSE);
    if (overlapped->hEvent != nullptr) sim::kernel::signalEvent(overlapped->hEvent);
    return fail(ERROR_IO_PENDING, FALSE);
}

// An OVERLAPPED carries its own offset in two halves: OffsetHigh 1 and Offset 0x200 give
// 0x100000200. Without one the handle's running position applies, which ReadFile and WriteFile
// move on afterwards.
ULONGLONG requestOffset(const DeviceHandle& h, LPOVERLAPPED overlapped) {
    if (overlapped != nullptr)
        return static_cast<ULONGLONG>(overlapped->Offset) | (static_cast<ULONGLONG>(overlapped->OffsetHigh) << 32);
    return h.position;
}

}  // namespace

HANDLE WINAPI CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode, LPSECURITY_ATTRIBUTES,
                          DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes, HANDLE) {
    // A null name and an empty one are refused alike, before the string is built from the pointer.
    if (lpFileName == nullptr || lpFileName[0] == 0) return fail(ERROR_PATH_NOT_FOUND, INVALID_HANDLE_VALUE);
    std::string path = lpFileName;
    if (!isDeviceNamespace(path)) return openHostFile(path, dwDesiredAccess, dwCreationDisposition, dwFlagsAndAttributes);

    auto machine = sim::current();
    // The injected fault is taken before the device is looked up, so a test can make an open fail
    // with a chosen code even for a path that has no device.
    if (DWORD fault = machine->takeFault("open", path)) return fail(fault, INVALID_HANDLE_VALUE);
    auto device = machine->device(path);
    // A device that is known to the machine but not present now is reported just like one that
    // does not exist.
    if (!device || !machine->present(path)) return fail(ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
    // A device can only be opened, not created or truncated, so the creating and truncating
    // dispositions are refused. OPEN_ALWAYS passes because the device is known to exist by now.
    if (dwCreationDisposition != OPEN_EXISTING && dwCreationDisposition != OPEN_ALWAYS)
        return fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
    DWORD refused;
    {
        // The device decides on access and sharing under its I/O lock, the same lock that its
        // reads, writes and control requests take. The lock is released before the handle is
        // built.
        std::lock_guard<std::mutex> guard(device->ioLock());
        refused = device->open(dwDesiredAccess, dwShareMode);
    }
    if (refused != ERROR_SUCCESS) return fail(refused, INVALID_HANDLE_VALUE);
    auto handle = std::make_shared<DeviceHandle>();
    handle->machine = machine;
    handle->device = device;
    handle->path = path;
    handle->overlapped = (dwFlagsAndAttributes & FILE_FLAG_OVERLAPPED) != 0;
    handle->access = dwDesiredAccess;
    SetLastError(ERROR_SUCCESS);
    // Counted once for each successful open; DeviceHandle::closed() takes the count off again.
    // Earlier returns leave the count alone, so a refused open does not show up in
    // openDeviceHandles().
    sim::kernel::countOpened(path);
    return sim::kernel::insert(handle);
}

BOOL WINAPI DeviceIoControl(HANDLE hDevice, DWORD dwIoControlCode, LPVOID lpInBuffer, DWORD nInBufferSize,
                            LPVOID lpOutBuffer, DWORD nOutBufferSize, LPDWORD lpBytesReturned,
                            LPOVERLAPPED lpOverlapped) {
    auto object = sim::kernel::lookup(hDevice);
    auto h = std::dynamic_pointer_cast<DeviceHandle>(object);
    // A live handle of another kind, such as a host file or an event, gives
    // ERROR_INVALID_FUNCTION; a value that is not in the table gives ERROR_INVALID_HANDLE.
    if (!h) return fail(object ? ERROR_INVALID_FUNCTION : ERROR_INVALID_HANDLE, FALSE);
    if ((lpInBuffer == nullptr && nInBufferSize != 0) || (lpOutBuffer == nullptr && nOutBufferSize != 0))
        return fail(ERROR_NOACCESS, FALSE);
    // Without an OVERLAPPED the request completes before the call returns, also on a handle
    // opened for overlapped I/O: the storage drivers finish pass-through requests in place,
    // and the toolkit relies on that when it shares one handle with its block transfers.
    if (lpOverlapped == nullptr && lpBytesReturned == nullptr) return fail(ERROR_INVALID_PARAMETER, FALSE);
    // The fault is matched on the control code as well as the path, and it strikes before the
    // driver sees the request. It is returned directly, so neither the OVERLAPPED block nor its
    // event is touched.
    if (DWORD fault = h->machine->takeFault("ioctl", h->path, dwIoControlCode)) {
        if (lpBytesReturned != nullptr) *lpBytesReturned = 0;
        return fail(fault, FALSE);
    }
    // The driver sees a copy of the input: METHOD_BUFFERED callers often pass one buffer for
    // both directions, and the answer must not destroy the request while it is read.
    std::vector<BYTE> input(static_cast<const BYTE*>(lpInBuffer), static_cast<const BYTE*>(lpInBuffer) + nInBufferSize);
    sim::IoResult result;
    {
        std::lock_guard<std::mutex> guard(h->device->ioLock());
        result = h->device->deviceIoControl(dwIoControlCode, input,
                                            std::span<BYTE>(static_cast<BYTE*>(lpOutBuffer), nOutBufferSize));
    }
    if (result.completion == sim::IoCompletion::Held && result.held) {
        // A request the driver keeps until an event: outside the device's lock, so that other
        // requests (the event's own, a reset) still reach the driver meanwhile.
        auto held = result.held;
        // Tracking lets CancelIoEx find the request. A synchronous one is listed with a null
        // OVERLAPPED, so only a cancel-all call, which passes null, reaches it.
        h->track(held, lpOverlapped);
        if (lpOverlapped != nullptr) return complete(result, lpBytesReturned, lpOverlapped);
        // Blocks this thread until another one releases or cancels the request. A cancelled
        // request comes back here with ERROR_OPERATION_ABORTED and zero bytes.
        sim::IoResult done = held->wait();
        h->untrack(held);
        // The count given to the caller must not exceed its buffer, whatever the driver claims:
        // 600 bytes reported for a 512-byte buffer become 512.
        if (done.bytes > nOutBufferSize) done.bytes = nOutBufferSize;
        done.completion = sim::IoCompletion::Queued;
        done.held.reset();
        return complete(done, lpBytesReturned, nullptr);
    }
    if (result.bytes > nOutBufferSize) result.bytes = nOutBufferSize;
    // Other control requests complete when the driver answers.
    result.completion = sim::IoCompletion::Queued;
    result.held.reset();
    return complete(result, lpBytesReturned, lpOverlapped);
}

BOOL WINAPI ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
                     LPOVERLAPPED lpOverlapped) {
    auto object = sim::kernel::lookup(hFile);
    if (lpBuffer == nullptr && nNumberOfBytesToRead != 0) return fail(ERROR_NOACCESS, FALSE);
    if (auto f = std::dynamic_pointer_cast<FileHandle>(object)) {
        // With an OVERLAPPED, pread takes the offset from the block and leaves the descriptor's
        // own position alone; plain read uses that position and moves it. At end of file both give
        // 0, which is reported as success with zero bytes.
        ssize_t n = lpOverlapped != nullptr
                        ? ::pread(f->fd, lpBuffer, nNumberOfBytesToRead,
                                  static_cast<off_t>(lpOverlapped->Offset | (static_cast<ULONGLONG>(lpOverlapped->OffsetHigh) << 32)))
                        : ::read(f->fd, lpBuffer, nNumberOfBytesToRead);
        if (n < 0) return complete({errnoToWindows(errno), 0}, lpNumberOfBytesRead, lpOverlapped);
        return complete({ERROR_SUCCESS, static_cast<DWORD>(n)}, lpNumberOfBytesRead, lpOverlapped);
    }
    auto h = std::dynamic_pointer_cast<DeviceHandle>(object);
    if (!h) return fail(ERROR_INVALID_HANDLE, FALSE);
    // Reads and writes on a handle opened for overlapped I/O must bring an OVERLAPPED.
    // DeviceIoControl is more lenient and completes such a call in place.
    if (h->overlapped && lpOverlapped == nullptr) return fail(ERROR_INVALID_PARAMETER, FALSE);
    // Unlike an open fault, this one goes through complete(), so a caller with an OVERLAPPED gets
    // it the way a device error would arrive. The position does not move.
    if (DWORD fault = h->machine->takeFault("read", h->path))
        return complete({fault, 0}, lpNumberOfBytesRead, lpOverlapped);
    sim::IoResult result;
    {
        std::lock_guard<std::mutex> guard(h->device->ioLock());
        result = h->device->read(requestOffset(*h, lpOverlapped),
                                 std::span<BYTE>(static_cast<BYTE*>(lpBuffer), nNumberOfBytesToRead));
    }
    // Clamping comes before the position update, so the position cannot advance by more than was
    // asked for.
    if (result.bytes > nNumberOfBytesToRead) result.bytes = nNumberOfBytesToRead;
    if (lpOverlapped == nullptr) h->position += result.bytes;
    // The request is listed before complete() attaches the block, so by the time the caller sees
    // ERROR_IO_PENDING, CancelIoEx can already find it.
    if (result.completion == sim::IoCompletion::Held && result.held && lpOverlapped != nullptr)
        h->track(result.held, lpOverlapped);
    return complete(result, lpNumberOfBytesRead, lpOverlapped);
}

// Follows the same path as ReadFile: host files go to pwrite or write, devices through fault
// injection, the device lock, clamping and complete().
BOOL WINAPI WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
                      LPOVERLAPPED lpOverlapped) {
    auto object = sim::kernel::lookup(hFile);
    if (lpBuffer == nullptr && nNumberOfBytesToWrite != 0) return fail(ERROR_NOACCESS, FALSE);
    if (auto f = std::dynamic_pointer_cast<FileHandle>(object)) {
        ssize_t n = lpOverlapped != nullptr
                        ? ::pwrite(f->fd, lpBuffer, nNumberOfBytesToWrite,
                                   static_cast<off_t>(lpOverlapped->Offset | (static_cast<ULONGLONG>(lpOverlapped->OffsetHigh) << 32)))
                        : ::write(f->fd, lpBuffer, nNumberOfBytesToWrite);
        if (n < 0) return complete({errnoToWindows(errno), 0}, lpNumberOfBytesWritten, lpOverlapped);
        return complete({ERROR_SUCCESS, static_cast<DWORD>(n)}, lpNumberOfBytesWritten, lpOverlapped);
    }
    auto h = std::dynamic_pointer_cast<DeviceHandle>(object);
    if (!h) return fail(ERROR_INVALID_HANDLE, FALSE);
    if (h->overlapped && lpOverlapped == nullptr) return fail(ERROR_INVALID_PARAMETER, FALSE);
    // The access asked for in CreateFileA is enforced here, before a fault is used up and before
    // the device is reached.
    if ((h->access & (GENERIC_WRITE | GENERIC_ALL)) == 0) return fail(ERROR_ACCESS_DENIED, FALSE);
    if (DWORD fault = h->machine->takeFault("write", h->path))
        return complete({fault, 0}, lpNumberOfBytesWritten, lpOverlapped);
    sim::IoResult result;
    {
        std::lock_guard<std::mutex> guard(h->device->ioLock());
        result = h->device->write(requestOffset(*h, lpOverlapped),
                                  std::span<const BYTE>(static_cast<const BYTE*>(lpBuffer), nNumberOfBytesToWrite));
    }
    if (result.bytes > nNumberOfBytesToWrite) result.bytes = nNumberOfBytesToWrite;
    if (lpOverlapped == nullptr) h->position += result.bytes;
    if (result.completion == sim::IoCompletion::Held && result.held && lpOverlapped != nullptr)
        h->track(result.held, lpOverlapped);
    return complete(result, lpNumberOfBytesWritten, lpOverlapped);
}

// Host files keep their position in the descriptor and use lseek; device handles keep it in the
// handle, where requestOffset() reads it.
BOOL WINAPI SetFilePointerEx(HANDLE hFile, LARGE_INTEGER liDistanceToMove, PLARGE_INTEGER lpNewFilePointer,
                             DWORD dwMoveMethod) {
    auto object = sim::kernel::lookup(hFile);
    if (auto f = std::dynamic_pointer_cast<FileHandle>(object)) {
        int whence = dwMoveMethod == FILE_BEGIN ? SEEK_SET : dwMoveMethod == FILE_CURRENT ? SEEK_CUR : SEEK_END;
        if (dwMoveMethod > FILE_END) return fail(ERROR_INVALID_PARAMETER, FALSE);
        off_t at = ::lseek(f->fd, static_cast<off_t>(liDistanceToMove.QuadPart), whence);
        // lseek answers EINVAL when the resulting position would be negative, since the method was
        // checked above; Windows has its own code for that.
        if (at < 0) return fail(errno == EINVAL ? ERROR_NEGATIVE_SEEK : errnoToWindows(errno), FALSE);
        if (lpNewFilePointer != nullptr) lpNewFilePointer->QuadPart = at;
        return TRUE;
    }
    auto h = std::dynamic_pointer_cast<DeviceHandle>(object);
    if (!h) return fail(ERROR_INVALID_HANDLE, FALSE);
    LONGLONG base;
    if (dwMoveMethod == FILE_BEGIN) base = 0;
    else if (dwMoveMethod == FILE_CURRENT) base = static_cast<LONGLONG>(h->position);
    else return fail(ERROR_INVALID_PARAMETER, FALSE);  // a raw device has no end to seek from
    // With the position at 4096, moving by -512 from FILE_CURRENT gives 3584. Moving by -8192
    // gives -4096, which is refused and leaves the position at 4096.
    LONGLONG at = base + liDistanceToMove.QuadPart;
    if (at < 0) return fail(ERROR_NEGATIVE_SEEK, FALSE);
    h->position = static_cast<ULONGLONG>(at);
    if (lpNewFilePointer != nullptr) lpNewFilePointer->QuadPart = at;
    return TRUE;
}

// Only host files have anything to sync; for other live handles the call succeeds without doing
// anything.
BOOL WINAPI FlushFileBuffers(HANDLE hFile) {
    auto object = sim::kernel::lookup(hFile);
    if (!object) return fail(ERROR_INVALID_HANDLE, FALSE);
    if (auto f = std::dynamic_pointer_cast<FileHandle>(object)) ::fsync(f->fd);
    return TRUE;
}

// Reports the outcome that complete() or a later HeldIo completion left in the OVERLAPPED block.
// The handle is only checked for being live; the result comes from the block alone.
BOOL WINAPI GetOverlappedResult(HANDLE hFile, LPOVERLAPPED lpOverlapped, LPDWORD lpNumberOfBytesTransferred, BOOL bWait) {
    if (!sim::kernel::lookup(hFile)) return fail(ERROR_INVALID_HANDLE, FALSE);
    if (lpOverlapped == nullptr || lpNumberOfBytesTransferred == nullptr) return fail(ERROR_INVALID_PARAMETER, FALSE);
    // Another thread may store the final status while this one polls, so the field is read
    // atomically, matching the atomic store in finishOverlapped().
    std::atomic_ref<ULONG_PTR> state(lpOverlapped->Internal);
    // The status decides, not the wake-up: after each wait Internal is read again, so an event
    // signalled for some other reason does not end the loop early. Without an event there is
    // nothing to wait on, and even a waiting caller gets ERROR_IO_INCOMPLETE.
    while (state.load() == STATUS_PENDING) {
        // Only a held request is still pending; the release signals its event.
        if (!bWait || lpOverlapped->hEvent == nullptr) return fail(ERROR_IO_INCOMPLETE, FALSE);
        WaitForSingleObject(lpOverlapped->hEvent, INFINITE);
    }
    *lpNumberOfBytesTransferred = static_cast<DWORD>(lpOverlapped->InternalHigh);
    if (lpOverlapped->Internal != ERROR_SUCCESS) return fail(static_cast<DWORD>(lpOverlapped->Internal), FALSE);
    return TRUE;
}

// A null OVERLAPPED cancels all requests held on this handle; otherwise only those started with
// that block. Requests that were already released or finished do not count, so the call may answer
// ERROR_NOT_FOUND although the block was once pending.
BOOL WINAPI CancelIoEx(HANDLE hFile, LPOVERLAPPED lpOverlapped) {
    auto object = sim::kernel::lookup(hFile);
    if (!object) return fail(ERROR_INVALID_HANDLE, FALSE);
    auto h = std::dynamic_pointer_cast<DeviceHandle>(object);
    // Only requests a driver holds are still in flight; everything else completed in its call.
    if (!h || h->cancelHeld(lpOverlapped) == 0) return fail(ERROR_NOT_FOUND, FALSE);
    return TRUE;
}

// ---- Held requests and open-handle counts ----------------------------------------------------

namespace sim {

// Release or cancellation may come before the block is attached. A request that is already done,
// as after an early cancel, writes its stored result now; one that was released but not carried
// out is finished now. Otherwise the block waits for release().
void HeldIo::attach(OVERLAPPED* overlapped) {
    std::lock_guard<std::mutex> guard(lock_);
    overlapped_ = overlapped;
    if (done_) finishOverlapped(result_, overlapped_);
    else if (released_) finish();
}

// The synchronous counterpart of attach(). Setting waiting_ tells a later release() that someone
// is there to receive the result; a release that came earlier is carried out at once. The
// condition variable gives up the lock while blocked, so release() and cancel() can get in.
IoResult HeldIo::wait() {
    std::unique_lock<std::mutex> guard(lock_);
    waiting_ = true;
    if (released_) finish();
    completed_.wait(guard, [this] { return done_; });
    return result_;
}

// Carries out the transfer only if a block is attached or a thread is waiting. Otherwise it just
// records the release, and attach() or wait() finishes the job.
void HeldIo::release() {
    std::lock_guard<std::mutex> guard(lock_);
    released_ = true;
    if (overlapped_ != nullptr || waiting_) finish();
}

bool HeldIo::released() const {
    std::lock_guard<std::mutex> guard(lock_);
    return released_;
}

// Can still be false after released() turns true, in the gap before a block or a waiting thread
// arrives.
bool HeldIo::finished() const {
    std::lock_guard<std::mutex> guard(lock_);
    return done_;
}

// Once a release is recorded the transfer will go ahead, so cancelling is refused even if it has
// not run yet. After a successful cancel, a later release() finds done_ set and does nothing.
bool HeldIo::cancel() {
    std::lock_guard<std::mutex> guard(lock_);
    if (done_ || released_) return false;
    completeWith(IoResult{ERROR_OPERATION_ABORTED, 0});
    return true;
}

// Call with lock_ held. The transfer runs under that lock, so it must not call back into this
// request, which would deadlock. The done_ check makes it run at most once; with no transfer set,
// a default result is used.
void HeldIo::finish() {
    if (done_) return;
    completeWith(transfer_ ? transfer_() : IoResult{});
}

// Call with lock_ held. The completion kind and the held pointer are cleared so that the stored
// result describes a finished request and cannot keep a held request alive through itself.
void HeldIo::completeWith(const IoResult& result) {
    done_ = true;
    result_ = result;
    result_.completion = IoCompletion::Queued;
    result_.held.reset();
    if (overlapped_ != nullptr) finishOverlapped(result_, overlapped_);
    completed_.notify_all();
}

namespace {
std::mutex handleCountLock;
// Callers hold handleCountLock. The map is allocated once and not destroyed, so handles closed
// during static destruction can still update it.
std::map<std::string, size_t>& handleCounts() {
    static auto* counts = new std::map<std::string, size_t>;
    return *counts;
}
}  // namespace

// Paths are lowered here as in countOpened(), so "\\.\PhysicalDrive0" and "\\.\PHYSICALDRIVE0"
// share one count. A path that was never opened gives 0.
size_t openDeviceHandles(const std::string& path) {
    std::lock_guard<std::mutex> guard(handleCountLock);
    auto it = handleCounts().find(kernel::lower(path));
    return it == handleCounts().end() ? 0 : it->second;
}

namespace kernel {

void countOpened(const std::string& path) {
    std::lock_guard<std::mutex> guard(handleCountLock);
    ++handleCounts()[lower(path)];
}

// The list holds weak references, so it does not keep a request alive. Dropping expired entries on
// each call stops the list from growing over a long series of requests.
void DeviceHandle::track(const std::shared_ptr<HeldIo>& request, const OVERLAPPED* overlapped) {
    std::lock_guard<std::mutex> guard(heldLock_);
    std::erase_if(held_, [](const auto& entry) { return entry.first.expired(); });
    held_.emplace_back(request, overlapped);
}

void DeviceHandle::untrack(const std::shared_ptr<HeldIo>& request) {
    std::lock_guard<std::mutex> guard(heldLock_);
    std::erase_if(held_, [&](const auto& entry) {
        auto live = entry.first.lock();
        return !live || live == request;
    });
}

// Live requests are gathered under heldLock_ but cancelled after it is released, because cancel()
// takes the request's own lock and may signal an event. The strong references keep them alive in
// between. Returns how many were really cancelled.
size_t DeviceHandle::cancelHeld(const OVERLAPPED* overlapped) {
    std::vector<std::shared_ptr<HeldIo>> list;
    {
        std::lock_guard<std::mutex> guard(heldLock_);
        for (const auto& [weak, attached] : held_)
            if (auto live = weak.lock(); live && (overlapped == nullptr || attached == overlapped)) list.push_back(live);
    }
    size_t cancelled = 0;
    for (auto& request : list) cancelled += request->cancel() ? 1 : 0;
    return cancelled;
}

void DeviceHandle::closed() {
    std::lock_guard<std::mutex> guard(handleCountLock);
    auto it = handleCounts().find(lower(path));
    // The check for a positive count keeps the unsigned value from wrapping round. An entry that
    // drops to zero stays in the map, which openDeviceHandles() reports the same as no entry.
    if (it != handleCounts().end() && it->second > 0) --it->second;
}

}  // namespace kernel
}  // namespace sim
