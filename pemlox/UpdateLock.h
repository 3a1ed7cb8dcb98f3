#pragma once

#include "platform/win/types.h"

namespace pemlox::ssd {

// The machine-wide lock of firmware updates: while one `load` updates drives, another one on
// the same machine must not start downloading to the same drives. Taken without waiting when
// built, released when destroyed.
class UpdateLock {
public:
    UpdateLock();
    ~UpdateLock();
    UpdateLock(const UpdateLock&) = delete;
    UpdateLock& operator=(const UpdateLock&) = delete;

    // True when another process holds the lock.
    bool heldElsewhere() const { return busy; }

private:
    HANDLE mutex = nullptr;
    bool owned = false;
    bool busy = false;
};

}  // namespace pemlox::ssd
