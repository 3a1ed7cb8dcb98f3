#include "pemlox/UpdateLock.h"

#include "dravo/core/Logging.h"
#include "platform/win/kernel.h"

namespace pemlox::ssd {

namespace {

// In the global namespace, so that runs in other sessions (another user, a remote console)
// meet the same lock.
constexpr char MUTEX_NAME[] = "Global\\vantrel.FirmwareUpdate";

}  // namespace

UpdateLock::UpdateLock()
{
    mutex = CreateMutexA(nullptr, FALSE, MUTEX_NAME);
    if (mutex == nullptr) {
        const DWORD error = GetLastError();
        // A global mutex that another user's run created cannot be opened by this one.
        busy = error == ERROR_ACCESS_DENIED;
        if (!busy) {
            DRAVO_LOG(error) << "The firmware update lock could not be created (error " << error
                             << "); the update runs without it";
        }
        return;
    }
    switch (WaitForSingleObject(mutex, 0)) {
        case WAIT_OBJECT_0: owned = true; break;
        case WAIT_ABANDONED:
            // Its holder ended without releasing it; the drives it was updating may have been
            // left mid-update, and updating them again is what the user wants now.
            DRAVO_LOG(warning) << "The firmware update lock was abandoned by an earlier run";
            owned = true;
            break;
        case WAIT_TIMEOUT: busy = true; break;
        default:
            DRAVO_LOG(error) << "The firmware update lock could not be taken (error " << GetLastError()
                             << "); the update runs without it";
            break;
    }
}

UpdateLock::~UpdateLock()
{
    if (owned) {
        ReleaseMutex(mutex);
    }
    if (mutex != nullptr) {
        CloseHandle(mutex);
    }
}

}  // namespace pemlox::ssd
