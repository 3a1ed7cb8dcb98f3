/*
 * Builds SCSI commands as CDB bytes plus direction and size, and handles their copying and XML
 * form. Constructors run base first: a direction class sets its flag, then the fixed command
 * allocates a CDB of its length and writes the opcode. Callers fill in what else the request
 * needs. Copy construction, assignment and copyFrom share one routine, so a copy gets separate CDB
 * bytes.
 */
#include "dravo/commands/scsi/Command.h"

#include "dravo/commands/detail/Describe.h"
#include "dravo/core/Logging.h"
#include "dravo/core/device/CommandSet.h"
#include "dravo/core/xml/XmlElement.h"

namespace dravo::commands::scsi {

Command::Command(const std::string& name) : CloneableCommand(core::commandset::SCSI, name) {}

Command::Command(const Command& other) : CloneableCommand(other) { copyFields(other); }

Command& Command::operator=(const Command& other) {
    if (&other != this) {
        CloneableCommand::operator=(other);
        copyFields(other);
    }
    return *this;
}

// The copy operations are hand-written, so a new member must be added here or copies silently lose
// it.
void Command::copyFields(const Command& other) {
    // A copy owns its CDB: the command history keeps clones, and a caller that reuses its
    // command for the next request (page 80h after the standard INQUIRY) must not rewrite
    // the bytes an earlier entry records as sent.
    cdb = core::Payload(other.cdb.data(), other.cdb.size());
    dataIn = other.dataIn;
    dataOut = other.dataOut;
    dataNone = other.dataNone;
    lba = other.lba;
    transferBlocks = other.transferBlocks;
    transferBytes = other.transferBytes;
}

void Command::copyFrom(const Command& other) {
    DRAVO_FUNCTION_TRACE();
    if (&other != this) copyFields(other);
    core::Command::copyFrom(other);
}

std::unique_ptr<core::xml::XmlObject> Command::toXmlObject() const {
    DRAVO_FUNCTION_TRACE();
    auto object = detail::commandObject(name, commandSet);
    detail::addPayload(*object, "cdb", cdb);
    detail::addNumber(*object, "lba", "uint64", lba);
    detail::addNumber(*object, "transferBlocks", "uint32", transferBlocks);
    detail::addNumber(*object, "transferBytes", "uint64", transferBytes);
    return object;
}

// Needs a CDB of at least 10 bytes with INC_512 already chosen, as the bit is read only during
// this call. A length of 1000 with the bit set gives 2 units and transferBytes 1024; without it
// both are 1000.
void Command::setSecurityProtocolLength(uint32_t length) {
    DRAVO_FUNCTION_TRACE();
    // In 64 bits: a length near 4 GiB rounds up past what 32 bits hold.
    uint64_t transferLength = length;
    uint64_t bytes = length;
    if ((*cdb.at(4) & 0x80) != 0) {
        transferLength = (static_cast<uint64_t>(length) + 511) / 512;
        bytes = transferLength * 512;
    }
    // High byte first, as SCSI fields are big-endian: 2 units become 00 00 00 02 in bytes 6 to 9.
    for (uint32_t i = 0; i < 4; ++i) {
        *cdb.at(6 + i) = static_cast<uint8_t>(transferLength >> (8 * (3 - i)));
    }
    transferBytes = bytes;
}

NonDataCommand::NonDataCommand(const std::string& name) : CloneableCommand(name) {
    dataNone = true;
    transferBlocks = 0;
    transferBytes = 0;
}

ReadCommand::ReadCommand(const std::string& name) : CloneableCommand(name) { dataIn = true; }

WriteCommand::WriteCommand(const std::string& name) : CloneableCommand(name) { dataOut = true; }

Inquiry::Inquiry() : CloneableCommand("Inquiry") {
    cdb = core::Payload(6);
    *cdb.at(0) = 0x12;
}

RequestSense::RequestSense() : CloneableCommand("RequestSense") {
    cdb = core::Payload(6);
    *cdb.at(0) = 0x03;
    *cdb.at(4) = 0xFF;
    // One block sizes the buffer; a 512-byte sector covers the 255 bytes (FFh) that byte 4 allows
    // the drive to return.
    transferBlocks = 1;
}

ReadCapacity10::ReadCapacity10() : CloneableCommand("ReadCapacity10") {
    cdb = core::Payload(10);
    *cdb.at(0) = 0x25;
    transferBytes = 8;
}

ReadCapacity16::ReadCapacity16() : CloneableCommand("ReadCapacity16") {
    cdb = core::Payload(16);
    *cdb.at(0) = 0x9E;
    *cdb.at(1) = 0x10;
    *cdb.at(13) = 0x20;
    // Keep this equal to the allocation length in byte 13 (20h = 32).
    transferBytes = 32;
}

// Bytes 6 to 9 and transferBytes stay 0 until setSecurityProtocolLength fills them.
SecurityProtocolIn::SecurityProtocolIn() : CloneableCommand("SecurityProtocolIn") {
    cdb = core::Payload(12);
    *cdb.at(0) = 0xA2;
}

SecurityProtocolOut::SecurityProtocolOut() : CloneableCommand("SecurityProtocolOut") {
    cdb = core::Payload(12);
    *cdb.at(0) = 0xB5;
}

WriteBuffer::WriteBuffer() : CloneableCommand("WriteBuffer") {
    cdb = core::Payload(10);
    *cdb.at(0) = 0x3B;
}

}  // namespace dravo::commands::scsi
