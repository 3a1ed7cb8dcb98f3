#include "dravo/commands/ata/Command.h"

#include <array>
#include <string_view>

#include "dravo/commands/detail/Describe.h"
#include "dravo/core/Logging.h"
#include "dravo/core/device/CommandSet.h"
#include "dravo/core/xml/XmlElement.h"

namespace dravo::commands::ata {

std::string taskFileToString(const TaskFile& taskFile) {
    DRAVO_FUNCTION_TRACE();
    static constexpr std::array<std::string_view, 8> labels = {
        "  Feature / Error  : 0x", "  Sector Count     : 0x", "  LBA Low          : 0x",
        "  LBA Mid          : 0x", "  LBA High         : 0x", "  Device           : 0x",
        "  Command / Status : 0x", "  Unused           : 0x"};
    const auto* bytes = reinterpret_cast<const uint8_t*>(&taskFile);
    std::string text;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        text += detail::valueLine(labels[i], bytes[i], 2);
    }
    return text;
}

Command::Command(const std::string& name) : CloneableCommand(core::commandset::ATA, name) {
    // Bit 6 of the device register selects LBA addressing, which every command here uses.
    currentTaskFile.device = 0x40;
}

std::string Command::toString() const {
    DRAVO_FUNCTION_TRACE();
    std::string text = name + "\n";
    text += "Current Task File:\n" + taskFileToString(currentTaskFile) + "\n";
    if (extended) {
        text += "Previous Task File:\n" + taskFileToString(previousTaskFile) + "\n";
    }
    text += "Flags:\n";
    text += detail::flagLine("  Data In   (From Drive)    : ", dataIn);
    text += detail::flagLine("  Data Out    (To Drive)    : ", dataOut);
    text += detail::flagLine("  Data None                 : ", dataNone);
    text += detail::flagLine("  Device Diagnostic         : ", deviceDiagnostic);
    text += detail::flagLine("  DMA                       : ", dma);
    text += detail::flagLine("  Extended                  : ", extended);
    text += detail::flagLine("  Ignore Driver Limitations : ", ignoreDriverLimitations);
    text += detail::flagLine("  Clear Prior Sticky Abort  : ", clearPriorStickyAbort);
    return text;
}

std::unique_ptr<core::xml::XmlObject> Command::toXmlObject() const {
    DRAVO_FUNCTION_TRACE();
    auto object = detail::commandObject(name, commandSet);
    detail::addPayload(*object, "currentTaskFile", &currentTaskFile, sizeof(TaskFile));
    detail::addPayload(*object, "previousTaskFile", &previousTaskFile, sizeof(TaskFile));
    detail::addNumber(*object, "transferBlocks", "uint32", transferBlocks);
    return object;
}

void Command::copyFrom(const Command& other) {
    DRAVO_FUNCTION_TRACE();
    currentTaskFile = other.currentTaskFile;
    previousTaskFile = other.previousTaskFile;
    dataIn = other.dataIn;
    dataOut = other.dataOut;
    dataNone = other.dataNone;
    deviceDiagnostic = other.deviceDiagnostic;
    dma = other.dma;
    extended = other.extended;
    ignoreDriverLimitations = other.ignoreDriverLimitations;
    clearPriorStickyAbort = other.clearPriorStickyAbort;
    lba = other.lba;
    transferBlocks = other.transferBlocks;
    core::Command::copyFrom(other);
}

NonDataCommand::NonDataCommand(const std::string& name) : CloneableCommand(name) {
    dataNone = true;
    transferBlocks = 0;
}

PIOReadCommand::PIOReadCommand(const std::string& name) : CloneableCommand(name) { dataIn = true; }

PIOWriteCommand::PIOWriteCommand(const std::string& name) : CloneableCommand(name) { dataOut = true; }

DMAReadCommand::DMAReadCommand(const std::string& name) : CloneableCommand(name) {
    dataIn = true;
    dma = true;
}

DMAWriteCommand::DMAWriteCommand(const std::string& name) : CloneableCommand(name) {
    dataOut = true;
    dma = true;
}

namespace {

// The SMART feature set answers only when LBA Mid and High carry its key C24Fh.
void setSmartKey(Command& command, uint8_t subcommand) {
    command.currentTaskFile.command = 0xB0;
    command.currentTaskFile.features = subcommand;
    command.currentTaskFile.lbaMid = 0x4F;
    command.currentTaskFile.lbaHigh = 0xC2;
}

}  // namespace

CheckPowerMode::CheckPowerMode() : CloneableCommand("CheckPowerMode") { currentTaskFile.command = 0xE5; }

DownloadMicrocode::DownloadMicrocode() : CloneableCommand("DownloadMicrocode") { currentTaskFile.command = 0x92; }

GetNativeMaxAddressExtended::GetNativeMaxAddressExtended() : CloneableCommand("GetNativeMaxAddressExtended") {
    currentTaskFile.command = 0x78;
    extended = true;
}

IdentifyDevice::IdentifyDevice() : CloneableCommand("IdentifyDevice") {
    currentTaskFile.command = 0xEC;
    currentTaskFile.sectorCount = 1;
    transferBlocks = 1;
}

ReadDMA::ReadDMA() : CloneableCommand("ReadDMA") { currentTaskFile.command = 0xC8; }

ReadLogExtended::ReadLogExtended() : CloneableCommand("ReadLogExtended") {
    currentTaskFile.command = 0x2F;
    extended = true;
}

ReadNativeMaxAddress::ReadNativeMaxAddress() : CloneableCommand("ReadNativeMaxAddress") {
    currentTaskFile.command = 0xF8;
}

ReadNativeMaxAddressExtended::ReadNativeMaxAddressExtended() : CloneableCommand("ReadNativeMaxAddressExtended") {
    currentTaskFile.command = 0x27;
    extended = true;
}

SetAccessibleMaxAddressExtended::SetAccessibleMaxAddressExtended()
    : CloneableCommand("SetAccessibleMaxAddressExtended") {
    currentTaskFile.command = 0x78;
    currentTaskFile.features = 0x01;
    extended = true;
}

SetMaxAddress::SetMaxAddress() : CloneableCommand("SetMaxAddress") { currentTaskFile.command = 0xF9; }

SetMaxAddressExtended::SetMaxAddressExtended() : CloneableCommand("SetMaxAddressExtended") {
    currentTaskFile.command = 0x37;
    extended = true;
}

SMARTDisableOperations::SMARTDisableOperations() : CloneableCommand("SMARTDisableOperations") {
    setSmartKey(*this, 0xD9);
}

SMARTEnableOperations::SMARTEnableOperations() : CloneableCommand("SMARTEnableOperations") {
    setSmartKey(*this, 0xD8);
}

SMARTExecuteOfflineImmediate::SMARTExecuteOfflineImmediate() : CloneableCommand("SMARTExecuteOfflineImmediate") {
    setSmartKey(*this, 0xD4);
}

SMARTReadData::SMARTReadData() : CloneableCommand("SMARTReadData") {
    setSmartKey(*this, 0xD0);
    transferBlocks = 1;
}

SMARTReadLog::SMARTReadLog() : CloneableCommand("SMARTReadLog") { setSmartKey(*this, 0xD5); }

SMARTReadThresholds::SMARTReadThresholds() : CloneableCommand("SMARTReadThresholds") {
    setSmartKey(*this, 0xD1);
    transferBlocks = 1;
}

SMARTWriteLog::SMARTWriteLog() : CloneableCommand("SMARTWriteLog") { setSmartKey(*this, 0xD6); }

StandbyImmediate::StandbyImmediate() : CloneableCommand("StandbyImmediate") { currentTaskFile.command = 0xE0; }

TrustedReceive::TrustedReceive() : CloneableCommand("TrustedReceive") { currentTaskFile.command = 0x5C; }

TrustedReceiveDMA::TrustedReceiveDMA() : CloneableCommand("TrustedReceiveDMA") { currentTaskFile.command = 0x5D; }

TrustedSend::TrustedSend() : CloneableCommand("TrustedSend") { currentTaskFile.command = 0x5E; }

TrustedSendDMA::TrustedSendDMA() : CloneableCommand("TrustedSendDMA") { currentTaskFile.command = 0x5F; }

WriteLogExtended::WriteLogExtended() : CloneableCommand("WriteLogExtended") {
    currentTaskFile.command = 0x3F;
    extended = true;
}

}  // namespace dravo::commands::ata

namespace dravo::commands::smart {

SMARTReadData::SMARTReadData() { commandSet = core::commandset::SMART; }

SMARTReadThresholds::SMARTReadThresholds() { commandSet = core::commandset::SMART; }

IdentifyDevice::IdentifyDevice() { commandSet = core::commandset::SMART; }

}  // namespace dravo::commands::smart
