// The built-in machine as a first run sees it: every drive whose driver stack is built is
// found and identified through the device manager with the identity its profile gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/Device.h"
#include "dravo/core/device/DeviceManager.h"
#include "platform/sim/Sim.h"
#include "tests/support/SimMachine.h"
#include "tests/support/UpdaterConfiguration.h"

namespace built_in_machine_test_file {

namespace attributes = dravo::core::attributes;

TEST(BuiltInMachine, EveryDriveOnABuiltStackIsIdentified)
{
    testsupport::TempDir dir;
    testsupport::InstalledMachine machine(sim::Machine::builtIn(dir.file("state/machine.json"), true));
    dravo::core::DeviceManager manager;
    dravo::testsupport::configureLikeUpdater(manager);
    manager.scan();

    const auto built = sim::personalityNames(true);
    size_t checked = 0;
    for (const auto& disk : machine->disks()) {
        if (std::find(built.begin(), built.end(), disk.stack) == built.end()) continue;
        const std::string path = "\\\\.\\PHYSICALDRIVE" + std::to_string(disk.number);
        SCOPED_TRACE(path + " on " + disk.stack);
        // A drive Windows does not show is a RAID member that its driver's CSMI side yields.
        auto found = std::find_if(manager.devices.begin(), manager.devices.end(), [&](const auto& d) {
            return disk.hidden ? d->getAttributeString(attributes::SerialNumber()) == disk.drive["serial"].get<std::string>() &&
                                     d->getAttributeBoolean(attributes::RAIDMember())
                               : d->getAttributeString(attributes::DevicePath()) == path;
        });
        ASSERT_NE(found, manager.devices.end());
        const auto& device = **found;
        EXPECT_EQ(device.getAttributeString(attributes::ModelNumber()), disk.drive["model"].get<std::string>());
        EXPECT_EQ(device.getAttributeString(attributes::SerialNumber()), disk.drive["serial"].get<std::string>());
        // Until the NVMe extension hands the inbox NVMe drive to the NVMe identifier, its
        // revision is the SCSI translation's, with the blanks of the 8-byte field.
        std::string firmware = device.getAttributeString(attributes::Firmware());
        firmware.erase(firmware.find_last_not_of(' ') + 1);
        EXPECT_EQ(firmware, disk.drive["firmware"].get<std::string>());
        ++checked;
    }
    // The inbox AHCI and inbox NVMe drives at the least.
    EXPECT_GE(checked, 3u);
}

}  // namespace built_in_machine_test_file
