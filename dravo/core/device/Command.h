#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dravo/core/Payload.h"

namespace dravo::core::xml {
class XmlObject;
}

namespace dravo::core {

// One drive command of a command set (see CommandSet.h). A command carries no data buffer:
// data travels as the payload argument of Device::sendCommand.
class Command {
public:
    Command(std::string commandSet, std::string name);
    virtual ~Command();

    // A new object of the implementing class, completed by that level's copyFrom.
    virtual std::unique_ptr<Command> clone() const = 0;
    virtual std::string toString() const = 0;
    virtual std::unique_ptr<xml::XmlObject> toXmlObject() const = 0;
    virtual void copyFrom(const Command& other);

    std::string getName() const { return name; }
    const std::string& getCommandSet() const { return commandSet; }

protected:
    Command(const Command&) = default;
    Command& operator=(const Command&) = default;

    std::string commandSet;
    std::string name;
};

// Gives a leaf command class a clone of its own class, so a clone keeps every operation
// of the leaf. The copy constructor of the leaf copies every level of the class tree.
// Usage: class Identify : public core::CloneableCommand<Identify, nvme::Command> { ... };
template <class Derived, class Base>
class CloneableCommand : public Base {
public:
    using Base::Base;

    std::unique_ptr<Command> clone() const override
    {
        return std::make_unique<Derived>(static_cast<const Derived&>(*this));
    }
};

// A command that a path can queue to its asynchronous engine (NVMe commands).
class QueueableCommand : public Command {
public:
    // Filled by the engine's callback thread when a queued command completes.
    struct AsyncCompletion {
        std::uint64_t context = 0;
        void (*callback)(AsyncCompletion* completion) = nullptr;
        std::int32_t statusCode = 0;
        Payload data;
        // Code 0 means success only in category 0 (it is an error in the NVMe categories
        // 22 and 25), so the callback needs the category beside the code.
        std::int32_t statusCategory = 0;
        std::uint32_t reserved1 = 0;
        std::int64_t elapsedMicroseconds = 0;
        std::uint32_t reserved2 = 0;
    };

    QueueableCommand(std::string commandSet, std::string name);
    ~QueueableCommand() override;

    using Command::copyFrom;
    virtual void copyFrom(const QueueableCommand& other);

    AsyncCompletion asyncCompletion;

protected:
    QueueableCommand(const QueueableCommand&) = default;
    QueueableCommand& operator=(const QueueableCommand&) = default;
};

}  // namespace dravo::core
