// The register-level path against the simulated "NvmeMini" drivers: its requests as the driver
// received them, and its answers.
#include <gtest/gtest.h>

#include <cstring>

#include "dravo/command_paths/win/mmio/command_path_mmio/CommandPath_MMIO.h"
#include "dravo/commands/mmio/Command.h"
#include "dravo/commands/nvme/Command.h"
#include "dravo/protocol_results/mmio/ProtocolResult.h"
#include "tests/paths_miniport/MiniportRig.h"
#include "tests/support/LogCapture.h"

namespace mmio_path_test_file {

using namespace miniporttest;
namespace mmio = dravo::commands::mmio;
using dravo::command_paths::mmio::CommandPath;

// Reads a 32-bit value from the raw request bytes with memcpy, so the offset need not be aligned.
// A request shorter than offset + 4 gives 0 instead of reading past the end, so where 0 is the
// expected value the size check beside it shows that the field was really there.
std::uint32_t field(const sim::nvme_miniport::Request& r, std::size_t offset)
{
    std::uint32_t value = 0;
    if (r.input.size() >= offset + 4) std::memcpy(&value, r.input.data() + offset, 4);
    return value;
}

// Runs once with default driver settings and once with mmioOnly, and expects the same request and
// answer from both.
TEST(MmioPath, IdentifyReadsTheControllerDataThroughTheRegisters)
{
    for (const char* settings : {"{}", R"({"mmioOnly": true})"}) {
        SCOPED_TRACE(settings);
        Rig rig(miniportMachine("vexa", nlohmann::json::parse(settings)));
        CommandPath path(rig.port);
        const auto result = path.sendCommand(mmio::Identify(), dravo::core::Payload(), rig.attributes);
        ASSERT_EQ(result.status.code, 0) << result.status.message;
        ASSERT_EQ(result.outputPayload.size(), 4096u);
        // The serial number starts at byte 4 of the NVMe Identify Controller data, after the two
        // 16-bit vendor ids.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(result.outputPayload.data() + 4), 12), "QN860C000003");
        const auto* head = dynamic_cast<const dravo::protocol_results::mmio::ProtocolResult*>(result.protocolResult.get());
        ASSERT_NE(head, nullptr);
        EXPECT_EQ(head->payload.size(), 37u);
        EXPECT_FALSE(result.endTime.is_not_a_date_time());
        // The request is fetched before path.test() runs below, because only() fails as soon as
        // the record holds more than one.
        const auto r = rig.only();
        // The size is the 28-byte SRB_IO_CONTROL header plus the 4104 bytes its Length field
        // counts: two 32-bit words and 4096 bytes of data.
        EXPECT_EQ(r.size, 4132u);
        EXPECT_EQ(r.signature, "NvmeMini");
        EXPECT_EQ(r.controlCode, 0xE0002018u);
        EXPECT_EQ(r.length, 4104u);
        EXPECT_EQ(r.timeout, 5u);
        EXPECT_EQ(field(r, 32), 0u);
        EXPECT_TRUE(path.test(dravo::core::AttributeCollection()));
    }
}

// Checks how function number, direction and transfer length turn into the request. The answers are
// ignored, so it does not matter whether the driver knows the function.
TEST(MmioPath, RequestShapes)
{
    struct Case {
        const char* what;
        std::uint16_t function;
        std::uint64_t bytes;
        bool write;
        std::uint32_t payload;
        std::uint32_t controlCode, size, length;
    };
    // The control code is 0xE0000000 with the function shifted left by two: 0x806 becomes 0x2018
    // and 0x10 becomes 0x40. Size is 36 plus the transfer length and Length is 8 plus it, so the
    // 16-byte write gives 52 and 24. Its payload has 32 bytes, but only the 16 of transferBytes
    // count.
    const Case cases[] = {
        {"function 1", 1, 0, false, 0, 0xE0000004u, 36, 8},
        {"read of nothing", 0x806, 0, false, 0, 0xE0002018u, 36, 8},
        {"write of 16 from 32", 0x10, 16, true, 32, 0xE0000040u, 52, 24},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        CommandPath path(rig.port);
        mmio::Command command("Register");
        command.controlCode = c.function;
        command.transferBytes = c.bytes;
        command.dataOut = c.write;
        command.generalPurpose = 0x1234;
        path.sendCommand(command, bytes(c.payload, 0x77), rig.attributes);
        const auto r = rig.only();
        EXPECT_EQ(r.controlCode, c.controlCode);
        EXPECT_EQ(r.size, c.size);
        EXPECT_EQ(r.length, c.length);
        // Offset 32 is the second word after the 28-byte header and carries generalPurpose; the
        // data follows at offset 36.
        EXPECT_EQ(field(r, 32), 0x1234u);
        if (c.write) {
            EXPECT_EQ(r.input[36], 0x77);
        }
    }
}

// A ReturnCode from the driver becomes the status code under category 3, with a message chosen by
// that code. The output stays empty, but the protocol result is still handed back.
TEST(MmioPath, DriverFailureKeepsTheHeaderAndNoEndTime)
{
    // An unknown function: the driver answers ReturnCode 2.
    Rig rig;
    CommandPath path(rig.port);
    mmio::ReadCommand command("Unknown");
    command.controlCode = 0x7FF;
    command.transferBytes = 16;
    const auto result = path.sendCommand(command, dravo::core::Payload(), rig.attributes);
    EXPECT_EQ(result.status.category, 3);
    EXPECT_EQ(result.status.code, 2);
    EXPECT_EQ(result.status.message, "IOCTL error. Invalid IOCTL code.");
    EXPECT_EQ(result.outputPayload.size(), 0u);
    EXPECT_NE(result.protocolResult, nullptr);
    EXPECT_TRUE(result.endTime.is_not_a_date_time());

    // Signature checks: the chipset RAID driver answers "NvmeMini" register requests with 3.
    Rig raid(miniportMachine("nvmeraid"));
    CommandPath raidPath(raid.port);
    const auto refused = raidPath.sendCommand(mmio::Identify(), dravo::core::Payload(), raid.attributes);
    EXPECT_EQ(refused.status.code, 3);
    EXPECT_EQ(refused.status.message, "IOCTL error. Invalid signature.");
    // test() reports the same driver as unusable, so a path that is refused on its signature is
    // not picked for this port.
    EXPECT_FALSE(raidPath.test(dravo::core::AttributeCollection()));
}

// Both commands must be turned down before anything reaches the port; the one check of sent() at
// the end covers the two of them.
TEST(MmioPath, RefusalsSendNothing)
{
    Rig rig;
    CommandPath path(rig.port);
    dravo::testsupport::LogCapture log;
    dravo::commands::nvme::Identify nvmeIdentify;
    const auto other = path.sendCommand(nvmeIdentify, dravo::core::Payload(), rig.attributes);
    EXPECT_EQ(other.status.code, 30);
    EXPECT_EQ(other.status.message, "Unsupported command. Only MMIO commands are supported by this CommandPath.");
    EXPECT_TRUE(log.hasMessageContaining("A non-NVMe command was sent."));

    mmio::Command write("Register");
    write.dataOut = true;
    write.transferBytes = 64;
    // The payload is one byte short of the 64 announced. A payload longer than transferBytes is
    // accepted, as the 16 from 32 case of RequestShapes shows, but a shorter one is refused.
    EXPECT_EQ(path.sendCommand(write, bytes(63, 1), rig.attributes).status.code, 36);
    EXPECT_TRUE(rig.sent().empty());
}

}  // namespace mmio_path_test_file
