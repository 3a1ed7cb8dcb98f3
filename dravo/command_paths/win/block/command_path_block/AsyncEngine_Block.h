#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "dravo/core/device/AsyncEngine.h"
#include "dravo/core/device/AsyncEngineCommand.h"
#include "platform/win/types.h"

namespace dravo::command_paths::block {

// One queued block transfer: its own OVERLAPPED, which lives exactly as long as the record,
// and the block size resolved when it was queued.
class AsyncEngineCommand : public core::AsyncEngineCommand {
public:
    AsyncEngineCommand(core::CommandPath* owner, const core::Command& command, const core::Payload& payload,
                       const core::AttributeCollection& deviceAttributes, std::uint32_t blockSize);
    ~AsyncEngineCommand() override;

    std::unique_ptr<OVERLAPPED> overlapped;
    std::uint32_t blockSize;
};

// Carries queued transfers on the sender threads. Each sender thread owns one event, created
// once when the threads start and reused by every transfer of that thread: a thread runs one
// transfer at a time, so no two transfers in flight share an event.
class AsyncEngine : public core::AsyncEngine {
public:
    AsyncEngine(std::uint32_t senderThreads, std::uint32_t callbackThreads);
    ~AsyncEngine() override;

    std::unique_ptr<core::AsyncEngine> clone() const override;
    void initialize() override;
    void uninitialize() override;
    void send(std::uint32_t slot, std::unique_ptr<core::AsyncEngineCommand>& command) override;

    std::size_t getEventCount() const { return events.size(); }

private:
    std::vector<HANDLE> events;
};

}  // namespace dravo::command_paths::block
