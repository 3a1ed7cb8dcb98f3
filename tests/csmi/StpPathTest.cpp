// The STP pass-through path: the request bytes the CSMI driver receives, the answers it turns
// into results, and the commands it refuses before anything is sent.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "dravo/command_paths/win/ata/command_path_ata_csmi/CommandPath_ATA_CSMI.h"
#include "dravo/commands/ata/Command.h"
#include "dravo/commands/scsi/Command.h"
#include "dravo/connections/win/connection_path/Connection_Path.h"
#include "dravo/core/AttributeCollection.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/protocol_results/ata/ProtocolResult.h"
#include "tests/csmi/CsmiMachine.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SimMachine.h"

namespace stp_path_test_file {

using namespace csmitest;
namespace attrs = dravo::core::attributes;
namespace ata = dravo::commands::ata;
using dravo::command_paths::ata::csmi::CommandPath;

std::uint32_t le32(const std::vector<unsigned char>& b, size_t at)
{
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// Member A as the extension leaves it: port identifier 0 and the address the driver reports.
dravo::core::AttributeCollection memberA(std::uint32_t sectorSize = 0, std::uint32_t addressSize = 8)
{
    dravo::core::AttributeCollection a;
    const unsigned char address[9] = {0x00, 0x00, 0x00, 0x00, 0x50, 0x2B, 0x1A, MEMBER_A, 0x77};
    a.add(dravo::core::Attribute(attrs::SASAddress(), address, addressSize));
    a.setUInt8(attrs::PortIdentifier(), 0);
    if (sectorSize != 0) a.setUInt32(attrs::SectorSize(), sectorSize);
    return a;
}

struct StpPath : ::testing::Test {
    explicit StpPath(const nlohmann::json& doc = raidMachine()) : machine(doc) {}
    testsupport::InstalledMachine machine;
    std::shared_ptr<dravo::connections::path::Connection> port = [] {
        auto c = std::make_shared<dravo::connections::path::Connection>("\\\\.\\SCSI2:");
        c->open();
        return c;
    }();
    CommandPath path{port};

    std::vector<CsmiRequest> stp()
    {
        std::vector<CsmiRequest> out;
        for (auto& r : csmiRequests())
            if (r.controlCode == 25) out.push_back(r);
        return out;
    }
};

TEST_F(StpPath, RequestLayoutFlagsAndLengths)
{
    struct Case {
        const char* what;
        std::unique_ptr<ata::Command> command;
        std::uint32_t sectorSize;
        std::size_t size;
        std::uint32_t flags;
        std::uint32_t dataLength;
    };
    auto identifyTwo = std::make_unique<ata::ReadLogExtended>();
    identifyTwo->transferBlocks = 2;
    identifyTwo->currentTaskFile.sectorCount = 2;
    auto raw = std::make_unique<ata::CheckPowerMode>();
    raw->ignoreDriverLimitations = true;
    auto rawDma = std::make_unique<ata::CheckPowerMode>();
    rawDma->ignoreDriverLimitations = true;
    rawDma->dma = true;
    Case cases[] = {
        {"two 4096-byte blocks in", std::move(identifyTwo), 4096, 8360, 0x11, 8192},
        {"a non-data command becomes a one-block PIO read", std::make_unique<ata::CheckPowerMode>(), 0, 680, 0x11, 512},
        {"a non-data command left alone", std::move(raw), 0, 168, 0x14, 0},
        {"... and with DMA", std::move(rawDma), 0, 168, 0x24, 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        machine->clearJournal();
        auto result = path.sendCommand(*c.command, dravo::core::Payload(), memberA(c.sectorSize));
        ASSERT_EQ(stp().size(), 1u);
        const auto r = stp()[0].bytes;
        ASSERT_EQ(r.size(), c.size);
        EXPECT_EQ(le32(r, 0), 28u);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r[4]), 8), std::string("CSMISAS\0", 8));
        EXPECT_EQ(le32(r, 12), 5u);
        EXPECT_EQ(le32(r, 24), c.size - 28);
        EXPECT_EQ(r[28], 0xFF);
        EXPECT_EQ(r[29], 0);
        EXPECT_EQ(std::vector<unsigned char>(r.begin() + 32, r.begin() + 40),
                  (std::vector<unsigned char>{0, 0, 0, 0, 0x50, 0x2B, 0x1A, MEMBER_A}));
        EXPECT_EQ(r[44], 0x27);
        EXPECT_EQ(r[45], 0x80);
        EXPECT_EQ(r[46], c.command->currentTaskFile.command);
        EXPECT_EQ(le32(r, 64), c.flags);
        EXPECT_EQ(le32(r, 68), c.dataLength);
        EXPECT_EQ(result.outputPayload.size(), (c.flags & 1) ? c.dataLength : 0u);
    }
}

TEST_F(StpPath, ExtendedCommandsCarryBothTaskFiles)
{
    // READ LOG EXT of log 0 (the directory) at a 48-bit address: the high bytes go to FIS 8-11
    // and 13, and the answer's high-order registers come back as the previous task file.
    ata::ReadLogExtended readLog;
    readLog.transferBlocks = 1;
    readLog.currentTaskFile.sectorCount = 1;
    readLog.previousTaskFile = {0xA1, 0x00, 0xB2, 0xC3, 0xD4, 0, 0, 0};
    auto result = path.sendCommand(readLog, dravo::core::Payload(), memberA());
    const auto r = stp().back().bytes;
    EXPECT_EQ(std::vector<unsigned char>(r.begin() + 52, r.begin() + 58),
              (std::vector<unsigned char>{0xB2, 0xC3, 0xD4, 0xA1, 0x01, 0x00}));

    ata::ReadNativeMaxAddressExtended native;
    result = path.sendCommand(native, dravo::core::Payload(), memberA());
    ASSERT_EQ(result.status.code, 0) << result.status.message;
    const auto* tf = dynamic_cast<const dravo::protocol_results::ata::ProtocolResult*>(result.protocolResult.get());
    ASSERT_NE(tf, nullptr);
    // 1000215216 sectors: the last LBA 3B9E12AFh, low bytes in the current, high in the previous.
    EXPECT_EQ(tf->currentTaskFile.lbaLow, 0xAF);
    EXPECT_EQ(tf->currentTaskFile.lbaMid, 0x12);
    EXPECT_EQ(tf->currentTaskFile.lbaHigh, 0x9E);
    EXPECT_EQ(tf->previousTaskFile.lbaLow, 0x3B);
    EXPECT_EQ(tf->previousTaskFile.command, tf->currentTaskFile.command);

    // Without the Extended flag the high bytes stay out of the FIS and the previous task file.
    machine->clearJournal();
    ata::IdentifyDevice identify;
    identify.previousTaskFile = {0x11, 0x22, 0x33, 0x44, 0x55, 0, 0, 0};
    result = path.sendCommand(identify, dravo::core::Payload(), memberA());
    const auto plain = stp().back().bytes;
    for (size_t at : {52, 53, 54, 55, 57}) EXPECT_EQ(plain[at], 0) << at;
    tf = dynamic_cast<const dravo::protocol_results::ata::ProtocolResult*>(result.protocolResult.get());
    ASSERT_NE(tf, nullptr);
    EXPECT_EQ(tf->previousTaskFile.command, 0);
    EXPECT_EQ(result.outputPayload.size(), 512u);
}

TEST_F(StpPath, TimeoutsGoAsWholeSecondsRoundedUp)
{
    const std::pair<std::uint64_t, std::uint32_t> cases[] = {{5000000000, 5}, {1500000000, 2}, {0, 0}};
    for (const auto& [ns, seconds] : cases) {
        machine->clearJournal();
        path.setTimeout(ns);
        path.sendCommand(ata::IdentifyDevice(), dravo::core::Payload(), memberA());
        EXPECT_EQ(le32(stp().back().bytes, 12), seconds) << ns;
    }
}

TEST_F(StpPath, RefusedBeforeAnythingIsSent)
{
    dravo::testsupport::LogCapture log;
    auto download = [](std::uint32_t blocks) {
        auto c = std::make_unique<ata::DownloadMicrocode>();
        c->transferBlocks = blocks;
        return c;
    };
    auto bigRead = std::make_unique<ata::ReadLogExtended>();
    // 8339742 blocks of 515 bytes fit 32 bits, but not with the 168 bytes of the request around them.
    bigRead->transferBlocks = 8339742;
    struct Case {
        const char* what;
        std::unique_ptr<ata::Command> command;
        dravo::core::AttributeCollection attributes;
        std::uint32_t payload;
        int code;
    };
    Case cases[] = {
        {"a SAS address of 7 bytes", std::make_unique<ata::IdentifyDevice>(), memberA(0, 7), 0, 23},
        {"a SAS address of 9 bytes", std::make_unique<ata::IdentifyDevice>(), memberA(0, 9), 0, 23},
        {"no SAS address", std::make_unique<ata::IdentifyDevice>(), {}, 0, 23},
        {"a write payload shorter than the transfer", std::make_unique<ata::WriteLogExtended>(), memberA(), 0, 36},
        {"a firmware chunk longer than its blocks", download(1), memberA(), 1024, 36},
        {"a transfer that does not fit the request", std::move(bigRead), memberA(515), 0, 36},
    };
    cases[3].command->transferBlocks = 1;
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        machine->clearJournal();
        log.clear();
        auto result = path.sendCommand(*c.command, dravo::core::Payload(c.payload), c.attributes);
        EXPECT_EQ(result.status.code, c.code);
        EXPECT_EQ(result.status.category, 0);
        EXPECT_TRUE(stp().empty());
        if (c.code == 23) {
            EXPECT_EQ(result.status.message, "Invalid SAS address found when attempting to send CSMI command.");
            EXPECT_TRUE(log.hasMessageContaining("SAS address is too small. Expected 8. Got "));
        }
    }
    auto scsi = dravo::commands::scsi::Inquiry();
    auto result = path.sendCommand(scsi, dravo::core::Payload(), memberA());
    EXPECT_EQ(result.status.code, 21);
    EXPECT_TRUE(stp().empty());
}

struct StpAnswers : StpPath {
    static nlohmann::json faulty()
    {
        auto doc = raidMachine({{"faults", {{{"signature", "CSMISAS"}, {"controlCode", 25}, {"returnCode", 1}, {"times", 1}}}}});
        // The first IDENTIFY DEVICE aborts.
        doc["disks"][MEMBER_A]["drive"]["faults"] = {{{"opcode", 0xEC}, {"times", 2}, {"after", 1}}};
        return doc;
    }
    StpAnswers() : StpPath(faulty()) {}
};

TEST_F(StpAnswers, DriverReturnCodesAndDriveErrorsAreFailures)
{
    // The driver refuses the first pass-through with its own return code.
    auto result = path.sendCommand(ata::IdentifyDevice(), dravo::core::Payload(), memberA());
    EXPECT_EQ(result.status.category, 2);
    EXPECT_EQ(result.status.code, 1);
    EXPECT_EQ(result.status.message, "CSMI failure reported.");
    EXPECT_EQ(result.outputPayload.size(), 0u);
    EXPECT_EQ(result.protocolResult, nullptr);

    // The next one reaches the drive, which answers; the one after aborts with 51h.
    result = path.sendCommand(ata::IdentifyDevice(), dravo::core::Payload(), memberA());
    EXPECT_EQ(result.status.code, 0) << result.status.message;
    result = path.sendCommand(ata::IdentifyDevice(), dravo::core::Payload(), memberA());
    EXPECT_EQ(result.status.code, 10);
    const auto* tf = dynamic_cast<const dravo::protocol_results::ata::ProtocolResult*>(result.protocolResult.get());
    ASSERT_NE(tf, nullptr);
    EXPECT_EQ(tf->currentTaskFile.command, 0x51);
    EXPECT_EQ(tf->currentTaskFile.features, 0x04);
}

TEST_F(StpPath, ADriveNotAtTheAddressIsNotReached)
{
    auto other = memberA();
    other.setUInt8(attrs::PortIdentifier(), 7);
    auto result = path.sendCommand(ata::IdentifyDevice(), dravo::core::Payload(), other);
    EXPECT_EQ(result.status.category, 2);
    EXPECT_FALSE(path.test(other));
    EXPECT_TRUE(path.test(memberA()));
}

}  // namespace stp_path_test_file
