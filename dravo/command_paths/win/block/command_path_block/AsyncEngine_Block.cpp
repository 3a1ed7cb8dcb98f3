/*
 * Runs queued block transfers on the sender threads of the core engine. A record enters with its
 * block size already resolved; send lends it the event of the thread's slot, has the owning path
 * carry out the transfer, and writes status and elapsed time back into the record. The events must
 * exist before the first send and outlive the last one, which is why initialize, uninitialize and
 * the destructor depend on the order of thread start and stop.
 */
#include "dravo/command_paths/win/block/command_path_block/AsyncEngine_Block.h"

#include "dravo/command_paths/win/block/command_path_block/CommandPath_Block.h"
#include "dravo/commands/block/Command.h"
#include "dravo/core/Logging.h"
#include "platform/win/kernel.h"

namespace dravo::command_paths::block {

AsyncEngineCommand::AsyncEngineCommand(core::CommandPath* owner, const core::Command& command,
                                       const core::Payload& payload, const core::AttributeCollection& deviceAttributes,
                                       std::uint32_t blockSize)
    : core::AsyncEngineCommand(owner, command, payload, deviceAttributes),
      overlapped(std::make_unique<OVERLAPPED>()),
      blockSize(blockSize)
{
}

AsyncEngineCommand::~AsyncEngineCommand() = default;

AsyncEngine::AsyncEngine(std::uint32_t senderThreads, std::uint32_t callbackThreads)
    : core::AsyncEngine(senderThreads, callbackThreads)
{
}

// Stopping cannot be left to the base destructor: by then the events vector is destroyed and
// virtual calls no longer reach this class.
AsyncEngine::~AsyncEngine()
{
    // send runs on this engine's threads; they must be gone before the events are.
    stop();
}

std::unique_ptr<core::AsyncEngine> AsyncEngine::clone() const
{
    // Only the thread counts carry over; queued transfers and events stay with the original.
    return std::make_unique<AsyncEngine>(senderThreadCount, callbackThreadCount);
}

void AsyncEngine::initialize()
{
    DRAVO_LOG(debug) << "Creating events for use by async engine";
    events.assign(senderThreadCount, nullptr);
    for (auto& event : events) {
        // The event resets itself when a wait consumes its signal, so the next transfer in the
        // slot starts with it unsignalled. A failed creation leaves null, which uninitialize
        // skips.
        event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    }
}

void AsyncEngine::uninitialize()
{
    for (HANDLE event : events) {
        if (event != nullptr) {
            CloseHandle(event);
        }
    }
    events.clear();
}

void AsyncEngine::send(std::uint32_t slot, std::unique_ptr<core::AsyncEngineCommand>& record)
{
    auto* transfer = dynamic_cast<AsyncEngineCommand*>(record.get());
    auto* path = transfer == nullptr ? nullptr : dynamic_cast<CommandPath*>(transfer->owner);
    auto* command = transfer == nullptr ? nullptr : dynamic_cast<commands::block::Command*>(transfer->command.get());
    // The record must come from a block path and hold a block command; otherwise it is finished
    // with an error and no I/O is started.
    if (path == nullptr || command == nullptr) {
        record->status = core::statuses::invalidArguments();
        return;
    }
    // Without an event, a wait would fall back on the file handle, which other transfers signal
    // too.
    transfer->overlapped->hEvent = slot < events.size() ? events[slot] : nullptr;
    LARGE_INTEGER start{}, end{}, frequency{};
    QueryPerformanceCounter(&start);
    QueryPerformanceFrequency(&frequency);
    // The call returns only when the transfer has ended, so the slot's event is free again
    // afterwards.
    core::Status status = path->executeAsync(*command, transfer->payload, transfer->overlapped.get(),
                                             transfer->blockSize, command->bytesTransferred);
    QueryPerformanceCounter(&end);
    // Ticks are turned into microseconds: 25,000 ticks at 10,000,000 per second give 2,500. The
    // fraction is cut off below.
    double microseconds = frequency.QuadPart == 0 ? 0.0
                                                  : static_cast<double>(end.QuadPart - start.QuadPart) /
                                                        static_cast<double>(frequency.QuadPart) * 1000000.0;
    transfer->elapsedMicroseconds = static_cast<std::int64_t>(microseconds);
    transfer->status = status;
}

}  // namespace dravo::command_paths::block
