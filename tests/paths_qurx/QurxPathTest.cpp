// The chipset RAID path against the simulated driver: the "OrvikNvm" and "OrvikFw " requests as
// the driver received them, what comes back, and the requests refused before anything is sent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "dravo/command_paths/win/nvme/command_path_nvme_qurx/CommandPath_NVME_Qurx.h"
#include "dravo/commands/ata/Command.h"
#include "dravo/commands/nvme/Command.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/protocol_results/nvme/ProtocolResult.h"
#include "tests/paths_qurx/QurxRig.h"
#include "tests/sim_drives/DriveTestSupport.h"
#include "tests/support/LogCapture.h"
#include "platform/win/kernel.h"

namespace qurx_path_test_file {

using namespace qurxtest;
namespace nvme = dravo::commands::nvme;
namespace qurx = dravo::command_paths::nvme::qurx;
namespace attrs = dravo::core::attributes;

// CNS 1 selects the Identify Controller structure, 4096 bytes long, whose model and firmware
// revision fields the tests read.
nvme::Identify identifyController()
{
    nvme::Identify identify;
    identify.setCNS(1);
    return identify;
}

TEST(QurxPassThrough, IdentifyTravelsWholeAndReturnsTheControllerData)
{
    Rig rig;
    qurx::CommandPath path(rig.port);
    const auto result = path.sendCommand(identifyController(), dravo::core::Payload(), rig.attributes);
    ASSERT_EQ(result.status.code, 0) << result.status.message;
    ASSERT_EQ(result.outputPayload.size(), 4096u);
    // Model number at bytes 24..63 of Identify Controller.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(result.outputPayload.data() + 24), 20), "ORVIK QN860 NVMe 2TB");
    ASSERT_NE(result.protocolResult, nullptr);
    EXPECT_FALSE(result.startTime.is_not_a_date_time());
    EXPECT_FALSE(result.endTime.is_not_a_date_time());

    const auto sent = rig.sent();
    ASSERT_EQ(sent.size(), 1u);
    const auto& r = sent.front();
    // 164 bytes of headers plus 4096 of data make 4260. The length field further down leaves out
    // the 28-byte header: 4260 - 28 = 4232.
    EXPECT_EQ(r.size, 4260u);
    EXPECT_EQ(r.signature, "OrvikNvm");
    EXPECT_EQ(r.headerLength, 28u);
    EXPECT_EQ(r.controlCode, 0xF0002808u);
    // The timeout used when setTimeout was not called, in seconds.
    EXPECT_EQ(r.timeout, 60u);
    EXPECT_EQ(r.length, 4232u);
    // Path 1, target 2 and lun 0 come from the rig's attributes; they are what addresses the drive
    // behind the RAID port.
    EXPECT_EQ((std::vector<int>{r.fixed, r.pathId, r.targetId, r.lun}), (std::vector<int>{1, 1, 2, 0}));
    ASSERT_EQ(r.command.size(), 64u);
    EXPECT_EQ(r.command[0], 0x06);
    EXPECT_EQ(le32(r.command, 40), 1u);  // CDW10: CNS 1
    EXPECT_EQ(r.ioQueue, 0);
    EXPECT_EQ(r.dataOffset, 164u);
    EXPECT_EQ(r.dataLength, 4096u);
}

// The drive is reachable through the RAID port only, so opening it as a physical disk must fail.
TEST(QurxPassThrough, TheDriveHasNoDiskOfItsOwn)
{
    Rig rig;
    // Clears any earlier error, so that the code checked below can only come from CreateFileA.
    SetLastError(0);
    HANDLE disk = CreateFileA("\\\\.\\PHYSICALDRIVE0", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(disk, INVALID_HANDLE_VALUE);
    // ERROR_FILE_NOT_FOUND: the name does not exist, as opposed to access being denied.
    EXPECT_EQ(GetLastError(), 2u);
}

TEST(QurxPassThrough, TimeoutGoesInWholeSecondsRoundedUp)
{
    Rig rig;
    qurx::CommandPath path(rig.port);
    // The setter takes nanoseconds, and the request has room for whole seconds only. 5.5 s becomes
    // 6, because cutting it to 5 would end the command before the caller's limit.
    path.setTimeout(5500000000ULL);
    path.sendCommand(identifyController(), dravo::core::Payload(), rig.attributes);
    ASSERT_EQ(rig.sent().size(), 1u);
    EXPECT_EQ(rig.sent().front().timeout, 6u);
}

TEST(QurxPassThrough, RefusedBeforeAnythingIsSent)
{
    // A sectorSize or blocks of 0 leaves that setting untouched, so each row has just one thing
    // wrong with it.
    struct Case {
        const char* what;
        std::uint32_t path, target, lun;
        int sectorSize;
        std::uint32_t blocks;
    };
    // Cut to one byte, target 300 would become 44 and address another drive. Likewise 2^20 * 4096
    // is exactly 2^32, which would become a length of 0 in 32 bits.
    const Case cases[] = {
        // One byte each: 256 would reach the drive at path 0.
        {"path id 256", 256, 2, 0, 0, 0},
        {"target id 300", 1, 300, 0, 0, 0},
        {"lun 0xFFFFFFFF", 1, 2, 0xFFFFFFFFu, 0, 0},
        // 2^20 blocks of 4096 bytes do not fit the 32-bit length.
        {"transfer beyond 32 bits", 1, 2, 0, 4096, 1u << 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        // Built from scratch instead of taken from the rig, so the row decides all three address
        // parts.
        dravo::core::AttributeCollection attributes;
        attributes.setUInt32(attrs::PathID(), c.path);
        attributes.setUInt32(attrs::TargetID(), c.target);
        attributes.setUInt32(attrs::Lun(), c.lun);
        if (c.sectorSize != 0) attributes.setUInt32(attrs::SectorSize(), static_cast<std::uint32_t>(c.sectorSize));
        auto identify = identifyController();
        if (c.blocks != 0) identify.transferBlocks = c.blocks;
        qurx::CommandPath path(rig.port);
        const auto result = path.sendCommand(identify, dravo::core::Payload(), attributes);
        EXPECT_EQ(result.status.code, 36);
        EXPECT_EQ(result.status.category, 0);
        // The status alone would not show that the check comes before the send; the empty list of
        // requests does.
        EXPECT_TRUE(rig.sent().empty());
    }
}

// The command type is checked before the result is filled in, so this refusal has neither a copy
// of the command nor start and end times. Callers must expect a null command here.
TEST(QurxPassThrough, AnAtaCommandIsRefusedWithoutAClone)
{
    Rig rig;
    qurx::CommandPath path(rig.port);
    dravo::commands::ata::IdentifyDevice identify;
    const auto result = path.sendCommand(identify, dravo::core::Payload(), rig.attributes);
    EXPECT_EQ(result.status.code, 24);
    EXPECT_EQ(result.status.message, "Unsupported command. Only NVMe commands are supported by this CommandPath.");
    EXPECT_EQ(result.command, nullptr);
    EXPECT_TRUE(result.startTime.is_not_a_date_time());
    EXPECT_TRUE(result.endTime.is_not_a_date_time());
    EXPECT_TRUE(rig.sent().empty());
}

TEST(QurxPassThrough, DataLengthFromBlocksOrBytes)
{
    Rig rig;
    qurx::CommandPath path(rig.port);
    nvme::GetLogPage read;
    read.transferBlocks = 8;
    dravo::core::AttributeCollection none;
    // Without a SectorSize attribute a block counts as 512 bytes: 8 * 512 = 4096. With 4096-byte
    // sectors the same 8 blocks give 32768.
    EXPECT_EQ(path.getDataLength(read, none), 4096u);
    dravo::core::AttributeCollection large;
    large.setUInt32(attrs::SectorSize(), 4096);
    EXPECT_EQ(path.getDataLength(read, large), 32768u);

    dravo::testsupport::LogCapture log;
    nvme::GetLogPage huge;
    // A length beyond 32 bits keeps its low 32 bits here, so 2^32 + 16 comes back as 16, and one
    // log message reports it. This function does not refuse; sendCommand does that for an
    // oversized transfer.
    huge.transferBytes = (1ULL << 32) + 16;
    EXPECT_EQ(path.getDataLength(huge, none), 16u);
    const auto messages = log.messages();
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                            [](const std::string& m) { return m.find("more than 0xFFFFFFFFF bytes") != m.npos; }),
              1);
}

TEST(QurxFirmware, DownloadChunksGoIntoTheDrivesImageAtTheirOffsets)
{
    Rig rig;
    qurx::CommandPath path(rig.port);
    const auto image = sim::drives::test::makeImage("QN860", "QN31", 8192);
    for (std::uint32_t chunk = 0; chunk < 2; ++chunk) {
        nvme::FirmwareImageDownload download;
        download.transferBytes = 4096;
        // NVMe counts the length in dwords, less one: 4096 / 4 - 1 = 1023. The offset in cdw11 is
        // in dwords too, but not reduced, so the second chunk starts at 0x400.
        download.submissionEntry.cdw10 = 4096 / 4 - 1;
        download.submissionEntry.cdw11 = chunk * 0x400;
        dravo::core::Payload data(4096);
        std::memcpy(data.data(), image.data() + chunk * 4096, 4096);
        const auto result = path.sendCommand(download, data, rig.attributes);
        ASSERT_EQ(result.status.code, 0) << result.status.message;
        // Firmware requests return neither a completion nor data, so both stay empty even on
        // success.
        EXPECT_EQ(result.protocolResult, nullptr);
        EXPECT_EQ(result.outputPayload.size(), 0u);
    }
    const auto sent = rig.sent();
    ASSERT_EQ(sent.size(), 2u);
    // The second chunk is the one worth checking, because its offset is not zero.
    const auto& r = sent.back();
    // The firmware block starts at byte 56 and is 32 bytes long, followed by the 4096-byte chunk:
    // 32 + 4096 = 4128 for the data buffer, and 56 + 4128 = 4184 in all.
    EXPECT_EQ(r.size, 4184u);
    EXPECT_EQ(r.signature, "OrvikFw ");
    EXPECT_EQ(r.controlCode, 0xF0000040u);
    EXPECT_EQ(r.length, 4184u - 28u);
    EXPECT_EQ((std::vector<std::uint32_t>{r.frbVersion, r.frbSize, r.function, r.flags, r.dataBufferOffset,
                                          r.dataBufferLength}),
              (std::vector<std::uint32_t>{1, 24, 2, 1, 56, 4128}));
    EXPECT_EQ(r.blockVersion, 2u);
    EXPECT_EQ(r.blockSize, 32u);
    // The driver wants bytes where the command has dwords: 0x400 * 4 = 4096.
    EXPECT_EQ(r.offset, 4096u);
    EXPECT_EQ(r.bufferSize, 4096u);
    EXPECT_EQ(r.slot, 0xFF);
    EXPECT_TRUE(std::equal(r.data.begin(), r.data.end(), image.begin() + 4096));
}

TEST(QurxFirmware, ActivationNamesOnlyTheSlot)
{
    Rig rig;
    qurx::CommandPath path(rig.port);
    nvme::FirmwareCommit commit;
    // The low three bits are the slot, here 2, and the next three the commit action, here 3. Only
    // the slot has a place in the driver's request.
    commit.submissionEntry.cdw10 = 2 | (3u << 3);
    // Nothing was downloaded and slot 2 is empty: the driver refuses with its ReturnCode 1,
    // which for this request is a failure.
    const auto result = path.sendCommand(commit, dravo::core::Payload(), rig.attributes);
    EXPECT_EQ(result.status.category, 4);
    EXPECT_EQ(result.status.code, 1);
    EXPECT_EQ(result.status.message, "Driver reported an error.");
    const auto sent = rig.sent();
    ASSERT_EQ(sent.size(), 1u);
    const auto& r = sent.front();
    // No image travels with an activation: 56 bytes of headers plus a 12-byte block.
    EXPECT_EQ(r.size, 68u);
    EXPECT_EQ(r.function, 3u);
    EXPECT_EQ(r.dataBufferLength, 12u);
    EXPECT_EQ(r.blockVersion, 1u);
    EXPECT_EQ(r.blockSize, 12u);
    // The block starts at byte 56 with its version and size, four bytes each, so the slot is byte
    // 64.
    EXPECT_EQ(r.input[64], 2);
    EXPECT_EQ(r.input[65], 0);  // no commit action carried
}

// The order matters: the download puts an image in place, the commit activates it in slot 2, and
// only then can Identify show the new revision.
TEST(QurxFirmware, ActivationOfADownloadedImageRunsTheNewRevision)
{
    Rig rig;
    qurx::CommandPath path(rig.port);
    const auto image = sim::drives::test::makeImage("QN860", "QN31", 4096);
    nvme::FirmwareImageDownload download;
    download.transferBytes = 4096;
    download.submissionEntry.cdw10 = 4096 / 4 - 1;
    dravo::core::Payload data(4096);
    std::memcpy(data.data(), image.data(), 4096);
    ASSERT_EQ(path.sendCommand(download, data, rig.attributes).status.code, 0);
    nvme::FirmwareCommit commit;
    commit.submissionEntry.cdw10 = 2 | (1u << 3);
    ASSERT_EQ(path.sendCommand(commit, dravo::core::Payload(), rig.attributes).status.code, 0);
    const auto identify = path.sendCommand(identifyController(), dravo::core::Payload(), rig.attributes);
    ASSERT_EQ(identify.outputPayload.size(), 4096u);
    // The firmware revision field starts at byte 64 of Identify Controller.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(identify.outputPayload.data() + 64), 4), "QN31");
}

TEST(QurxFirmware, AChunkOfAnotherLengthIsRefused)
{
    // One byte short, one byte over and empty: the payload must be exactly as long as
    // transferBytes says. The rig is new each time, so an earlier length cannot affect the list of
    // sent requests.
    for (std::uint32_t given : {4095u, 4097u, 0u}) {
        SCOPED_TRACE(given);
        Rig rig;
        qurx::CommandPath path(rig.port);
        nvme::FirmwareImageDownload download;
        download.transferBytes = 4096;
        const auto result = path.sendCommand(download, bytes(given, 0x5A), rig.attributes);
        EXPECT_EQ(result.status.code, 36);
        EXPECT_TRUE(rig.sent().empty());
    }
}

TEST(QurxFirmware, AShortAnswerFailsWithTheTimesStillSet)
{
    // 4026531904 is 0xF0000040, the firmware control code, written in decimal because JSON has no
    // hexadecimal numbers. The reported 28 bytes cover the header alone, less than the 68 of the
    // request.
    Rig rig(qurxMachine(nlohmann::json::parse(R"({"faults": [{"controlCode": 4026531904, "bytesReturned": 28}]})")));
    qurx::CommandPath path(rig.port);
    nvme::FirmwareCommit commit;
    commit.submissionEntry.cdw10 = 1;
    const auto result = path.sendCommand(commit, dravo::core::Payload(), rig.attributes);
    // No error code came with the short count: the answer is unreadable, never a success.
    EXPECT_EQ(result.status.code, 1003);
    EXPECT_EQ(result.status.category, 0);
    EXPECT_EQ(result.status.message, "Driver returned an invalid answer.");
    // The request did reach the driver, so both times are set, unlike for a command refused
    // because of its type.
    EXPECT_FALSE(result.startTime.is_not_a_date_time());
    EXPECT_FALSE(result.endTime.is_not_a_date_time());
    EXPECT_EQ(result.outputPayload.size(), 0u);
}

}  // namespace qurx_path_test_file
