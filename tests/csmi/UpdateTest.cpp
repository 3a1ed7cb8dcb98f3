// Firmware updates of RAID members found through CSMI, through the firmware-update feature and
// the real module beside the test: a SATA member by STP DOWNLOAD MICROCODE, an NVMe member of
// the chipset RAID driver by the driver's firmware requests. The next scan and the machine file
// read again show the new revision; a member that fails the download keeps its old one.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dravo/core/Attribute.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/Device.h"
#include "dravo/core/device/DeviceManager.h"
#include "dravo/features/firmware_update/FirmwareUpdate.h"
#include "platform/sim/qurx/Qurx.h"
#include "tests/csmi/CsmiMachine.h"
#include "tests/support/BuiltInProfiles.h"
#include "tests/support/MachineFile.h"
#include "tests/support/SimMachine.h"
#include "tests/support/UpdaterConfiguration.h"

namespace update_test_file {

namespace attrs = dravo::core::attributes;
using dravo::core::Device;
using dravo::features::firmware_update::FirmwareUpdate;

constexpr const char* NVME_MEMBER_SERIAL = "QN760R000001";
constexpr unsigned char DOWNLOAD_MICROCODE = 0x92;
constexpr std::size_t STP_ADDRESS = 32, STP_COMMAND = 46;

struct CsmiUpdate : ::testing::Test {
    testsupport::MachineFile machine;

    void load(const nlohmann::json& doc) { machine.load(doc); }
    void reload() { machine.reload(); }

    // A scan as the updater makes it, then the device lookup of a drive selector.
    static std::shared_ptr<Device> select(const std::string& kind, const std::string& text)
    {
        dravo::core::DeviceManager manager;
        dravo::testsupport::configureLikeUpdater(manager);
        manager.scan();
        return manager.GetDevice(dravo::core::Attribute(dravo::core::Attribute(kind, "", "string"), text));
    }
    static std::string firmwareOf(const std::string& serial)
    {
        const auto device = select("SerialNumber", serial);
        return device ? device->getAttributeString(attrs::Firmware()) : "(not found)";
    }
    // The module must offer the drive an update; the outcome of running it.
    static dravo::core::Status update(const std::shared_ptr<Device>& device)
    {
        FirmwareUpdate feature(device, {});
        EXPECT_EQ(feature.getUpdateStatus().code, 65);
        return feature.updateFirmware();
    }
};

TEST_F(CsmiUpdate, ASataMemberTakesItsImageThroughStp)
{
    struct Case {
        const char* kind;
        const char* selector;
        const char* serial;
        const char* other;
        unsigned char addressByte1;  // the target byte of the member's SAS address
    };
    // Index 2 is the first member: the scan lists the plain disk and the volume before them.
    const Case cases[] = {{"Index", "2", "QN545R000001", "QN545R000002", 0},
                          {"CSMIIdentifiers", "2,00010100502B1A02", "QN545R000002", "QN545R000001", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.selector);
        load(csmitest::raidMachine());
        const auto device = select(c.kind, c.selector);
        ASSERT_NE(device, nullptr);
        ASSERT_EQ(device->getAttributeString(attrs::SerialNumber()), c.serial);
        const auto outcome = update(device);
        EXPECT_EQ(outcome.code, 0) << outcome.toString();

        std::size_t downloads = 0;
        for (const auto& r : csmitest::csmiRequests()) {
            if (r.signature != "CSMISAS" || r.controlCode != 25 || r.bytes[STP_COMMAND] != DOWNLOAD_MICROCODE) continue;
            ++downloads;
            EXPECT_EQ(r.bytes[STP_ADDRESS + 1], c.addressByte1);
        }
        EXPECT_GT(downloads, 0u);
        EXPECT_EQ(firmwareOf(c.serial), "ZKS3");
        EXPECT_EQ(firmwareOf(c.other), "ZKS2");
        reload();
        EXPECT_EQ(firmwareOf(c.serial), "ZKS3");
    }
}

TEST_F(CsmiUpdate, AnNvmeMemberOfTheChipsetRaidDriverTakesItsImageThroughTheDriver)
{
    load(csmitest::chipsetRaidMachine(
        testsupport::builtInDriveProfile(testsupport::BUILT_IN_NVME_SERIAL, NVME_MEMBER_SERIAL)));
    // Port 2; SAS address: LUN 0, target 3, port identifier 0, path 0, then the drive's own bytes.
    const auto device = select("CSMIIdentifiers", "2,00030000502B1A01");
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(device->getAttributeString(attrs::SerialNumber()), NVME_MEMBER_SERIAL);
    const auto outcome = update(device);
    EXPECT_EQ(outcome.code, 0) << outcome.toString();

    // The image in chunks at rising offsets, then the activation of a slot, all at the member's
    // address.
    std::uint64_t next = 0;
    std::size_t activations = 0;
    for (const auto& r : sim::qurx::requests(*machine)) {
        if (r.signature != "OrvikFw ") continue;
        EXPECT_EQ(r.targetId, csmitest::QURX_MEMBER_TARGET);
        if (r.function == 2) {
            EXPECT_EQ(activations, 0u);
            EXPECT_EQ(r.offset, next);
            next = r.offset + r.bufferSize;
        } else {
            EXPECT_EQ(r.function, 3u);
            ++activations;
        }
    }
    EXPECT_GT(next, 0u);
    EXPECT_EQ(activations, 1u);
    EXPECT_EQ(firmwareOf(NVME_MEMBER_SERIAL), "ZKS3");
    reload();
    EXPECT_EQ(firmwareOf(NVME_MEMBER_SERIAL), "ZKS3");
}

TEST_F(CsmiUpdate, AMemberThatFailsTheDownloadKeepsItsFirmware)
{
    struct Case {
        const char* what;
        nlohmann::json doc;
        const char* serial;
        const char* firmware;
    };
    // A SATA member that aborts its second DOWNLOAD MICROCODE.
    auto sata = csmitest::raidMachine();
    sata["disks"][csmitest::MEMBER_A]["drive"]["faults"] = {
        {{"opcode", DOWNLOAD_MICROCODE}, {"after", 1}, {"action", "status"}}};
    // A chipset RAID driver that refuses the second firmware request of an NVMe member.
    auto nvme = csmitest::chipsetRaidMachine(
        testsupport::builtInDriveProfile(testsupport::BUILT_IN_NVME_SERIAL, NVME_MEMBER_SERIAL));
    nvme["controllers"][1]["settings"] = {{"faults", {{{"controlCode", sim::qurx::kOrvikFw}, {"after", 1}, {"returnCode", 1}}}}};
    const Case cases[] = {{"SATA member aborts", sata, "QN545R000001", "ZKS2"},
                          {"driver refuses a chunk", nvme, NVME_MEMBER_SERIAL, "ZKS1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        load(c.doc);
        const auto device = select("SerialNumber", c.serial);
        ASSERT_NE(device, nullptr);
        ASSERT_TRUE(device->getAttributeBoolean(attrs::RAIDMember()));
        const auto outcome = update(device);
        EXPECT_NE(outcome.code, 0) << outcome.toString();
        EXPECT_EQ(firmwareOf(c.serial), c.firmware);
        reload();
        EXPECT_EQ(firmwareOf(c.serial), c.firmware);
    }
}

TEST_F(CsmiUpdate, TheBuiltInMachinesRaidMemberIsUpdatedThroughTheChipsetRaidDriversCsmi)
{
    load(nlohmann::json::parse(sim::Machine::builtInDocument()));
    const auto device = select("SerialNumber", "QN545D000004");
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->getAttributeString(attrs::DevicePath()), "CSMI_C3R0P0P0");
    EXPECT_TRUE(device->getAttributeBoolean(attrs::RAIDMember()));
    // Its revision takes the module's intermediate image and boot package first.
    FirmwareUpdate feature(device, {});
    EXPECT_EQ(feature.getUpdateStatus().code, 65);
    EXPECT_EQ(feature.binaries.size(), 3u);
    const auto outcome = feature.updateFirmware();
    EXPECT_EQ(outcome.code, 0) << outcome.toString();
    EXPECT_EQ(firmwareOf("QN545D000004"), "ZKS3");
    reload();
    EXPECT_EQ(firmwareOf("QN545D000004"), "ZKS3");
}

}  // namespace update_test_file
