#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dravo/core/device/CommandPath.h"
#include "platform/win/types.h"

namespace dravo::commands::block {
class Command;
}
namespace dravo::connections::path {
class Connection;
}

namespace dravo::command_paths::block {

// Whole-block reads and writes through the disk's own handle, at once on the caller's thread
// or queued on the path's engine (32 sender threads, 2 callback threads).
class CommandPath : public core::CommandPath {
public:
    static const std::string NAME;
    static constexpr std::uint32_t SENDER_THREADS = 32;
    static constexpr std::uint32_t CALLBACK_THREADS = 2;

    explicit CommandPath(std::shared_ptr<core::Connection> connection);

    std::unique_ptr<core::CommandPath> clone() const override;
    core::CommandResult sendCommand(const core::Command& command, const core::Payload& payload,
                                    const core::AttributeCollection& deviceAttributes) override;
    // Nothing to probe: the handle is the disk's own.
    bool test(const core::AttributeCollection& deviceAttributes) override;
    using core::CommandPath::copyFrom;
    virtual void copyFrom(const CommandPath& other);

    virtual bool writeFile(const connections::path::Connection& connection, const core::Payload& payload,
                           std::uint32_t length, DWORD& bytesTransferred, OVERLAPPED* overlapped);
    virtual bool readFile(const connections::path::Connection& connection, const core::Payload& payload,
                          std::uint32_t length, DWORD& bytesTransferred, OVERLAPPED* overlapped);

    // One queued transfer, on a sender thread of the engine.
    core::Status executeAsync(const commands::block::Command& command, const core::Payload& payload,
                              OVERLAPPED* overlapped, std::uint32_t blockSize, std::uint32_t& bytesTransferred);
};

}  // namespace dravo::command_paths::block
