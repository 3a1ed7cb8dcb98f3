#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>

#include "dravo/core/device/AsyncEngine.h"
#include "platform/win/types.h"

namespace dravo::command_paths::nvme::vexa {

// Sends queued Asynchronous Event Requests synchronously through the path that queued them, one
// per sender thread, each waiting in the driver until the drive reports an event.
class AsyncEngine : public core::AsyncEngine {
public:
    AsyncEngine(std::uint32_t senderThreads, std::uint32_t callbackThreads);
    ~AsyncEngine() override;

    std::unique_ptr<core::AsyncEngine> clone() const override;
    void initialize() override;
    void uninitialize() override;
    void send(std::uint32_t slot, std::unique_ptr<core::AsyncEngineCommand>& command) override;

    // Stops the engine, cancelling on `handle` the requests its senders still wait for in the
    // driver, and those a sender starts meanwhile; records not sent yet are reported as not run.
    void stopAndCancel(HANDLE handle);

private:
    boost::mutex inFlightLock;
    boost::condition_variable inFlightChanged;
    std::uint32_t inFlight = 0;
    std::atomic<bool> cancelling{false};
};

}  // namespace dravo::command_paths::nvme::vexa
