// The ATA LSI path: the Host-to-Device FIS and protocol codes as the library received them, the
// Device-to-Host FIS coming back, and the order in which drive and library failures count.
#include <gtest/gtest.h>

#include "dravo/command_paths/common/ata/command_path_ata_lsi/CommandPath_ATA_LSI.h"
#include "dravo/commands/ata/Command.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "tests/lsi/LsiRig.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SimMachine.h"

namespace lsi_ata_path_test_file {

using namespace lsitest;
using dravo::core::Status;
namespace block = dravo::command_paths::ata::lsi::block;

// Sends ATA commands through the LSI command path over a simulated adapter, then compares the
// request blocks in the machine's journal, and the results returned, with the expected fields. Rig
// installs the machine before it connects, because members are initialised in the order they are
// declared and the connection needs the simulated library in place. Opening the connection sends
// an initialisation request of its own, so the journal is cleared afterwards and
// requests(...).at(0) is the request of the command under test. Faults go in through the
// constructor, since they are part of the machine description.
struct Rig {
    explicit Rig(const nlohmann::json& faults = nlohmann::json::array())
        : machine(withFaults(lsiMachine(), faults)), path(connect())
    {
        machine->clearJournal();
    }
    dravo::core::CommandResult send(const dravo::core::Command& command, const dravo::core::Payload& payload = {},
                                    dravo::core::AttributeCollection attributes = address(3, AtaDevice))
    {
        return path.sendCommand(command, payload, attributes);
    }
    testsupport::InstalledMachine machine;
    dravo::command_paths::ata::lsi::CommandPath path;
};

TEST(LsiAtaPath, NonDataCommandsGoAsOneBlockDmaReadUnlessTheyMayNot)
{
    struct Case {
        bool ignoreLimits;
        unsigned protocol, direction, length, size;
    };
    // With the limits obeyed, the command is sent as a 512-byte read: 60 bytes ahead of the data
    // plus 512 give a request of 572. With ignoreDriverLimitations set, direction and length are 0
    // and the request is the bare 60 bytes.
    for (const Case& c : {Case{false, 0x21, 2, 512, 572}, Case{true, 0x14, 0, 0, 60}}) {
        SCOPED_TRACE(c.ignoreLimits);
        Rig rig;
        dravo::commands::ata::CheckPowerMode command;
        command.ignoreDriverLimitations = c.ignoreLimits;
        const auto result = rig.send(command);
        EXPECT_EQ(result.getStatus(), dravo::core::statuses::success());
        const Request r = requests(*rig.machine).at(0);
        EXPECT_EQ(r.type, 6u);
        EXPECT_EQ(r.command, 2u);
        EXPECT_EQ(r.size, c.size);
        EXPECT_EQ(r.field(block::DEVICE, 1), AtaDevice);
        EXPECT_EQ(r.field(block::DIRECTION, 1), c.direction);
        EXPECT_EQ(r.field(block::TIMEOUT, 2), 5u);
        EXPECT_EQ(r.field(block::PROTOCOL, 4), c.protocol);
        // The first FIS bytes follow the SATA register layout: type 0x27 for host to device, bit 7
        // of the second byte to mark a command, then the opcode. The change to DMA leaves them
        // alone.
        EXPECT_EQ(r.field(block::H2D_FIS, 1), 0x27u);
        EXPECT_EQ(r.field(block::H2D_FIS + 1, 1), 0x80u);
        EXPECT_EQ(r.field(block::H2D_FIS + 2, 1), 0xE5u);
        EXPECT_EQ(r.field(block::RESPONSE_LENGTH, 4), 20u);
        EXPECT_EQ(r.field(block::DATA_LENGTH, 4), c.length);
        // The converted command is what the result shows.
        const auto* sent = dynamic_cast<const dravo::commands::ata::Command*>(result.command.get());
        ASSERT_NE(sent, nullptr);
        EXPECT_EQ(sent->dma, !c.ignoreLimits);
    }
}

// The previous task file holds the high-order bytes of a 48-bit command. In the FIS they sit apart
// from the current ones: LBA at bytes 8 to 10, features at 11, count at 13. The values differ so
// that a swapped pair shows.
TEST(LsiAtaPath, ExtendedCommandsCarryThePreviousTaskFile)
{
    Rig rig;
    dravo::commands::ata::ReadLogExtended command;
    command.transferBlocks = 1;
    command.currentTaskFile.sectorCount = 1;
    command.currentTaskFile.lbaLow = 0x04;
    command.previousTaskFile.lbaLow = 0x11;
    command.previousTaskFile.lbaMid = 0x22;
    command.previousTaskFile.lbaHigh = 0x33;
    command.previousTaskFile.features = 0x44;
    command.previousTaskFile.sectorCount = 0x55;
    rig.send(command);
    const Request r = requests(*rig.machine).at(0);
    EXPECT_EQ(r.field(block::PROTOCOL, 4), 0x11u);
    EXPECT_EQ(r.field(block::H2D_FIS + 4, 1), 0x04u);
    // Read as a little-endian word: 0x11, 0x22 and 0x33 are the previous LBA low, mid and high,
    // and 0x44 in the top byte is the previous features.
    EXPECT_EQ(r.field(block::H2D_FIS + 8, 4), 0x44332211u);
    EXPECT_EQ(r.field(block::H2D_FIS + 12, 1), 0x01u);
    EXPECT_EQ(r.field(block::H2D_FIS + 13, 1), 0x55u);
}

// The drive's error bit is its answer only where the library carried the request: a library
// failure does not vouch for the registers it left, so its own code stands.
TEST(LsiAtaPath, ALibraryFailureStandsOverTheRegistersItLeft)
{
    struct Case {
        const char* what;
        nlohmann::json fault;
        Status status;
        const char* message;
    };
    const Case cases[] = {
        {"error bit with a library failure", {{"returnCode", 3}, {"ataStatus", 0x51}}, Status(6, 3, ""),
         "LSI failure reported."},
        {"clean status with a library failure", {{"returnCode", 3}, {"ataStatus", 0x50}}, Status(6, 3, ""),
         "LSI failure reported."},
        {"error bit alone", {{"ataStatus", 0x51}}, Status(10, ""), "ATA command reported a problem."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        nlohmann::json fault = c.fault;
        // Narrows the fault to the ATA pass-through, so that the initialisation request, type 0
        // and command 0, still succeeds while Rig connects.
        fault["type"] = 6;
        fault["command"] = 2;
        Rig rig(nlohmann::json::array({fault}));
        const auto result = rig.send(dravo::commands::ata::IdentifyDevice());
        // Status equality leaves the message out: the expected values carry an empty one and still
        // match, so the text is compared separately.
        EXPECT_EQ(result.getStatus(), c.status);
        EXPECT_EQ(result.getStatus().message, c.message);
        // A failure still hands back the protocol result but no data, even where the drive's own
        // status is clean.
        EXPECT_NE(result.protocolResult, nullptr);
        EXPECT_EQ(result.getOutputPayload().size(), 0u);
    }
}

TEST(LsiAtaPath, IdentifyFollowsTheSectorSize)
{
    // A sector size of 0 falls back to 512 bytes, a request of 572; with 4096 the request grows to
    // 4156.
    for (std::uint32_t sector : {0u, 4096u}) {
        SCOPED_TRACE(sector);
        Rig rig;
        auto attributes = address(3, AtaDevice);
        attributes.setUInt32(dravo::core::attributes::SectorSize(), sector);
        const auto result = rig.send(dravo::commands::ata::IdentifyDevice(), {}, attributes);
        const std::uint32_t length = sector == 0 ? 512 : sector;
        EXPECT_EQ(requests(*rig.machine).at(0).field(block::DATA_LENGTH, 4), length);
        EXPECT_EQ(requests(*rig.machine).at(0).size, 60 + length);
        EXPECT_EQ(result.getStatus(), dravo::core::statuses::success());
    }
}

TEST(LsiAtaPath, ShortDataOutIsPaddedWithAWarning)
{
    Rig rig;
    dravo::testsupport::LogCapture log;
    dravo::commands::ata::SMARTWriteLog command;
    command.transferBlocks = 2;
    command.currentTaskFile.sectorCount = 2;
    command.currentTaskFile.lbaLow = 0x80;
    dravo::core::Payload payload(512);
    // OR with 1 keeps the bytes non-zero (0 becomes 1, and 256 is cut to 1), so none can pass for
    // the padding.
    for (std::uint32_t i = 0; i < 512; ++i) payload.data()[i] = static_cast<std::uint8_t>(i | 1);
    rig.send(command, payload);
    const Request r = requests(*rig.machine).at(0);
    EXPECT_EQ(r.size, 60u + 1024u);
    EXPECT_EQ(r.field(block::PROTOCOL, 4), 0x12u);
    // Two blocks are 1024 bytes: the 512 given come first, then 512 zeros.
    std::vector<std::uint8_t> expected(payload.data(), payload.data() + 512);
    expected.resize(1024, 0);
    EXPECT_EQ(std::vector<std::uint8_t>(r.block.begin() + block::DATA, r.block.begin() + block::DATA + 1024), expected);
    EXPECT_TRUE(log.hasMessageContaining("Input payload is smaller than command size"));
}

// Where SMARTWriteLog has a short payload padded, DownloadMicrocode is refused: two blocks are
// 1024 bytes and the payload has 512. The empty journal shows that the refusal comes before the
// library is called.
TEST(LsiAtaPath, FirmwareChunkMustMatchItsLength)
{
    Rig rig;
    dravo::commands::ata::DownloadMicrocode command;
    command.transferBlocks = 2;
    EXPECT_EQ(rig.send(command, dravo::core::Payload(512)).getStatus(), dravo::core::statuses::invalidArguments());
    EXPECT_TRUE(requests(*rig.machine).empty());
}

// The device number stays 3 throughout, so the answer can only come from the device type.
TEST(LsiAtaPath, TheAtaTestTellsTheDrives)
{
    Rig rig;
    EXPECT_TRUE(rig.path.test(address(3, AtaDevice)));
    EXPECT_FALSE(rig.path.test(address(3, NvmeDevice)));
    EXPECT_FALSE(rig.path.test(address(3, ScsiDevice)));
}

// Rig would open its connection, so this test builds the path over one left closed. The missing
// routine is reported as a status, with a protocol result still attached.
TEST(LsiAtaPath, WithoutRoutineTheOutcomeIs28)
{
    testsupport::InstalledMachine machine{lsiMachine()};
    dravo::command_paths::ata::lsi::CommandPath path(connect(LSI_TEST_LIBRARY, false));
    const auto result = path.sendCommand(dravo::commands::ata::IdentifyDevice(), {}, address(3, AtaDevice));
    EXPECT_EQ(result.getStatus(), Status(6, 28, ""));
    EXPECT_NE(result.protocolResult, nullptr);
}

}  // namespace lsi_ata_path_test_file
