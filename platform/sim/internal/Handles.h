// Kernel objects behind file and device handles.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/sim/Sim.h"
#include "platform/sim/internal/Kernel.h"

namespace sim::kernel {

class DeviceHandle : public Object {
public:
    std::shared_ptr<Machine> machine;  // the machine the device belongs to stays alive
    std::shared_ptr<DeviceObject> device;
    std::string path;
    ULONGLONG position = 0;
    bool overlapped = false;
    DWORD access = 0;
    void closed() override;

    // Requests a driver holds that were issued on this handle, for CancelIoEx.
    void track(const std::shared_ptr<HeldIo>& request, const OVERLAPPED* overlapped);
    void untrack(const std::shared_ptr<HeldIo>& request);
    // Cancels the held requests of this handle (those attached to `overlapped` alone when it is
    // given); returns how many were still pending.
    size_t cancelHeld(const OVERLAPPED* overlapped);

private:
    std::mutex heldLock_;
    std::vector<std::pair<std::weak_ptr<HeldIo>, const OVERLAPPED*>> held_;
};

// Counts a device handle as open on its path until it is closed.
void countOpened(const std::string& path);

// A host file (any path outside the device namespaces), or a standard stream.
class FileHandle : public Object {
public:
    FileHandle(int fd, bool owned, bool overlapped) : fd(fd), owned(owned), overlapped(overlapped) {}
    void closed() override;
    int fd;
    bool owned;
    bool overlapped;
};

void signalEvent(HANDLE event);
void resetEventObject(HANDLE event);

}  // namespace sim::kernel
