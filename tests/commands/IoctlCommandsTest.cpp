/*
 * Tests the commands that reach a drive through driver calls or memory-mapped registers instead of
 * a protocol's own command format, together with the block and MMIO results. The generic IOCTL
 * part checks control codes, payload layout and printing, and how a return code left in the buffer
 * by the driver turns into a status. That path is followed in order: a request is built, the code
 * is written into its buffer as the driver would do, and getResult combines it with the status of
 * the call itself. The driver command, MMIO and result tests check names, text, XML and clones.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "tests/commands/TypeOf.h"
#include "dravo/commands/generic_ioctl/Command.h"
#include "dravo/commands/generic_ioctl/DriverReturnCode.h"
#include "dravo/commands/mmio/Command.h"
#include "dravo/commands/vexa_nvme_driver/Command.h"
#include "dravo/core/Strings.h"
#include "dravo/core/device/CommandResult.h"
#include "dravo/core/xml/XmlElement.h"
#include "dravo/protocol_results/block/ProtocolResult.h"
#include "dravo/protocol_results/mmio/ProtocolResult.h"
#include "platform/win/miniport.h"
#include "tests/support/LogCapture.h"

namespace ioctl_commands_test_file {

using namespace dravo;
using command_paths::nvme::vexa::driverReturnCodeToStatus;

uint32_t read32(const core::Payload& buffer, uint32_t offset) {
    // Copying the bytes avoids a misaligned read through a cast pointer. The value is taken in
    // host byte order, and offset plus four must lie within the buffer.
    uint32_t value = 0;
    std::memcpy(&value, buffer.data() + offset, sizeof(value));
    return value;
}

void write32(const core::Payload& buffer, uint32_t offset, uint32_t value) {
    // Works on a const payload because the constness covers the handle and not the bytes it points
    // to.
    std::memcpy(buffer.data() + offset, &value, sizeof(value));
}

TEST(DriverReturnCodes, EveryCodeOfTheTable) {
    // Position gives the code: the entry at index 0 belongs to code 1 and the last one to code 40.
    // Inserting a line in the middle would shift the codes after it.
    const std::vector<const char*> messages = {
        "Internal driver error.",
        "IOCTL error. Invalid IOCTL code.",
        "IOCTL error. Invalid signature.",
        "IOCTL error. Insufficient input buffer.",
        "IOCTL error. Insufficient output buffer.",
        "IOCTL error. Unsupported Admin command.",
        "IOCTL error. Unsupported NVM command.",
        "IOCTL error. Unsupported operation.",
        "IOCTL error. Invalid Admin vendor specific opcode.",
        "IOCTL error. Invalid NVM vendor specific opcode.",
        "IOCTL error. Admin vendor specific not supported.",
        "IOCTL error. NVM vendor specific not supported.",
        "IOCTL error. Invalid direction specified.",
        "IOCTL error. Invalid meta buffer length.",
        "IOCTL error. PRP translation error.",
        "IOCTL error. Invalid path target ID.",
        "IOCTL error. Format NVM pending.",
        "IOCTL error. Format NVM failed.",
        "IOCTL error. Invalid namespace id.",
        "IOCTL error. Max SSD namespaces reached.",
        "IOCTL error. Zero data transfer length error.",
        "IOCTL error. Max AER reached.",
        "IOCTL error. Namespace attachment failed.",
        "IOCTL error. Namespace failure with valid completion entry.",
        "IOCTL error. The drive is uninitialized.",
        "IOCTL error. Max number of IO queues has been reached.",
        "IOCTL error. Admin queue already exists.",
        "IOCTL error. NVMe enumeration failed",
        "IOCTL error. Invalid queue id was provided.",
        "IOCTL error. Duplicate queue id was provided.",
        "IOCTL error. Mismatching queue ids detected",
        "IOCTL error. Invalid IV.",
        "IOCTL error. Duplicate IV.",
        "IOCTL error. No completion queue.",
        "IOCTL error. No submission queue.",
        "IOCTL error. Submission queue exists.",
        "IOCTL error. No queues exist.",
        "IOCTL error. The drive is busy.",
        "IOCTL error. Max queue size has been reached.",
        "IOCTL error. Invalid NLB and/or LBA for nvmeRead/nvmeWrite.",
    };
    for (uint32_t code = 1; code <= messages.size(); ++code) {
        const core::Status status = driverReturnCodeToStatus(code);
        EXPECT_EQ(status.category, 3);
        EXPECT_EQ(status.code, static_cast<int32_t>(code));
        EXPECT_EQ(status.message, messages[code - 1]);
    }
    // These two codes lie far from the continuous range, so they are checked by themselves.
    EXPECT_EQ(driverReturnCodeToStatus(384).message, "IOCTL error. Invalid streams strategy was provided.");
    EXPECT_EQ(driverReturnCodeToStatus(385).message, "IOCTL error. Overlapping LBA range was given.");
    // The values sit right at the edges: 41 follows the table, while 383 and 386 enclose the two
    // separate codes. An unknown code keeps its number and category, and only its message is
    // general; 0xFFFFFFFF is stored as -1.
    for (const uint32_t unknown : {41u, 383u, 386u, 0xFFFFFFFFu}) {
        const core::Status status = driverReturnCodeToStatus(unknown);
        EXPECT_EQ(status.category, 3);
        EXPECT_EQ(status.code, static_cast<int32_t>(unknown));
        EXPECT_EQ(status.message, "Unknown error.");
    }
    // Zero is the driver's success and maps to the common success status, not to category 3.
    EXPECT_EQ(driverReturnCodeToStatus(0), core::statuses::success());
    EXPECT_EQ(driverReturnCodeToStatus(0).message, "Completed successfully.");
}

TEST(GenericIoctl, ControlCodeNames) {
    EXPECT_EQ(commands::generic_ioctl::getControlCodeName(0x2D5000), "IOCTL_STORAGE_RESET_BUS");
    EXPECT_EQ(commands::generic_ioctl::getControlCodeName(0x4D008), "IOCTL_SCSI_MINIPORT");
    EXPECT_EQ(commands::generic_ioctl::getControlCodeName(0x2D9640), "IOCTL_STORAGE_REINITIALIZE_MEDIA");
    // An unlisted code still yields a printable name instead of an empty string.
    EXPECT_EQ(commands::generic_ioctl::getControlCodeName(0x2D1400), "Unknown");
}

TEST(GenericIoctl, ResetCarriesThePathIdAndPrintsSeparateSections) {
    commands::generic_ioctl::Reset reset;
    EXPECT_EQ(reset.getName(), "Reset");
    EXPECT_EQ(reset.getCommandSet(), "GenericIOCTL");
    EXPECT_EQ(reset.controlCode, 0x2D5000u);
    // The one input byte is the path ID, which the text shows once in the payload dump and again
    // on its own last line.
    EXPECT_EQ(reset.inputBuffer.size(), 1u);
    EXPECT_EQ(reset.inputBufferSize, 1u);
    EXPECT_EQ(reset.outputBuffer.size(), 0u);
    EXPECT_EQ(reset.outputBufferSize, 0u);
    EXPECT_FALSE(reset.physicalHandle);
    *reset.inputBuffer.at(0) = 2;
    // 2969600 is 0x2D5000 in decimal. Input and output get separate sections since they are
    // separate buffers here, and the empty output prints just a blank line.
    const std::string expected =
        "Reset\n  Control Code: 2969600 (IOCTL_STORAGE_RESET_BUS)\n  Input Payload (Size: 1 Bytes):\n0000: 02  .\n"
        "  Output Payload (Size: 0 Bytes):\n\n  Bytes Returned: 0\n  PathId: 2\n";
    EXPECT_EQ(reset.toString(), expected);
    auto copy = reset.clone();
    EXPECT_EQ(dravo::testsupport::typeOf(*copy), typeid(commands::generic_ioctl::Reset));
    // The text includes the dump and the path ID, so equality shows that the payload byte set
    // above reached the clone.
    EXPECT_EQ(copy->toString(), expected);

    auto xml = reset.toXmlObject();
    EXPECT_EQ(xml->getAttribute("type"), "GenericIOCTL");
    // The loop below compares by index, so the order of the properties is fixed as well. Control
    // code and sizes are written in decimal, the buffers as hex digits.
    ASSERT_EQ(xml->properties.size(), 7u);
    const std::vector<std::pair<std::string, std::string>> properties = {
        {"controlCode", "2969600"}, {"controlCodeString", "IOCTL_STORAGE_RESET_BUS"}, {"inputBufferSize", "1"},
        {"outputBufferSize", "0"},  {"bytesReturned", "0"},                          {"inputBuffer", "02"},
        {"outputBuffer", ""}};
    for (std::size_t i = 0; i < properties.size(); ++i) {
        EXPECT_EQ(xml->properties[i]->getAttribute("name"), properties[i].first);
        EXPECT_EQ(xml->properties[i]->getAttribute("value"), properties[i].second);
    }
}

TEST(GenericIoctl, PrivateRequestIsOneBufferWithItsHeader) {
    commands::generic_ioctl::VexaNVMePrivateIoctl request("Private");
    EXPECT_EQ(request.controlCode, 0x4D008u);
    // Both members refer to the same bytes, as the miniport call returns its answer over the
    // request.
    EXPECT_EQ(request.inputBuffer.data(), request.outputBuffer.data());
    // 28 bytes of header and 9 of data; the same two numbers stand in the header at offsets 0 and
    // 24.
    EXPECT_EQ(request.inputBufferSize, 37u);
    EXPECT_EQ(request.outputBufferSize, 37u);
    EXPECT_EQ(read32(request.inputBuffer, 0), 28u);
    // The Windows SRB_IO_CONTROL layout: header length at 0, eight signature bytes at 4, timeout
    // at 12, control code at 16, return code at 20 and data length at 24.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(request.inputBuffer.data() + 4), 8), "NvmeMini");
    EXPECT_EQ(read32(request.inputBuffer, 16), 0u);
    EXPECT_EQ(read32(request.inputBuffer, 24), 9u);
    request.setTimeout(60);
    // The timeout goes into the header itself, so it has to be set before the request is sent.
    EXPECT_EQ(read32(request.inputBuffer, 12), 60u);

    const std::string text = request.toString();
    // A shared buffer is dumped once under a joint heading, and the check after it makes sure no
    // separate output section follows.
    EXPECT_NE(text.find("  Control Code: 315400 (IOCTL_SCSI_MINIPORT)\n  Input/Output Payload (Size: 37 Bytes):\n"),
              std::string::npos);
    EXPECT_EQ(text.find("  Output Payload"), std::string::npos);

    commands::generic_ioctl::OFANVMeReset reset;
    EXPECT_EQ(reset.getName(), "OFANVMeReset");
    // The derived request puts its own code into the header, while the outer control code of the
    // base class remains the general miniport one.
    EXPECT_EQ(read32(reset.inputBuffer, 16), 0xE0002010u);
    // Offset 32 is four bytes into the data that starts at 28, so the marker ends within the 37
    // bytes.
    EXPECT_EQ(read32(reset.inputBuffer, 32), static_cast<uint32_t>(NVME_MINIPORT_RESET_MARKER));
    EXPECT_EQ(read32(reset.inputBuffer, 24), 9u);
}

TEST(GenericIoctl, BaseIgnoresTimeoutAndKeepsTheResult) {
    commands::generic_ioctl::Command command("Plain");
    // The base class has no header to hold a timeout, so the call must simply do no harm to a
    // command with empty buffers.
    command.setTimeout(5);
    core::CommandResult result;
    result.setStatus(core::Status(1, 5, "Access is denied."));
    // The status passes through unchanged; the empty message here is no contradiction, because
    // comparison looks at category and code only.
    EXPECT_EQ(command.getResult(result).status, core::Status(1, 5, ""));
}

TEST(GenericIoctl, DriverReturnCodeReplacesOnlyASuccess) {
    struct Row {
        uint32_t returnCode;
        core::Status pathStatus;
        core::Status expected;
        bool logged;
    };
    // The driver's code counts only when the call itself succeeded. In the second row the system
    // error 1117 stays although the buffer holds 2, and nothing is logged; in the last row a code
    // outside the table still becomes a failure.
    const std::vector<Row> rows = {
        {2, core::statuses::success(), core::Status(3, 2, ""), true},
        {2, core::Status(1, 1117, "The request could not be performed because of an I/O device error."),
         core::Status(1, 1117, ""), false},
        {0, core::statuses::success(), core::statuses::success(), false},
        {41, core::statuses::success(), core::Status(3, 41, ""), true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.returnCode);
        dravo::testsupport::LogCapture log;
        commands::generic_ioctl::VexaNVMePrivateIoctl request("Private");
        // Offset 20 is the return code in the header, where the driver leaves its answer.
        write32(request.outputBuffer, 20, row.returnCode);
        core::CommandResult result;
        result.setStatus(row.pathStatus);
        // A clone of the request keeps the driver's reading of the result.
        auto copy = request.clone();
        const core::CommandResult kept =
            dynamic_cast<const commands::generic_ioctl::Command&>(*copy).getResult(result);
        EXPECT_EQ(kept.status, row.expected);
        EXPECT_EQ(log.hasMessageContaining("Driver failure reported: "), row.logged);
    }
    dravo::testsupport::LogCapture log;
    commands::generic_ioctl::VexaNVMePrivateIoctl request("Private");
    // Written through the input side this time, and still found, since input and output are the
    // same memory.
    write32(request.inputBuffer, 20, 2);
    // A default result counts as a success here, otherwise the driver's code wouldn't replace it.
    const core::CommandResult kept = request.getResult(core::CommandResult());
    EXPECT_EQ(kept.status.message, "IOCTL error. Invalid IOCTL code.");
    EXPECT_TRUE(log.hasMessageContaining("Driver failure reported: 2 = IOCTL error. Invalid IOCTL code."));
}

TEST(GenericIoctl, TextNeverDumpsPastTheBuffers) {
    commands::generic_ioctl::Command command("Odd");
    command.inputBuffer = core::Payload(2);
    // The declared size is deliberately larger than the two real bytes. The heading prints the
    // declared number, but the dump has to stop at the end of the buffer; the output case below
    // has no bytes at all.
    command.inputBufferSize = 4096;
    command.outputBufferSize = 64;
    const std::string text = command.toString();
    EXPECT_NE(text.find("  Input Payload (Size: 4096 Bytes):\n0000: 00 00  ..\n"), std::string::npos);
    EXPECT_NE(text.find("  Output Payload (Size: 64 Bytes):\n\n"), std::string::npos);
    auto xml = command.toXmlObject();
    // Indexes 5 and 6 are the input and output buffers, and their size attribute gives the real
    // byte count, not the declared one.
    EXPECT_EQ(xml->properties[5]->getAttribute("size"), "2");
    EXPECT_EQ(xml->properties[6]->getAttribute("size"), "0");
}

TEST(DriverCommands, ResetClonesToItselfWithItsSet) {
    commands::vexa_nvme_driver::Reset reset;
    // The set name separates this command from the generic IOCTL one that is also called "Reset".
    EXPECT_EQ(reset.getCommandSet(), "nvme::vexa::driver");
    // It has no registers or payload to print, so the text is the name and a newline.
    EXPECT_EQ(reset.toString(), "Reset\n");
    auto copy = reset.clone();
    EXPECT_EQ(dravo::testsupport::typeOf(*copy), typeid(commands::vexa_nvme_driver::Reset));
    EXPECT_EQ(copy->getCommandSet(), "nvme::vexa::driver");
    EXPECT_EQ(copy->getName(), "Reset");
    auto xml = reset.toXmlObject();
    EXPECT_EQ(xml->getAttribute("type"), "nvme::vexa::driver");
    ASSERT_EQ(xml->properties.size(), 1u);
    EXPECT_EQ(xml->properties[0]->getAttribute("name"), "commandName");
    EXPECT_EQ(xml->properties[0]->getAttribute("type"), "string");
    EXPECT_EQ(xml->properties[0]->getAttribute("value"), "Reset");
}

TEST(MmioCommands, ClassesTextXmlAndClone) {
    // Holds a pointer because the three classes differ in type and the clone check needs the real
    // one.
    struct Row {
        std::unique_ptr<commands::mmio::Command> command;
        std::string name;
        bool dataIn;
        uint16_t controlCode;
        uint64_t transferBytes;
    };
    // Rows are added one at a time: a row can only be moved, and filling the vector from a braced
    // list would have to copy it.
    std::vector<Row> rows;
    rows.push_back({std::make_unique<commands::mmio::Command>("Raw"), "Raw", false, 0, 0});
    rows.push_back({std::make_unique<commands::mmio::ReadCommand>("Regs"), "Regs", true, 0, 0});
    rows.push_back({std::make_unique<commands::mmio::Identify>(), "Identify", true, 0x806, 4096});
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.command->getName(), row.name);
        EXPECT_EQ(row.command->getCommandSet(), "MMIO");
        EXPECT_EQ(row.command->dataIn, row.dataIn);
        EXPECT_FALSE(row.command->dataOut);
        EXPECT_EQ(row.command->controlCode, row.controlCode);
        EXPECT_EQ(row.command->transferBytes, row.transferBytes);
        EXPECT_EQ(row.command->generalPurpose, 0u);
        // Allowed on a const row, as a constant unique_ptr still gives access to a modifiable
        // command. The value 17 differs from the default, so its arrival in the clone proves that
        // the field was copied.
        row.command->generalPurpose = 17;
        auto copy = row.command->clone();
        EXPECT_EQ(dravo::testsupport::typeOf(*copy), dravo::testsupport::typeOf(*row.command));
        EXPECT_EQ(dynamic_cast<const commands::mmio::Command&>(*copy).generalPurpose, 17u);
    }
    commands::mmio::Identify identify;
    // Control code 0x806 is printed in decimal as 2054.
    EXPECT_EQ(identify.toString(), "Identify\nControl Code: 2054\nGeneral Purpose: 0\nTransfer Bytes: 4096\n");
    auto xml = identify.toXmlObject();
    ASSERT_EQ(xml->properties.size(), 3u);
    EXPECT_EQ(xml->properties[0]->getAttribute("name"), "controlCode");
    EXPECT_EQ(xml->properties[0]->getAttribute("type"), "uint16");
    EXPECT_EQ(xml->properties[0]->getAttribute("value"), "2054");
    EXPECT_EQ(xml->properties[1]->getAttribute("type"), "uint32");
    EXPECT_EQ(xml->properties[2]->getAttribute("value"), "4096");
}

TEST(BlockAndMmioResults, TextsXmlAndClones) {
    protocol_results::block::ProtocolResult block;
    block.bytesTransferred = 4096;
    EXPECT_EQ(block.toString(), "Response\nBytes Transferred: 4096\n");
    // As with ATA results, the general verdict is the unimplemented status, so it says nothing
    // about whether the transfer worked.
    EXPECT_EQ(block.getStatus().code, 93);
    auto blockCopy = block.clone();
    EXPECT_EQ(blockCopy->toString(), block.toString());
    EXPECT_EQ(blockCopy->getName(), "Block");
    auto blockXml = block.toXmlObject();
    EXPECT_EQ(blockXml->getAttribute("category"), "protocolResult");
    EXPECT_EQ(blockXml->getAttribute("name"), "Block");
    ASSERT_EQ(blockXml->properties.size(), 1u);
    EXPECT_EQ(blockXml->properties[0]->getAttribute("name"), "bytesTransferred");
    EXPECT_EQ(blockXml->properties[0]->getAttribute("value"), "4096");

    protocol_results::mmio::ProtocolResult mmio;
    // An empty payload leaves only the closing newline, while the XML still lists the payload with
    // size 0.
    EXPECT_EQ(mmio.toString(), "\n");
    auto emptyXml = mmio.toXmlObject();
    ASSERT_EQ(emptyXml->properties.size(), 1u);
    EXPECT_EQ(emptyXml->properties[0]->getAttribute("name"), "payload");
    EXPECT_EQ(emptyXml->properties[0]->getAttribute("size"), "0");

    // Thirty-seven bytes at 16 per row make two full rows and one of five, so the dump of a partly
    // filled row is covered too.
    std::vector<uint8_t> head(37, 0x41);
    mmio.payload = core::Payload(head.data(), 37);
    auto mmioCopy = mmio.clone();
    *mmio.payload.at(0) = 0x42;
    // The byte changed after cloning shows in both texts, so a clone shares its payload memory
    // with the source instead of owning a copy. Code that needs an independent result must copy
    // the bytes itself.
    EXPECT_EQ(mmioCopy->toString(), mmio.toString());
    EXPECT_EQ(mmio.toString(), core::strings::hexDump(mmio.payload.data(), 37, 16) + "\n");
    EXPECT_EQ(mmioCopy->getName(), "MMIO");
    EXPECT_EQ(mmio.getStatus().code, 93);
}

}  // namespace ioctl_commands_test_file
