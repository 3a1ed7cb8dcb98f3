/*
 * Fills in 64-byte NVMe submission entries with the transport hints beside them, and renders both
 * as text and XML. Constructors run base first: a direction class sets its data flag, then the
 * concrete command writes its opcode and, where the size is fixed, the transfer length. The
 * setters replace only their own bits or dwords, so they can follow in any order. Senders add the
 * remaining dwords straight in the public entry.
 */
#include "dravo/commands/nvme/Command.h"

#include "dravo/commands/detail/Describe.h"
#include "dravo/core/Logging.h"
#include "dravo/core/device/CommandSet.h"
#include "dravo/core/xml/XmlElement.h"

namespace dravo::commands::nvme {

namespace {

std::string entryLine(const char* label, uint64_t value) { return detail::valueLine(label, value, 8); }

// The low half is the dword at the lower offset, as the entry is little-endian: a PRP entry of
// 0x123456000 splits into dword 6 = 0x23456000 and dword 7 = 0x1.
uint32_t low(uint64_t value) { return static_cast<uint32_t>(value); }
uint32_t high(uint64_t value) { return static_cast<uint32_t>(value >> 32); }

}  // namespace

std::string dword0ToString(uint32_t cdw0) {
    DRAVO_FUNCTION_TRACE();
    std::string text = entryLine("  DWord 0:           0x", cdw0);
    text += entryLine("    OPC:             0x", cdw0 & 0xFF);
    text += entryLine("    FUSE:            0x", (cdw0 >> 8) & 0x3);
    // Six bits in one value, so PSDT (bits 15:14) is part of it: PSDT 1 comes out as 0x10.
    text += entryLine("    Reserved:        0x", (cdw0 >> 10) & 0x3F);
    text += entryLine("    CID:             0x", cdw0 >> 16);
    return text;
}

std::string submissionEntryToString(const SubmissionQueueEntry& entry) {
    DRAVO_FUNCTION_TRACE();
    // Every command is shown under the admin heading; the flags below tell the queue.
    std::string text = "NVMe Admin Command:\n" + dword0ToString(entry.cdw0);
    text += entryLine("  DWord 1 (NSID):    0x", entry.nsid);
    // cdw3 is widened before the shift, as shifting a 32-bit value by 32 is undefined. With cdw2 =
    // 1 and cdw3 = 2 the value is 0x200000001.
    text += entryLine("  Reserved:          0x", (static_cast<uint64_t>(entry.cdw3) << 32) | entry.cdw2);
    text += entryLine("    DWord 2 (RSVD):  0x", entry.cdw2);
    text += entryLine("    DWord 3 (RSVD):  0x", entry.cdw3);
    text += entryLine("  Metadata Pointer:  0x", entry.metadataPointer);
    text += entryLine("    DWord 4 (MPTR):  0x", low(entry.metadataPointer));
    text += entryLine("    DWord 5 (MPTR):  0x", high(entry.metadataPointer));
    text += entryLine("  PRP Entry 1:       0x", entry.prpEntry1);
    text += entryLine("    DWord 6 (PRP1):  0x", low(entry.prpEntry1));
    text += entryLine("    DWord 7 (PRP1):  0x", high(entry.prpEntry1));
    text += entryLine("  PRP Entry 2:       0x", entry.prpEntry2);
    text += entryLine("    DWord 8 (PRP2):  0x", low(entry.prpEntry2));
    text += entryLine("    DWord 9 (PRP2):  0x", high(entry.prpEntry2));
    text += entryLine("  DWord 10 (NDP):    0x", entry.cdw10);
    text += entryLine("  DWord 11 (NDM):    0x", entry.cdw11);
    text += entryLine("  DWord 12:          0x", entry.cdw12);
    text += entryLine("  DWord 13:          0x", entry.cdw13);
    text += entryLine("  DWord 14:          0x", entry.cdw14);
    text += entryLine("  DWord 15:          0x", entry.cdw15);
    return text;
}

Command::Command(const std::string& name) : CloneableCommand(core::commandset::NVME, name) {}

std::string Command::toString() const {
    DRAVO_FUNCTION_TRACE();
    std::string text = name + "\n";
    text += detail::dump(&submissionEntry, sizeof(submissionEntry), 8) + "\n\n";
    text += submissionEntryToString(submissionEntry) + "\n";
    text += "Flags:\n";
    text += detail::flagLine("  Data In   (From Drive)    : ", dataIn);
    text += detail::flagLine("  Data Out    (To Drive)    : ", dataOut);
    text += detail::flagLine("  Data None                 : ", dataNone);
    text += detail::flagLine("  Data Bi   (In and Out)    : ", dataBidirectional);
    text += detail::flagLine("  Admin                     : ", admin);
    text += detail::flagLine("  Asynchronous              : ", asynchronous);
    return text;
}

// Carries the block count, byte count and queue id that toString leaves out, but not the flags
// that toString shows.
std::unique_ptr<core::xml::XmlObject> Command::toXmlObject() const {
    DRAVO_FUNCTION_TRACE();
    auto object = detail::commandObject(name, commandSet);
    detail::addPayload(*object, "nvmeCmd", &submissionEntry, sizeof(submissionEntry));
    detail::addNumber(*object, "transferBlocks", "uint32", transferBlocks);
    detail::addNumber(*object, "transferBytes", "uint64", transferBytes);
    detail::addNumber(*object, "submissionQueueId", "uint16", submissionQueueId);
    return object;
}

// Each field of this class is listed by hand, so a new one must be added here or the target keeps
// its old value.
void Command::copyFrom(const Command& other) {
    DRAVO_FUNCTION_TRACE();
    submissionEntry = other.submissionEntry;
    dataIn = other.dataIn;
    dataOut = other.dataOut;
    dataNone = other.dataNone;
    dataBidirectional = other.dataBidirectional;
    admin = other.admin;
    asynchronous = other.asynchronous;
    transferBlocks = other.transferBlocks;
    transferBytes = other.transferBytes;
    submissionQueueId = other.submissionQueueId;
    core::QueueableCommand::copyFrom(other);
}

AdminCommand::AdminCommand() : CloneableCommand("AdminCommand") {
    admin = true;
    // The flags are independent: setting dataIn or dataOut later does not clear this one, so a
    // sender that moves data has to do both. The opcode stays 0 until the sender writes it into
    // cdw0.
    dataNone = true;
}

VendorSpecific::VendorSpecific(const std::string& name) : CloneableCommand(name) { admin = true; }

NonDataCommand::NonDataCommand(const std::string& name) : CloneableCommand(name) { dataNone = true; }

ReadCommand::ReadCommand(const std::string& name) : CloneableCommand(name) { dataIn = true; }

WriteCommand::WriteCommand(const std::string& name) : CloneableCommand(name) { dataOut = true; }

// NVMe encodes the direction in opcode bits 1:0: 0 for no data, 1 to the controller, 2 from it.
// The base class has to agree: 0x02 ends in binary 10, hence ReadCommand, and the 0x09 of
// SetFeatures ends in 01, hence WriteCommand. The transfer length stays 0 for the caller to set.
GetLogPage::GetLogPage() : CloneableCommand("GetLogPage") {
    setOpcode(0x02);
    admin = true;
}

Identify::Identify() : CloneableCommand("Identify") {
    setOpcode(0x06);
    admin = true;
    transferBytes = 4096;
}

// Only the low byte changes: with cdw10 = 0x00050000 a CNS of 1 gives 0x00050001, so a controller
// id in the upper half survives.
void Identify::setCNS(uint8_t cns) {
    DRAVO_FUNCTION_TRACE();
    submissionEntry.cdw10 = (submissionEntry.cdw10 & ~0xFFu) | cns;
}

SetFeatures::SetFeatures() : CloneableCommand("SetFeatures") {
    setOpcode(0x09);
    admin = true;
}

GetFeatures::GetFeatures() : CloneableCommand("GetFeatures") {
    setOpcode(0x0A);
    admin = true;
}

AsynchronousEventRequest::AsynchronousEventRequest() : CloneableCommand("AsynchronousEventRequest") {
    setOpcode(0x0C);
    admin = true;
    asynchronous = true;
}

NamespaceManagement::NamespaceManagement() : CloneableCommand("NamespaceManagement") {
    setOpcode(0x0D);
    admin = true;
    transferBytes = 4096;
}

FirmwareCommit::FirmwareCommit() : CloneableCommand("FirmwareActivate") {
    setOpcode(0x10);
    admin = true;
}

// Action 3 with slot 2 already in cdw10 gives 0x02 | 0x18 = 0x1A. Higher bits of action are
// dropped, so 9 acts as 1.
void FirmwareCommit::setCommitAction(uint8_t action) {
    DRAVO_FUNCTION_TRACE();
    submissionEntry.cdw10 = (submissionEntry.cdw10 & ~0x38u) | ((static_cast<uint32_t>(action) & 0x7u) << 3);
}

FirmwareImageDownload::FirmwareImageDownload() : CloneableCommand("FirmwareImageDownload") {
    setOpcode(0x11);
    admin = true;
}

DeviceSelfTest::DeviceSelfTest() : CloneableCommand("DeviceSelfTest") {
    setOpcode(0x14);
    admin = true;
}

NamespaceAttachment::NamespaceAttachment() : CloneableCommand("NamespaceAttachment") {
    setOpcode(0x15);
    admin = true;
    transferBytes = 4096;
}

FormatNVM::FormatNVM() : CloneableCommand("FormatNVM") {
    setOpcode(0x80);
    admin = true;
}

SecuritySend::SecuritySend() : CloneableCommand("SecuritySend") {
    setOpcode(0x81);
    admin = true;
}

SecurityReceive::SecurityReceive() : CloneableCommand("SecurityReceive") {
    setOpcode(0x82);
    admin = true;
}

Sanitize::Sanitize() : CloneableCommand("Sanitize") {
    setOpcode(0x84);
    admin = true;
}

// VendorSpecific supplies admin but no direction, so this class and VUReadCommand set their data
// flag themselves.
VUNonDataCommand::VUNonDataCommand() : CloneableCommand("VUNonDataCommand") {
    setOpcode(0xC0);
    dataNone = true;
}

VUReadCommand::VUReadCommand() : CloneableCommand("VUReadCommand") {
    setOpcode(0xC2);
    dataIn = true;
}

// The count is stored as it is, not reduced by one as in some NVMe fields: n = 1024 means 4096
// bytes.
void VUReadCommand::setNumberOfDwords(uint32_t n) {
    DRAVO_FUNCTION_TRACE();
    submissionEntry.cdw10 = n;
    // 64 bits: four times a dword count near 2^32 does not fit 32.
    transferBytes = 4 * static_cast<uint64_t>(n);
}

// The whole dword is replaced: 0x21 gives 0x00000021, and whatever stood in bits 31:8 is lost.
void VUReadCommand::setCDW12(uint8_t value) {
    DRAVO_FUNCTION_TRACE();
    submissionEntry.cdw12 = value;
}

}  // namespace dravo::commands::nvme
