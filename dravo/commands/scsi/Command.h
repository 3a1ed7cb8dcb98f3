#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dravo/core/Payload.h"
#include "dravo/core/device/Command.h"

namespace dravo::commands::ata {
class Command;
}

namespace dravo::commands::scsi {

// One SCSI command descriptor block with the direction and size of its data.
class Command : public core::CloneableCommand<Command, core::Command> {
public:
    explicit Command(const std::string& name);
    // Copies (clones included) get CDB bytes of their own.
    Command(const Command& other);
    Command& operator=(const Command& other);

    std::string toString() const override;
    std::unique_ptr<core::xml::XmlObject> toXmlObject() const override;
    using core::Command::copyFrom;
    virtual void copyFrom(const Command& other);

    // Wraps an ATA command in ATA PASS-THROUGH (16) when it is a 48-bit command, (12)
    // otherwise. Empty when the transfer does not fit the CDB's sector count field.
    static std::unique_ptr<Command> createFromATA(const ata::Command& command);

    // Writes the transfer length of a SECURITY PROTOCOL IN or OUT CDB (bytes 6 to 9), in
    // 512-byte units when the CDB's INC_512 bit is already set.
    void setSecurityProtocolLength(uint32_t length);

    // Empty after construction by name; the fixed commands create theirs zero-filled.
    core::Payload cdb;
    bool dataIn = false;
    bool dataOut = false;
    bool dataNone = false;
    // When not 0 it sizes the data buffer (times the sector size); transferBytes otherwise.
    uint32_t transferBlocks = 0;
    uint64_t transferBytes = 0;
    uint64_t lba = 0;

private:
    void copyFields(const Command& other);
};

class NonDataCommand : public core::CloneableCommand<NonDataCommand, Command> {
public:
    explicit NonDataCommand(const std::string& name);
};
class ReadCommand : public core::CloneableCommand<ReadCommand, Command> {
public:
    explicit ReadCommand(const std::string& name);
};
class WriteCommand : public core::CloneableCommand<WriteCommand, Command> {
public:
    explicit WriteCommand(const std::string& name);
};

#define DRAVO_SCSI_COMMAND(Name, Direction)                          \
    class Name : public core::CloneableCommand<Name, Direction> {    \
    public:                                                          \
        Name();                                                      \
    };

DRAVO_SCSI_COMMAND(Inquiry, ReadCommand)
DRAVO_SCSI_COMMAND(RequestSense, ReadCommand)
DRAVO_SCSI_COMMAND(ReadCapacity10, ReadCommand)
DRAVO_SCSI_COMMAND(ReadCapacity16, ReadCommand)
DRAVO_SCSI_COMMAND(SecurityProtocolIn, ReadCommand)
DRAVO_SCSI_COMMAND(SecurityProtocolOut, WriteCommand)
DRAVO_SCSI_COMMAND(WriteBuffer, WriteCommand)

#undef DRAVO_SCSI_COMMAND

}  // namespace dravo::commands::scsi
