// SCSI pass-through as the port driver receives it, and the judgement of status and sense.
#include <gtest/gtest.h>

#include "dravo/command_paths/win/scsi/command_path_scsi_msft/CommandPath_SCSI_MSFT.h"
#include "dravo/commands/ata/Command.h"
#include "dravo/commands/scsi/Command.h"
#include "dravo/protocol_results/scsi/ProtocolResult.h"
#include "tests/paths_inbox/InboxMachine.h"
#include "tests/support/LogCapture.h"

namespace paths_inbox_scsi_path_test_file {

using namespace inboxtest;
using dravo::command_paths::scsi::msft::CommandPath;
namespace scsi = dravo::commands::scsi;
namespace sptd = sim::inbox::sptd;
constexpr DWORD kScsiPassThrough = 0x4D014;

// Replaces the command's CDB with one of exactly the given length and hands ownership back, so a
// test can pick any length, including one the path must refuse.
std::unique_ptr<scsi::Command> withCdb(std::unique_ptr<scsi::Command> command, size_t length)
{
    command->cdb = dravo::core::Payload(static_cast<std::uint32_t>(length));
    return command;
}

TEST(ScsiPath, DirectionAndBufferAsTheDriverReceivesThem)
{
    testsupport::InstalledMachine machine(inboxMachine());
    CommandPath path(openDisk(SasDisk));
    struct Case {
        std::unique_ptr<scsi::Command> command;
        std::uint64_t dataIn;
        std::uint64_t length;
        bool buffer;
    };
    // Data direction follows the SCSI pass-through convention: 2 for no data, 1 for data in, 0 for
    // data out. The write gives only a block count, and with no sector size in the attributes 8
    // blocks become 8 * 512 = 4096 bytes.
    auto none = withCdb(std::make_unique<scsi::NonDataCommand>("TestUnitReady"), 6);
    auto in = std::make_unique<scsi::Inquiry>();
    in->transferBytes = 96;
    auto out = withCdb(std::make_unique<scsi::WriteCommand>("Write"), 10);
    out->transferBlocks = 8;
    Case cases[] = {{std::move(none), 2, 0, false}, {std::move(in), 1, 96, true}, {std::move(out), 0, 4096, true}};
    for (auto& c : cases) {
        // The journal keeps growing across sends, so it is cleared before each one; otherwise the
        // count of exactly one request would fail from the second case on.
        machine->clearJournal();
        // The payload is empty even for the write, so the expected 4096 bytes and the non-null
        // buffer come from the command's own transfer size, not from the caller's data.
        path.sendCommand(*c.command, dravo::core::Payload(), {});
        auto sent = received(*machine, kScsiPassThrough);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(field(sent[0], sptd::DataIn, 1), c.dataIn);
        EXPECT_EQ(field(sent[0], sptd::DataTransferLength, 4), c.length);
        EXPECT_EQ(field(sent[0], sptd::DataBuffer, 8) != 0, c.buffer);
        EXPECT_EQ(field(sent[0], sptd::SenseInfoLength, 1), 32u);
        // The sense area closes the request: it starts at 72 and is 32 bytes long, and 72 + 32 =
        // 104 is the whole input size. The data travels through the pointer and adds nothing to
        // that size.
        EXPECT_EQ(field(sent[0], sptd::SenseInfoOffset, 4), 72u);
        EXPECT_EQ(sim::inbox::ioctls(*machine, kScsiPassThrough)[0].inSize, 104u);
    }
}

TEST(ScsiPath, TransferBytesAbove32BitsAreCutWithAWarning)
{
    testsupport::InstalledMachine machine(inboxMachine());
    CommandPath path(openDisk(SasDisk));
    dravo::testsupport::LogCapture log;
    scsi::Inquiry inquiry;
    // The length field has 32 bits. 2^32 + 512 keeps only its low half there, so the driver sees
    // 512.
    inquiry.transferBytes = (1ULL << 32) + 512;
    path.sendCommand(inquiry, dravo::core::Payload(), {});
    EXPECT_EQ(field(received(*machine, kScsiPassThrough).at(0), sptd::DataTransferLength, 4), 512u);
    EXPECT_TRUE(log.hasMessageContaining("Chopping it down"));
}

TEST(ScsiPath, OversizedCdbAndOtherCommandSetsAreRefusedWithoutACall)
{
    testsupport::InstalledMachine machine(inboxMachine());
    CommandPath path(openDisk(SasDisk));
    // 17 is one byte more than the 16-byte CDB array of the Windows pass-through structure can
    // hold.
    auto longCdb = withCdb(std::make_unique<scsi::NonDataCommand>("Long"), 17);
    EXPECT_EQ(path.sendCommand(*longCdb, dravo::core::Payload(), {}).status.code, 29);
    auto refused = path.sendCommand(dravo::commands::ata::IdentifyDevice(), dravo::core::Payload(4), {});
    EXPECT_EQ(refused.status.code, 20);
    // A command of another set comes back without a recorded command, so callers must check the
    // pointer before reading it.
    EXPECT_EQ(refused.command, nullptr);
    // Nothing clears the journal in this test, so one check at the end covers both refusals.
    EXPECT_TRUE(received(*machine, kScsiPassThrough).empty());
}

// Status and sense forced on the SAS disk's driver.
struct Forced {
    // Label added to each expectation, so a failure names its row.
    const char* what;
    int status;
    // Sense bytes as spaced hex, which may be shorter than the sense buffer or empty.
    const char* sense;
    int code;
    int category;
    // What the path's own test() returns under the same forced answer. It is stricter than
    // sendCommand: two rows give code 0 with status 2, yet test() must fail.
    bool testPasses;
};

TEST(ScsiPath, StatusAndSenseJudgement)
{
    // In fixed format (70) the sense key is in byte 2 and the ASC in byte 12; in descriptor format
    // (72) they are in bytes 1 and 2. The rows that expect code 11 carry a nonzero ASC, such as 24
    // or 06, even where the key is 0. The other two rows with status 2 have no ASC and expect 0.
    // BUSY has no sense, and its status itself becomes the code.
    const Forced cases[] = {
        {"fixed, ILLEGAL REQUEST", 2, "70 00 05 00 00 00 00 0A 00 00 00 00 24 00", 11, 0, false},
        {"descriptor, ABORTED COMMAND without ASC", 2, "72 0B 00 00 00 00 00 00", 0, 0, false},
        {"NO SENSE with ASC 6", 2, "70 00 00 00 00 00 00 0A 00 00 00 00 06 00", 11, 0, false},
        {"deferred error", 2, "71 00 04 00 00 00 00 0A", 0, 0, false},
        {"BUSY", 8, "", 8, 7, false},
        {"NOT READY", 2, "70 00 02 00 00 00 00 0A 00 00 00 00 04 00", 11, 0, false},
        {"GOOD, zero sense", 0, "", 0, 0, true},
    };
    for (const auto& c : cases) {
        // The forced answer is part of the machine's document, so each row needs a machine and a
        // path of its own.
        testsupport::InstalledMachine machine(
            withDiskInbox(inboxMachine(), SasDisk, {{"scsiStatus", c.status}, {"sense", c.sense}}));
        CommandPath path(openDisk(SasDisk));
        dravo::testsupport::LogCapture log;
        auto inquiry = std::make_unique<scsi::Inquiry>();
        inquiry->transferBytes = 96;
        auto result = path.sendCommand(*inquiry, dravo::core::Payload(), {});
        EXPECT_EQ(result.status.code, c.code) << c.what;
        EXPECT_EQ(result.status.category, c.category) << c.what;
        auto* sense = dynamic_cast<dravo::protocol_results::scsi::ProtocolResult*>(result.protocolResult.get());
        // The later checks dereference this pointer, so a wrong result type has to end the test
        // here.
        ASSERT_NE(sense, nullptr) << c.what;
        // The full 32-byte sense buffer is handed back whatever the drive filled in, even for the
        // rows with empty sense.
        EXPECT_EQ(sense->sense.size(), 32u) << c.what;
        // Each byte takes three characters, so position 6 is the third byte, the sense key. The
        // code is compared first because substr(6, 2) would throw on the empty sense of the BUSY
        // row. Response code 112 in the message is 0x70.
        if (c.code == 11 && std::string(c.sense).substr(6, 2) == "05") {
            EXPECT_TRUE(log.hasMessageContaining("Sense error. Response Code = 112. Sense Key = 5.")) << c.what;
        }
        if (c.category == 7) {
            EXPECT_TRUE(log.hasMessageContaining("IOCTL structure status = 8")) << c.what;
        }
        EXPECT_EQ(path.test({}), c.testPasses) << c.what;
    }
}

}  // namespace paths_inbox_scsi_path_test_file
