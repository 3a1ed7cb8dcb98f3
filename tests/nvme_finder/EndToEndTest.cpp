// A scan configured like the updater's over a machine of every NVMe road: the inbox NVMe driver,
// the maker's driver, its debug driver, a controller whose drive presents no disk, and an AHCI
// port; then a firmware update through the maker's driver, written back to the machine file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dravo/command_paths/CommandPathNames.h"
#include "dravo/commands/nvme/Command.h"
#include "dravo/commands/vexa_nvme_driver/Command.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/CommandSet.h"
#include "dravo/core/device/Device.h"
#include "dravo/core/device/DeviceManager.h"
#include "tests/nvme_finder/NvmeFinderMachine.h"
#include "tests/sim_drives/DriveTestSupport.h"
#include "tests/support/SimMachine.h"
#include "tests/support/UpdaterConfiguration.h"

namespace nvme_finder_end_to_end_test_file {

using namespace nvmefindertest;
namespace attrs = dravo::core::attributes;
namespace names = dravo::command_paths::names;
namespace cmd = dravo::commands::nvme;

constexpr std::uint32_t CHUNK = 4096;

nlohmann::json everyNvmeRoad()
{
    auto ahci = controller("sata0", "inbox", 0, "storahci");
    ahci["mode"] = "ahci";
    ahci["driver"] = {{"version", "10.0.22000.1"}, {"provider", "System"}, {"manufacturer", "Standard SATA AHCI"}};
    auto inbox = controller("nvme0", "inbox-nvme", 1, "stornvme");
    inbox["driver"] = {{"version", "10.0.22000.1"}, {"provider", "System"}, {"manufacturer", "Standard NVM Express"}};
    auto hidden = nvmeDisk("nvme3", "vexa", 0, "QN860C000007");
    hidden["hidden"] = true;
    auto inboxDisk = nvmeDisk("nvme0", "inbox-nvme", 0, "QN760B000002");
    inboxDisk["drive"]["model"] = "ORVIK QN760 NVMe 1TB";
    inboxDisk["drive"]["firmware"] = "7.2.22";
    inboxDisk["drive"]["firmwareFamily"] = "QN760";
    auto vexaDisk = nvmeDisk("nvme1", "vexa", 0, "QN860C000003");
    vexaDisk["drive"]["nvme"] = {{"frmw", {{"slots", 2}}}, {"activationReset", "controller"}};
    return machine({ahci, inbox, controller("nvme1", "vexa", 2), controller("nvme2", "vexa-debug", 3),
                    controller("nvme3", "vexa", 4)},
                   {{{"controller", "sata0"},
                     {"stack", "ahci"},
                     {"sectors", 2097152},
                     {"drive",
                      {{"protocol", "ATA"}, {"model", "ORVIK QN545 SATA 512GB"}, {"serial", "QN545A000001"},
                       {"firmware", "QN10"}, {"capacityBlocks", 2097152}}}},
                    inboxDisk, vexaDisk, nvmeDisk("nvme2", "vexa-debug", 0, "QN860C000005"), hidden});
}

struct Expected {
    const char* devicePath;
    const char* nvmePath;  // "" without NVMe
    bool wdnvme, msftMark;
    const char* serial;
    const char* firmware;
};

std::shared_ptr<dravo::core::Device> byPath(const dravo::core::DeviceList& devices, const std::string& path)
{
    for (const auto& d : devices) {
        if (d->getAttributeString(attrs::DevicePath()) == path) return d;
    }
    return nullptr;
}

struct NvmeEndToEnd : ::testing::Test {
    testsupport::TempDir dir;
    std::string file = dir.file("machine.json");
    testsupport::InstalledMachine machine{[this] {
        testsupport::writeFile(file, everyNvmeRoad().dump(2));
        return sim::Machine::fromFile(file);
    }()};

    dravo::core::DeviceList scan()
    {
        dravo::core::DeviceManager manager;
        dravo::testsupport::configureLikeUpdater(manager);
        manager.scan();
        return manager.devices;
    }

    std::string firmwareOnFile(size_t disk)
    {
        auto doc = nlohmann::json::parse(testsupport::readFile(file));
        const auto& drive = doc["disks"][disk]["drive"];
        return drive.contains("state") ? drive["state"].value("firmware", "") : drive.value("firmware", "");
    }
};

TEST_F(NvmeEndToEnd, EveryDriveWithItsPathCommandSetsMarksAndIdentity)
{
    const auto devices = scan();
    const Expected expected[] = {
        {"\\\\.\\PHYSICALDRIVE0", "", false, false, "QN545A000001", "QN10"},
        {"\\\\.\\PHYSICALDRIVE1", "nvme::msft", false, true, "QN760B000002", "7.2.22"},
        {"\\\\.\\PHYSICALDRIVE2", "nvme::vexa", false, false, "QN860C000003", "QN30"},
        {"\\\\.\\PHYSICALDRIVE3", "nvme::windows_debug", true, false, "QN860C000005", "QN30"},
        {"\\\\.\\SCSI4:", "nvme::vexa", false, false, "QN860C000007", "QN30"},
    };
    ASSERT_EQ(devices.size(), std::size(expected));
    for (const auto& want : expected) {
        SCOPED_TRACE(want.devicePath);
        const auto device = byPath(devices, want.devicePath);
        ASSERT_NE(device, nullptr);
        const auto& sets = device->getCommandSets();
        if (*want.nvmePath == 0) {
            EXPECT_EQ(sets.count(dravo::core::commandset::NVME), 0u);
        } else {
            ASSERT_EQ(sets.count(dravo::core::commandset::NVME), 1u);
            EXPECT_EQ(sets.at(dravo::core::commandset::NVME), want.nvmePath);
        }
        EXPECT_EQ(sets.count(dravo::core::commandset::WDNVME), want.wdnvme ? 1u : 0u);
        EXPECT_EQ(device->getAttributeBoolean(attrs::IsCommandPathNVMeMSFT()), want.msftMark);
        EXPECT_EQ(device->getAttributeString(attrs::SerialNumber()), want.serial);
        EXPECT_EQ(device->getAttributeString(attrs::Firmware()), want.firmware);
    }
    // The controller device carries its port and its controller's identity.
    const auto controllerDevice = byPath(devices, "\\\\.\\SCSI4:");
    EXPECT_EQ(controllerDevice->getAttributeInt32(attrs::SCSIPortNumber()), 4);
    EXPECT_EQ(controllerDevice->getAttributeString(attrs::ControllerService()), "vexanvme");
    EXPECT_EQ(controllerDevice->getAttributeString(attrs::ModelNumber()), "ORVIK QN860 NVMe 2TB");
    // The inbox drive's revision is read whole through the NVMe path.
    EXPECT_EQ(byPath(devices, "\\\\.\\PHYSICALDRIVE1")->getAttributeString(attrs::ModelNumber()),
              "ORVIK QN760 NVMe 1TB");
}

TEST_F(NvmeEndToEnd, FirmwareThroughTheMakersDriverStartsAtItsReset)
{
    auto devices = scan();
    const auto device = byPath(devices, "\\\\.\\PHYSICALDRIVE2");
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(device->getCommandSets().at(dravo::core::commandset::NVME), names::NVME_VEXA);

    const auto image = sim::drives::test::makeImage("QN860", "QN31", 3 * CHUNK + 1024);
    for (std::size_t at = 0; at < image.size(); at += CHUNK) {
        const auto length = static_cast<std::uint32_t>(std::min<std::size_t>(CHUNK, image.size() - at));
        cmd::FirmwareImageDownload chunk;
        chunk.submissionEntry.cdw10 = length / 4 - 1;
        chunk.submissionEntry.cdw11 = static_cast<std::uint32_t>(at / 4);
        chunk.transferBytes = length;
        const auto result = device->sendCommand(chunk, dravo::core::Payload(image.data() + at, length));
        ASSERT_EQ(result.status, dravo::core::statuses::success()) << result.status.message;
    }
    cmd::FirmwareCommit commit;
    commit.submissionEntry.cdw10 = 2;
    commit.setCommitAction(1);
    ASSERT_EQ(device->sendCommand(commit).status, dravo::core::statuses::success());
    EXPECT_EQ(firmwareOnFile(2), "QN30");

    // The maker's driver path answers the driver's own reset with a bus reset of the port.
    device->setCommandSet(dravo::core::commandset::VEXA_NVME_DRIVER, names::NVME_VEXA);
    ASSERT_EQ(device->sendCommand(dravo::commands::vexa_nvme_driver::Reset()).status, dravo::core::statuses::success());
    EXPECT_EQ(firmwareOnFile(2), "QN31");
    device->identify();
    EXPECT_EQ(device->getAttributeString(attrs::Firmware()), "QN31");
    // A new scan sees the new revision as well.
    EXPECT_EQ(byPath(scan(), "\\\\.\\PHYSICALDRIVE2")->getAttributeString(attrs::Firmware()), "QN31");
}

}  // namespace nvme_finder_end_to_end_test_file
