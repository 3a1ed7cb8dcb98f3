#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dravo/core/device/Command.h"

namespace dravo::commands::block {

// A read or write of whole blocks through the disk's own handle, at once or queued on the
// block path's engine. A transfer is a write exactly when `write` is set.
class Command : public core::CloneableCommand<Command, core::QueueableCommand> {
public:
    explicit Command(const std::string& name = "Block");

    std::string toString() const override;
    std::unique_ptr<core::xml::XmlObject> toXmlObject() const override;

    bool read = false;
    bool write = false;
    bool asynchronous = false;
    std::uint32_t blockCount = 0;
    std::uint64_t firstBlock = 0;
    // 0: the device's block size.
    std::uint32_t blockSize = 0;
    // Set by a queued transfer when it completes.
    std::uint32_t bytesTransferred = 0;
};

class ReadCommand : public core::CloneableCommand<ReadCommand, Command> {
public:
    ReadCommand(std::uint64_t firstBlock, std::uint32_t blockCount, bool asynchronous = false);
};

class WriteCommand : public core::CloneableCommand<WriteCommand, Command> {
public:
    WriteCommand(std::uint64_t firstBlock, std::uint32_t blockCount, bool asynchronous = false);
};

}  // namespace dravo::commands::block
