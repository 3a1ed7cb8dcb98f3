/*
 * Converts block numbers into byte offsets and lengths and moves the data with overlapped ReadFile
 * and WriteFile. sendCommand validates the request first, then either hands it to the engine and
 * returns a queued status, or performs it and waits on the caller's thread. Queued transfers come
 * back through executeAsync on a sender thread. Both routes share the geometry helpers and the
 * rule that a short transfer is not a success. Because completion is judged from the last error
 * code, that code is cleared before each I/O call and read directly after it.
 */
#include "dravo/command_paths/win/block/command_path_block/CommandPath_Block.h"

#include "dravo/command_paths/CommandPathNames.h"
#include "dravo/command_paths/common/PathSupport.h"
#include "dravo/command_paths/win/block/command_path_block/AsyncEngine_Block.h"
#include "dravo/commands/block/Command.h"
#include "dravo/connections/win/connection_path/Connection_Path.h"
#include "dravo/core/AttributeCollection.h"
#include "dravo/core/Logging.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/CommandSet.h"
#include "dravo/protocol_results/block/ProtocolResult.h"
#include "platform/win/kernel.h"

namespace dravo::command_paths::block {

namespace {

// A transfer in bytes, as the Windows calls need it.
struct Geometry {
    std::uint32_t blockSize = 0;
    std::uint64_t offset = 0;
    std::uint32_t length = 0;
};

// The offset is widened before multiplying, so block 8,388,608 of 512 bytes gives 4,294,967,296
// instead of 0. The length stays at 32 bits and can wrap, so sendCommand checks the product before
// using it.
Geometry geometry(const commands::block::Command& command, std::uint32_t blockSize)
{
    Geometry g;
    g.blockSize = blockSize;
    g.offset = static_cast<std::uint64_t>(blockSize) * command.firstBlock;
    g.length = command.blockCount * blockSize;
    return g;
}

// A size in the command wins, then the device's data size per sector, then its full sector size.
// Zero means not given: a data size of 0 with a sector size of 4096 yields 4096. If all are zero,
// zero is returned.
std::uint32_t resolveBlockSize(const commands::block::Command& command, const core::AttributeCollection& attributes)
{
    if (command.blockSize != 0) {
        return command.blockSize;
    }
    std::uint32_t dataSize = attributes.getUInt32(core::attributes::SectorDataSize());
    return dataSize != 0 ? dataSize : attributes.getUInt32(core::attributes::SectorSize());
}

// Windows takes the 64-bit position in two halves: 0x123456000 becomes Offset 0x23456000 and
// OffsetHigh 1.
void placeOffset(OVERLAPPED& overlapped, std::uint64_t offset)
{
    overlapped.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFULL);
    overlapped.OffsetHigh = static_cast<DWORD>(offset >> 32);
}

// A transfer that moved less than asked passed at the driver but lost data on the way.
core::Status shortOrSuccess(DWORD moved, std::uint32_t length)
{
    // With 8192 bytes asked for, 4096 moved is reported as short and 8192 as success.
    return moved < length ? core::statuses::shortIoData() : core::statuses::success();
}

}  // namespace

const std::string CommandPath::NAME = names::BLOCK_MSFT;

CommandPath::CommandPath(std::shared_ptr<core::Connection> connection) : core::CommandPath(std::move(connection), NAME)
{
    DRAVO_LOG(debug) << "Creating async engine";
    // The constructor creates the engine, so a clone also starts with one of its own.
    setAsyncEngine(std::make_unique<AsyncEngine>(SENDER_THREADS, CALLBACK_THREADS));
}

std::unique_ptr<core::CommandPath> CommandPath::clone() const
{
    auto copy = std::make_unique<CommandPath>(connection);
    copy->copyFrom(*this);
    return copy;
}

void CommandPath::copyFrom(const CommandPath& other)
{
    // The class adds no data members, so the base copy is complete.
    core::CommandPath::copyFrom(other);
}

bool CommandPath::test(const core::AttributeCollection&)
{
    DRAVO_FUNCTION_TRACE();
    DRAVO_LOG(debug) << "Test result: True";
    return true;
}

// False also covers a transfer that is merely pending; the caller has to tell the cases apart by
// GetLastError. The log line stands before the call so that logging cannot overwrite that code.
bool CommandPath::writeFile(const connections::path::Connection& target, const core::Payload& payload,
                            std::uint32_t length, DWORD& bytesTransferred, OVERLAPPED* overlapped)
{
    DRAVO_LOG(debug) << "About to call WriteFile(...) on " << target.getPath();
    return WriteFile(target.getHandle(), payload.data(), length, &bytesTransferred, overlapped) != 0;
}

// The payload is const, yet its bytes are filled through the pointer it hands out, so it must
// already hold at least length bytes. The return value has the same meaning as in writeFile.
bool CommandPath::readFile(const connections::path::Connection& target, const core::Payload& payload,
                           std::uint32_t length, DWORD& bytesTransferred, OVERLAPPED* overlapped)
{
    DRAVO_LOG(debug) << "About to call ReadFile(...) on " << target.getPath();
    return ReadFile(target.getHandle(), payload.data(), length, &bytesTransferred, overlapped) != 0;
}

core::CommandResult CommandPath::sendCommand(const core::Command& command, const core::Payload& payload,
                                             const core::AttributeCollection& deviceAttributes)
{
    core::CommandResult result;
    DRAVO_LOG(debug) << "Sending command: " << command.toString();
    const auto* block = dynamic_cast<const commands::block::Command*>(&command);
    if (command.getCommandSet() != core::commandset::BLOCK || block == nullptr) {
        DRAVO_LOG(error) << "A non-Block command was sent.";
        result.setStatus(core::statuses::onlyBlockCommandsSupported());
        return result;
    }
    result.setCommand(command);
    const Geometry g = geometry(*block, resolveBlockSize(*block, deviceAttributes));
    // This repeats the multiplication in 64 bits, because g.length may already have wrapped:
    // 8,388,608 blocks of 512 bytes would leave it at 0. It has to stand before the first use of
    // g.length.
    if (static_cast<std::uint64_t>(block->blockCount) * g.blockSize > 0xFFFFFFFFULL) {
        DRAVO_LOG(error) << "The transfer of " << block->blockCount << " blocks does not fit 32 bits.";
        result.setStatus(core::statuses::invalidArguments());
        return result;
    }
    // A transfer out of the caller's payload must not read past its end.
    const bool fromPayload = block->write || (block->asynchronous && !block->read);
    // A queued command marked neither read nor write also uses the caller's payload as its buffer,
    // so it is held to the same size. A synchronous one of that kind gets a fresh buffer.
    if (fromPayload && payload.size() < g.length) {
        DRAVO_LOG(error) << "The payload holds " << payload.size() << " bytes, the transfer needs " << g.length;
        result.setStatus(core::statuses::invalidArguments());
        return result;
    }

    if (block->asynchronous) {
        result.startTime = support::now();
        DRAVO_LOG(debug) << "Asynchronous command received";
        // A read needs a buffer of the full length, whatever the caller passed in; it travels with
        // the record.
        core::Payload data = block->read ? core::Payload(g.length) : payload;
        DRAVO_LOG(debug) << "Creating async engine command";
        // The record keeps a plain pointer to this path, so the path must outlive its queued
        // transfers.
        asyncEngine->add(std::make_unique<AsyncEngineCommand>(this, command, data, deviceAttributes, g.blockSize));
        // This status says only that the transfer was queued. Its outcome is written to the record
        // later, and the times in this result cover just the queueing.
        result.setStatus(core::statuses::blockCommandQueued());
        support::stampEnd(result);
        DRAVO_LOG(debug) << "Command was queued";
        return result;
    }

    DRAVO_LOG(debug) << "Synchronous command received";
    result.inputPayload = payload;
    // The synchronous route needs the connection's handle and path, so another kind of connection,
    // or none, ends as an invalid handle.
    const auto* target = dynamic_cast<const connections::path::Connection*>(connection.get());
    if (target == nullptr) {
        result.setStatus(support::windowsError(ERROR_INVALID_HANDLE));
        DRAVO_LOG(error) << "OS error received: " << ERROR_INVALID_HANDLE << " = " << result.status.message;
        return result;
    }
    // For overlapped I/O the position comes from this structure and not from a file pointer, so
    // concurrent transfers on one handle do not disturb each other's position.
    OVERLAPPED overlapped{};
    placeOffset(overlapped, g.offset);
    // A private event keeps this wait apart from the engine's transfers, which may be running on
    // the same handle.
    overlapped.hEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    // An older error left on the thread would otherwise be taken for the outcome of this transfer,
    // since the branches below look at the error code before the return value.
    SetLastError(0);
    DWORD moved = 0;
    core::Payload data = block->write ? payload : core::Payload(g.length);
    bool returned = block->write ? writeFile(*target, data, g.length, moved, &overlapped)
                                 : readFile(*target, data, g.length, moved, &overlapped);
    DWORD error = GetLastError();
    core::Status status;
    bool done = false;
    // Pending is the normal answer of an overlapped call, not a failure. The wait then replaces
    // moved with the true count, which is not known until completion.
    if (error == ERROR_IO_PENDING || error == ERROR_IO_INCOMPLETE) {
        DRAVO_LOG(debug) << "IO still pending. Waiting for completion";
        SetLastError(0);
        if (GetOverlappedResult(target->getHandle(), &overlapped, &moved, TRUE)) {
            done = true;
        } else {
            status = support::windowsError(GetLastError());
            DRAVO_LOG(error) << "OS error received: " << status.code << " = " << status.message;
        }
        DRAVO_LOG(debug) << "Done waiting";
    } else if (error != 0) {
        status = support::windowsError(error);
        DRAVO_LOG(error) << "OS error received: " << status.code << " = " << status.message;
    } else if (returned) {
        done = true;
    } else {
        // The call failed but left no reason; reporting success would hand back a buffer the
        // disk never filled.
        status = core::statuses::blockTransferFailedWithoutOsError();
        DRAVO_LOG(error) << status.message;
    }

    if (done) {
        DRAVO_LOG(debug) << "Command was successfully sent";
        protocol_results::block::ProtocolResult protocolResult;
        protocolResult.bytesTransferred = moved < g.length ? moved : g.length;
        // A short read still returns the whole buffer. If 4096 of 8192 bytes arrived, the payload
        // has 8192 bytes, bytesTransferred says 4096 and the status reports the shortage, so
        // callers must go by the count.
        result.outputPayload = block->write ? core::Payload() : data;
        DRAVO_LOG(debug) << protocolResult.toString();
        result.setProtocolResult(protocolResult);
        status = shortOrSuccess(moved, g.length);
    } else {
        DRAVO_LOG(debug) << "Command failed";
    }
    // By now the transfer has completed or failed, so nothing waits on the event. Any new early
    // return after its creation would have to close it too.
    CloseHandle(overlapped.hEvent);
    result.setStatus(status);
    return result;
}

// Runs on a sender thread and blocks until the transfer ends. The caller supplies the OVERLAPPED
// with its event already set; only the offset is filled in here. bytesTransferred is left
// untouched on failure.
core::Status CommandPath::executeAsync(const commands::block::Command& command, const core::Payload& payload,
                                       OVERLAPPED* overlapped, std::uint32_t blockSize, std::uint32_t& bytesTransferred)
{
    const Geometry g = geometry(command, blockSize);
    placeOffset(*overlapped, g.offset);
    HANDLE handle = support::handleOf(connection.get());
    SetLastError(0);
    // No byte count is requested, because for an overlapped call it may be wrong before
    // completion. An immediate success below therefore reports the requested length.
    BOOL returned = command.write ? WriteFile(handle, payload.data(), g.length, nullptr, overlapped)
                                  : ReadFile(handle, payload.data(), g.length, nullptr, overlapped);
    DWORD error = GetLastError();
    // Here the return value is tested first, so the error code matters only when the call returned
    // false.
    if (returned) {
        bytesTransferred = g.length;
        return core::statuses::success();
    }
    if (error == ERROR_IO_PENDING || error == ERROR_IO_INCOMPLETE) {
        SetLastError(0);
        DWORD moved = 0;
        // Waiting here occupies just this sender thread, which is what lets its event be reused by
        // the next transfer.
        if (!GetOverlappedResult(handle, overlapped, &moved, TRUE)) {
            return support::windowsError(GetLastError());
        }
        bytesTransferred = moved < g.length ? moved : g.length;
        return shortOrSuccess(moved, g.length);
    }
    // A failed call with no error code must not be turned into a Windows status, because code 0
    // means success there.
    if (error == 0) {
        return core::statuses::blockTransferFailedWithoutOsError();
    }
    return support::windowsError(error);
}

}  // namespace dravo::command_paths::block
