// How the chipset RAID path reads the driver's answer to "OrvikNvm": a scripted driver on the
// port answers each case with one ReturnCode and one completion.
#include <gtest/gtest.h>

#include <cstring>

#include "dravo/command_paths/win/nvme/command_path_nvme_qurx/CommandPath_NVME_Qurx.h"
#include "dravo/commands/nvme/Command.h"
#include "dravo/connections/win/connection_path/Connection_Path.h"
#include "dravo/core/AttributeCollection.h"
#include "dravo/protocol_results/nvme/ProtocolResult.h"
#include "platform/sim/Sim.h"
#include "tests/support/SimMachine.h"

namespace qurx_outcome_test_file {

namespace nvme = dravo::commands::nvme;
namespace qurx = dravo::command_paths::nvme::qurx;

constexpr const char* PORT = "\\\\.\\SCSI7:";

// Answers every request with `returnCode` and a completion whose dword 3 is `dword3`, writes
// `fill` over the data area, and keeps what it was sent.
class ScriptedDriver : public sim::DeviceObject {
public:
    ScriptedDriver(std::uint32_t returnCode, std::uint32_t dword3) : returnCode_(returnCode), dword3_(dword3) {}

    // Echoes the request into the reply, then overwrites the parts a case controls: ReturnCode at
    // byte 20 of the header, dword 3 of the completion that starts at byte 97 (so byte 109), and
    // the data from byte 164. The out buffer must be at least as long as the request. memcpy is
    // used because byte 109 is not aligned for a 32-bit write.
    sim::IoResult deviceIoControl(DWORD, std::span<const BYTE> in, std::span<BYTE> out) override
    {
        received.assign(in.begin(), in.end());
        std::copy(in.begin(), in.end(), out.begin());
        std::memcpy(out.data() + 20, &returnCode_, 4);
        std::memcpy(out.data() + 97 + 12, &dword3_, 4);
        std::fill(out.begin() + 164, out.end(), BYTE{0xA5});
        return {0, static_cast<DWORD>(in.size())};
    }

    // Holds the latest request only, since each call replaces it.
    std::vector<BYTE> received;

private:
    std::uint32_t returnCode_, dword3_;
};

TEST(QurxOutcome, ReturnCodeAndCompletionDecideTheStatus)
{
    // The last two flags say whether output data and a protocol result are expected, which is not
    // the same as success: a failed NVMe status still delivers both.
    struct Case {
        const char* what;
        std::uint32_t returnCode, dword3;
        int category, code;
        bool data, protocolResult;
    };
    // In completion dword 3, bit 16 is the phase tag, bits 17 to 24 the status code and bits 25 to
    // 27 its type. So 1 << 16 alone is still success, while 0x02 << 17 or 0x1 << 25 gives code 25.
    // A driver error is told apart by category 4, with the ReturnCode itself as the code: 7 comes
    // out as 7.
    const Case cases[] = {
        {"carried out, clean completion", 1, 0, 0, 0, true, true},
        {"phase tag only", 1, 1u << 16, 0, 0, true, true},
        {"status code set", 1, 0x02u << 17, 0, 25, true, true},
        {"status code type set", 1, 0x1u << 25, 0, 25, true, true},
        {"driver error", 7, 0, 4, 7, false, false},
        // 0 is the firmware request's success, never this one's.
        {"return code 0", 0, 0, 0, 1003, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new machine for each case, so that the port name belongs to this case's driver alone.
        testsupport::InstalledMachine machine(nlohmann::json::object());
        auto driver = std::make_shared<ScriptedDriver>(c.returnCode, c.dword3);
        machine->addDevice(PORT, driver);
        auto port = std::make_shared<dravo::connections::path::Connection>(PORT);
        ASSERT_EQ(port->open().code, 0);
        qurx::CommandPath path(port);
        nvme::Identify identify;
        identify.setCNS(1);
        const auto result = path.sendCommand(identify, dravo::core::Payload(), dravo::core::AttributeCollection());
        EXPECT_EQ(result.status.category, c.category);
        EXPECT_EQ(result.status.code, c.code);
        // Identify has a fixed 4096-byte answer, so the output is that size although the payload
        // passed in is empty; when the driver fails the request, no data is handed out.
        EXPECT_EQ(result.outputPayload.size(), c.data ? 4096u : 0u);
        EXPECT_EQ(result.protocolResult != nullptr, c.protocolResult);
        EXPECT_NE(result.command, nullptr);
    }
}

TEST(QurxOutcome, BidirectionalDataGoesInAndComesBack)
{
    testsupport::InstalledMachine machine(nlohmann::json::object());
    auto driver = std::make_shared<ScriptedDriver>(1, 0);
    machine->addDevice(PORT, driver);
    auto port = std::make_shared<dravo::connections::path::Connection>(PORT);
    ASSERT_EQ(port->open().code, 0);
    qurx::CommandPath path(port);
    nvme::VendorSpecific command("VendorBidirectional");
    // The two low bits of an NVMe opcode give the data direction, and 0xC3 ends in 11b, which
    // means both ways.
    command.submissionEntry.cdw0 = 0xC3;
    command.admin = true;
    command.dataBidirectional = true;
    command.transferBytes = 512;
    dravo::core::Payload payload(512);
    std::memset(payload.data(), 0x3C, 512);
    const auto result = path.sendCommand(command, payload, dravo::core::AttributeCollection());
    ASSERT_EQ(result.status.code, 0);
    // The data follows the 164 bytes of headers, so the whole request is 676 bytes. Checking the
    // first and last data byte shows that the payload filled the area.
    ASSERT_EQ(driver->received.size(), 164u + 512u);
    EXPECT_EQ(driver->received[164], 0x3C);
    EXPECT_EQ(driver->received[164 + 511], 0x3C);
    ASSERT_EQ(result.outputPayload.size(), 512u);
    // The scripted driver echoes 0x3C before filling with 0xA5, so 0xA5 proves that the output was
    // taken from the reply and is not the caller's payload.
    EXPECT_EQ(result.outputPayload.data()[0], 0xA5);
}

}  // namespace qurx_outcome_test_file
