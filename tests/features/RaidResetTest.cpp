// The vendor reset request against the chipset RAID driver's simulated NVMe side: the driver
// resets the disk whose id the request carries, and only when the guard word stands in it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dravo/command_paths/win/generic_ioctl/command_path_generic_ioctl/CommandPath_Generic_IOCTL.h"
#include "dravo/commands/generic_ioctl/Command.h"
#include "dravo/connections/win/connection_path/Connection_Path.h"
#include "dravo/core/FeatureStatuses.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/Device.h"
#include "dravo/core/device/System.win.h"
#include "dravo/features/reset/Reset.h"
#include "tests/features/NvmeRig.h"

namespace raid_reset_test_file {

using dravo::core::Status;
using nlohmann::json;
namespace attrs = dravo::core::attributes;

json raidMachine()
{
    json drive = featuretest::nvmeDrive(1953525168, 512, json::object(), {{"frmw", {{"slots", 2}}}});
    // Slot 1 runs QN20 and slot 2 holds QN21, waiting for a controller reset. A reset that really
    // happens therefore shows as a change of the running firmware from QN20 to QN21.
    drive["state"] = {{"firmware", "QN20"}, {"slots", {"QN20", "QN21"}}, {"activeSlot", 1}, {"nextSlot", 2},
                      {"nextSlotNeeds", "controller"}};
    // The id that a request must carry to reach this disk.
    drive["nvmeRaid"] = {{"diskId", 7}};
    return {{"controllers",
             {{{"name", "raid0"}, {"pci", {{"vendor", "2B1A"}, {"device", "282A"}}}, {"service", "qurxsvc"},
               {"mode", "raid"}, {"personality", "nvmeraid"}}}},
            {"disks", {{{"controller", "raid0"}, {"stack", "nvmeraid"}, {"drive", drive}}}}};
}

// The disk id is a parameter so that a test can name a disk that the driver does not have. No
// command path is added under the name "none"; the vendor request travels over the SCSI port
// connection registered below.
std::shared_ptr<dravo::core::Device> raidDevice(std::uint32_t diskId)
{
    auto device = std::make_shared<dravo::core::Device>();
    device->setAttributeBoolean(attrs::Quarnell(), true);
    device->setAttributeBoolean(attrs::IsCommandPathNVMeQurxe(), true);
    device->setAttributeUInt32(attrs::QurxeDiskId(), diskId);
    device->setCommandSet("NVME", "none");
    auto port = std::make_shared<dravo::connections::path::Connection>("\\\\.\\SCSI0:");
    port->open();
    dravo::command_paths::generic_ioctl::CommandPath::addConnection(
        *device, dravo::command_paths::generic_ioctl::HandleType::Scsi, port);
    return device;
}

// Reads the firmware from the machine's current document, so it shows the drive's state after the
// request and not what the device object believes.
std::string running(const sim::Machine& machine)
{
    return machine.document()["disks"][0]["drive"]["state"].value("firmware", "");
}

TEST(RaidReset, TheDiskNamedInTheRequestIsReset)
{
    // The simulated disk has id 7. A request for 9 must fail and leave QN20 running.
    for (auto [diskId, resets] : std::vector<std::pair<std::uint32_t, bool>>{{7, true}, {9, false}}) {
        SCOPED_TRACE(diskId);
        // Each round needs a new machine, because a successful reset has already switched the
        // firmware.
        testsupport::InstalledMachine machine(raidMachine());
        dravo::features::reset::Reset reset(raidDevice(diskId), dravo::core::AttributeCollection(),
                                            dravo::core::System::create());
        EXPECT_EQ(reset.nvmeReset(), resets ? Status() : dravo::features::statuses::nvmeResetFailed());
        EXPECT_EQ(running(*machine), resets ? "QN21" : "QN20");
    }
}

TEST(RaidReset, WithoutTheGuardWordNothingIsReset)
{
    testsupport::InstalledMachine machine(raidMachine());
    auto device = raidDevice(7);
    dravo::commands::generic_ioctl::OFANVMeReset request;
    const std::uint32_t disk = 7, wrong = 0;
    // The request buffer takes the disk id at byte 20 and the guard word at byte 32. The id is
    // right here, so only the zeroed guard word can be the cause of the refusal.
    std::memcpy(request.inputBuffer.data() + 20, &disk, 4);
    std::memcpy(request.inputBuffer.data() + 32, &wrong, 4);
    EXPECT_NE(device->sendCommand(request).getStatus(), Status());
    EXPECT_EQ(running(*machine), "QN20");
}

}  // namespace raid_reset_test_file
