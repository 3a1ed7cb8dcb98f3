// The updater's scan of the chipset RAID machine (tests/machines/chipset-raid.json): Kovald
// disks, a RAID-mode drive on the driver's own NVMe interface, remapped controllers and a
// controller reached through registers alone; then firmware taken to a new revision through the
// RAID driver, seen after the next scan and after the machine file is read again.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "dravo/command_paths/CommandPathNames.h"
#include "dravo/commands/nvme/Command.h"
#include "dravo/commands/vexa_nvme_driver/Command.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/CommandSet.h"
#include "dravo/core/device/Device.h"
#include "dravo/core/device/DeviceManager.h"
#include "tests/sim_drives/DriveTestSupport.h"
#include "tests/support/MachineFile.h"
#include "tests/support/SimMachine.h"
#include "tests/support/UpdaterConfiguration.h"

namespace chipset_raid_end_to_end_test_file {

namespace attrs = dravo::core::attributes;
namespace names = dravo::command_paths::names;
namespace cmd = dravo::commands::nvme;
using dravo::core::commandset::NVME;

constexpr std::uint32_t CHUNK = 4096;

nlohmann::json chipsetRaidMachine()
{
    std::ifstream in(std::string(VANTREL_SOURCE_DIR) + "/tests/machines/chipset-raid.json");
    std::stringstream text;
    text << in.rdbuf();
    return nlohmann::json::parse(text.str());
}

std::shared_ptr<dravo::core::Device> byPath(const dravo::core::DeviceList& devices, const std::string& path)
{
    for (const auto& d : devices) {
        if (d->getAttributeString(attrs::DevicePath()) == path) return d;
    }
    return nullptr;
}

struct ChipsetRaidEndToEnd : ::testing::Test {
    testsupport::MachineFile machine;

    void load(const nlohmann::json& doc) { machine.load(doc); }
    void reload() { machine.reload(); }
    void SetUp() override { load(chipsetRaidMachine()); }

    dravo::core::DeviceList scan()
    {
        dravo::core::DeviceManager manager;
        dravo::testsupport::configureLikeUpdater(manager);
        manager.scan();
        return manager.devices;
    }

    // Downloads a whole image in chunks and commits it to slot 2; the status of the first
    // request that fails, else success.
    static dravo::core::Status update(dravo::core::Device& device, const std::string& revision)
    {
        const auto image = sim::drives::test::makeImage("QN860", revision, 2 * CHUNK + 1024);
        for (std::size_t at = 0; at < image.size(); at += CHUNK) {
            const auto length = static_cast<std::uint32_t>(std::min<std::size_t>(CHUNK, image.size() - at));
            cmd::FirmwareImageDownload chunk;
            chunk.submissionEntry.cdw10 = length / 4 - 1;
            chunk.submissionEntry.cdw11 = static_cast<std::uint32_t>(at / 4);
            chunk.transferBytes = length;
            const auto result = device.sendCommand(chunk, dravo::core::Payload(image.data() + at, length));
            if (result.status != dravo::core::statuses::success()) return result.status;
        }
        cmd::FirmwareCommit commit;
        commit.submissionEntry.cdw10 = 2;
        commit.setCommitAction(1);
        return device.sendCommand(commit).status;
    }
};

TEST_F(ChipsetRaidEndToEnd, EveryDriveBehindTheRaidDriverIsListed)
{
    struct Expected {
        const char* devicePath;
        const std::string* nvmePath;
        const char* serial;
        bool qurxMark, qurxeMark;
    };
    const Expected expected[] = {
        {"\\\\.\\PHYSICALDRIVE1", &names::NVME_QURXE_RAID, "QN860K000002", false, true},
        {"\\\\.\\PHYSICALDRIVE3", &names::NVME_QURX, "QN860Q000004", true, false},
        {"\\\\.\\SCSI1:Kovald:0x86000000", &names::NVME_QURXE_RAID, "QN860K000001", false, true},
        {"\\\\.\\SCSI2:Kovald:0x86010000", &names::NVME_QURXE_RAID, "QN860K000003", false, true},
        {"\\\\.\\SCSI4:PATH0:TARGET1:", &names::NVME_QURX, "QN860M000005", false, false},
        {"\\\\.\\SCSI4:PATH0:TARGET2:", &names::NVME_QURX, "QN860M000006", false, false},
    };
    const auto devices = scan();
    EXPECT_EQ(devices.size(), std::size(expected) + 1);
    for (const auto& want : expected) {
        SCOPED_TRACE(want.devicePath);
        const auto device = byPath(devices, want.devicePath);
        ASSERT_NE(device, nullptr);
        ASSERT_EQ(device->getCommandSets().count(NVME), 1u);
        EXPECT_EQ(device->getCommandSets().at(NVME), *want.nvmePath);
        EXPECT_EQ(device->getAttributeString(attrs::SerialNumber()), want.serial);
        EXPECT_EQ(device->getAttributeString(attrs::Firmware()), "QN30");
        EXPECT_EQ(device->getAttributeString(attrs::ModelNumber()), "ORVIK QN860 NVMe 2TB");
        EXPECT_EQ(device->getAttributeBoolean(attrs::IsCommandPathNVMeQurx()), want.qurxMark);
        EXPECT_EQ(device->getAttributeBoolean(attrs::IsCommandPathNVMeQurxe()), want.qurxeMark);
    }
    const auto registers = byPath(devices, "\\\\.\\SCSI5:");
    ASSERT_NE(registers, nullptr);
    EXPECT_EQ(registers->getCommandSets().count(NVME), 0u);
    ASSERT_EQ(registers->getCommandSets().count(dravo::core::commandset::MMIO), 1u);
    EXPECT_EQ(registers->getCommandSets().at(dravo::core::commandset::MMIO), names::MMIO_VEXA);
    // The RAID-mode drive carries the driver version the update compares with its threshold.
    EXPECT_EQ(byPath(devices, "\\\\.\\PHYSICALDRIVE3")->getAttributeString(attrs::DriverVersion()), "17.5.0.1000");
}

TEST_F(ChipsetRaidEndToEnd, FirmwareOfARaidModeDriveStartsAtOnce)
{
    auto device = byPath(scan(), "\\\\.\\PHYSICALDRIVE3");
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(update(*device, "QN31"), dravo::core::statuses::success());
    EXPECT_EQ(byPath(scan(), "\\\\.\\PHYSICALDRIVE3")->getAttributeString(attrs::Firmware()), "QN31");
    reload();
    EXPECT_EQ(byPath(scan(), "\\\\.\\PHYSICALDRIVE3")->getAttributeString(attrs::Firmware()), "QN31");
}

TEST_F(ChipsetRaidEndToEnd, FirmwareOfAKovaldDiskStartsAtTheDriverReset)
{
    auto device = byPath(scan(), "\\\\.\\SCSI1:Kovald:0x86000000");
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(update(*device, "QN31"), dravo::core::statuses::success());
    device->setCommandSet(dravo::core::commandset::VEXA_NVME_DRIVER, names::NVME_QURXE_RAID);
    ASSERT_EQ(device->sendCommand(dravo::commands::vexa_nvme_driver::Reset()).status, dravo::core::statuses::success());
    EXPECT_EQ(byPath(scan(), "\\\\.\\SCSI1:Kovald:0x86000000")->getAttributeString(attrs::Firmware()), "QN31");
    reload();
    const auto again = scan();
    EXPECT_EQ(byPath(again, "\\\\.\\SCSI1:Kovald:0x86000000")->getAttributeString(attrs::Firmware()), "QN31");
    // The other disk of the port kept its revision.
    EXPECT_EQ(byPath(again, "\\\\.\\PHYSICALDRIVE1")->getAttributeString(attrs::Firmware()), "QN30");
}

TEST_F(ChipsetRaidEndToEnd, ADriverThatRefusesTheFirmwareRequestLeavesTheDriveAsItWas)
{
    auto doc = chipsetRaidMachine();
    doc["controllers"][2]["settings"]["faults"] = {{{"controlCode", 0xF0000040u}, {"returnCode", 1}}};
    load(doc);
    auto device = byPath(scan(), "\\\\.\\PHYSICALDRIVE3");
    ASSERT_NE(device, nullptr);
    const auto status = update(*device, "QN31");
    EXPECT_EQ(status.category, 4);
    EXPECT_EQ(status.code, 1);
    reload();
    EXPECT_EQ(byPath(scan(), "\\\\.\\PHYSICALDRIVE3")->getAttributeString(attrs::Firmware()), "QN30");
}

}  // namespace chipset_raid_end_to_end_test_file
