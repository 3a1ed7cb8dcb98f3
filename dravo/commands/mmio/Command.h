#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dravo/core/device/Command.h"

namespace dravo::commands::mmio {

// A call of the NVMe miniport driver's private register-access functions, for controllers
// that no NVMe pass-through reaches.
class Command : public core::CloneableCommand<Command, core::Command> {
public:
    explicit Command(const std::string& name);

    std::string toString() const override;
    std::unique_ptr<core::xml::XmlObject> toXmlObject() const override;
    using core::Command::copyFrom;
    virtual void copyFrom(const Command& other);

    bool dataIn = false;
    bool dataOut = false;
    // The function's 32-bit argument.
    uint32_t generalPurpose = 0;
    uint64_t transferBytes = 0;
    // The driver function number; the request's control code is E0000000h + 4 x controlCode.
    uint16_t controlCode = 0;
};

class ReadCommand : public core::CloneableCommand<ReadCommand, Command> {
public:
    explicit ReadCommand(const std::string& name);
};

// The controller's identify data through the register path.
class Identify : public core::CloneableCommand<Identify, ReadCommand> {
public:
    Identify();
};

}  // namespace dravo::commands::mmio
