#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "dravo/core/device/CommandPath.h"

namespace dravo::core {
class AsyncEngine;
}

namespace dravo::commands::nvme {
class Command;
}

namespace dravo::command_paths::nvme::vexa {

// What the paths through the maker's NVMe drivers share, whatever request carries a command:
// an Asynchronous Event Request waits inside the driver until the drive has an event, so it goes
// to the path's engine instead of holding the caller; and a path proves itself by an Identify
// Controller that passes through its own sendCommand.
class MiniportPath : public core::CommandPath {
public:
    static constexpr std::uint32_t ENGINE_THREADS = 16;

    bool test(const core::AttributeCollection& deviceAttributes) override;
    using core::CommandPath::copyFrom;
    virtual void copyFrom(const MiniportPath& other);

protected:
    MiniportPath(std::shared_ptr<core::Connection> connection, std::string pathName);

    // Queues a synchronous copy of the request on the path's engine, made at the first request.
    core::CommandResult queueAsyncEventRequest(const commands::nvme::Command& command,
                                               const core::AttributeCollection& deviceAttributes);
    // The engine the event requests wait on; each driver family keeps its own class of it.
    virtual std::unique_ptr<core::AsyncEngine> makeEventEngine() const;
    // Cancels the event requests still in the driver, then joins the engine's threads: they would
    // otherwise wait for an event that may never come. A path calls it from its own destructor,
    // while the sendCommand those threads call still exists.
    void stopEventRequests();

private:
    // Event requests for one path may come from several threads; only one may create the engine.
    std::mutex engineLock;
};

}  // namespace dravo::command_paths::nvme::vexa
