/*
 * Checks the register presets of the ATA command classes, their copying, and their text and XML
 * forms, then how a returned task file is judged. One table of expected values, each row with a
 * factory, drives both the preset test and the clone test, so a class added to the table is
 * covered by both. Commands and protocol results use the same task file layout: on the way out its
 * fields hold Features and Command, on the way back Error and Status. The last tests rely on that
 * double meaning when they fill in a result's registers by hand.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "tests/commands/TypeOf.h"
#include "dravo/commands/ata/Command.h"
#include "dravo/core/xml/XmlElement.h"
#include "dravo/protocol_results/ata/ProtocolResult.h"
#include "tests/support/LogCapture.h"

namespace ata_commands_test_file {

using namespace dravo;
using commands::ata::TaskFile;

// Expected presets of one command class. The factory is stored instead of an object, so each test
// starts from a newly constructed command and can change it freely.
struct AtaRow {
    std::string name;
    std::string commandSet;
    std::function<std::unique_ptr<commands::ata::Command>()> make;
    uint8_t command;
    uint8_t features;
    uint8_t sectorCount;
    // Set for the SMART commands, which must carry 4Fh in LBA Mid and C2h in LBA High; the ATA
    // standard has the device abort them otherwise.
    bool smartKey;
    bool dataIn, dataOut, dataNone, dma, extended;
    // Zero where the class presets no length; the identify and SMART data and threshold reads
    // preset one block.
    uint32_t transferBlocks;
};

template <class T>
std::function<std::unique_ptr<commands::ata::Command>()> make() {
    // Requires a default constructor. The returned pointer converts to one of the base class,
    // which lets unrelated command types sit in the same table.
    return [] { return std::make_unique<T>(); };
}

// name, set, class, command, features, count, SMART key, in, out, none, dma, 48-bit, blocks
const std::vector<AtaRow>& ataRows() {
    using namespace commands::ata;
    // Built once on first use and then shared by reference. Fields are filled by position, and the
    // neighbouring booleans would swap without a compile error, so check a new row against the
    // column list above; exactly one of in, out and none is true in each row. Opcodes repeat: 0xB0
    // rows differ by their Features value, and 0x78 reads the native maximum with 0 but sets the
    // accessible one with 1. The last three rows repeat names from the ATA set with classes of the
    // SMART set.
    static const std::vector<AtaRow> rows = {
        {"CheckPowerMode", "ATA", make<CheckPowerMode>(), 0xE5, 0, 0, false, false, false, true, false, false, 0},
        {"DownloadMicrocode", "ATA", make<DownloadMicrocode>(), 0x92, 0, 0, false, false, true, false, false, false, 0},
        {"GetNativeMaxAddressExtended", "ATA", make<GetNativeMaxAddressExtended>(), 0x78, 0, 0, false, false, false, true, false, true, 0},
        {"IdentifyDevice", "ATA", make<IdentifyDevice>(), 0xEC, 0, 1, false, true, false, false, false, false, 1},
        {"ReadDMA", "ATA", make<ReadDMA>(), 0xC8, 0, 0, false, true, false, false, true, false, 0},
        {"ReadLogExtended", "ATA", make<ReadLogExtended>(), 0x2F, 0, 0, false, true, false, false, false, true, 0},
        {"ReadNativeMaxAddress", "ATA", make<ReadNativeMaxAddress>(), 0xF8, 0, 0, false, false, false, true, false, false, 0},
        {"ReadNativeMaxAddressExtended", "ATA", make<ReadNativeMaxAddressExtended>(), 0x27, 0, 0, false, false, false, true, false, true, 0},
        {"SetAccessibleMaxAddressExtended", "ATA", make<SetAccessibleMaxAddressExtended>(), 0x78, 1, 0, false, false, false, true, false, true, 0},
        {"SetMaxAddress", "ATA", make<SetMaxAddress>(), 0xF9, 0, 0, false, false, false, true, false, false, 0},
        {"SetMaxAddressExtended", "ATA", make<SetMaxAddressExtended>(), 0x37, 0, 0, false, false, false, true, false, true, 0},
        {"SMARTDisableOperations", "ATA", make<SMARTDisableOperations>(), 0xB0, 0xD9, 0, true, false, false, true, false, false, 0},
        {"SMARTEnableOperations", "ATA", make<SMARTEnableOperations>(), 0xB0, 0xD8, 0, true, false, false, true, false, false, 0},
        {"SMARTExecuteOfflineImmediate", "ATA", make<SMARTExecuteOfflineImmediate>(), 0xB0, 0xD4, 0, true, false, false, true, false, false, 0},
        {"SMARTReadData", "ATA", make<SMARTReadData>(), 0xB0, 0xD0, 0, true, true, false, false, false, false, 1},
        {"SMARTReadLog", "ATA", make<SMARTReadLog>(), 0xB0, 0xD5, 0, true, true, false, false, false, false, 0},
        {"SMARTReadThresholds", "ATA", make<SMARTReadThresholds>(), 0xB0, 0xD1, 0, true, true, false, false, false, false, 1},
        {"SMARTWriteLog", "ATA", make<SMARTWriteLog>(), 0xB0, 0xD6, 0, true, false, true, false, false, false, 0},
        {"StandbyImmediate", "ATA", make<StandbyImmediate>(), 0xE0, 0, 0, false, false, false, true, false, false, 0},
        {"TrustedReceive", "ATA", make<TrustedReceive>(), 0x5C, 0, 0, false, true, false, false, false, false, 0},
        {"TrustedReceiveDMA", "ATA", make<TrustedReceiveDMA>(), 0x5D, 0, 0, false, true, false, false, true, false, 0},
        {"TrustedSend", "ATA", make<TrustedSend>(), 0x5E, 0, 0, false, false, true, false, false, false, 0},
        {"TrustedSendDMA", "ATA", make<TrustedSendDMA>(), 0x5F, 0, 0, false, false, true, false, true, false, 0},
        {"WriteLogExtended", "ATA", make<WriteLogExtended>(), 0x3F, 0, 0, false, false, true, false, false, true, 0},
        {"SMARTReadData", "SMART", make<commands::smart::SMARTReadData>(), 0xB0, 0xD0, 0, true, true, false, false, false, false, 1},
        {"SMARTReadThresholds", "SMART", make<commands::smart::SMARTReadThresholds>(), 0xB0, 0xD1, 0, true, true, false, false, false, false, 1},
        {"IdentifyDevice", "SMART", make<commands::smart::IdentifyDevice>(), 0xEC, 0, 1, false, true, false, false, false, false, 1},
    };
    return rows;
}

void expectSameCommand(const commands::ata::Command& expected, const commands::ata::Command& actual) {
    EXPECT_EQ(actual.getName(), expected.getName());
    EXPECT_EQ(actual.getCommandSet(), expected.getCommandSet());
    // The text covers the names' first line, the current registers and the flags, plus the
    // previous registers for a 48-bit command. Block count and LBA aren't part of it, hence the
    // two separate checks below.
    EXPECT_EQ(actual.toString(), expected.toString());
    EXPECT_EQ(actual.transferBlocks, expected.transferBlocks);
    EXPECT_EQ(actual.lba, expected.lba);
}

std::string xmlText(const core::xml::XmlElement& element) {
    std::string text;
    element.write(text);
    return text;
}

TEST(AtaCommands, EachClassPresetsItsRegistersAndDataPhase) {
    for (const auto& row : ataRows()) {
        // The set is included because some names occur in two sets, and the name alone wouldn't
        // tell which row failed.
        SCOPED_TRACE(row.commandSet + " " + row.name);
        auto command = row.make();
        EXPECT_EQ(command->getName(), row.name);
        EXPECT_EQ(command->getCommandSet(), row.commandSet);
        const TaskFile& current = command->currentTaskFile;
        EXPECT_EQ(current.command, row.command);
        EXPECT_EQ(current.features, row.features);
        EXPECT_EQ(current.sectorCount, row.sectorCount);
        EXPECT_EQ(current.lbaMid, row.smartKey ? 0x4F : 0x00);
        EXPECT_EQ(current.lbaHigh, row.smartKey ? 0xC2 : 0x00);
        EXPECT_EQ(current.lbaLow, 0);
        // Bit 6 of the Device register selects LBA addressing, and it is preset even for commands
        // that transfer no data.
        EXPECT_EQ(current.device, 0x40);
        EXPECT_EQ(command->dataIn, row.dataIn);
        EXPECT_EQ(command->dataOut, row.dataOut);
        EXPECT_EQ(command->dataNone, row.dataNone);
        EXPECT_EQ(command->dma, row.dma);
        EXPECT_EQ(command->extended, row.extended);
        // From here the table has no column for the flags, as these three defaults are the same
        // for each class; only the block count below comes from the row again.
        EXPECT_FALSE(command->deviceDiagnostic);
        EXPECT_FALSE(command->ignoreDriverLimitations);
        EXPECT_TRUE(command->clearPriorStickyAbort);
        EXPECT_EQ(command->transferBlocks, row.transferBlocks);
    }
}

TEST(AtaCommands, CloneKeepsClassSetAndEveryField) {
    for (const auto& row : ataRows()) {
        SCOPED_TRACE(row.commandSet + " " + row.name);
        auto command = row.make();
        // The values set here differ from the presets, so a clone that merely constructed a new
        // object of the same class would be caught.
        command->previousTaskFile.lbaHigh = 0x12;
        command->currentTaskFile.lbaLow = 0x34;
        command->ignoreDriverLimitations = true;
        command->clearPriorStickyAbort = false;
        // Wider than 32 bits, so a copy that passed the address through a smaller type would lose
        // the leading 12h.
        command->lba = 0x123456789AULL;
        command->transferBlocks = 9;
        auto copy = command->clone();
        // An assertion rather than an expectation, because the lines below dereference the
        // pointer.
        ASSERT_NE(copy, nullptr);
        // Compares the dynamic types, which catches a derived class whose clone comes back as its
        // base with the same field values.
        EXPECT_EQ(dravo::testsupport::typeOf(*copy), dravo::testsupport::typeOf(*command));
        expectSameCommand(*command, dynamic_cast<const commands::ata::Command&>(*copy));
        // The copy is independent of its source.
        command->currentTaskFile.lbaLow = 0x56;
        EXPECT_EQ(dynamic_cast<const commands::ata::Command&>(*copy).currentTaskFile.lbaLow, 0x34);
    }
}

TEST(AtaCommands, CopyFromTakesEveryFieldAndTheNames) {
    commands::ata::SMARTReadData source;
    source.previousTaskFile.sectorCount = 7;
    source.lba = 42;
    // Turns on the 48-bit form, without which the text comparison would leave out the previous
    // task file and its sector count of 7.
    source.extended = true;
    // A plain base object with another name: copying has to replace the name and the command set
    // too, while the object's own type stays what it was.
    commands::ata::Command target("Other");
    target.copyFrom(source);
    expectSameCommand(source, target);
}

TEST(AtaCommands, TextOf28BitCommandHasNoPreviousTaskFile) {
    // Each register is shown in hex and again in decimal. The paired labels, such as "Feature /
    // Error", fit both directions, since a protocol result prints its registers with the same
    // lines.
    const std::string expected =
        "IdentifyDevice\n"
        "Current Task File:\n"
        "  Feature / Error  : 0x00 (0)\n"
        "  Sector Count     : 0x01 (1)\n"
        "  LBA Low          : 0x00 (0)\n"
        "  LBA Mid          : 0x00 (0)\n"
        "  LBA High         : 0x00 (0)\n"
        "  Device           : 0x40 (64)\n"
        "  Command / Status : 0xEC (236)\n"
        "  Unused           : 0x00 (0)\n"
        "\n"
        "Flags:\n"
        "  Data In   (From Drive)    : True\n"
        "  Data Out    (To Drive)    : False\n"
        "  Data None                 : False\n"
        "  Device Diagnostic         : False\n"
        "  DMA                       : False\n"
        "  Extended                  : False\n"
        "  Ignore Driver Limitations : False\n"
        "  Clear Prior Sticky Abort  : True\n";
    EXPECT_EQ(commands::ata::IdentifyDevice().toString(), expected);
}

TEST(AtaCommands, TextOf48BitCommandShowsPreviousTaskFile) {
    commands::ata::ReadLogExtended command;
    command.previousTaskFile.lbaHigh = 0xFF;
    const std::string text = command.toString();
    const auto previous = text.find("Previous Task File:\n");
    ASSERT_NE(previous, std::string::npos);
    // The search starts at the heading found above, so a match can only come from the previous
    // task file and not from the current one printed before it.
    EXPECT_NE(text.find("  LBA High         : 0xFF (255)\n", previous), std::string::npos);
    EXPECT_NE(text.find("  Extended                  : True\n"), std::string::npos);
}

TEST(AtaCommands, XmlHoldsBothTaskFilesAndTheBlockCount) {
    commands::ata::IdentifyDevice command;
    auto xml = command.toXmlObject();
    const std::string text = xmlText(*xml);
    EXPECT_EQ(xml->getAttribute("category"), "command");
    EXPECT_EQ(xml->getAttribute("name"), "IdentifyDevice");
    EXPECT_EQ(xml->getAttribute("type"), "ATA");
    ASSERT_EQ(xml->properties.size(), 3u);
    EXPECT_EQ(xml->properties[0]->getAttribute("name"), "currentTaskFile");
    // Eight registers as two hex digits each, in the order features, sector count, LBA low, mid,
    // high, device, command, unused. Count 01h, device 40h and command ECh give 00 01 00 00 00 40
    // EC 00.
    EXPECT_EQ(xml->properties[0]->getAttribute("value"), "000100000040EC00");
    EXPECT_EQ(xml->properties[1]->getAttribute("name"), "previousTaskFile");
    // The previous task file is written to XML even for this 28-bit command, although the text
    // form leaves it out.
    EXPECT_EQ(xml->properties[1]->getAttribute("size"), "8");
    EXPECT_EQ(xml->properties[2]->getAttribute("name"), "transferBlocks");
    EXPECT_EQ(xml->properties[2]->getAttribute("type"), "uint32");
    EXPECT_EQ(xml->properties[2]->getAttribute("value"), "1");
}

// Register values as a drive would return them, with the verdict expected for them.
struct StatusRow {
    uint8_t status;
    uint8_t error;
    bool fails;
};

// Three Status bits decide: ERR (01h), DF (20h) and BSY (80h). So 0x51 fails through its lowest
// bit, 0xD0 through its highest and 0x60 through DF alone, while 0x58 adds only DRQ (08h) to a
// ready drive and passes.
TEST(AtaProtocolResult, ErrorBusyAndDeviceFaultFailTheCommand) {
    const std::vector<StatusRow> rows = {
        {0x50, 0x00, false},  // ready, seek complete
        {0x00, 0x04, false},  // the Error register alone decides nothing
        {0x58, 0x00, false},  // DRQ
        {0x51, 0x04, true},   // ERR with ABRT
        {0xD0, 0x00, true},   // BSY
        {0x41, 0x00, true},   // ERR
        {0x60, 0x00, true},   // DF without ERR
    };
    for (const auto& row : rows) {
        // Without the cast the byte would be printed as a character.
        SCOPED_TRACE(static_cast<int>(row.status));
        // Declared inside the loop, so a message logged for an earlier row doesn't satisfy the
        // check of a later one.
        dravo::testsupport::LogCapture log;
        protocol_results::ata::ProtocolResult result;
        // In a returned task file the command field holds the Status register and the features
        // field holds Error.
        result.currentTaskFile.command = row.status;
        result.currentTaskFile.features = row.error;
        const core::Status status = result.checkErrorResult();
        if (row.fails) {
            // Comparing statuses ignores the message: this passes with empty text although the
            // next line finds a real one. The wording therefore needs its own check.
            EXPECT_EQ(status, core::Status(10, ""));
            EXPECT_EQ(status.message, "ATA command reported a problem.");
            EXPECT_TRUE(log.hasMessageContaining("Task file reported an error"));
        } else {
            EXPECT_EQ(status, core::statuses::success());
            EXPECT_TRUE(log.hasMessageContaining("Task file did not report an error"));
        }
        // The generic verdict stays unimplemented; only checkErrorResult reads the registers.
        EXPECT_EQ(result.getStatus().code, 93);
    }
}

TEST(AtaProtocolResult, TextXmlAndCloneCarryBothTaskFiles) {
    protocol_results::ata::ProtocolResult result;
    // Position zero means that the text begins with these lines.
    EXPECT_EQ(result.toString().find("Response\nCurrent Task File:\n  Feature / Error  : 0x00 (0)\n"), 0u);
    // A result has both task files in its text from the start, without the 48-bit flag that
    // decides this for a command.
    EXPECT_NE(result.toString().find("\nPrevious Task File:\n"), std::string::npos);

    result.currentTaskFile.command = 0x51;
    result.previousTaskFile.lbaLow = 0xAB;
    auto copy = result.clone();
    auto& ata = dynamic_cast<protocol_results::ata::ProtocolResult&>(*copy);
    EXPECT_EQ(ata.getName(), "ATA");
    EXPECT_EQ(ata.currentTaskFile.command, 0x51);
    EXPECT_EQ(ata.previousTaskFile.lbaLow, 0xAB);

    auto xml = result.toXmlObject();
    EXPECT_EQ(xml->getAttribute("category"), "protocolResult");
    EXPECT_EQ(xml->getAttribute("name"), "ATA");
    ASSERT_EQ(xml->properties.size(), 2u);
    EXPECT_EQ(xml->properties[0]->getAttribute("name"), "currentTaskFile");
    // The Status value 51h is the seventh byte, matching the register order used for commands; LBA
    // low in the value checked below is the third.
    EXPECT_EQ(xml->properties[0]->getAttribute("value"), "0000000000005100");
    EXPECT_EQ(xml->properties[1]->getAttribute("name"), "previousTaskFile");
    EXPECT_EQ(xml->properties[1]->getAttribute("value"), "0000AB0000000000");
}

}  // namespace ata_commands_test_file
