/*
 * Checks the NVMe command classes, the decoding of completion entries into status values, and the
 * text and XML both sides produce. Three of the command tests walk one shared table that pairs a
 * factory with the values its class must preset, so a new command class gets preset, clone and XML
 * coverage from a single row. The status tests work the other way round: helpers pack a type and a
 * code into a 16-byte completion entry, and the decoder must give back the expected category, code
 * and message. Expected texts are compared literally, so spacing, padding and punctuation are part
 * of what is fixed here.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "tests/commands/TypeOf.h"
#include "dravo/commands/nvme/Command.h"
#include "dravo/core/Strings.h"
#include "dravo/core/xml/XmlElement.h"
#include "dravo/protocol_results/nvme/ProtocolResult.h"

namespace nvme_commands_test_file {

using namespace dravo;
using commands::nvme::Command;

// One expected command. The row holds a factory rather than an object because the tests change the
// command they get, and a new one per call keeps those changes out of the shared table. The name
// must equal getName(), which can differ from the class name: FirmwareCommit reports
// "FirmwareActivate".
struct NvmeRow {
    std::string name;
    std::function<std::unique_ptr<Command>()> make;
    // Compared as the whole of cdw0, so a non-zero value in the upper 24 bits would fail the row
    // as well.
    uint8_t opcode;
    // At most one of the three data flags is set in a row. "Plain" and "Vendor" set none, which is
    // a different state from dataNone being true.
    bool dataIn, dataOut, dataNone, admin, asynchronous;
    // Preset size only. Just Identify, NamespaceManagement and NamespaceAttachment start with 4096
    // bytes; the other rows start at 0.
    uint64_t transferBytes;
};

// Factory for classes that name themselves. The lambda yields a unique_ptr to T, and std::function
// converts it to the base pointer, which lets unlike classes share one vector.
template <class T>
std::function<std::unique_ptr<Command>()> make() {
    return [] { return std::make_unique<T>(); };
}

// Factory for classes that take their name from the caller.
template <class T>
std::function<std::unique_ptr<Command>()> makeNamed(const char* name) {
    // The capture keeps the pointer and not the characters, so the name must outlive the stored
    // function. String literals, as used in the table, satisfy this.
    return [name] { return std::make_unique<T>(name); };
}

const std::vector<NvmeRow>& nvmeRows() {
    using namespace commands::nvme;
    // Built on the first call and then shared by the tests that iterate it. The reference handed
    // out is const, so one test cannot alter what another expects.
    static const std::vector<NvmeRow> rows = {
        // name, class, OPC, in, out, none, admin, async, transferBytes
        {"Plain", makeNamed<Command>("Plain"), 0x00, false, false, false, false, false, 0},
        {"AdminCommand", make<AdminCommand>(), 0x00, false, false, true, true, false, 0},
        {"Vendor", makeNamed<VendorSpecific>("Vendor"), 0x00, false, false, false, true, false, 0},
        {"NonData", makeNamed<NonDataCommand>("NonData"), 0x00, false, false, true, false, false, 0},
        {"Read", makeNamed<ReadCommand>("Read"), 0x00, true, false, false, false, false, 0},
        {"Write", makeNamed<WriteCommand>("Write"), 0x00, false, true, false, false, false, 0},
        {"GetLogPage", make<GetLogPage>(), 0x02, true, false, false, true, false, 0},
        {"Identify", make<Identify>(), 0x06, true, false, false, true, false, 4096},
        {"SetFeatures", make<SetFeatures>(), 0x09, false, true, false, true, false, 0},
        {"GetFeatures", make<GetFeatures>(), 0x0A, true, false, false, true, false, 0},
        {"AsynchronousEventRequest", make<AsynchronousEventRequest>(), 0x0C, false, false, true, true, true, 0},
        {"NamespaceManagement", make<NamespaceManagement>(), 0x0D, false, true, false, true, false, 4096},
        {"FirmwareActivate", make<FirmwareCommit>(), 0x10, false, false, true, true, false, 0},
        {"FirmwareImageDownload", make<FirmwareImageDownload>(), 0x11, false, true, false, true, false, 0},
        {"DeviceSelfTest", make<DeviceSelfTest>(), 0x14, false, false, true, true, false, 0},
        {"NamespaceAttachment", make<NamespaceAttachment>(), 0x15, false, true, false, true, false, 4096},
        {"FormatNVM", make<FormatNVM>(), 0x80, false, false, true, true, false, 0},
        {"SecuritySend", make<SecuritySend>(), 0x81, false, true, false, true, false, 0},
        {"SecurityReceive", make<SecurityReceive>(), 0x82, true, false, false, true, false, 0},
        {"Sanitize", make<Sanitize>(), 0x84, false, false, true, true, false, 0},
        {"VUNonDataCommand", make<VUNonDataCommand>(), 0xC0, false, false, true, true, false, 0},
        {"VUReadCommand", make<VUReadCommand>(), 0xC2, true, false, false, true, false, 0},
    };
    return rows;
}

// Checks the state right after construction, before any setter runs.
TEST(NvmeCommands, EachClassPresetsOpcodeFlagsAndSize) {
    for (const auto& row : nvmeRows()) {
        SCOPED_TRACE(row.name);
        auto command = row.make();
        EXPECT_EQ(command->getName(), row.name);
        EXPECT_EQ(command->getCommandSet(), "NVME");
        // The opcode is the only entry field a constructor writes.
        commands::nvme::SubmissionQueueEntry expected;
        // The 8-bit opcode widens into cdw0, giving 0x00000006 for Identify, with FUSE and CID
        // left at zero.
        expected.cdw0 = row.opcode;
        // A byte comparison covers the whole entry at once, so a constructor that also preset
        // another dword would fail here without a check of its own.
        EXPECT_EQ(std::memcmp(&command->submissionEntry, &expected, sizeof(expected)), 0);
        EXPECT_EQ(command->dataIn, row.dataIn);
        EXPECT_EQ(command->dataOut, row.dataOut);
        EXPECT_EQ(command->dataNone, row.dataNone);
        EXPECT_FALSE(command->dataBidirectional);
        EXPECT_EQ(command->admin, row.admin);
        EXPECT_EQ(command->asynchronous, row.asynchronous);
        EXPECT_EQ(command->transferBlocks, 0u);
        EXPECT_EQ(command->transferBytes, row.transferBytes);
        EXPECT_EQ(command->submissionQueueId, 0);
    }
}

// Gives the fields values that differ from the presets before cloning. A clone() that merely built
// a new object of the same class would pass on presets alone, but not on these.
TEST(NvmeCommands, CloneKeepsClassEntryFlagsAndCompletionRecord) {
    for (const auto& row : nvmeRows()) {
        SCOPED_TRACE(row.name);
        auto command = row.make();
        command->submissionEntry.cdw13 = 0xDEADBEEF;
        command->setNamespaceId(7);
        // No row presets this flag. It is not compared directly below; the toString() comparison
        // covers it, as the text has a line for each flag.
        command->dataBidirectional = true;
        command->transferBlocks = 3;
        command->submissionQueueId = 2;
        command->asyncCompletion.context = 99;
        auto copy = command->clone();
        // A class that inherited clone() from its parent would return a parent object with equal
        // fields. The type comparison is what tells the two apart.
        EXPECT_EQ(dravo::testsupport::typeOf(*copy), dravo::testsupport::typeOf(*command));
        // A failed cast of a reference throws std::bad_cast, which ends the test as a failure, so
        // no null check is needed.
        const auto& nvme = dynamic_cast<const Command&>(*copy);
        EXPECT_EQ(nvme.getName(), row.name);
        EXPECT_EQ(nvme.getCommandSet(), "NVME");
        EXPECT_EQ(std::memcmp(&nvme.submissionEntry, &command->submissionEntry, 64), 0);
        // Stands in for separate comparisons of the data, admin and asynchronous flags, which are
        // part of the text. The sizes and the queue id are compared on their own below.
        EXPECT_EQ(nvme.toString(), command->toString());
        EXPECT_EQ(nvme.transferBlocks, 3u);
        EXPECT_EQ(nvme.transferBytes, row.transferBytes);
        EXPECT_EQ(nvme.submissionQueueId, 2);
        EXPECT_EQ(nvme.asyncCompletion.context, 99u);
    }
    // The leaf operations survive the clone.
    commands::nvme::Identify identify;
    auto copy = identify.clone();
    auto* identifyCopy = dynamic_cast<commands::nvme::Identify*>(copy.get());
    ASSERT_NE(identifyCopy, nullptr);
    // Writing to the clone must leave the source at 0, which shows that the two commands do not
    // share one submission entry.
    identifyCopy->setCNS(1);
    EXPECT_EQ(identifyCopy->submissionEntry.cdw10, 1u);
    EXPECT_EQ(identify.submissionEntry.cdw10, 0u);
}

// Copies from a derived command into a plain base object. The target keeps its own type but takes
// over the source's name, so "Other" becomes "GetLogPage".
TEST(NvmeCommands, CopyFromTakesEntryFlagsSizesAndNames) {
    commands::nvme::GetLogPage source;
    source.submissionEntry.cdw10 = 0x00FF0002;
    source.transferBytes = 1024;
    source.asyncCompletion.elapsedMicroseconds = 12;
    Command target("Other");
    target.copyFrom(source);
    EXPECT_EQ(target.getName(), "GetLogPage");
    EXPECT_EQ(target.toString(), source.toString());
    EXPECT_EQ(target.transferBytes, 1024u);
    EXPECT_EQ(target.asyncCompletion.elapsedMicroseconds, 12);
}

// Starts from registers filled with ones, because a setter that clears too much shows up only when
// the neighbouring bits are set.
TEST(NvmeCommands, SettersTouchOnlyTheirBits) {
    commands::nvme::FirmwareCommit commit;
    commit.submissionEntry.cdw10 = 0xFFFFFFC5;  // FS 5, CA 0, upper bits set
    // The action takes three bits, 3 to 5, so 9 is cut to 1. That adds 1 << 3 = 0x08 to the low
    // byte: 0xC5 becomes 0xCD, while slot 5 and the upper bits stay.
    commit.setCommitAction(9);
    EXPECT_EQ(commit.submissionEntry.cdw10, 0xFFFFFFCDu);
    // The old action must be cleared before the new one is merged in. The low six bits are then 3
    // << 3 | 5 = 0x1D.
    commit.setCommitAction(3);
    EXPECT_EQ(commit.submissionEntry.cdw10 & 0x3F, 0x1Du);

    commands::nvme::Identify identify;
    identify.submissionEntry.cdw10 = 0xFFFFFFFF;
    // Replaces just the low byte of cdw10; the upper 24 bits keep their ones.
    identify.setCNS(0x11);
    EXPECT_EQ(identify.submissionEntry.cdw10, 0xFFFFFF11u);

    commands::nvme::VUReadCommand vendor;
    vendor.submissionEntry.cdw12 = 0xFFFFFFFF;
    // Unlike the two setters above, this one overwrites the full dword, so none of the earlier
    // ones remain.
    vendor.setCDW12(0x58);
    EXPECT_EQ(vendor.submissionEntry.cdw12, 0x58u);
    // Sets two fields together: the count goes into cdw10 as given, with no minus one, and
    // transferBytes becomes four times the count, 1024 * 4 = 4096.
    vendor.setNumberOfDwords(1024);
    EXPECT_EQ(vendor.submissionEntry.cdw10, 1024u);
    EXPECT_EQ(vendor.transferBytes, 4096u);
    // Four times a large dword count does not wrap at 32 bits.
    vendor.setNumberOfDwords(0x40000000);
    EXPECT_EQ(vendor.transferBytes, 0x100000000ULL);
    vendor.setNamespaceId(0xFFFFFFFF);
    EXPECT_EQ(vendor.submissionEntry.nsid, 0xFFFFFFFFu);
}

// Searches for fragments that span section borders, so the order of hex dump, breakdown and flags
// is checked along with the wording.
TEST(NvmeCommands, TextShowsEntryAndFlags) {
    const std::string text = commands::nvme::Identify().toString();
    // Position 0 means the text must begin with the name and the dump. The opcode is the first
    // byte because cdw0 is dumped in little-endian order.
    EXPECT_EQ(text.find("Identify\n0000: 06 00 00 00 00 00 00 00  ........\n"), 0u);
    EXPECT_NE(text.find("........\n\nNVMe Admin Command:\n  DWord 0:           0x00000006 (6)\n"
                        "    OPC:             0x00000006 (6)\n"
                        "    FUSE:            0x00000000 (0)\n"),
              std::string::npos);
    EXPECT_NE(text.find("  DWord 15:          0x00000000 (0)\n\nFlags:\n"
                        "  Data In   (From Drive)    : True\n"
                        "  Data Out    (To Drive)    : False\n"
                        "  Data None                 : False\n"
                        "  Data Bi   (In and Out)    : False\n"
                        "  Admin                     : True\n"
                        "  Asynchronous              : False\n"),
              std::string::npos);
    const std::string last = "  Asynchronous              : False\n";
    // Compares the tail of the text, so nothing may follow the last flag line, not even an extra
    // blank line.
    EXPECT_EQ(text.substr(text.size() - last.size()), last);

    Command io("Read");
    io.submissionEntry.cdw0 = 0xABCD0302;  // CID ABCDh, FUSE 3, OPC 2
    // The two dwords are printed as one 64-bit value with cdw3 as the upper half: 2 << 32 | 1 =
    // 0x200000001.
    io.submissionEntry.cdw2 = 1;
    io.submissionEntry.cdw3 = 2;
    // Eight distinct bytes make a swap of the halves visible: DWord 8 must show the low half,
    // 0x55667788, and DWord 9 the high half.
    io.submissionEntry.prpEntry2 = 0x1122334455667788ULL;
    const std::string ioText = io.toString();
    // The heading does not depend on the admin flag: a plain Command has admin false and still
    // prints this line.
    EXPECT_NE(ioText.find("NVMe Admin Command:\n"), std::string::npos);
    EXPECT_NE(ioText.find("    FUSE:            0x00000003 (3)\n"), std::string::npos);
    EXPECT_NE(ioText.find("    CID:             0x0000ABCD (43981)\n"), std::string::npos);
    EXPECT_NE(ioText.find("  Reserved:          0x200000001 (8589934593)\n"), std::string::npos);
    EXPECT_NE(ioText.find("  PRP Entry 2:       0x1122334455667788 (1234605616436508552)\n"
                          "    DWord 8 (PRP2):  0x55667788 (1432778632)\n"
                          "    DWord 9 (PRP2):  0x11223344 (287454020)\n"),
              std::string::npos);
}

TEST(NvmeCommands, XmlHasEntryAndThreeSizes) {
    for (const auto& row : nvmeRows()) {
        SCOPED_TRACE(row.name);
        auto xml = row.make()->toXmlObject();
        EXPECT_EQ(xml->getAttribute("category"), "command");
        EXPECT_EQ(xml->getAttribute("name"), row.name);
        EXPECT_EQ(xml->getAttribute("type"), "NVME");
        // An assertion rather than an expectation, because the lines below index the list. A wrong
        // count ends the whole test, so later rows are not run.
        ASSERT_EQ(xml->properties.size(), 4u);
        EXPECT_EQ(xml->properties[0]->getAttribute("name"), "nvmeCmd");
        EXPECT_EQ(xml->properties[0]->getAttribute("size"), "64");
        EXPECT_EQ(xml->properties[1]->getAttribute("name"), "transferBlocks");
        EXPECT_EQ(xml->properties[1]->getAttribute("type"), "uint32");
        EXPECT_EQ(xml->properties[2]->getAttribute("name"), "transferBytes");
        // The value is decimal text, so the 4096 of Identify appears as "4096".
        EXPECT_EQ(xml->properties[2]->getAttribute("value"), std::to_string(row.transferBytes));
        EXPECT_EQ(xml->properties[3]->getAttribute("name"), "submissionQueueId");
        EXPECT_EQ(xml->properties[3]->getAttribute("type"), "uint16");
    }
}

// ---- completions ----

std::vector<uint8_t> completionWith(uint16_t statusField) {
    // Sixteen zero bytes, a full completion entry. With a status field of 0 it decodes as success.
    std::vector<uint8_t> entry(16);
    // The status field is stored low byte first in bytes 14 and 15, so 0x0216 gives 0x16 and then
    // 0x02. The cast drops the upper half.
    entry[14] = static_cast<uint8_t>(statusField);
    entry[15] = static_cast<uint8_t>(statusField >> 8);
    return entry;
}

// Builds a status field with the code in bits 1 to 8 and the type in bits 9 to 11; bit 0, the
// phase tag, stays clear. For example field(1, 0x0B) = 0x0200 | 0x0016 = 0x0216. A code above 0xFF
// would spill into the type bits.
uint16_t field(unsigned type, unsigned code) { return static_cast<uint16_t>((type << 9) | (code << 1)); }

struct TableRow {
    unsigned code;
    const char* message;
};

// Decodes one entry per row and compares category, code and message separately. The category is
// passed in because it does not follow the type in order: types 0, 1, 2 and 3 map to 23, 22, 24
// and 25.
void expectTable(unsigned type, int32_t category, const std::vector<TableRow>& rows) {
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(type) + "/" + std::to_string(row.code));
        const auto entry = completionWith(field(type, row.code));
        // The decoder receives a bare pointer and no length, so the caller must supply an entry
        // that reaches through byte 15.
        const core::Status status = protocol_results::nvme::statusFromCompletion(entry.data());
        EXPECT_EQ(status.category, category);
        EXPECT_EQ(status.code, static_cast<int32_t>(row.code));
        EXPECT_EQ(status.message, row.message);
    }
}

// Code 0 is absent because type 0 with code 0 means success. These messages carry no final full
// stop, unlike the named ones of the other types, and the exact comparison depends on that.
TEST(NvmeStatus, GenericTable) {
    expectTable(0, 23,
                {{0x01, "Invalid Command Opcode"}, {0x02, "Invalid Field in Command"}, {0x03, "Command ID Conflict"},
                 {0x04, "Data Transfer Error"}, {0x05, "Commands Aborted due to Power Loss Notification"},
                 {0x06, "Internal Error"}, {0x07, "Command Abort Requested"},
                 {0x08, "Command Aborted due to SQ Deletion"}, {0x09, "Command Aborted due to Failed Fused Command"},
                 {0x0A, "Command Aborted due to Missing Fused Command"}, {0x0B, "Invalid Namespace or Format"},
                 {0x0C, "Command Sequence Error"}, {0x0D, "Invalid SGL Segment Descriptor"},
                 {0x0E, "Invalid Number of SGL Descriptors"}, {0x0F, "Data SGL Length Invalid"},
                 {0x10, "Metadata SGL Length Invalid"}, {0x11, "SGL Descriptor Type Invalid"},
                 {0x12, "Invalid Use of Controller Memory Buffer"}, {0x13, "PRP Offset Invalid"},
                 {0x14, "Atomic Write Unit Exceeded"}, {0x15, "Operation Denied"}, {0x16, "SGL Offset Invalid"},
                 {0x17, "Reserved"}, {0x18, "Host Identifier Inconsistent Format"},
                 {0x19, "Keep Alive Timeout Expired"}, {0x1A, "Keep Alive Timeout Invalid"},
                 {0x1B, "Command Aborted due to Preempt and Abort"}, {0x1C, "Sanitize Failed"},
                 {0x1D, "Sanitize In Progress"}, {0x1E, "SGL Data Block Granularity Invalid"},
                 {0x1F, "Command Not Supported for Queue in CMB"}, {0x20, "Namespace Is Write Protected"},
                 {0x21, "Command Interrupted"}, {0x22, "Transient Transport Error"}, {0x80, "LBA Out of Range"},
                 {0x81, "Capacity Exceeded"}, {0x82, "Namespace Not Ready"}, {0x83, "Reservation Conflict"},
                 {0x84, "Format In Progress"}});
}

// Codes 0x04, 0x17, 0x26 and 0x27 are left out on purpose of the sequence: they have no message
// and decode to the general problem status, which SuccessAndCodesWithoutARow checks.
TEST(NvmeStatus, CommandSpecificTable) {
    std::vector<TableRow> rows = {
        {0x00, "Completion Queue Invalid."}, {0x01, "Invalid Queue Identifier."}, {0x02, "Invalid Queue Size."},
        {0x03, "Abort Command Limit Exceeded."}, {0x05, "Asynchronous Event Request Limit Exceeded."},
        {0x06, "Invalid Firmware Slot."}, {0x07, "Invalid Firmware Image."}, {0x08, "Invalid Interrupt Vector."},
        {0x09, "Invalid Log Page."}, {0x0A, "Invalid Format."},
        {0x0B, "Firmware Activation Requires Conventional Reset."}, {0x0C, "Invalid Queue Deletion."},
        {0x0D, "Feature Identifier Not Saveable."}, {0x0E, "Feature Not Changeable."},
        {0x0F, "Feature Not Namespace Specific."}, {0x10, "Firmware Activation Requires NVM Subsystem Reset."},
        {0x11, "Firmware Activation Requires Reset."}, {0x12, "Firmware Activation Requires Maximum Time Violation."},
        {0x13, "Firmware Activation Prohibited."}, {0x14, "Overlapping Range."},
        {0x15, "Namespace Insufficient Capacity."}, {0x16, "Namespace Identifier Unavailable."},
        {0x18, "Namespace Already Attached."}, {0x19, "Namespace Is Private."}, {0x1A, "Namespace Not Attached."},
        {0x1B, "Thin Provisioning Not Supported."}, {0x1C, "Controller List Invalid."},
        {0x1D, "Device Self-test In Progress."}, {0x1E, "Boot Partition Write Prohibited."},
        {0x1F, "Invalid Controller Identifier."}, {0x20, "Invalid Secondary Controller State."},
        {0x21, "Invalid Number of Controller Resources."}, {0x22, "Invalid Resource Identifier."},
        {0x23, "Sanitize Prohibited While Persistent Memory Region is Enabled."},
        {0x24, "ANA Group Identifier Invalid."}, {0x25, "ANA Attach Failed."},
        {0x28, "Prohibition of Command Execution Not Supported."},
        {0x29, "The specified I/O Command Set is not supported by the controller."},
    };
    // The 64 codes share one message but keep their own numbers. The counter must be wider than 8
    // bits, since a uint8_t could not exceed 0xFF and the loop would not end.
    for (unsigned code = 0xC0; code <= 0xFF; ++code) {
        rows.push_back({code, "Vendor Specific"});
    }
    expectTable(1, 22, rows);
}

// For type 3, code 0 is a real error, "Internal Path Error.", so the decoder cannot treat a zero
// code as success without looking at the type.
TEST(NvmeStatus, MediaAndPathTables) {
    expectTable(2, 24,
                {{0x80, "Write Fault."}, {0x81, "Unrecovered Read Error."}, {0x82, "End-To-End Guard Check Error."},
                 {0x83, "End-To-End Application Tag Check Error."}, {0x84, "End-To-End Reference Tag Check Error."},
                 {0x85, "Compare Failure."}, {0x86, "Access Denied."}, {0x87, "Deallocated or Unwritten Logical Block."}});
    expectTable(3, 25,
                {{0x00, "Internal Path Error."}, {0x01, "Asymmetric Access Persistent Loss."},
                 {0x02, "Asymmetric Access Inaccessible."}, {0x03, "Asymmetric Access Transition."},
                 {0x60, "Controller Pathing Error."}, {0x70, "Host Pathing Error."}, {0x71, "Command Aborted By Host."}});
}

// Covers what the tables leave out: bits outside type and code that must not affect the result,
// and codes that fall back to the general problem status.
TEST(NvmeStatus, SuccessAndCodesWithoutARow) {
    const core::Status problem = core::statuses::nvmeCommandProblem();
    struct Row {
        // This member hides the helper function field() only inside the struct, so the
        // initialisers below still call the function.
        uint16_t field;
        // Equality looks at category and code and not at the message. That is why Status(22, 11,
        // "") matches 0x0216, whose decoded message is not empty.
        core::Status expected;
    };
    const std::vector<Row> rows = {
        {0x0000, core::statuses::success()},
        {0x0001, core::statuses::success()},  // phase tag
        {0x8000, core::statuses::success()},  // DNR
        {0x7000, core::statuses::success()},  // More and CRD
        {0x0216, core::Status(22, 11, "")},
        {0x0004, core::Status(23, 2, "")},
        {0x038A, core::Status(22, 197, "")},
        {0x0208, problem},             // SCT 1 SC 04h has no row
        {field(1, 0x17), problem},
        {field(1, 0x26), problem},
        {field(1, 0x27), problem},
        {field(1, 0x2A), problem},
        {field(1, 0xBF), problem},
        {field(0, 0xC0), problem},     // generic vendor codes are not "Vendor Specific"
        {field(0, 0x23), problem},
        {field(2, 0x00), problem},
        {field(2, 0x88), problem},
        {field(3, 0x04), problem},
        {0x0600, core::Status(25, 0, "")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.field);
        const auto entry = completionWith(row.field);
        EXPECT_EQ(protocol_results::nvme::statusFromCompletion(entry.data()), row.expected);
    }
    // These types have no table, so a code is not consulted on its own: 0 is not success here, and
    // 0xC5 is not "Vendor Specific" as it is for type 1.
    for (unsigned type = 4; type <= 7; ++type) {
        for (const unsigned code : {0x00u, 0x02u, 0xC5u}) {
            const auto entry = completionWith(field(type, code));
            EXPECT_EQ(protocol_results::nvme::statusFromCompletion(entry.data()), problem);
        }
    }
    // A path error of code 0 is not the generic problem of code 25: categories differ.
    EXPECT_NE(protocol_results::nvme::internalPathErrorStatus(), problem);
    EXPECT_EQ(protocol_results::nvme::statusFromCompletion(completionWith(0x038A).data()).message, "Vendor Specific");
}

// Code that creates one of these statuses directly must get the same value the decoder gives for a
// real completion, or comparisons between the two would fail.
TEST(NvmeStatus, BuildersMatchTheDecoder) {
    using namespace protocol_results::nvme;
    struct Row {
        core::Status built;
        uint16_t field;
    };
    const std::vector<Row> rows = {
        {invalidFieldStatus(), field(0, 0x02)},
        {accessDeniedStatus(), field(2, 0x86)},
        {deallocatedBlockStatus(), field(2, 0x87)},
        {internalPathErrorStatus(), field(3, 0x00)},
        {asymmetricAccessPersistentLossStatus(), field(3, 0x01)},
        {asymmetricAccessInaccessibleStatus(), field(3, 0x02)},
        {asymmetricAccessTransitionStatus(), field(3, 0x03)},
        {controllerPathingErrorStatus(), field(3, 0x60)},
        {hostPathingErrorStatus(), field(3, 0x70)},
        {commandAbortedByHostStatus(), field(3, 0x71)},
    };
    for (const auto& row : rows) {
        // The temporary vector lives until the end of this full statement, long enough for the
        // decoder to read through its pointer.
        const core::Status decoded = statusFromCompletion(completionWith(row.field).data());
        EXPECT_EQ(row.built, decoded);
        // Needed in addition to the line above, because equality of statuses ignores the message.
        EXPECT_EQ(row.built.message, decoded.message);
    }
    // Fixes two absolute numbers, so that builder and decoder cannot drift together unnoticed.
    // 0x71 is 113 in decimal.
    EXPECT_EQ(invalidFieldStatus().category, 23);
    EXPECT_EQ(commandAbortedByHostStatus().code, 113);
}

TEST(NvmeCompletion, TextOfAFailedCompletion) {
    std::vector<uint8_t> entry = completionWith(0x0216);
    // Each value sits in the low byte of its field: byte 0 for DWord 0, byte 8 for the queue head
    // pointer, byte 12 for the command identifier. Different numbers reveal fields that were mixed
    // up.
    entry[0] = 1;
    entry[8] = 2;
    entry[12] = 3;
    protocol_results::nvme::ProtocolResult result;
    result.completion = core::Payload(entry.data(), 16);
    // The status part comes from 0x0216: bit 0 is 0, bits 1 to 8 give 0x0B, and bits 9 to 11 give
    // 1. The message line has its own spacing, and the raw dump follows the breakdown.
    const std::string expected =
        "Completion Queue\nCompletion Queue Breakdown:\n"
        "  DWord 0:             0x00000001 (1)\n"
        "  DWord 1:             0x00000000 (0)\n"
        "  SQ Head Pointer:     0x0002     (2)\n"
        "  SQ Identifier:       0x0000     (0)\n"
        "  Command Identifier:  0x0003     (3)\n"
        "  Phase Tag:           0x0        (0)\n"
        "  Status Code:         0x0B       (11)\n"
        "  Status Code Type:    0x1        (1)\n"
        "  Status Message:     Firmware Activation Requires Conventional Reset.\n"
        "  Command Retry Delay: 0x0        (0)\n"
        "  More:                0x0        (0)\n"
        "  Do Not Retry:        0x0        (0)\n"
        "\nRaw:\n" +
        core::strings::hexDump(entry.data(), 16, 16) + "\n";
    EXPECT_EQ(result.toString(), expected);
    EXPECT_EQ(result.getStatus(), core::Status(22, 11, ""));

    // 0xF001 sets the phase tag, both retry delay bits, More and Do Not Retry, but leaves type and
    // code at 0. It is therefore a success, and the message line must be missing.
    const std::string success = protocol_results::nvme::completionEntryToString(completionWith(0xF001).data());
    EXPECT_EQ(success.find("Status Message"), std::string::npos);
    EXPECT_NE(success.find("  Phase Tag:           0x1        (1)\n"), std::string::npos);
    EXPECT_NE(success.find("  Command Retry Delay: 0x3        (3)\n  More:                0x1        (1)\n"
                           "  Do Not Retry:        0x1        (1)\n"),
              std::string::npos);
}

// Sixteen bytes are the minimum for a decoded status and a breakdown. Below that, the raw section
// is still printed and getStatus() reports code 48 in category 0.
TEST(NvmeCompletion, ShortCompletionHasNoVerdictAndNoBreakdown) {
    protocol_results::nvme::ProtocolResult empty;
    EXPECT_EQ(empty.toString(), "Completion Queue\n\nRaw:\n\n");
    EXPECT_EQ(empty.getStatus(), core::Status(48, ""));
    EXPECT_EQ(empty.getStatus().message, "No protocol result data was returned from the driver.");
    auto xml = empty.toXmlObject();
    ASSERT_EQ(xml->properties.size(), 1u);
    EXPECT_EQ(xml->properties[0]->getAttribute("name"), "completionQueue");
    EXPECT_EQ(xml->properties[0]->getAttribute("size"), "0");

    protocol_results::nvme::ProtocolResult partial;
    // One byte short of an entry, which tests the exact limit. The non-zero filler would decode to
    // something other than code 48 if the decoder were run on it.
    std::vector<uint8_t> bytes(15, 0xEE);
    partial.completion = core::Payload(bytes.data(), 15);
    EXPECT_EQ(partial.toString(), "Completion Queue\n\nRaw:\n" + core::strings::hexDump(bytes.data(), 15, 15) + "\n");
    EXPECT_EQ(partial.getStatus().code, 48);
    EXPECT_EQ(partial.getStatus().category, 0);
}

// Cloning a result shares the completion bytes, unlike cloning a command, where the submission
// entry is separate.
TEST(NvmeCompletion, CloneSharesTheEntry) {
    protocol_results::nvme::ProtocolResult result;
    // The temporary vector is gone after this statement, so the payload has to hold bytes of its
    // own for the reads and the write below.
    result.completion = core::Payload(completionWith(0).data(), 16);
    auto copy = result.clone();
    auto& nvme = dynamic_cast<protocol_results::nvme::ProtocolResult&>(*copy);
    EXPECT_EQ(nvme.getName(), "NVME");
    EXPECT_EQ(nvme.getStatus(), core::statuses::success());
    *result.completion.at(14) = 0x04;
    // The write went through the original, yet the clone sees it: byte 14 = 0x04 is code 2 of type
    // 0. The status is also worked out again on this call, since the clone reported success just
    // before.
    EXPECT_EQ(nvme.getStatus(), protocol_results::nvme::invalidFieldStatus());
    auto xml = result.toXmlObject();
    EXPECT_EQ(xml->getAttribute("name"), "NVME");
    // The value is plain hex in memory order: 14 zero bytes make 28 digits, then bytes 14 and 15
    // make "0400".
    EXPECT_EQ(xml->properties[0]->getAttribute("value"), "0000000000000000000000000000" "0400");
}

}  // namespace nvme_commands_test_file
