// ATA pass-through as the AHCI driver receives it, and the shared ATA path test.
#include <gtest/gtest.h>

#include "dravo/command_paths/win/ata/command_path_ata_msft/CommandPath_ATA_MSFT.h"
#include "dravo/commands/ata/Command.h"
#include "dravo/commands/nvme/Command.h"
#include "dravo/protocol_results/ata/ProtocolResult.h"
#include "platform/sim/inbox/Inbox.h"
#include "tests/paths_inbox/InboxMachine.h"
#include "tests/support/LogCapture.h"

namespace paths_inbox_ata_path_test_file {

using namespace inboxtest;
using dravo::command_paths::ata::msft::CommandPath;
namespace ata = dravo::commands::ata;
namespace aptd = sim::inbox::aptd;
constexpr DWORD kAtaPassThrough = 0x4D030;

struct AtaPath : ::testing::Test {
    explicit AtaPath(const nlohmann::json& doc = inboxMachine()) : machine(doc) {}
    testsupport::InstalledMachine machine;
    CommandPath path{openDisk(AhciDisk)};
    dravo::core::AttributeCollection none;

    std::vector<std::vector<BYTE>> sent() { return received(*machine, kAtaPassThrough); }
};

TEST_F(AtaPath, FlagsAndLengthAsTheDriverReceivesThem)
{
    struct Case {
        const char* what;
        std::unique_ptr<ata::Command> command;
        dravo::core::AttributeCollection attributes;
        std::uint64_t flags;
        std::uint64_t length;
    };
    auto standbyRaw = std::make_unique<ata::StandbyImmediate>();
    standbyRaw->ignoreDriverLimitations = true;
    auto dmaRead = std::make_unique<ata::ReadDMA>();
    dmaRead->extended = true;
    dmaRead->transferBlocks = 1;
    dmaRead->currentTaskFile.sectorCount = 1;
    Case cases[] = {
        {"no-data command becomes a one-block PIO read", std::make_unique<ata::StandbyImmediate>(), {}, 0x23, 512},
        {"no-data command left alone", std::move(standbyRaw), {}, 0x21, 0},
        {"48-bit DMA read", std::move(dmaRead), {}, 0x3B, 512},
        {"4096-byte sectors", std::make_unique<ata::IdentifyDevice>(), sectorSize(4096), 0x23, 4096},
        {"sector size 0 means 512", std::make_unique<ata::IdentifyDevice>(), sectorSize(0), 0x23, 512},
        {"64 KiB sectors", std::make_unique<ata::IdentifyDevice>(), sectorSize(65536), 0x23, 65536},
        // A driver's geometry once reported this; a buffer of that size a command is no answer.
        {"a sector size no drive has means 512", std::make_unique<ata::IdentifyDevice>(), sectorSize(1548946205),
         0x23, 512},
    };
    for (auto& c : cases) {
        machine->clearJournal();
        auto result = path.sendCommand(*c.command, dravo::core::Payload(), c.attributes);
        ASSERT_EQ(result.status.code, 0) << c.what << ": " << result.status.message;
        auto in = sent();
        ASSERT_EQ(in.size(), 1u) << c.what;
        EXPECT_EQ(field(in[0], aptd::Length, 2), 48u) << c.what;
        EXPECT_EQ(field(in[0], aptd::AtaFlags, 2), c.flags) << c.what;
        EXPECT_EQ(field(in[0], aptd::DataTransferLength, 4), c.length) << c.what;
        EXPECT_EQ(result.outputPayload.size(), c.length) << c.what;
    }
}

TEST_F(AtaPath, ResultRecordsTheAdjustedCommandAndTheReturnedRegisters)
{
    auto result = path.sendCommand(ata::StandbyImmediate(), dravo::core::Payload(), none);
    auto* sentCommand = dynamic_cast<ata::Command*>(result.command.get());
    ASSERT_NE(sentCommand, nullptr);
    EXPECT_TRUE(sentCommand->dataIn);
    EXPECT_FALSE(sentCommand->dataNone);
    EXPECT_EQ(sentCommand->transferBlocks, 1u);
    auto* registers = dynamic_cast<dravo::protocol_results::ata::ProtocolResult*>(result.protocolResult.get());
    ASSERT_NE(registers, nullptr);
    EXPECT_EQ(registers->currentTaskFile.command, 0x50);
    EXPECT_FALSE(result.startTime.is_not_a_date_time());
    EXPECT_FALSE(result.endTime.is_not_a_date_time());
}

TEST_F(AtaPath, TimeoutReachesTheDriverInWholeSecondsRoundedUp)
{
    const std::pair<std::uint64_t, std::uint64_t> cases[] = {
        {5000000000ULL, 5}, {1500000000ULL, 2}, {1, 1}, {0, 0}};
    for (auto [nanoseconds, seconds] : cases) {
        machine->clearJournal();
        path.setTimeout(nanoseconds);
        path.sendCommand(ata::IdentifyDevice(), dravo::core::Payload(), none);
        ASSERT_EQ(sent().size(), 1u);
        EXPECT_EQ(field(sent()[0], aptd::TimeOutValue, 4), seconds) << nanoseconds;
    }
}

TEST_F(AtaPath, LongerInputIsCutToTheTransferAndLogged)
{
    dravo::testsupport::LogCapture log;
    ata::DownloadMicrocode download;
    download.transferBlocks = 1;
    dravo::core::Payload input(1024);
    auto result = path.sendCommand(download, input, none);
    EXPECT_EQ(field(sent().at(0), aptd::DataTransferLength, 4), 512u);
    EXPECT_TRUE(log.hasMessageContaining("Not all input payload data was used. Input size = 1024 and Transfer size = 512"));
    EXPECT_EQ(result.inputPayload.data(), input.data());
}

TEST_F(AtaPath, AnotherCommandSetIsRefusedWithoutACall)
{
    auto result = path.sendCommand(dravo::commands::nvme::Identify(), dravo::core::Payload(16), none);
    EXPECT_EQ(result.status.code, 21);
    EXPECT_EQ(result.command, nullptr);
    EXPECT_EQ(result.inputPayload.size(), 0u);
    EXPECT_TRUE(result.startTime.is_not_a_date_time());
    EXPECT_TRUE(sent().empty());
}

TEST_F(AtaPath, TransferBeyond32BitsIsRefusedWithoutACall)
{
    ata::IdentifyDevice identify;
    identify.transferBlocks = 0x00800000;  // × 4096 bytes = 2^35
    auto result = path.sendCommand(identify, dravo::core::Payload(), sectorSize(4096));
    EXPECT_EQ(result.status.code, 36);
    EXPECT_TRUE(sent().empty());
}

TEST_F(AtaPath, CloneSharesTheConnectionNameAndTimeout)
{
    path.setTimeout(7);
    auto copy = path.clone();
    EXPECT_EQ(copy->getConnection(), path.getConnection());
    EXPECT_EQ(copy->getName(), "ata::msft");
    EXPECT_EQ(copy->getTimeout(), 7u);
}

struct RefusingDriver : AtaPath {
    RefusingDriver() : AtaPath(withDiskInbox(inboxMachine(), AhciDisk, {{"transports", {{"ata", 50}}}})) {}
};

TEST_F(RefusingDriver, FailedCallGivesTheWindowsErrorAndNoOutput)
{
    auto result = path.sendCommand(ata::IdentifyDevice(), dravo::core::Payload(), none);
    EXPECT_EQ(result.status.category, 1);
    EXPECT_EQ(result.status.code, 50);
    EXPECT_FALSE(result.status.message.empty());
    EXPECT_EQ(result.outputPayload.size(), 0u);
    EXPECT_EQ(result.protocolResult, nullptr);
    EXPECT_FALSE(result.startTime.is_not_a_date_time());
    EXPECT_TRUE(result.endTime.is_not_a_date_time());
    EXPECT_FALSE(path.test(none));
}

// A drive that keeps an abort until CHECK POWER MODE, and aborts SET FEATURES 0x77.
struct StickyDrive : AtaPath {
    StickyDrive() : AtaPath(withDiskInbox(inboxMachine(), AhciDisk, {{"stickyAbort", true}})) {}

    dravo::core::CommandResult failOnce()
    {
        ata::Command bad("SetFeatures");
        bad.dataNone = true;
        bad.currentTaskFile.command = 0xEF;
        bad.currentTaskFile.features = 0x77;
        return path.sendCommand(bad, dravo::core::Payload(), none);
    }
    std::vector<std::uint64_t> commandsSent()
    {
        std::vector<std::uint64_t> codes;
        for (auto& in : sent()) codes.push_back(field(in, aptd::CurrentTaskFile + 6, 1));
        return codes;
    }
};

TEST_F(StickyDrive, OneCheckPowerModeClearsTheAbortBeforeThePioCommand)
{
    EXPECT_EQ(failOnce().status.code, 10);
    EXPECT_TRUE(path.getStickyAbortFlag());
    EXPECT_TRUE(path.clone() != nullptr && static_cast<CommandPath&>(*path.clone()).getStickyAbortFlag());
    machine->clearJournal();
    auto result = path.sendCommand(ata::IdentifyDevice(), dravo::core::Payload(), none);
    EXPECT_EQ(result.status.code, 0);
    EXPECT_EQ(commandsSent(), (std::vector<std::uint64_t>{0xE5, 0xEC}));
    EXPECT_FALSE(path.getStickyAbortFlag());
}

TEST_F(StickyDrive, DmaCommandGoesWithoutCheckPowerMode)
{
    failOnce();
    machine->clearJournal();
    ata::ReadDMA read;
    read.transferBlocks = 1;
    read.currentTaskFile.sectorCount = 1;
    auto result = path.sendCommand(read, dravo::core::Payload(), none);
    EXPECT_EQ(commandsSent(), (std::vector<std::uint64_t>{0xC8}));
    EXPECT_EQ(result.status.code, 10);  // the drive still holds the abort
}

TEST_F(AtaPath, TestPassesOnAValidChecksum)
{
    EXPECT_TRUE(path.test(none));
}

struct BadChecksum : AtaPath {
    BadChecksum() : AtaPath(withDiskInbox(inboxMachine(), AhciDisk, {{"badIdentifyChecksum", true}})) {}
};

TEST_F(BadChecksum, TestFailsWithTheWarning)
{
    dravo::testsupport::LogCapture log;
    EXPECT_FALSE(path.test(none));
    EXPECT_TRUE(log.hasMessageContaining("Failed to validate the identify checksum."));
}

// Drive faults: IDENTIFY answers with a chosen status, CHECK POWER MODE aborts.
nlohmann::json faultingDrive(const nlohmann::json& faults)
{
    nlohmann::json doc = inboxMachine();
    doc["disks"][AhciDisk]["drive"]["faults"] = faults;
    return doc;
}

TEST(AtaTaskFile, ErrorBusyOrDeviceFaultGivesTen)
{
    for (int status : {0x51, 0x80, 0x70}) {
        testsupport::InstalledMachine machine(faultingDrive({{{"opcode", 0xEC}, {"ataStatus", status}, {"ataError", 0x04}}}));
        CommandPath path(openDisk(AhciDisk));
        auto result = path.sendCommand(ata::IdentifyDevice(), dravo::core::Payload(), {});
        EXPECT_EQ(result.status.code, 10) << status;
        EXPECT_NE(result.protocolResult, nullptr) << status;
    }
}

TEST(AtaPathTestCommand, PassesWhenOnlyCheckPowerModeFails)
{
    testsupport::InstalledMachine machine(faultingDrive({{{"opcode", 0xE5}}}));
    CommandPath path(openDisk(AhciDisk));
    EXPECT_TRUE(path.test({}));
}

}  // namespace paths_inbox_ata_path_test_file
