/*
 * Checks the SCSI side of the library byte by byte, with no drive behind it. Command objects are
 * compared against expected CDBs, printed text and XML; ATA commands are then wrapped by
 * createFromATA and the resulting pass-through CDB is inspected; finally hand-built sense buffers
 * are decoded to text. Most cases sit in row tables that one loop walks under SCOPED_TRACE, so a
 * failure names its row. Commands and sense results differ in one point that matters when changing
 * clone: a cloned command owns its CDB bytes, while a cloned result shares its sense bytes with
 * the source.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "tests/commands/TypeOf.h"
#include "dravo/commands/ata/Command.h"
#include "dravo/commands/scsi/Command.h"
#include "dravo/core/Strings.h"
#include "dravo/core/xml/XmlElement.h"
#include "dravo/protocol_results/scsi/ProtocolResult.h"
#include "tests/support/LogCapture.h"

namespace scsi_commands_test_file {

using namespace dravo;
using Bytes = std::vector<uint8_t>;

Bytes bytesOf(const core::Payload& payload) { return Bytes(payload.data(), payload.data() + payload.size()); }

core::Payload payloadOf(const Bytes& bytes) { return core::Payload(bytes.data(), static_cast<uint32_t>(bytes.size())); }

// One expected preset. The row holds a factory rather than a command because the rows are copied
// out of an initializer list, which a unique_ptr does not allow.
struct ScsiRow {
    std::string name;
    std::function<std::unique_ptr<commands::scsi::Command>()> make;
    Bytes cdb;
    bool dataIn, dataOut, dataNone;
    uint32_t transferBlocks;
    uint64_t transferBytes;
};

template <class T>
std::function<std::unique_ptr<commands::scsi::Command>()> make() {
    return [] { return std::make_unique<T>(); };
}

// The lambda keeps only the pointer, so name must outlive the row; the callers pass string
// literals.
template <class T>
std::function<std::unique_ptr<commands::scsi::Command>()> makeNamed(const char* name) {
    return [name] { return std::make_unique<T>(name); };
}

TEST(ScsiCommands, EachClassPresetsItsCdbAndDirection) {
    using namespace commands::scsi;
    // READ CAPACITY (16) is opcode 9Eh with service action 10h in byte 1. Its allocation length
    // fills bytes 10 to 13, here 0x20 = 32, the same 32 the row expects in transferBytes.
    const Bytes rc16 = {0x9E, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x20, 0, 0};
    // The plain Command sets no direction flag, and the other classes set exactly one. Where CDB
    // lengths and both transfer sizes are zero, the caller has to fill them in before sending.
    const std::vector<ScsiRow> rows = {
        {"X", makeNamed<Command>("X"), {}, false, false, false, 0, 0},
        {"N", makeNamed<NonDataCommand>("N"), {}, false, false, true, 0, 0},
        {"R", makeNamed<ReadCommand>("R"), {}, true, false, false, 0, 0},
        {"W", makeNamed<WriteCommand>("W"), {}, false, true, false, 0, 0},
        {"Inquiry", make<Inquiry>(), {0x12, 0, 0, 0, 0, 0}, true, false, false, 0, 0},
        {"RequestSense", make<RequestSense>(), {0x03, 0, 0, 0, 0xFF, 0}, true, false, false, 1, 0},
        {"ReadCapacity10", make<ReadCapacity10>(), {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, true, false, false, 0, 8},
        {"ReadCapacity16", make<ReadCapacity16>(), rc16, true, false, false, 0, 32},
        {"SecurityProtocolIn", make<SecurityProtocolIn>(), {0xA2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, true, false, false, 0, 0},
        {"SecurityProtocolOut", make<SecurityProtocolOut>(), {0xB5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false, true, false, 0, 0},
        {"WriteBuffer", make<WriteBuffer>(), {0x3B, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false, true, false, 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto command = row.make();
        EXPECT_EQ(command->getName(), row.name);
        EXPECT_EQ(command->getCommandSet(), "SCSI");
        EXPECT_EQ(bytesOf(command->cdb), row.cdb);
        EXPECT_EQ(command->dataIn, row.dataIn);
        EXPECT_EQ(command->dataOut, row.dataOut);
        EXPECT_EQ(command->dataNone, row.dataNone);
        EXPECT_EQ(command->transferBlocks, row.transferBlocks);
        EXPECT_EQ(command->transferBytes, row.transferBytes);
        EXPECT_EQ(command->lba, 0u);

        // A value no constructor sets shows that clone copies the current state and does not just
        // build a fresh preset object.
        command->lba = 77;
        auto copy = command->clone();
        // The dynamic type must survive cloning through the base class, since it is what tells a
        // read from a write or a non-data command.
        EXPECT_EQ(dravo::testsupport::typeOf(*copy), dravo::testsupport::typeOf(*command));
        const auto& scsi = dynamic_cast<const Command&>(*copy);
        EXPECT_EQ(scsi.getName(), row.name);
        EXPECT_EQ(scsi.lba, 77u);
        EXPECT_EQ(scsi.toString(), command->toString());
        // The first four rows have an empty CDB, so they have no byte 4 to write.
        if (command->cdb.size() > 4) {
            // A clone keeps the CDB it was taken with: a byte written later shows only in the
            // source, so a recorded command still says what was sent.
            const std::uint8_t before = *scsi.cdb.at(4);
            *command->cdb.at(4) = 0x5A;
            EXPECT_EQ(*scsi.cdb.at(4), before);
            EXPECT_NE(scsi.cdb.data(), command->cdb.data());
        }
    }
}

TEST(ScsiCommands, SixByteCdbText) {
    commands::scsi::Command command("Read6");
    // A 6-byte CDB holds a 21-bit address: the low five bits of byte 1, then bytes 2 and 3. So 1F
    // FF FF gives 0x1FFFFF = 2097151, and the top three bits of byte 1 print separately as misc
    // info. The opcode splits the same way into a 3-bit group and a 5-bit command code.
    command.cdb = payloadOf({0x08, 0x1F, 0xFF, 0xFF, 0x01, 0x00});
    command.dataIn = true;
    const std::string expected =
        "Read6\n"
        "0000: 08 1F FF FF 01 00  ......\n"
        "\nSCSI Command Descriptor Block (Typical 6-byte CDB):\n"
        "  CDB 0 (Op Code):     0x08 (8)\n"
        "    Command Code:      0x08 (8)\n"
        "    Group Code:        0x0 (0)\n"
        "  CDB 1 (Misc/LBA):    0x1F (31)\n"
        "    Misc CDB Info:     0x0 (0)\n"
        "  CDB 2 (LBA):         0xFF (255)\n"
        "  CDB 3 (LBA):         0xFF (255)\n"
        "    Log Block Addr:    0x1FFFFF (2097151)\n"
        "  CDB 4 (Alloc Len):   0x01 (1)\n"
        "  CDB 5 (Control):     0x00 (0)\n"
        "\nFlags:\n"
        "  Data In   (From Drive)    : True\n"
        "  Data Out    (To Drive)    : False\n"
        "  Data None                 : False\n";
    EXPECT_EQ(command.toString(), expected);
}

// Without CDB bytes the heading and the flags still print, and the hex dump shrinks to an empty
// line.
TEST(ScsiCommands, EmptyCdbTextHasNoDecodedLines) {
    const std::string expected =
        "X\n\n\nSCSI Command Descriptor Block (Typical 0-byte CDB):\n\nFlags:\n"
        "  Data In   (From Drive)    : False\n"
        "  Data Out    (To Drive)    : False\n"
        "  Data None                 : False\n";
    EXPECT_EQ(commands::scsi::Command("X").toString(), expected);
}

// Only chosen lines are compared here, not the whole text. The absent parts catch a decoder that
// runs past the end of the CDB or applies the layout of another length.
struct CdbTextRow {
    std::string what;
    Bytes cdb;
    std::vector<std::string> present;
    std::vector<std::string> absent;
};

// Each byte after the opcode equals its own index, so a decoded number shows which bytes it came
// from: 0x02030405 can only be bytes 2 to 5. The length must be at least 1, because byte 0 is
// written without a check.
Bytes filled(std::size_t length, uint8_t opcode) {
    Bytes bytes(length);
    for (std::size_t i = 0; i < length; ++i) {
        bytes[i] = static_cast<uint8_t>(i);
    }
    bytes[0] = opcode;
    return bytes;
}

TEST(ScsiCommands, CdbTextDependsOnTheLength) {
    Bytes variable = filled(32, 0x7F);
    variable[10] = 0x5B;  // 010 1 1 011: high 2, DPO 1, FUA 1, low 3
    // The length picks the layout. The address takes bytes 2 to 5 in the 10-byte form, 2 to 9 in
    // the 16-byte form and 12 to 19 in the 32-byte form. The allocation length takes bytes 7 to 8,
    // 6 to 9, 10 to 13 and 28 to 31 for 10, 12, 16 and 32 bytes. A length with no known layout,
    // such as 8, decodes just the first two bytes; its opcode C0h gives group 0xC0 >> 5 = 6.
    const std::vector<CdbTextRow> rows = {
        {"10 bytes", filled(10, 0x28),
         {"    Group Code:        0x1 (1)\n", "    Serv Action:       0x01 (1)\n",
          "    Log Block Addr:    0x02030405 (33752069)\n", "  CDB 6 (Misc Info):   0x06 (6)\n",
          "    Alloc Length:      0x0708 (1800)\n", "  CDB 9 (Control):     0x09 (9)\n"},
         {"CDB 10"}},
        {"12 bytes", filled(12, 0xA8),
         {"  CDB 6 (Alloc Len):   0x06 (6)\n", "    Alloc Length:      0x06070809 (101124105)\n",
          "  CDB 10 (Misc Info):  0x0A (10)\n", "  CDB 11 (Control):    0x0B (11)\n"},
         {"CDB 12"}},
        {"16 bytes", filled(16, 0x88),
         {"    Misc CDB Info:     0x01 (1)\n", "  CDB 9 (LBA):         0x09 (9)\n",
          "    Log Block Addr:    0x0203040506070809 (144964032628459529)\n",
          "    Alloc Length:      0x0A0B0C0D (168496141)\n", "  CDB 14 (Misc Info):  0x0E (14)\n",
          "  CDB 15 (Control):    0x0F (15)\n"},
         {"CDB 16"}},
        {"32 bytes", variable,
         {"  CDB 1 (Control):     0x01 (1)\n", "  CDB 6 (CDB Info):    0x06 (6)\n",
          "  CDB 7 (Add CDB Len): 0x07 (7)\n", "    Service Action:    0x0809 (2057)\n",
          "  CDB 10:              0x5B (91)\n", "    Misc Info (Low):   0x3 (3)\n",
          "    Forced Unit Acc:   0x1 (1)\n", "    Disable Page Out:  0x1 (1)\n",
          "    Misc Info (high):  0x2 (2)\n", "  CDB 11 (Misc Info):  0x0B (11)\n",
          "    Log Block Addr:    0x0C0D0E0F10111213 (868365761009226259)\n",
          "    Misc CDB Info:     0x1415161718191A1B (1447087143713839643)\n",
          "  CDB 31 (Alloc Len):  0x1F (31)\n", "    Alloc Length:      0x1C1D1E1F (471670303)\n"},
         {}},
        {"8 bytes", filled(8, 0xC0),
         {"  CDB 1 (Misc/SerAct): 0x01 (1)\n", "    Group Code:        0x6 (6)\n"},
         {"CDB 2", "Log Block Addr", "Misc CDB Info"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        commands::scsi::Command command("C");
        command.cdb = payloadOf(row.cdb);
        const std::string text = command.toString();
        // The heading states the real length even where no layout exists for it.
        EXPECT_NE(text.find("(Typical " + std::to_string(row.cdb.size()) + "-byte CDB):\n"), std::string::npos);
        for (const auto& line : row.present) {
            EXPECT_NE(text.find(line), std::string::npos) << line;
        }
        for (const auto& part : row.absent) {
            EXPECT_EQ(text.find(part), std::string::npos) << part;
        }
    }
}

TEST(ScsiCommands, XmlHoldsCdbAndTransferMembers) {
    commands::scsi::ReadCapacity16 command;
    // The lba member is separate from the CDB: the XML below reports lba 5 while CDB bytes 2 to 9
    // remain zero.
    command.lba = 5;
    auto xml = command.toXmlObject();
    EXPECT_EQ(xml->getAttribute("category"), "command");
    EXPECT_EQ(xml->getAttribute("name"), "ReadCapacity16");
    EXPECT_EQ(xml->getAttribute("type"), "SCSI");
    // The properties are checked by position, so their order is part of what this test fixes. The
    // assert stops the test before a missing entry is indexed.
    ASSERT_EQ(xml->properties.size(), 4u);
    EXPECT_EQ(xml->properties[0]->getAttribute("name"), "cdb");
    EXPECT_EQ(xml->properties[0]->getAttribute("size"), "16");
    EXPECT_EQ(xml->properties[0]->getAttribute("value"), "9E100000000000000000000000200000");
    EXPECT_EQ(xml->properties[1]->getAttribute("name"), "lba");
    EXPECT_EQ(xml->properties[1]->getAttribute("type"), "uint64");
    EXPECT_EQ(xml->properties[1]->getAttribute("value"), "5");
    EXPECT_EQ(xml->properties[2]->getAttribute("name"), "transferBlocks");
    EXPECT_EQ(xml->properties[2]->getAttribute("type"), "uint32");
    EXPECT_EQ(xml->properties[3]->getAttribute("name"), "transferBytes");
    EXPECT_EQ(xml->properties[3]->getAttribute("value"), "32");
}

TEST(ScsiCommands, SecurityProtocolLengthInBytesOrWholeSectors) {
    // With inc512 the length field counts 512-byte sectors, rounded up, and otherwise it counts
    // bytes. For 1000 that is 2 sectors and a transfer of 1024 bytes, or the plain field 0x03E8
    // and 1000 bytes.
    struct Row {
        bool inc512;
        uint32_t length;
        Bytes field;
        uint64_t transferBytes;
    };
    const std::vector<Row> rows = {
        {true, 1000, {0, 0, 0, 2}, 1024},
        {false, 1000, {0, 0, 0x03, 0xE8}, 1000},
        {true, 512, {0, 0, 0, 1}, 512},
        // Rounding up past 4 GiB needs more than 32 bits.
        {true, 0xFFFFFFFF, {0, 0x80, 0, 0}, 0x100000000ULL},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.length);
        commands::scsi::SecurityProtocolIn command;
        // Bit 7 of byte 4 selects sector units. The setter reads it from the CDB, so it has to be
        // set before the call; setting it afterwards would leave a field in the wrong unit.
        if (row.inc512) {
            *command.cdb.at(4) = 0x80;
        }
        command.setSecurityProtocolLength(row.length);
        // The field is four bytes, high byte first, at 6 to 9 of the CDB.
        EXPECT_EQ(Bytes(command.cdb.data() + 6, command.cdb.data() + 10), row.field);
        EXPECT_EQ(command.transferBytes, row.transferBytes);
    }
    // A 6-byte CDB has no bytes 6 to 9, and the setter throws rather than write outside it.
    commands::scsi::Inquiry tooShort;
    EXPECT_THROW(tooShort.setSecurityProtocolLength(1), core::Status);
}

// ---- ATA PASS-THROUGH ----

TEST(AtaPassThrough, IdentifyDeviceAndReadLogExtended) {
    auto identify = commands::scsi::Command::createFromATA(commands::ata::IdentifyDevice());
    ASSERT_NE(identify, nullptr);
    EXPECT_EQ(dravo::testsupport::typeOf(*identify), typeid(commands::scsi::ReadCommand));
    EXPECT_EQ(identify->getName(), "IdentifyDevice");
    // A1h is the 12-byte pass-through. Byte 1 carries protocol 4, PIO data-in, shifted left by
    // one: 4 << 1 = 0x08. Byte 2 is CK_COND 0x20, direction from the device 0x08, length in blocks
    // 0x04 and length taken from the count field 0x02, together 0x2E. The count is in byte 4, the
    // device register in byte 8 and the ATA opcode in byte 9.
    EXPECT_EQ(bytesOf(identify->cdb), (Bytes{0xA1, 0x08, 0x2E, 0x00, 0x01, 0x00, 0x00, 0x00, 0x40, 0xEC, 0x00, 0x00}));
    EXPECT_EQ(identify->transferBlocks, 1u);
    EXPECT_EQ(identify->transferBytes, 0u);

    commands::ata::ReadLogExtended readLog;
    readLog.transferBlocks = 1;
    auto wrapped = commands::scsi::Command::createFromATA(readLog);
    ASSERT_NE(wrapped, nullptr);
    // An extended command needs the 16-byte form, 85h. Bit 0 of byte 1 marks it, so 0x08 becomes
    // 0x09. The one block ends up in byte 6, the low half of the count, with device and opcode in
    // bytes 13 and 14.
    EXPECT_EQ(bytesOf(wrapped->cdb),
              (Bytes{0x85, 0x09, 0x2E, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x2F, 0x00}));
    EXPECT_EQ(wrapped->transferBlocks, 1u);
}

TEST(AtaPassThrough, ProtocolAndDirectionFollowTheFlags) {
    struct Row {
        std::string what;
        bool dataIn, dataOut, dataNone, dma, deviceDiagnostic, extended;
        uint8_t byte1, byte2;
        // A reference, because type_info objects cannot be copied.
        const std::type_info& kind;
    };
    using namespace commands::scsi;
    // Byte 1 is protocol * 2 plus the extend bit: DMA is 6, so a 48-bit DMA write gives 6 * 2 + 1
    // = 0x0D, and device diagnostic is 8, giving 0x10. For byte 2, an outgoing transfer lacks the
    // direction bit, 0x2E - 0x08 = 0x26, and a non-data command keeps only CK_COND, 0x20.
    const std::vector<Row> rows = {
        {"PIO in", true, false, false, false, false, false, 0x08, 0x2E, typeid(ReadCommand)},
        {"PIO out", false, true, false, false, false, false, 0x0A, 0x26, typeid(WriteCommand)},
        {"non-data", false, false, true, false, false, false, 0x06, 0x20, typeid(NonDataCommand)},
        {"no flag at all", false, false, false, false, false, false, 0x06, 0x2E, typeid(NonDataCommand)},
        {"DMA in", true, false, false, true, false, false, 0x0C, 0x2E, typeid(ReadCommand)},
        {"DMA out 48-bit", false, true, false, true, false, true, 0x0D, 0x26, typeid(WriteCommand)},
        {"diagnostic", false, false, true, false, true, false, 0x10, 0x20, typeid(NonDataCommand)},
        {"non-data 48-bit", false, false, true, false, false, true, 0x07, 0x20, typeid(NonDataCommand)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        commands::ata::Command ata("A");
        ata.dataIn = row.dataIn;
        ata.dataOut = row.dataOut;
        ata.dataNone = row.dataNone;
        ata.dma = row.dma;
        ata.deviceDiagnostic = row.deviceDiagnostic;
        ata.extended = row.extended;
        ata.transferBlocks = 3;
        auto wrapped = Command::createFromATA(ata);
        ASSERT_NE(wrapped, nullptr);
        EXPECT_EQ(wrapped->cdb.size(), row.extended ? 16u : 12u);
        EXPECT_EQ(*wrapped->cdb.at(1), row.byte1);
        EXPECT_EQ(*wrapped->cdb.at(2), row.byte2);
        EXPECT_EQ(dravo::testsupport::typeOf(*wrapped), row.kind);
        // The source asks for 3 blocks in every row, yet a command wrapped as non-data reports
        // none.
        EXPECT_EQ(wrapped->transferBlocks, row.kind == typeid(NonDataCommand) ? 0u : 3u);
    }
}

TEST(AtaPassThrough, FortyEightBitRegistersLandInPlace) {
    // Both directions run because the upper address byte must not depend on the data phase.
    // dataNone is the inverse of dataIn, so exactly one flag is set in each pass.
    for (const bool dataIn : {false, true}) {
        SCOPED_TRACE(dataIn);
        commands::ata::Command ata("A");
        ata.extended = true;
        ata.dataIn = dataIn;
        ata.dataNone = !dataIn;
        // Every register has its own value, so a swapped pair cannot go unnoticed. In the CDB the
        // previous value goes before the current one: features in bytes 3 and 4 as 01 11, count in
        // 5 and 6 as 02 22, and the three address registers likewise up to byte 12. Device,
        // command and the last member follow once each in 13 to 15.
        ata.currentTaskFile = {0x11, 0x22, 0x33, 0x44, 0x55, 0xE0, 0x25, 0x99};
        ata.previousTaskFile = {0x01, 0x02, 0x03, 0x04, 0xAB, 0, 0, 0};
        auto wrapped = commands::scsi::Command::createFromATA(ata);
        ASSERT_NE(wrapped, nullptr);
        const Bytes cdb = bytesOf(wrapped->cdb);
        // LBA 47:40 goes out for data commands too.
        EXPECT_EQ(Bytes(cdb.begin() + 3, cdb.end()),
                  (Bytes{0x01, 0x11, 0x02, 0x22, 0x03, 0x33, 0x04, 0x44, 0xAB, 0x55, 0xE0, 0x25, 0x99}));
    }
}

TEST(AtaPassThrough, CountsFromTheBlockNumberFitOrAreRefused) {
    struct Row {
        bool extended;
        uint32_t blocks;
        bool converts;
        uint8_t high, low;
    };
    // A count register of 0 stands for the full range, so 256 blocks in the short form and 65536
    // in the extended form convert to 0. One block more has no encoding and yields a null pointer.
    // The last row, 131074, would leave 2 in its low 16 bits, so a truncated count would look
    // plausible.
    const std::vector<Row> rows = {
        {false, 255, true, 0, 0xFF}, {false, 256, true, 0, 0}, {false, 257, false, 0, 0},
        {true, 0xFFFF, true, 0xFF, 0xFF}, {true, 65536, true, 0, 0}, {true, 65537, false, 0, 0},
        {true, 0x10001 * 2, false, 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.blocks);
        // The capture has to exist before the conversion, or a message logged during it would be
        // missed.
        dravo::testsupport::LogCapture log;
        commands::ata::DMAWriteCommand ata("Write");
        ata.extended = row.extended;
        ata.transferBlocks = row.blocks;
        auto wrapped = commands::scsi::Command::createFromATA(ata);
        EXPECT_FALSE(log.hasMessageContaining("Chopping"));
        if (!row.converts) {
            EXPECT_EQ(wrapped, nullptr);
            // A refused command has no CDB to look at, so the row ends here.
            continue;
        }
        ASSERT_NE(wrapped, nullptr);
        EXPECT_EQ(wrapped->transferBlocks, row.blocks);
        // The extended CDB splits the count over bytes 5 and 6; the short one has a single count
        // byte, 4, and ignores the row's high value.
        if (row.extended) {
            EXPECT_EQ(*wrapped->cdb.at(5), row.high);
            EXPECT_EQ(*wrapped->cdb.at(6), row.low);
        } else {
            EXPECT_EQ(*wrapped->cdb.at(4), row.low);
        }
    }
}

TEST(AtaPassThrough, SectorCountAlreadySetIsKept) {
    commands::ata::PIOReadCommand shortForm("Read");
    // A nonzero count register wins over transferBlocks. That is why 1000 blocks convert here
    // although they do not fit the 8-bit count; transferBlocks itself is passed on unchanged.
    shortForm.currentTaskFile.sectorCount = 5;
    shortForm.transferBlocks = 1000;
    auto wrapped = commands::scsi::Command::createFromATA(shortForm);
    ASSERT_NE(wrapped, nullptr);
    EXPECT_EQ(*wrapped->cdb.at(4), 5);
    EXPECT_EQ(wrapped->transferBlocks, 1000u);

    commands::ata::PIOWriteCommand longForm("Write");
    longForm.extended = true;
    // Either half being nonzero counts as set. The registers say 0x0100, which must survive with
    // its low byte 0, and 70000 blocks would otherwise be refused.
    longForm.previousTaskFile.sectorCount = 1;
    longForm.transferBlocks = 70000;
    wrapped = commands::scsi::Command::createFromATA(longForm);
    ASSERT_NE(wrapped, nullptr);
    EXPECT_EQ(*wrapped->cdb.at(5), 1);
    EXPECT_EQ(*wrapped->cdb.at(6), 0);
}

// ---- sense data ----

Bytes sense32(std::initializer_list<uint8_t> head) {
    // The vector starts zeroed, so bytes not listed are 0. The list may hold at most 32 values,
    // since the copy does not check.
    Bytes bytes(32);
    std::copy(head.begin(), head.end(), bytes.begin());
    return bytes;
}

// The dump comes from the library's own hexDump, so these tests fix where it appears and which
// bytes it covers, not how it is laid out.
std::string rawTail(const Bytes& bytes) {
    const auto payload = payloadOf(bytes);
    return "\nRaw:\n" + core::strings::hexDump(payload.data(), payload.size(), payload.size()) + "\n\n";
}

TEST(ScsiSense, FixedFormatFields) {
    // Byte 0 combines the valid bit 0x80 with response code 0x70, and the text prints them apart.
    // Bytes 3 to 6 form the information field, 0x00001234 = 4660. The additional sense code sits
    // in byte 12, set on the next line.
    Bytes bytes = sense32({0xF0, 0x00, 0x05, 0x00, 0x00, 0x12, 0x34, 0x0A});
    bytes[12] = 0x24;
    protocol_results::scsi::ProtocolResult result;
    result.sense = payloadOf(bytes);
    const std::string text = result.toString();
    const std::string expectedHead =
        "Sense Data\n"
        "Fixed Format Sense Data:\n"
        "  Response Code:                   0x70 (112)\n"
        "  Valid:                           0x1 (1)\n"
        "  Obsolete:                        0x00 (0)\n"
        "  Sense Key:                       0x5 (5)\n"
        "  Reserved (Byte 2, Bit 4):        0x0 (0)\n"
        "  Incorrect Length Indicator:      0x0 (0)\n"
        "  End-of-Medium Bit:               0x0 (0)\n"
        "  Filemark:                        0x0 (0)\n"
        "  Information                      0x00001234 (4660)\n"
        "  Additional Sense Length:         0x0A (10)\n"
        "  Command Specific Information     0x00000000 (0)\n"
        "  Additional Sense Code:           0x24 (36)\n"
        "  Additional Sense Code Qualifier: 0x00 (0)\n"
        "  Field Replaceable Unit Code:     0x00 (0)\n"
        "  Sense Key Specific 1 (Byte 15):  0x00 (0)\n"
        "  Sense Key Specific 2 (Byte 16):  0x00 (0)\n"
        "  Sense Key Specific 3 (Byte 17):  0x00 (0)\n";
    EXPECT_EQ(text, expectedHead + rawTail(bytes));
    EXPECT_EQ(result.getStatus().code, 93);
}

TEST(ScsiSense, DescriptorFormatHeaderOnly) {
    // The descriptor format moves the sense key to byte 1 and the additional code to byte 2. The
    // descriptor starting at byte 8 is not decoded in the text; its bytes show only in the raw
    // dump.
    Bytes bytes = sense32({0x72, 0x05, 0x24, 0x00, 0x00, 0x00, 0x00, 0x0E, 0x09, 0x0C});
    protocol_results::scsi::ProtocolResult result;
    result.sense = payloadOf(bytes);
    const std::string expectedHead =
        "Sense Data\n"
        "Descriptor Format Sense Data:\n"
        "  Response Code:                   0x72 (114)\n"
        "  Reserved (Byte 0, 7th Bit):      0x0 (0)\n"
        "  Sense Key:                       0x5 (5)\n"
        "  Reserved (Byte 2, 2nd Nibble):   0x0 (0)\n"
        "  Additional Sense Code:           0x24 (36)\n"
        "  Additional Sense Code Qualifier: 0x00 (0)\n"
        "  Reserved (Byte 4):               0x00 (0)\n"
        "  Reserved (Byte 5):               0x00 (0)\n"
        "  Reserved (Byte 6):               0x00 (0)\n"
        "  Additional Sense Length:         0x0E (14)\n";
    EXPECT_EQ(result.toString(), expectedHead + rawTail(bytes));
}

TEST(ScsiSense, FormatChoiceAndShortBuffers) {
    struct Row {
        std::string what;
        Bytes sense;
        std::string heading;  // empty: no decoded part
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    // Eight bytes are the least that get decoded; seven give the raw dump alone. Codes 72h and 73h
    // select the descriptor format, while others, such as 00h and 7Fh, read as fixed. A fixed
    // buffer prints just the fields it reaches: 13 bytes include the additional code in byte 12
    // but not its qualifier in byte 13.
    const std::vector<Row> rows = {
        {"empty", {}, "", {}, {"Format"}},
        {"7 bytes", {0x70, 0, 5, 0, 0, 0, 0}, "", {}, {"Format"}},
        {"response 00h", sense32({0x00, 0, 0x03}), "Fixed Format Sense Data:\n", {"Sense Key:                       0x3"}, {}},
        {"response 7Fh", sense32({0x7F}), "Fixed Format Sense Data:\n", {}, {}},
        {"response 73h", sense32({0x73, 0x06}), "Descriptor Format Sense Data:\n", {"Sense Key:                       0x6"}, {}},
        {"8 fixed bytes", {0x70, 0, 5, 0, 0, 0, 0, 0}, "Fixed Format Sense Data:\n",
         {"Additional Sense Length"}, {"Command Specific", "Additional Sense Code:"}},
        {"13 fixed bytes", {0x70, 0, 5, 0, 0, 0, 0, 5, 0, 0, 0, 0, 0x20}, "Fixed Format Sense Data:\n",
         {"Command Specific", "Additional Sense Code:           0x20 (32)"}, {"Qualifier", "Byte 17"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // This calls the free function directly, so the text starts with the format heading
        // instead of the "Sense Data" line that toString puts before it.
        const std::string text = protocol_results::scsi::senseDataToString(payloadOf(row.sense));
        if (row.heading.empty()) {
            // With nothing decoded the whole text is compared. An empty buffer gives "\nRaw:\n\n"
            // here, and toString adds its title and one more line end, as checked after the loop.
            EXPECT_EQ(text, "\nRaw:\n" +
                                (row.sense.empty() ? std::string()
                                                   : core::strings::hexDump(row.sense.data(),
                                                                            static_cast<uint32_t>(row.sense.size()),
                                                                            static_cast<uint32_t>(row.sense.size()))) +
                                "\n");
        } else {
            EXPECT_EQ(text.find(row.heading), 0u);
        }
        for (const auto& line : row.present) {
            EXPECT_NE(text.find(line), std::string::npos) << line;
        }
        for (const auto& part : row.absent) {
            EXPECT_EQ(text.find(part), std::string::npos) << part;
        }
    }
    protocol_results::scsi::ProtocolResult empty;
    EXPECT_EQ(empty.toString(), "Sense Data\n\nRaw:\n\n\n");
}

TEST(ScsiSense, XmlAndCloneShareTheSenseBytes) {
    protocol_results::scsi::ProtocolResult result;
    result.sense = payloadOf(sense32({0x70, 0, 2}));
    auto xml = result.toXmlObject();
    EXPECT_EQ(xml->getAttribute("category"), "protocolResult");
    EXPECT_EQ(xml->getAttribute("name"), "SCSI");
    ASSERT_EQ(xml->properties.size(), 1u);
    EXPECT_EQ(xml->properties[0]->getAttribute("name"), "sense");
    EXPECT_EQ(xml->properties[0]->getAttribute("size"), "32");

    // Cloning a result does not duplicate the sense: the write to byte 2 of the source below is
    // visible in the clone. Code that edits sense bytes after cloning therefore changes both,
    // unlike with a command's CDB.
    auto copy = result.clone();
    auto& scsi = dynamic_cast<protocol_results::scsi::ProtocolResult&>(*copy);
    EXPECT_EQ(scsi.getName(), "SCSI");
    *result.sense.at(2) = 0x0B;
    EXPECT_EQ(*scsi.sense.at(2), 0x0B);
}

}  // namespace scsi_commands_test_file
