// A drive that drops off the bus in the middle of a firmware download comes back when the
// device tree is enumerated again, on the firmware it ran before; a failed rescan finds nothing.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/sim/Sim.h"
#include "platform/sim/drives/AttachedDrive.h"
#include "platform/win/cfgmgr.h"
#include "tests/sim_drives/DriveTestSupport.h"
#include "tests/support/SimMachine.h"

namespace dropped_drive_test_file {

// The fault lets one 0x92 command through (after 1) and then fires once (times 1). Block 0 is
// therefore accepted, block 1 takes the drive away, and with the fault spent the full download
// after the rescan can run to its end.
nlohmann::json machineDoc(bool rescanFails) {
    auto doc = nlohmann::json::parse(R"({
      "controllers": [{"name": "sata0", "pci": {"vendor": "2B1A", "device": "0A01"}, "service": "storahci",
                       "personality": "inbox"}],
      "disks": [{"controller": "sata0", "stack": "ahci", "sectors": 2097152,
                 "drive": {"protocol": "ATA", "model": "ORVIK Saldrick SSD 512GB", "serial": "SN1",
                           "firmware": "ZKS2", "firmwareFamily": "Saldrick",
                           "faults": [{"opcode": "0x92", "after": 1, "times": 1, "action": "disappear"}]}}]
    })");
    doc["rescanFails"] = rescanFails;
    return doc;
}

// Sends one 512-byte block of the image with its block number in lbaMid. Block 3 carries bytes
// 1536 to 2047. The cast keeps eight bits, so block must stay below 256, and the image must reach
// the end of that block.
sim::drives::AtaResult chunk(sim::drives::AtaDrive& drive, std::vector<uint8_t>& image, uint16_t block) {
    sim::drives::AtaTaskFile t;
    t.command = 0x92;
    t.features = 0x03;
    t.count = 1;
    t.lbaMid = static_cast<uint8_t>(block);
    return drive.execute(t, std::span<uint8_t>(image.data() + block * 512u, 512));
}

// A null device id locates the root of the device tree, so the enumeration covers the whole tree.
// The check is an EXPECT because an ASSERT cannot be used in a function that returns a value.
CONFIGRET rescan() {
    DEVINST root = 0;
    EXPECT_EQ(CM_Locate_DevNode_ExA(&root, nullptr, CM_LOCATE_DEVNODE_NORMAL, nullptr), CR_SUCCESS);
    return CM_Reenumerate_DevNode_Ex(root, CM_REENUMERATE_NORMAL, nullptr);
}

TEST(DroppedDrive, ComesBackAtTheRescanOnItsOldFirmware) {
    for (bool fails : {false, true}) {
        testsupport::InstalledMachine machine(machineDoc(fails));
        auto drive = sim::drives::attachDrive(*machine, machine->disks()[0]);
        ASSERT_TRUE(drive && drive->ata());
        // 4096 bytes make the eight blocks that the closing loop sends.
        auto image = sim::drives::test::makeImage("Saldrick", "ZKS3", 4096);
        ASSERT_TRUE(chunk(*drive->ata(), image, 0).ok());
        EXPECT_EQ(chunk(*drive->ata(), image, 1).outcome, sim::drives::Outcome::Gone);
        EXPECT_FALSE(drive->present());

        EXPECT_EQ(rescan(), fails ? CR_FAILURE : CR_SUCCESS);
        EXPECT_EQ(drive->present(), !fails);
        bool returned = false;
        for (const auto& e : machine->journal()) returned |= e.action == "drive.return" && e.target == "disk0";
        EXPECT_EQ(returned, !fails);
        // After a failed rescan the drive is still gone, so there is no firmware to look at.
        if (fails) continue;
        EXPECT_EQ(drive->state().firmware, "ZKS2");
        // The interrupted download is gone: the image has to start again at block 0.
        EXPECT_FALSE(chunk(*drive->ata(), image, 1).ok());
        for (uint16_t b = 0; b < 8; ++b) ASSERT_TRUE(chunk(*drive->ata(), image, b).ok()) << b;
        EXPECT_EQ(drive->state().firmware, "ZKS3");
    }
}

}  // namespace dropped_drive_test_file
