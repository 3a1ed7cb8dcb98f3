#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

#include "dravo/core/device/Command.h"

namespace dravo::commands::nvme {

// The submission queue entry exactly as the controller reads it (little-endian).
#pragma pack(push, 1)
struct SubmissionQueueEntry {
    uint32_t cdw0 = 0;  // OPC 7:0, FUSE 9:8, PSDT and reserved 15:10, CID 31:16
    uint32_t nsid = 0;
    uint32_t cdw2 = 0;
    uint32_t cdw3 = 0;
    uint64_t metadataPointer = 0;
    uint64_t prpEntry1 = 0;
    uint64_t prpEntry2 = 0;
    uint32_t cdw10 = 0;
    uint32_t cdw11 = 0;
    uint32_t cdw12 = 0;
    uint32_t cdw13 = 0;
    uint32_t cdw14 = 0;
    uint32_t cdw15 = 0;
};
#pragma pack(pop)

static_assert(std::is_standard_layout_v<SubmissionQueueEntry> && sizeof(SubmissionQueueEntry) == 64);
static_assert(offsetof(SubmissionQueueEntry, nsid) == 4 && offsetof(SubmissionQueueEntry, cdw2) == 8);
static_assert(offsetof(SubmissionQueueEntry, metadataPointer) == 16);
static_assert(offsetof(SubmissionQueueEntry, prpEntry1) == 24 && offsetof(SubmissionQueueEntry, prpEntry2) == 32);
static_assert(offsetof(SubmissionQueueEntry, cdw10) == 40 && offsetof(SubmissionQueueEntry, cdw15) == 60);

// The entry field by field, and the breakdown of dword 0.
std::string submissionEntryToString(const SubmissionQueueEntry& entry);
std::string dword0ToString(uint32_t cdw0);

// One NVMe command: its submission entry plus the hints a transport needs (direction, admin
// or I/O queue, asynchronous delivery, data length). Senders write the entry directly.
class Command : public core::CloneableCommand<Command, core::QueueableCommand> {
public:
    explicit Command(const std::string& name);

    std::string toString() const override;
    std::unique_ptr<core::xml::XmlObject> toXmlObject() const override;
    using core::QueueableCommand::copyFrom;
    virtual void copyFrom(const Command& other);

    void setNamespaceId(uint32_t id) { submissionEntry.nsid = id; }

    SubmissionQueueEntry submissionEntry;
    bool dataIn = false;
    bool dataOut = false;
    bool dataNone = false;
    bool dataBidirectional = false;
    bool admin = false;
    bool asynchronous = false;
    uint32_t transferBlocks = 0;
    uint64_t transferBytes = 0;
    // 0 lets the transport choose (admin queue or the first I/O queue).
    uint16_t submissionQueueId = 0;

protected:
    void setOpcode(uint8_t opcode) { submissionEntry.cdw0 = (submissionEntry.cdw0 & ~0xFFu) | opcode; }
};

// The generic admin command; its senders set opcode and direction.
class AdminCommand : public core::CloneableCommand<AdminCommand, Command> {
public:
    AdminCommand();
};

// Vendor-unique admin commands; one transport recognises them by this class.
class VendorSpecific : public core::CloneableCommand<VendorSpecific, Command> {
public:
    explicit VendorSpecific(const std::string& name);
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

#define DRAVO_NVME_COMMAND(Name, Direction)                          \
    class Name : public core::CloneableCommand<Name, Direction> {    \
    public:                                                          \
        Name();                                                      \
    };

DRAVO_NVME_COMMAND(GetLogPage, ReadCommand)
DRAVO_NVME_COMMAND(SetFeatures, WriteCommand)
DRAVO_NVME_COMMAND(GetFeatures, ReadCommand)
DRAVO_NVME_COMMAND(AsynchronousEventRequest, NonDataCommand)
DRAVO_NVME_COMMAND(NamespaceManagement, WriteCommand)
DRAVO_NVME_COMMAND(FirmwareImageDownload, WriteCommand)
DRAVO_NVME_COMMAND(DeviceSelfTest, NonDataCommand)
DRAVO_NVME_COMMAND(NamespaceAttachment, WriteCommand)
DRAVO_NVME_COMMAND(FormatNVM, NonDataCommand)
DRAVO_NVME_COMMAND(SecuritySend, WriteCommand)
DRAVO_NVME_COMMAND(SecurityReceive, ReadCommand)
DRAVO_NVME_COMMAND(Sanitize, NonDataCommand)
DRAVO_NVME_COMMAND(VUNonDataCommand, VendorSpecific)

#undef DRAVO_NVME_COMMAND

class Identify : public core::CloneableCommand<Identify, ReadCommand> {
public:
    Identify();
    // CNS in cdw10 bits 7:0; the rest of cdw10 is kept.
    virtual void setCNS(uint8_t cns);
};

// Named "FirmwareActivate": the commit is the step that activates an image.
class FirmwareCommit : public core::CloneableCommand<FirmwareCommit, NonDataCommand> {
public:
    FirmwareCommit();
    // CA in cdw10 bits 5:3 from the low three bits of action; FS (bits 2:0) is kept.
    virtual void setCommitAction(uint8_t action);
};

class VUReadCommand : public core::CloneableCommand<VUReadCommand, VendorSpecific> {
public:
    VUReadCommand();
    // cdw10 = n dwords and transferBytes = 4 n.
    void setNumberOfDwords(uint32_t n);
    void setCDW12(uint8_t value);
};

}  // namespace dravo::commands::nvme
