// The simulated drivers' reset requests, as the reset feature sends them.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/win/kernel.h"
#include "platform/win/miniport.h"
#include "platform/win/storage_reset.h"
#include "tests/paths_miniport/MiniportRig.h"

namespace driver_reset_test_file {

using namespace miniporttest;

// Counts the journal entries whose action matches exactly; zero means that no reset was carried
// out.
size_t resetsJournaled(const sim::Machine& machine, const std::string& action)
{
    size_t n = 0;
    for (const auto& entry : machine.journal()) n += entry.action == action ? 1 : 0;
    return n;
}

struct ResetCase {
    const char* name;
    const char* personality;
    const char* signature;
    // Sent in the header's ReturnCode field. The table uses a port address for one driver and a
    // disk id for the RAID driver.
    std::uint32_t address;
    bool marker;
    // Value expected in the same field afterwards; 0 means that the reset was done.
    std::uint32_t returnCode;
};

class ResetRequest : public ::testing::TestWithParam<ResetCase> {};

TEST_P(ResetRequest, MarkerAndAddressDecide)
{
    const ResetCase& c = GetParam();
    auto doc = miniportMachine(c.personality);
    // The disk id is set in every case, but only the "nvmeraid" rows address the drive by it.
    doc["disks"][0]["drive"]["nvmeRaid"] = {{"diskId", 0x86000005}};
    Rig rig(doc);
    // 28 bytes of header plus the 9 announced in Length.
    BYTE request[37] = {};
    SRB_IO_CONTROL header{};
    header.HeaderLength = 28;
    std::memcpy(header.Signature, c.signature, 8);
    header.ControlCode = NVME_MINIPORT_RESET_CONTROL_CODE;
    // ReturnCode works both ways: it carries the address in and the driver's answer out, so it
    // must be filled before the call and read again after it.
    header.ReturnCode = c.address;
    header.Length = 9;
    std::memcpy(request, &header, sizeof header);
    const std::uint32_t marker = c.marker ? NVME_MINIPORT_RESET_MARKER : 0x12345678u;
    // The marker sits 4 bytes into the data after the header, at 28 + 4 = 32. The other value
    // stands for a request whose marker does not match.
    std::memcpy(request + 32, &marker, sizeof marker);
    DWORD returned = 0;
    // The call itself succeeds even when the driver declines the reset; the refusal shows only in
    // ReturnCode.
    ASSERT_TRUE(DeviceIoControl(rig.port->getHandle(), IOCTL_SCSI_MINIPORT, request, sizeof request, request,
                                sizeof request, &returned, nullptr));
    std::uint32_t answered = 0;
    // ReturnCode follows HeaderLength, Signature, Timeout and ControlCode: 4 + 8 + 4 + 4 = 20.
    std::memcpy(&answered, request + 20, sizeof answered);
    EXPECT_EQ(answered, c.returnCode);
    EXPECT_EQ(resetsJournaled(*rig.machine, "controller-reset"), c.returnCode == 0 ? 1u : 0u);
}

// The answers tell the causes apart: 8 for a wrong marker, 16 for an address or id without a
// drive, 2 from the driver that does not take this request. Address 0x0100 means target 1, while
// the drive is found at 0.
INSTANTIATE_TEST_SUITE_P(
    Drivers, ResetRequest,
    ::testing::Values(ResetCase{"MakersDriver", "vexa", "NvmeMini", 0, true, 0},
                      ResetCase{"MakersDriverWithoutMarker", "vexa", "NvmeMini", 0, false, 8},
                      ResetCase{"MakersDriverNoSuchDrive", "vexa", "NvmeMini", 0x0100, true, 16},
                      ResetCase{"RaidByDiskId", "nvmeraid", "NvmeMini", 0x86000005, true, 0},
                      ResetCase{"RaidUnknownId", "nvmeraid", "NvmeMini", 0x86000006, true, 16},
                      ResetCase{"RaidWithoutMarker", "nvmeraid", "NvmeMini", 0x86000005, false, 8},
                      ResetCase{"OtherMakersDriver", "nvmemini", "NvmeMini", 0, true, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// A held event request shows which drive a reset reached: the reset aborts it.
TEST(BusReset, OnlyTheDrivesOnThePathId)
{
    // The drive sits on path 1, so a reset of path 0 has to miss it.
    const Address address{1, 0, 0};
    Rig rig(miniportMachine("vexa", {}, address), address);
    std::vector<BYTE> request(sizeof(NVME_PASS_THROUGH_IOCTL), 0);
    SRB_IO_CONTROL header{};
    header.HeaderLength = 28;
    std::memcpy(header.Signature, "NvmeMini", 8);
    header.ControlCode = 0xE0002000u;
    // The same address packed as path, target and LUN bytes: 1 << 16 with target and LUN 0.
    header.ReturnCode = 0x010000u;
    header.Length = static_cast<ULONG>(request.size() - 28);
    std::memcpy(request.data(), &header, sizeof header);
    request[52] = 0x0C;
    std::thread sender([&] {
        DWORD returned = 0;
        DeviceIoControl(rig.port->getHandle(), IOCTL_SCSI_MINIPORT, request.data(), static_cast<DWORD>(request.size()),
                        request.data(), static_cast<DWORD>(request.size()), &returned, nullptr);
    });
    // The reset must not be sent before the driver holds the request, or there would be nothing
    // for it to abort.
    for (int i = 0; i < 1000 && sim::nvme_miniport::heldEventRequests(*rig.machine, 0) == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(sim::nvme_miniport::heldEventRequests(*rig.machine, 0), 1u);
    auto busReset = [&](UCHAR pathId) {
        STORAGE_BUS_RESET_REQUEST reset{pathId};
        DWORD returned = 0;
        return DeviceIoControl(rig.port->getHandle(), IOCTL_STORAGE_RESET_BUS, &reset, sizeof reset, nullptr, 0,
                               &returned, nullptr);
    };
    // The reset of the empty path succeeds as a call, yet the request stays held. Success alone
    // therefore does not show that a drive was reached.
    ASSERT_TRUE(busReset(0));
    EXPECT_EQ(sim::nvme_miniport::heldEventRequests(*rig.machine, 0), 1u);
    ASSERT_TRUE(busReset(1));
    // The sender returns because the reset ended its request. Its buffer may be read only after
    // the join.
    sender.join();
    EXPECT_EQ(sim::nvme_miniport::heldEventRequests(*rig.machine, 0), 0u);
    // Aborted by the reset: "Commands Aborted due to SQ Deletion" in the completion's status.
    EXPECT_EQ(request[28], 1);
    // The completion entry starts at byte 116 and its status is in bytes 14 and 15, low byte
    // first. Bit 0 is the phase tag, so the shift drops it and the mask keeps the status code:
    // 0x0010 >> 1 = 0x08.
    EXPECT_EQ(((request[116 + 14] | (request[116 + 15] << 8)) >> 1) & 0xFF, 0x08);
}

}  // namespace driver_reset_test_file
