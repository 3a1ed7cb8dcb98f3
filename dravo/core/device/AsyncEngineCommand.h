#pragma once

#include <cstdint>
#include <memory>

#include "dravo/core/Payload.h"
#include "dravo/core/Status.h"
#include "dravo/core/device/Command.h"

namespace dravo::core {

class AttributeCollection;
class CommandPath;

// One queued command. It keeps its own copy of the device attributes: a queued command
// (an asynchronous event request) can outlive the device that queued it.
class AsyncEngineCommand {
public:
    AsyncEngineCommand(CommandPath* owner, const Command& command, const Payload& payload,
                       const AttributeCollection& deviceAttributes);
    virtual ~AsyncEngineCommand();

    AsyncEngineCommand(const AsyncEngineCommand&) = delete;
    AsyncEngineCommand& operator=(const AsyncEngineCommand&) = delete;

    const AttributeCollection& getDeviceAttributes() const { return *deviceAttributes; }

    std::shared_ptr<const AttributeCollection> deviceAttributes;
    CommandPath* owner;
    std::unique_ptr<Command> command;
    Payload payload;
    std::int64_t elapsedMicroseconds = 0;
    Status status;
};

}  // namespace dravo::core
