#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dravo/commands/ata/TaskFile.h"
#include "dravo/core/device/Command.h"

namespace dravo::commands::ata {

// One ATA command as a register image plus how its data moves. Builders write counts,
// addresses and subcommands into the public registers; the paths read them as they are.
class Command : public core::CloneableCommand<Command, core::Command> {
public:
    explicit Command(const std::string& name);

    std::string toString() const override;
    std::unique_ptr<core::xml::XmlObject> toXmlObject() const override;
    using core::Command::copyFrom;
    virtual void copyFrom(const Command& other);

    TaskFile currentTaskFile;
    // The high-order bytes of a 48-bit command: count 15:8, LBA 31:24, 39:32, 47:40.
    TaskFile previousTaskFile;
    bool dataIn = false;
    bool dataOut = false;
    bool dataNone = false;
    bool deviceDiagnostic = false;
    bool dma = false;
    bool extended = false;
    bool ignoreDriverLimitations = false;
    // A drive that aborted the previous command keeps the abort sticky for some drivers; the
    // pass-through path clears it with CHECK POWER MODE before a PIO command that allows it.
    bool clearPriorStickyAbort = true;
    uint32_t transferBlocks = 0;
    uint64_t lba = 0;
};

// The data phases.
class NonDataCommand : public core::CloneableCommand<NonDataCommand, Command> {
public:
    explicit NonDataCommand(const std::string& name);
};
class PIOReadCommand : public core::CloneableCommand<PIOReadCommand, Command> {
public:
    explicit PIOReadCommand(const std::string& name);
};
class PIOWriteCommand : public core::CloneableCommand<PIOWriteCommand, Command> {
public:
    explicit PIOWriteCommand(const std::string& name);
};
class DMAReadCommand : public core::CloneableCommand<DMAReadCommand, Command> {
public:
    explicit DMAReadCommand(const std::string& name);
};
class DMAWriteCommand : public core::CloneableCommand<DMAWriteCommand, Command> {
public:
    explicit DMAWriteCommand(const std::string& name);
};

// The commands themselves: each fixes its name, its command code and what it always carries.
#define DRAVO_ATA_COMMAND(Name, Protocol)                                 \
    class Name : public core::CloneableCommand<Name, Protocol> {         \
    public:                                                               \
        Name();                                                           \
    };

DRAVO_ATA_COMMAND(CheckPowerMode, NonDataCommand)
DRAVO_ATA_COMMAND(DownloadMicrocode, PIOWriteCommand)
DRAVO_ATA_COMMAND(GetNativeMaxAddressExtended, NonDataCommand)
DRAVO_ATA_COMMAND(IdentifyDevice, PIOReadCommand)
DRAVO_ATA_COMMAND(ReadDMA, DMAReadCommand)
DRAVO_ATA_COMMAND(ReadLogExtended, PIOReadCommand)
DRAVO_ATA_COMMAND(ReadNativeMaxAddress, NonDataCommand)
DRAVO_ATA_COMMAND(ReadNativeMaxAddressExtended, NonDataCommand)
DRAVO_ATA_COMMAND(SetAccessibleMaxAddressExtended, NonDataCommand)
DRAVO_ATA_COMMAND(SetMaxAddress, NonDataCommand)
DRAVO_ATA_COMMAND(SetMaxAddressExtended, NonDataCommand)
DRAVO_ATA_COMMAND(SMARTDisableOperations, NonDataCommand)
DRAVO_ATA_COMMAND(SMARTEnableOperations, NonDataCommand)
DRAVO_ATA_COMMAND(SMARTExecuteOfflineImmediate, NonDataCommand)
DRAVO_ATA_COMMAND(SMARTReadData, PIOReadCommand)
DRAVO_ATA_COMMAND(SMARTReadLog, PIOReadCommand)
DRAVO_ATA_COMMAND(SMARTReadThresholds, PIOReadCommand)
DRAVO_ATA_COMMAND(SMARTWriteLog, PIOWriteCommand)
DRAVO_ATA_COMMAND(StandbyImmediate, NonDataCommand)
DRAVO_ATA_COMMAND(TrustedReceive, PIOReadCommand)
DRAVO_ATA_COMMAND(TrustedReceiveDMA, DMAReadCommand)
DRAVO_ATA_COMMAND(TrustedSend, PIOWriteCommand)
DRAVO_ATA_COMMAND(TrustedSendDMA, DMAWriteCommand)
DRAVO_ATA_COMMAND(WriteLogExtended, PIOWriteCommand)

#undef DRAVO_ATA_COMMAND

}  // namespace dravo::commands::ata

namespace dravo::commands::smart {

// The same commands under the command set "SMART", so that they travel through the device's
// SMART path where it has one.
class SMARTReadData : public core::CloneableCommand<SMARTReadData, ata::SMARTReadData> {
public:
    SMARTReadData();
};
class SMARTReadThresholds : public core::CloneableCommand<SMARTReadThresholds, ata::SMARTReadThresholds> {
public:
    SMARTReadThresholds();
};
class IdentifyDevice : public core::CloneableCommand<IdentifyDevice, ata::IdentifyDevice> {
public:
    IdentifyDevice();
};

}  // namespace dravo::commands::smart
