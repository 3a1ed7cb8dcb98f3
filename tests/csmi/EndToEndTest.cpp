// The updater's scan over machines with a CSMI RAID driver: the volume the disk finder made, its
// members found through the driver with their RAID facts and paths, members last.
#include <gtest/gtest.h>

#include <string>

#include "dravo/command_paths/CommandPathNames.h"
#include "dravo/core/Attribute.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/CommandSet.h"
#include "dravo/core/device/Device.h"
#include "dravo/core/device/DeviceManager.h"
#include "tests/csmi/CsmiMachine.h"
#include "tests/support/SimMachine.h"
#include "tests/support/UpdaterConfiguration.h"

namespace csmi_end_to_end_test_file {

namespace attrs = dravo::core::attributes;
namespace names = dravo::command_paths::names;
using namespace csmitest;

const char* const VOLUME_PATH = "\\\\.\\PHYSICALDRIVE3";

TEST(CsmiEndToEnd, TheScanListsTheVolumeAndItsMembersLast)
{
    testsupport::InstalledMachine machine(raidMachine());
    const auto devices = scanLikeUpdater();
    ASSERT_EQ(devices.size(), 4u);
    EXPECT_EQ(devices[0]->getAttributeString(attrs::DevicePath()), "\\\\.\\PHYSICALDRIVE0");
    EXPECT_EQ(devices[1]->getAttributeString(attrs::DevicePath()), VOLUME_PATH);

    const auto& volume = *devices[1];
    // The extension's verdict on a volume of the maker's drives, which product identification
    // then restates as its own flag.
    EXPECT_TRUE(volume.getAttributeBoolean(attrs::RAID()));
    EXPECT_TRUE(volume.getAttributeBoolean(attrs::QuarnellRAID()));
    EXPECT_FALSE(volume.getAttributeBoolean(attrs::HDD()));
    EXPECT_TRUE(volume.getAttributeBoolean(attrs::TrimSupported()));
    EXPECT_EQ(volume.getAttributeString(attrs::RAIDVolumeName()), "Volume0");
    EXPECT_EQ(volume.getAttributes().getUInt16(attrs::RAIDType()), 1);
    EXPECT_EQ(volume.getCommandSets().at(dravo::core::commandset::SCSI), names::SCSI_MSFT);
    ASSERT_EQ(volume.getMemberDevices().size(), 2u);

    const char* const paths[] = {"CSMI_C2R0P0P0", "CSMI_C2R0P1P0"};
    const char* const serials[] = {"QN545R000001", "QN545R000002"};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(paths[i]);
        const auto& m = *devices[2 + i];
        EXPECT_EQ(m.getAttributeString(attrs::DevicePath()), paths[i]);
        EXPECT_TRUE(m.getAttributeBoolean(attrs::RAIDMember()));
        EXPECT_TRUE(m.getAttributeBoolean(attrs::CSMI()));
        EXPECT_TRUE(m.getAttributeBoolean(attrs::Quarnell()));
        EXPECT_EQ(m.getAttributeString(attrs::SerialNumber()), serials[i]);
        EXPECT_EQ(m.getAttributeString(attrs::ModelNumber()), "ORVIK SLDZK512G");
        EXPECT_EQ(m.getAttributeString(attrs::Firmware()), "ZKS2");
        EXPECT_EQ(m.getAttributeString(attrs::RAIDVolumeName()), "Volume0");
        EXPECT_EQ(m.getAttributeString(attrs::ControllerService()), "orvraid");
        EXPECT_EQ(m.getCommandSets().at(dravo::core::commandset::ATA), names::ATA_CSMI);
        EXPECT_EQ(m.getAttributeInt32(attrs::SCSIPortNumber()), RAID_PORT);
    }
}

TEST(CsmiEndToEnd, AVolumeKnownOnlyByItsTopology)
{
    auto doc = raidMachine();
    doc["controllers"][1]["settings"]["csmi"]["sets"][0]["name"] = "";
    doc["disks"][VOLUME]["drive"]["serial"] = "VOL-7781";
    testsupport::InstalledMachine machine(doc);
    const auto devices = scanLikeUpdater();
    ASSERT_EQ(devices.size(), 4u);
    const auto volume = byPath(devices, VOLUME_PATH);
    ASSERT_EQ(volume->getMemberDevices().size(), 2u);
    // The simulated adapter numbers its physical devices by disk.
    EXPECT_EQ(volume->getMemberDevices()[0]->getAttributeUInt32(attrs::TopologyDeviceId()), unsigned(MEMBER_A));
    EXPECT_EQ(volume->getMemberDevices()[1]->getAttributeUInt32(attrs::TopologyDeviceId()), unsigned(MEMBER_B));
    // A member without a volume name takes the volume's serial number.
    EXPECT_EQ(byPath(devices, "CSMI_C2R0P1P0")->getAttributeString(attrs::RAIDVolumeName()), "VOL-7781");
    EXPECT_TRUE(volume->getAttributeBoolean(attrs::QuarnellRAID()));
}

TEST(CsmiEndToEnd, AVolumeWithAForeignDrive)
{
    auto doc = raidMachine();
    doc["disks"][MEMBER_B]["drive"]["model"] = "KESTREL K2 SSD 512GB";
    doc["disks"][MEMBER_B]["drive"]["firmwareFamily"] = "K2";
    doc["disks"][MEMBER_B]["drive"]["firmware"] = "K2.1";
    testsupport::InstalledMachine machine(doc);
    const auto devices = scanLikeUpdater();
    ASSERT_EQ(devices.size(), 4u);
    const auto volume = byPath(devices, VOLUME_PATH);
    EXPECT_EQ(volume->getMemberDevices().size(), 2u);
    EXPECT_TRUE(volume->getAttributeBoolean(attrs::RAID()));
    EXPECT_FALSE(volume->getAttributeBoolean(attrs::QuarnellRAID()));
    EXPECT_FALSE(byPath(devices, "CSMI_C2R0P1P0")->getAttributeBoolean(attrs::Quarnell()));
}

TEST(CsmiEndToEnd, AMemberIsFoundByItsPortAndSasAddress)
{
    testsupport::InstalledMachine machine(raidMachine());
    dravo::core::DeviceManager manager;
    dravo::testsupport::configureLikeUpdater(manager);
    manager.scan();
    const dravo::core::Attribute kind("CSMIIdentifiers", "", "string");
    const auto found = manager.GetDevice(dravo::core::Attribute(kind, "2,00010100502B1A02"));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->getAttributeString(attrs::SerialNumber()), "QN545R000002");
    EXPECT_EQ(manager.GetDevice(dravo::core::Attribute(kind, "3,00010100502B1A02")), nullptr);
}

}  // namespace csmi_end_to_end_test_file
