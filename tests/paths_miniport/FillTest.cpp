// The pass-through request as the simulated driver decodes it, for the commands that shape it.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "dravo/command_paths/win/nvme/command_path_nvme_vexa/CommandPath_NVME_Vexa.h"
#include "dravo/command_paths/win/nvme/command_path_nvme_vexa/NvmeMiniPassThrough.h"
#include "dravo/commands/nvme/Command.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "tests/paths_miniport/MiniportRig.h"
#include "tests/support/LogCapture.h"

namespace fill_test_file {

using namespace miniporttest;
namespace nvme = dravo::commands::nvme;
namespace vexa = dravo::command_paths::nvme::vexa;

// Builds an admin command with the opcode in the low byte of cdw0, then lets shape adjust it. An
// empty shape leaves a command without data.
std::unique_ptr<nvme::Command> adminCommand(unsigned opcode, std::function<void(nvme::Command&)> shape = {})
{
    auto command = std::make_unique<nvme::AdminCommand>();
    command->submissionEntry.cdw0 = opcode;
    if (shape) shape(*command);
    return command;
}

std::unique_ptr<nvme::Command> readCommand(unsigned opcode, std::uint64_t bytes, std::uint32_t blocks = 0)
{
    // Capturing by reference is fine because adminCommand calls the lambda before it returns and
    // does not keep it.
    return adminCommand(opcode, [&](nvme::Command& c) {
        c.dataNone = false;
        c.dataIn = true;
        c.transferBytes = bytes;
        c.transferBlocks = blocks;
    });
}

struct FillCase {
    const char* name;
    // A factory instead of a command, because the test parameters are copied and a unique_ptr
    // cannot be.
    std::function<std::unique_ptr<nvme::Command>()> command;
    // 0 leaves the attribute unset, and the path then counts 512 bytes to a block.
    std::uint32_t sectorSize;
    std::size_t size;
    std::uint32_t dataBufferLen, direction, queueId, controlCode;
};

class Fill : public ::testing::TestWithParam<FillCase> {};

TEST_P(Fill, RequestAsTheDriverReadsIt)
{
    const FillCase& c = GetParam();
    Rig rig;
    if (c.sectorSize != 0) rig.attributes.setUInt32(dravo::core::attributes::SectorSize(), c.sectorSize);
    vexa::CommandPath path(rig.port);
    // Kept in a variable because its opcode is compared with the sent request at the end.
    auto command = c.command();
    path.sendCommand(*command, dravo::core::Payload(), rig.attributes);

    const auto request = rig.only();
    // A request without data takes 153 bytes and data adds its own length, for example 153 + 4096
    // = 4249. The header's length leaves out its own 28 bytes, and the return buffer length is the
    // whole size.
    EXPECT_EQ(request.size, c.size);
    EXPECT_EQ(request.headerLength, 28u);
    EXPECT_EQ(request.signature, "NvmeMini");
    EXPECT_EQ(request.length, c.size - 28);
    EXPECT_EQ(request.timeout, 60u);
    EXPECT_EQ(request.controlCode, c.controlCode);
    EXPECT_EQ(request.dataBufferLen, c.dataBufferLen);
    EXPECT_EQ(request.returnBufferLen, c.size);
    EXPECT_EQ(request.direction, c.direction);
    EXPECT_EQ(request.queueId, c.queueId);
    EXPECT_EQ(request.metaDataLen, 0u);
    EXPECT_EQ(request.command[0], command->submissionEntry.cdw0 & 0xFF);
}

// A block count overrides the byte count: 100 bytes with 8 blocks gives 4096. Direction is 0 for
// none, 2 for in and 3 for both. Opcode 0xE1 changes to the vendor control code only above 4096
// bytes, while 0x02 keeps the general code at 32768, so size alone does not decide. 0x24 takes the
// vendor code even without data. A command that is not admin goes to queue 1 unless told
// otherwise.
INSTANTIATE_TEST_SUITE_P(
    Commands, Fill,
    ::testing::Values(
        FillCase{"NoData", [] { return adminCommand(0x14); }, 0, 153, 0, 0, 0, 0xE0002000u},
        FillCase{"IdentifyController",
                 [] {
                     auto identify = std::make_unique<nvme::Identify>();
                     // CNS 1 selects the controller structure, whose 4096 bytes give the expected
                     // buffer length.
                     identify->setCNS(1);
                     return std::unique_ptr<nvme::Command>(std::move(identify));
                 },
                 0, 4249, 4096, 2, 0, 0xE0002000u},
        FillCase{"EightBlocksOf512", [] { return readCommand(0x02, 100, 8); }, 0, 4249, 4096, 2, 0, 0xE0002000u},
        FillCase{"EightBlocksOf4096", [] { return readCommand(0x02, 0, 8); }, 4096, 32921, 32768, 2, 0, 0xE0002000u},
        FillCase{"VendorE1At4096", [] { return readCommand(0xE1, 4096); }, 0, 4249, 4096, 2, 0, 0xE0002000u},
        FillCase{"VendorE1At4097", [] { return readCommand(0xE1, 4097); }, 0, 4250, 4097, 2, 0, 0xE000380Cu},
        FillCase{"VendorE2At8192", [] { return readCommand(0xE2, 8192); }, 0, 8345, 8192, 2, 0, 0xE000380Cu},
        FillCase{"Vendor24WithoutData", [] { return adminCommand(0x24); }, 0, 153, 0, 0, 0, 0xE000380Cu},
        FillCase{"SubmissionQueue3",
                 [] { return adminCommand(0x14, [](nvme::Command& c) { c.submissionQueueId = 3; }); }, 0, 153, 0, 0,
                 3, 0xE0002000u},
        FillCase{"IoCommand", [] { return adminCommand(0x14, [](nvme::Command& c) { c.admin = false; }); }, 0, 153, 0,
                 0, 1, 0xE0002000u},
        FillCase{"Bidirectional",
                 [] {
                     return adminCommand(0xC3, [](nvme::Command& c) {
                         c.dataNone = false;
                         c.dataBidirectional = true;
                         // The test sends no payload, yet the buffer length stays 64, because the
                         // command also reads into it.
                         c.transferBytes = 64;
                     });
                 },
                 0, 217, 64, 3, 0, 0xE0002000u}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FillAddress, PortAddressInReturnCodeAndTimeoutRoundedUp)
{
    const Address address{1, 2, 3};
    Rig rig(miniportMachine("vexa", {}, address), address);
    vexa::CommandPath path(rig.port);
    // The timeout is given in nanoseconds and the driver takes whole seconds, so 5.5 s is rounded
    // up to 6 and the driver never gets less time than was asked for.
    path.setTimeout(5500000000ULL);
    dravo::testsupport::LogCapture log;
    // The path's test() sends exactly one request, which is what only() expects below.
    EXPECT_TRUE(path.test(rig.attributes));

    const auto request = rig.only();
    // Path, target and LUN take one byte each: 1 << 16 | 2 << 8 | 3 = 0x00010203, or 66051. In the
    // raw request the field is little-endian, so the LUN comes first, at byte 20.
    EXPECT_EQ(request.returnCode, 0x00010203u);
    EXPECT_EQ(request.input[23], 0x00);
    EXPECT_EQ(request.input[22], 0x01);
    EXPECT_EQ(request.input[21], 0x02);
    EXPECT_EQ(request.input[20], 0x03);
    EXPECT_EQ(request.timeout, 6u);
    EXPECT_TRUE(log.hasMessageContaining("SrbIoCtrl.ReturnCode: 0x00010203 (66051)"));
    EXPECT_TRUE(log.hasMessageContaining("LUN: 3. Target: 2. PathId: 1. Adapter: 0."));
}

TEST(FillData, ShortPayloadIsCutAndItsBytesGoOut)
{
    Rig rig;
    vexa::CommandPath path(rig.port);
    auto command = adminCommand(0xC1, [](nvme::Command& c) {
        c.dataNone = false;
        c.dataOut = true;
        c.transferBytes = 512;
    });
    path.sendCommand(*command, bytes(256, 0x5A), rig.attributes);
    const auto request = rig.only();
    // The buffer is still sized for the declared 512 bytes, 153 + 512 = 665, while the data length
    // drops to the 256 bytes that the caller supplied.
    EXPECT_EQ(request.size, 665u);
    EXPECT_EQ(request.returnBufferLen, 665u);
    EXPECT_EQ(request.dataBufferLen, 256u);
    EXPECT_EQ(request.direction, 1u);
    ASSERT_EQ(request.data.size(), 256u);
    EXPECT_EQ(request.data.front(), 0x5A);
    EXPECT_EQ(request.data.back(), 0x5A);
    // Data starts at byte 152, so this is the first byte after the payload; the rest of the buffer
    // must be zero and hold no stray content.
    EXPECT_EQ(request.input[152 + 256], 0x00);
}

TEST(FillData, BidirectionalSendsItsPayload)
{
    Rig rig;
    vexa::CommandPath path(rig.port);
    auto command = adminCommand(0xC3, [](nvme::Command& c) {
        c.dataNone = false;
        c.dataBidirectional = true;
        c.transferBytes = 64;
    });
    path.sendCommand(*command, bytes(64, 0x3C), rig.attributes);
    const auto request = rig.only();
    // A bidirectional command must carry its payload out as a write does, although the same buffer
    // also takes the answer.
    ASSERT_EQ(request.data.size(), 64u);
    EXPECT_EQ(request.data.front(), 0x3C);
    EXPECT_EQ(request.data.back(), 0x3C);
}

// Requests that cannot go out whole are refused before anything reaches the driver.
TEST(FillRefusal, FirmwareChunkOfAnotherSizeAndOversizedTransfers)
{
    Rig rig;
    vexa::CommandPath path(rig.port);
    nvme::FirmwareImageDownload chunk;
    // Unlike the short vendor write above, a firmware chunk is not cut to fit: a payload of 2048
    // or 8192 bytes against the declared 4096 is refused either way.
    chunk.transferBytes = 4096;
    EXPECT_EQ(path.sendCommand(chunk, bytes(2048, 1), rig.attributes).status.code, 36);
    EXPECT_EQ(path.sendCommand(chunk, bytes(8192, 1), rig.attributes).status.code, 36);
    // 0xFFFFFFFF blocks of 512 bytes come to 2199023255040 bytes, far more than a 32-bit length
    // can express.
    auto huge = readCommand(0x02, 0, 0xFFFFFFFFu);
    EXPECT_EQ(path.sendCommand(*huge, dravo::core::Payload(), rig.attributes).status.code, 36);
    // This length fits 32 bits by itself, but with the 153 bytes of the request it would wrap
    // round to 152. The limit must therefore be checked on the whole request, not on the data
    // alone.
    auto nearLimit = readCommand(0x02, 0xFFFFFFFFull);
    EXPECT_EQ(path.sendCommand(*nearLimit, dravo::core::Payload(), rig.attributes).status.code, 36);
    EXPECT_TRUE(rig.sent().empty());
}

TEST(Names, ControlCodesAndValidityBytes)
{
    EXPECT_EQ(vexa::controlCodeName(0xE0002000u), "NVME_PASS_THROUGH_SRB_IO_CODE");
    EXPECT_EQ(vexa::controlCodeName(0xE000380Cu), "NVME_PASS_THROUGH_VENDOR_SPECIFIC_ADMIN_COMMAND");
    // Values outside the tables get a fixed text instead of an error, and control codes use a
    // different text from the two validity lookups.
    EXPECT_EQ(vexa::controlCodeName(0xE0002030u), "Unknown Control Code");
    EXPECT_EQ(vexa::cqeValidityName(2), "CQE_VALIDITY_INVALID");
    EXPECT_EQ(vexa::cqeValidityName(7), "Unknown value");
    EXPECT_EQ(vexa::cqeValidityErrorName(5), "CQE_VALIDITY_ERROR_INCORRECT_PHASE_TAG");
    EXPECT_EQ(vexa::cqeValidityErrorName(7), "Unknown value");
}

}  // namespace fill_test_file
