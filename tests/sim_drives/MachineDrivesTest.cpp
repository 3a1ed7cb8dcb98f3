/*
 * Loads a machine description from a JSON file, attaches drives to its disks, updates their
 * firmware and checks that the outcome lands back in the same file and is picked up by the next
 * load. The fixture writes a fresh file for each test, and two tests read it back directly as
 * JSON, so they check the stored form as well as the drives' behaviour. Two more tests cover how a
 * load treats a profile: one with a bad value is refused by key, and one may take its identity
 * from a recorded answer.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "platform/sim/drives/AttachedDrive.h"
#include "tests/sim_drives/DriveTestSupport.h"

namespace sim::drives {
namespace machine_drives_test_file {

using test::makeImage;

// The tests address disks by position: 0 is ATA, 1 NVMe, 2 SCSI, and 3 has no "drive" section. The
// drive sections state no capacity, which leaves the disk's "sectors" as its source.
const char* kMachine = R"({
  "controllers": [
    {"name": "ahci0", "pci": {"vendor": "F1A0", "device": "A382"}, "service": "storahci", "mode": "ahci"},
    {"name": "nvme0", "pci": {"vendor": "F2B0", "device": "174A"}, "service": "stornvme", "mode": "nvme"},
    {"name": "sas0", "pci": {"vendor": "F3C0", "device": "0097"}, "service": "lsi_sas3", "mode": "sas"}
  ],
  "disks": [
    {"controller": "ahci0", "stack": "ahci", "sectors": 1000215216,
     "drive": {"protocol": "ATA", "model": "Saldrick SSD 512GB", "serial": "SN1", "firmware": "ZKS2",
               "firmwareFamily": "Saldrick"}},
    {"controller": "nvme0", "stack": "inbox-nvme", "sectors": 1953525168,
     "drive": {"protocol": "NVMe", "model": "Saldrick NVMe 1TB", "serial": "NV1", "firmware": "BRZKS1",
               "firmwareFamily": "Saldrick", "nvme": {"frmw": {"slots": 2}}}},
    {"controller": "sas0", "stack": "sas", "sectors": 1562824368,
     "drive": {"protocol": "SCSI", "vendor": "SALDRICK", "model": "SAS SSD 800", "serial": "SAS1",
               "firmware": "ZKS2", "firmwareFamily": "Saldrick"}},
    {"controller": "ahci0", "stack": "block"}
  ]
})";

class MachineDrives : public ::testing::Test {
protected:
    // The process id keeps test processes that run side by side out of one another's directory.
    // The stream is a temporary, so the file is flushed and closed before a test loads it.
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("sim_drives_machine_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        file_ = (dir_ / "machine.json").string();
        std::ofstream(file_) << kMachine;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::filesystem::path dir_;
    std::string file_;
};

// The inner scope ends the first machine before the file is parsed and loaded again, so the second
// half can learn about the updates from the file alone.
TEST_F(MachineDrives, OneDriveOfEachProtocolKeepsFirmwareAcrossReload) {
    {
        auto machine = Machine::fromFile(file_);
        ASSERT_EQ(machine->disks().size(), 4u);
        auto ata = attachDrive(*machine, machine->disks()[0]);
        auto nvme = attachDrive(*machine, machine->disks()[1]);
        auto scsi = attachDrive(*machine, machine->disks()[2]);
        ASSERT_TRUE(ata && nvme && scsi);
        EXPECT_EQ(attachDrive(*machine, machine->disks()[0]), ata);  // one drive behind every path
        // A disk without a "drive" section yields null, which callers have to check before use.
        EXPECT_EQ(attachDrive(*machine, machine->disks()[3]), nullptr);
        EXPECT_EQ(ata->ata()->accessibleCapacity(), 1000215216u);  // from the disk's geometry
        ASSERT_NE(ata->scsiTarget(), nullptr);
        EXPECT_EQ(nvme->scsiTarget(), nullptr);

        // ATA, through the SAT layer: WRITE BUFFER mode 07h.
        auto img = makeImage("Saldrick", "ZKS3", 8192);
        // Bytes 3 to 5 of the CDB carry the offset and bytes 6 to 8 the length, both big-endian:
        // 00 10 00 is 4096. The second pass, at offset 4096, completes the 8192-byte image, and
        // mode 07h then activates it without a further command.
        for (std::size_t off = 0; off < img.size(); off += 4096) {
            Bytes cdb{0x3B, 0x07, 0, 0, 0, 0, 0, 0x10, 0x00, 0};
            putBe(cdb, 3, off, 3);
            ASSERT_TRUE(ata->scsiTarget()->execute(cdb, std::span<uint8_t>(img.data() + off, 4096)).ok());
        }
        // NVMe: download and commit to slot 2 for the next reset.
        auto nimg = makeImage("Saldrick", "BRZKS2", 4096);
        NvmeCommand dl;
        dl.opcode = 0x11;
        // The dword count is zero-based: 1023 means 1024 dwords, or 4096 bytes.
        dl.cdw[0] = 1023;
        ASSERT_TRUE(nvme->nvme()->submitAdmin(dl, nimg).ok());
        NvmeCommand commit;
        commit.opcode = 0x10;
        // Slot 2 sits in bits 2:0 and action 1 in bits 5:3, giving 0x0A.
        commit.cdw[0] = 2 | (1 << 3);
        ASSERT_TRUE(nvme->nvme()->submitAdmin(commit, {}).ok());
        // SCSI: deferred microcode, not yet active.
        auto simg = makeImage("Saldrick", "ZKS4", 4096);
        ASSERT_TRUE(scsi->scsi()->execute(Bytes{0x3B, 0x0E, 0, 0, 0, 0, 0, 0x10, 0x00, 0}, simg).ok());
    }
    nlohmann::json saved = nlohmann::json::parse(std::ifstream(file_));
    EXPECT_EQ(saved["disks"][0]["drive"]["state"]["firmware"], "ZKS3");
    EXPECT_EQ(saved["disks"][1]["drive"]["state"]["nextSlot"], 2);
    EXPECT_EQ(saved["disks"][2]["drive"]["state"]["pendingFirmware"], "ZKS4");
    EXPECT_EQ(saved["disks"][0]["drive"]["firmware"], "ZKS2");  // the profile itself is left as written

    // Loading is not a power cycle. The ATA drive comes back on the revision it had already
    // activated, while the other two still run the old one with the new one waiting.
    auto machine = Machine::fromFile(file_);
    auto ata = attachDrive(*machine, machine->disks()[0]);
    auto nvme = attachDrive(*machine, machine->disks()[1]);
    auto scsi = attachDrive(*machine, machine->disks()[2]);
    EXPECT_EQ(ata->ata()->runningFirmware(), "ZKS3");
    // Byte 46 is word 23, where IDENTIFY DEVICE keeps the firmware revision.
    EXPECT_EQ(getAtaString(ata->ata()->identifyDevice(), 46, 8), "ZKS3");
    EXPECT_EQ(nvme->nvme()->runningFirmware(), "BRZKS1");
    EXPECT_EQ(scsi->scsi()->runningFirmware(), "ZKS2");
    nvme->powerCycle();
    scsi->powerCycle();
    EXPECT_EQ(nvme->nvme()->runningFirmware(), "BRZKS2");
    EXPECT_EQ(scsi->scsi()->runningFirmware(), "ZKS4");
    // This machine is still alive, so the write-back has to follow the power cycle and cannot wait
    // for destruction.
    nlohmann::json after = nlohmann::json::parse(std::ifstream(file_));
    EXPECT_EQ(after["disks"][1]["drive"]["state"]["activeSlot"], 2);
    EXPECT_EQ(after["disks"][2]["drive"]["state"]["firmware"], "ZKS4");
}

// A revision is any bytes an image header holds: one that is not UTF-8 text (a Latin-1 letter
// alone) is written back all the same, as hex, and the next run runs it; nothing is journaled
// as lost.
TEST_F(MachineDrives, ARevisionThatIsNotUtf8IsWrittenBackAndReadAgain) {
    // 0xE9 opens a multi-byte UTF-8 sequence that 'S' cannot continue, and 0xFF occurs nowhere in
    // UTF-8. One value goes through the active field, the other through the pending one.
    const std::string running = "ZK\xE9S", pending = "ZKS\xFF";
    {
        auto machine = Machine::fromFile(file_);
        auto ata = attachDrive(*machine, machine->disks()[0]);
        auto scsi = attachDrive(*machine, machine->disks()[2]);
        auto img = makeImage("Saldrick", running, 4096);
        ASSERT_TRUE(ata->scsiTarget()->execute(Bytes{0x3B, 0x07, 0, 0, 0, 0, 0, 0x10, 0x00, 0}, img).ok());
        auto simg = makeImage("Saldrick", pending, 4096);
        ASSERT_TRUE(scsi->scsi()->execute(Bytes{0x3B, 0x0E, 0, 0, 0, 0, 0, 0x10, 0x00, 0}, simg).ok());
        for (const auto& entry : machine->journal()) EXPECT_EQ(entry.detail.find("write-back failed"), std::string::npos) << entry.detail;
    }
    nlohmann::json saved = nlohmann::json::parse(std::ifstream(file_));
    // The object with a "hex" key keeps such bytes apart from a revision stored as a plain string.
    EXPECT_EQ(saved["disks"][0]["drive"]["state"]["firmware"], nlohmann::json({{"hex", "5A4BE953"}}));
    EXPECT_EQ(saved["disks"][2]["drive"]["state"]["pendingFirmware"], nlohmann::json({{"hex", "5A4B53FF"}}));
    auto machine = Machine::fromFile(file_);
    auto ata = attachDrive(*machine, machine->disks()[0]);
    auto scsi = attachDrive(*machine, machine->disks()[2]);
    EXPECT_EQ(ata->ata()->runningFirmware(), running);
    scsi->powerCycle();
    EXPECT_EQ(scsi->scsi()->runningFirmware(), pending);
}

TEST_F(MachineDrives, BadProfileNamesItsKey) {
    nlohmann::json doc = nlohmann::json::parse(kMachine);
    // Slots can be 1 to 7, so 9 is out of range; the protocol is switched as well so that the
    // section belongs to the drive.
    doc["disks"][0]["drive"]["nvme"] = {{"frmw", {{"slots", 9}}}};
    doc["disks"][0]["drive"]["protocol"] = "NVMe";
    // Refused when the machine loads, not at the drive's first command.
    try {
        Machine::fromJson(doc);
        // Without this line a load that accepts the profile would pass the test unnoticed.
        FAIL() << "accepted a profile with 9 firmware slots";
    } catch (const MachineError& e) {
        EXPECT_NE(std::string(e.what()).find("disks[0].drive.nvme.frmw.slots: expected an integer from 1 to 7"),
                  std::string::npos)
            << e.what();
    }
}

TEST_F(MachineDrives, RecordedAnswerFromAFileBesideTheMachine) {
    AtaDrive source(test::profileFrom(R"({"protocol": "ATA", "model": "Captured Model", "serial": "CAP1",
                                          "firmware": "ZKS1", "capacityBlocks": 250069680})"));
    Bytes id = source.identifyDevice();
    std::ofstream(dir_ / "identify.bin", std::ios::binary).write(reinterpret_cast<const char*>(id.data()),
                                                                  static_cast<std::streamsize>(id.size()));
    nlohmann::json doc = nlohmann::json::parse(kMachine);
    // Model and firmware are left out on purpose: they have to come from the recorded block. The
    // disk entry still says 1000215216 sectors, so the capacity check below also shows that the
    // recorded value wins over the geometry.
    doc["disks"][0]["drive"] = {{"protocol", "ATA"}, {"firmwareFamily", "Saldrick"},
                                {"recorded", {{"identifyDevice", {{"file", "identify.bin"}}}}}};
    std::ofstream(file_) << doc.dump();
    auto machine = Machine::fromFile(file_);
    auto drive = attachDrive(*machine, machine->disks()[0]);
    EXPECT_EQ(drive->ata()->identifyDevice(), id);
    EXPECT_EQ(drive->ata()->profile().model, "Captured Model");
    EXPECT_EQ(drive->ata()->accessibleCapacity(), 250069680u);
}

}  // namespace machine_drives_test_file
}  // namespace sim::drives
