// Firmware updates through the firmware-update feature and the real module beside the test, on
// the drives the chipset RAID driver reaches (tests/machines/chipset-raid.json with the drives
// made of the module's product line): a Kovald disk through the "NvmeRAID" pass-through and the
// driver's reset, a RAID-mode drive and a remapped controller through "OrvikFw ". The drive
// shows the new revision at the next scan and after the machine file is read again; a fault in
// the middle of the download leaves the old one.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/Device.h"
#include "dravo/core/device/DeviceManager.h"
#include "dravo/features/firmware_update/FirmwareUpdate.h"
#include "platform/sim/qurx/Qurx.h"
#include "tests/support/BuiltInProfiles.h"
#include "tests/support/MachineFile.h"
#include "tests/support/SimMachine.h"
#include "tests/support/UpdaterConfiguration.h"

namespace chipset_raid_update_test_file {

namespace attrs = dravo::core::attributes;
using dravo::core::Device;
using dravo::features::firmware_update::FirmwareUpdate;

constexpr std::uint32_t NVME_RAID_PASS_THROUGH = 0xE0002000u;
constexpr int FIRMWARE_DOWNLOAD = 0x11;

// The chipset RAID machine whose NVMe drives are the built-in machine's NVMe drive of the maker,
// each keeping its own serial's tail.
nlohmann::json moduleDrivesMachine()
{
    std::ifstream in(std::string(VANTREL_SOURCE_DIR) + "/tests/machines/chipset-raid.json");
    std::stringstream text;
    text << in.rdbuf();
    auto doc = nlohmann::json::parse(text.str());
    for (auto& disk : doc["disks"]) {
        const std::string serial = disk["drive"]["serial"];
        disk["drive"] = testsupport::builtInDriveProfile(testsupport::BUILT_IN_NVME_SERIAL, "QN760" + serial.substr(5));
        disk["sectors"] = disk["drive"]["capacityBlocks"];
    }
    return doc;
}

std::shared_ptr<Device> byPath(const std::string& path)
{
    dravo::core::DeviceManager manager;
    dravo::testsupport::configureLikeUpdater(manager);
    manager.scan();
    for (const auto& d : manager.devices) {
        if (d->getAttributeString(attrs::DevicePath()) == path) return d;
    }
    return nullptr;
}

std::string firmwareAt(const std::string& path)
{
    const auto device = byPath(path);
    return device ? device->getAttributeString(attrs::Firmware()) : "(not found)";
}

struct Road {
    const char* devicePath;
    int controller;  // its controller's position in the machine file
    bool orvikFw;     // the download goes as "OrvikFw " requests (else the "NvmeRAID" pass-through)
};
const Road ROADS[] = {
    {"\\\\.\\SCSI1:Kovald:0x86000000", 0, false},
    {"\\\\.\\PHYSICALDRIVE3", 2, true},
    {"\\\\.\\SCSI4:PATH0:TARGET1:", 3, true},
};

struct ChipsetRaidUpdate : ::testing::Test {
    testsupport::MachineFile machine;

    void load(const nlohmann::json& doc) { machine.load(doc); }
    void reload() { machine.reload(); }
    // The module must offer the drive an update; the outcome of running it.
    static dravo::core::Status update(const std::shared_ptr<Device>& device)
    {
        FirmwareUpdate feature(device, {});
        EXPECT_EQ(feature.getUpdateStatus().code, 65);
        return feature.updateFirmware();
    }
    std::size_t requestsUnder(const std::string& signature) const
    {
        std::size_t n = 0;
        for (const auto& r : sim::qurx::requests(*machine)) n += r.signature == signature ? 1 : 0;
        return n;
    }
};

TEST_F(ChipsetRaidUpdate, EachRoadShowsTheNewRevisionAfterTheUpdate)
{
    for (const Road& road : ROADS) {
        SCOPED_TRACE(road.devicePath);
        load(moduleDrivesMachine());
        const auto device = byPath(road.devicePath);
        ASSERT_NE(device, nullptr);
        ASSERT_EQ(device->getAttributeString(attrs::Firmware()), "ZKS1");
        const auto outcome = update(device);
        EXPECT_EQ(outcome.code, 0) << outcome.toString();
        EXPECT_EQ(requestsUnder("OrvikFw ") > 0, road.orvikFw);
        EXPECT_EQ(firmwareAt(road.devicePath), "ZKS3");
        reload();
        EXPECT_EQ(firmwareAt(road.devicePath), "ZKS3");
        // The drive that shares the Kovald port kept its revision.
        EXPECT_EQ(firmwareAt("\\\\.\\PHYSICALDRIVE1"), "ZKS1");
    }
}

TEST_F(ChipsetRaidUpdate, AFaultInTheMiddleOfTheDownloadLeavesTheOldRevision)
{
    for (const Road& road : ROADS) {
        SCOPED_TRACE(road.devicePath);
        auto doc = moduleDrivesMachine();
        // The driver refuses the second download request.
        nlohmann::json fault = {{"after", 1}, {"returnCode", 1}};
        if (road.orvikFw) {
            fault["controlCode"] = sim::qurx::kOrvikFw;
        } else {
            fault["controlCode"] = NVME_RAID_PASS_THROUGH;
            fault["opcode"] = FIRMWARE_DOWNLOAD;
        }
        doc["controllers"][road.controller]["settings"]["faults"] = {fault};
        load(doc);
        const auto device = byPath(road.devicePath);
        ASSERT_NE(device, nullptr);
        const auto outcome = update(device);
        EXPECT_NE(outcome.code, 0) << outcome.toString();
        EXPECT_EQ(firmwareAt(road.devicePath), "ZKS1");
        reload();
        EXPECT_EQ(firmwareAt(road.devicePath), "ZKS1");
    }
}

}  // namespace chipset_raid_update_test_file
