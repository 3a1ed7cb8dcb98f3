// The simulated kernel's object table and the helpers every call shares.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/win/errors.h"
#include "platform/win/types.h"

void SetLastError(DWORD dwErrCode);

namespace sim::kernel {

// Anything a handle can name: device and file handles, events, libraries, registry keys,
// device-information sets.
class Object {
public:
    virtual ~Object() = default;
    // Called once when the last handle is closed.
    virtual void closed() {}
};

// Handles are never reused, so a stale handle is always invalid instead of naming a newer object.
HANDLE insert(std::shared_ptr<Object> object);
std::shared_ptr<Object> lookup(HANDLE handle);
// Removes the handle; false when it was not open.
bool remove(HANDLE handle);

// An object that WaitForSingleObject can wait for: WAIT_OBJECT_0, WAIT_ABANDONED, WAIT_TIMEOUT,
// or WAIT_FAILED with the thread's last error set.
class Waitable : public Object {
public:
    virtual DWORD wait(DWORD milliseconds) = 0;
};

template <class T>
std::shared_ptr<T> lookupAs(HANDLE handle) {
    return std::dynamic_pointer_cast<T>(lookup(handle));
}

// Sets the thread's last error and returns the failure value given, for one-line failures.
template <class R>
R fail(DWORD error, R result) {
    ::SetLastError(error);
    return result;
}

// Lower-case copy (ASCII), for the case-insensitive names Windows compares.
std::string lower(std::string text);
bool equalsIgnoreCase(const std::string& a, const std::string& b);

// Copies text with its terminator into a caller's buffer of `size` characters, the way the
// Get*DirectoryA/GetModuleFileNameA family does: on success the length without terminator, else
// the size needed (with terminator) and nothing written.
UINT copyOutText(const std::string& text, char* buffer, UINT size);

// A driver date "YYYY-MM-DD" as a FILETIME's 100-nanosecond intervals since 1601-01-01; nothing
// when it is no day of the calendar ("2021-13-45") or falls before 1601, where FILETIME starts.
std::optional<ULONGLONG> driverDateTicks(const std::string& date);

// Whether the simulated system has error texts (FormatMessageA) in that language.
bool hasMessageTexts(DWORD language);

}  // namespace sim::kernel
