// A scan configured like the updater's over a machine with an LSI adapter: a logical drive that
// Windows shows as a disk, drives of each protocol behind the adapter, and one pass-through drive
// that is also a plain disk; then firmware through the adapter, written back to the machine file.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "dravo/command_paths/CommandPathNames.h"
#include "dravo/commands/ata/Command.h"
#include "dravo/commands/generic_ioctl/Command.h"
#include "dravo/commands/nvme/Command.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/CommandSet.h"
#include "dravo/core/device/Device.h"
#include "dravo/core/device/DeviceManager.h"
#include "dravo/device_finder_extensions/common/device_finder_extension_lsi/DeviceFinderExtension_LSI.h"
#include "dravo/device_finder_extensions/win/device_finder_extension_lsi/DeviceFinderExtension_LSI_Win.h"
#include "dravo/features/firmware_update/FirmwareUpdate.h"
#include "lodmera/ImageSizes.h"
#include "tests/lsi/LsiRig.h"
#include "tests/sim_drives/DriveTestSupport.h"
#include "tests/support/SimMachine.h"
#include "tests/support/UpdaterConfiguration.h"

namespace lsi_end_to_end_test_file {

using namespace lsitest;
namespace attrs = dravo::core::attributes;
namespace names = dravo::command_paths::names;

// Runs scans, raw firmware commands and whole updates against a simulated machine that lives in a
// JSON file. adapterMachine() describes the hardware, the fixture writes it to a temporary file
// and installs a machine read from there, and scan() returns the devices a configured manager
// finds. Commands sent to those devices pass through the adapter library, and the simulator writes
// the resulting drive state back to the file. Tests can therefore check a firmware change twice:
// in the file with firmwareOnFile(), and through a fresh scan. Faults are added to the description
// before it is installed.
nlohmann::json adapterMachine()
{
    nlohmann::json doc = lsiMachine();
    doc["controllers"] = {
        {{"name", "sata0"}, {"pci", {{"vendor", "F1A0"}, {"device", "A352"}}}, {"service", "storahci"},
         {"personality", "inbox"}, {"port", 0}},
        {{"name", "sas0"}, {"pci", {{"vendor", "F3C0"}, {"device", "0097"}}}, {"service", "orvsas"}, {"mode", "raid"},
         {"personality", "inbox"}, {"port", 1}, {"description", "ORVIK SAS RAID adapter"},
         {"driver", {{"version", "7.705.16.0"}, {"date", "2026-03-01"}, {"provider", "Orvik"}}}}};
    // The order matters, as other entries refer to disks by index: disk 0 is the adapter's logical
    // volume and holds the only partition, disk 1 is a plain drive on the SATA controller.
    doc["disks"] = {
        {{"controller", "sas0"}, {"stack", "block"}, {"sectors", 4194304}, {"friendlyName", "ORVIK VD01"},
         {"partitions", {{{"offset", 1048576}, {"length", 1073741824}, {"volume", "D:"}}}}},
        {{"controller", "sata0"}, {"stack", "ahci"}, {"sectors", 1000215216}, {"drive", ataDrive("QN545L000020")}}};
    auto& adapter = doc["lsiAdapter"]["controllers"][0];
    adapter["physical"].push_back({{"deviceId", 16}, {"drive", ataDrive("QN545L000016")}});
    // Device 20 has no drive of its own but points at disk 1, so the same drive can be reached
    // both through the adapter and as a Windows disk.
    adapter["physical"].push_back({{"deviceId", 20}, {"disk", 1}});
    // Ties target 0 to disk 0 and names devices 12 and 16 as its members; the scan has to find
    // this link to mark them as RAID members.
    adapter["logical"] = {{{"targetId", 0}, {"osDisk", 0}, {"name", "VD01"}, {"members", {12, 16}}}};
    return doc;
}

// Gives the first device with this path, or null when there is none.
std::shared_ptr<dravo::core::Device> byPath(const dravo::core::DeviceList& devices, const std::string& path)
{
    for (const auto& d : devices) {
        if (d->getAttributeString(attrs::DevicePath()) == path) return d;
    }
    return nullptr;
}

// dir is declared first because file is built from it, and because members are destroyed in
// reverse order: the machine goes before the directory that holds its file.
struct LsiEndToEnd : ::testing::Test {
    testsupport::TempDir dir;
    std::string file = dir.file("machine.json");
    std::optional<testsupport::InstalledMachine> machine;

    void SetUp() override { install(adapterMachine()); }
    void install(const nlohmann::json& doc)
    {
        // The old machine has to go before the file is rewritten. emplace() alone would be too
        // late, since its argument, the new machine read from the file, is evaluated before the
        // old value is destroyed.
        machine.reset();
        testsupport::writeFile(file, doc.dump(2));
        machine.emplace(sim::Machine::fromFile(file));
    }

    // As the updater configures it; `staged` stands for the library lying beside the program.
    dravo::core::DeviceList scan(bool staged = true)
    {
        dravo::core::DeviceManager manager;
        dravo::testsupport::configureLikeUpdater(manager);
        if (staged) {
            auto lsi = std::dynamic_pointer_cast<dravo::device_finder_extensions::common::lsi::DeviceFinderExtension>(
                manager.getDeviceFinderExtension("LSI::Win"));
            // Must be set before manager.scan(), which is when the extension looks for its
            // library. Without it the configured paths stay, and the scan finds no library there.
            lsi->lsiLibraryPath = {LSI_TEST_LIBRARY};
        }
        manager.scan();
        // Returns a copy of the list; the manager ends here, and the tests go on sending commands
        // to the devices without it.
        return manager.devices;
    }

    // Takes the position in the machine file's physical list, not the device number: 0 is device
    // 12 and 2 is device 14. The file is parsed anew on each call to see the latest state. A drive
    // with a "state" entry is read from there; otherwise the firmware it was described with
    // counts.
    std::string firmwareOnFile(size_t physical)
    {
        auto doc = nlohmann::json::parse(testsupport::readFile(file));
        const auto& drive = doc["lsiAdapter"]["controllers"][0]["physical"][physical]["drive"];
        return drive.contains("state") ? drive["state"].value("firmware", "") : drive.value("firmware", "");
    }
};

TEST_F(LsiEndToEnd, TheScanListsTheAdaptersDrivesAndItsVolume)
{
    const auto devices = scan();
    std::vector<std::string> paths;
    for (const auto& d : devices) paths.push_back(d->getAttributeString(attrs::DevicePath()));
    // The pass-through drive that is also disk 1 is listed once; members come last.
    EXPECT_EQ(paths, (std::vector<std::string>{"LSI14", "LSI15", "\\\\.\\PHYSICALDRIVE0", "\\\\.\\PHYSICALDRIVE1",
                                               "LSI12", "LSI16"}));

    const auto nvme = byPath(devices, "LSI14");
    EXPECT_EQ(nvme->getCommandSets().at(dravo::core::commandset::NVME), names::NVME_LSI);
    EXPECT_EQ(nvme->getAttributeString(attrs::SerialNumber()), "QN760L000014");
    EXPECT_EQ(nvme->getAttributeString(attrs::Firmware()), "ZKS1");
    EXPECT_EQ(nvme->getAttributeString(attrs::DriverVersion()), "7.705.16.00");
    EXPECT_EQ(byPath(devices, "LSI15")->getCommandSets().at(dravo::core::commandset::SCSI), names::SCSI_LSI);

    const auto volume = byPath(devices, "\\\\.\\PHYSICALDRIVE0");
    EXPECT_TRUE(volume->getAttributeBoolean(attrs::RAID()));
    ASSERT_EQ(volume->getMemberDevices().size(), 2u);
    for (const auto& member : volume->getMemberDevices()) {
        EXPECT_EQ(member->getAttributeString(attrs::ModelNumber()), "ORVIK SLDZK512G");
        EXPECT_EQ(member->getAttributeString(attrs::ControllerService()), "orvsas");
        // The description gives a partition to disk 0 alone, so the one found on a member comes
        // from the volume it belongs to.
        EXPECT_EQ(member->getPartitions().size(), 1u);
    }
    const auto member = byPath(devices, "LSI12");
    EXPECT_TRUE(member->getAttributeBoolean(attrs::RAIDMember()));
    EXPECT_EQ(member->getCommandSets().at(dravo::core::commandset::ATA), names::ATA_LSI);
    EXPECT_EQ(member->getAttributeString(attrs::Firmware()), "ZKS2");
}

TEST_F(LsiEndToEnd, WithoutTheLibraryBesideTheProgramNothingIsLoaded)
{
    const auto devices = scan(false);
    for (const auto& d : devices) {
        EXPECT_FALSE(d->getAttributes().contains(attrs::LSIDeviceId()));
    }
    // What is left are the two Windows disks, PHYSICALDRIVE0 and PHYSICALDRIVE1.
    EXPECT_EQ(devices.size(), 2u);
    EXPECT_EQ(libraryLoads(**machine), 0u);
}

TEST_F(LsiEndToEnd, NvmeFirmwareThroughTheAdapterStartsAtTheControllerReset)
{
    auto devices = scan();
    const auto device = byPath(devices, "LSI14");
    ASSERT_NE(device, nullptr);
    constexpr std::uint32_t CHUNK = 4096;
    // Three full chunks and a tail of 1024 bytes, so that the last transfer is shorter than the
    // others.
    const auto image = sim::drives::test::makeImage("Saldrick", "ZKS3", 3 * CHUNK + 1024);
    for (std::size_t at = 0; at < image.size(); at += CHUNK) {
        const auto length = static_cast<std::uint32_t>(std::min<std::size_t>(CHUNK, image.size() - at));
        dravo::commands::nvme::FirmwareImageDownload chunk;
        // NVMe counts here in dwords, and the length is zero-based: 4096 bytes give 1023 and the
        // 1024-byte tail gives 255. The offset is not zero-based: the tail starts at byte 12288,
        // which is dword 3072.
        chunk.submissionEntry.cdw10 = length / 4 - 1;
        chunk.submissionEntry.cdw11 = static_cast<std::uint32_t>(at / 4);
        chunk.transferBytes = length;
        const auto result = device->sendCommand(chunk, dravo::core::Payload(image.data() + at, length));
        ASSERT_EQ(result.status, dravo::core::statuses::success()) << result.status.message;
    }
    dravo::commands::nvme::FirmwareCommit commit;
    // Chooses slot 1. The assignment replaces the whole dword, which also holds the commit action,
    // so the action has to be set after it.
    commit.submissionEntry.cdw10 = 1;
    commit.setCommitAction(1);
    ASSERT_EQ(device->sendCommand(commit).status, dravo::core::statuses::success());
    // Commit action 1 stores the image but leaves the running firmware alone until a controller
    // reset, so the file changes only after the Reset below.
    EXPECT_EQ(firmwareOnFile(2), "ZKS1");
    ASSERT_EQ(device->sendCommand(dravo::commands::generic_ioctl::Reset()).status, dravo::core::statuses::success());
    EXPECT_EQ(firmwareOnFile(2), "ZKS3");
    EXPECT_EQ(byPath(scan(), "LSI14")->getAttributeString(attrs::Firmware()), "ZKS3");
}

TEST_F(LsiEndToEnd, AtaFirmwareThroughTheAdapterAndALibraryFailureMidway)
{
    constexpr std::uint32_t BLOCKS = 8;
    // Six chunks of 8 blocks, 4096 bytes each.
    const auto image = sim::drives::test::makeImage("Saldrick", "ZKS3", 6 * 512 * BLOCKS);
    auto download = [&](dravo::core::Device& device) {
        for (std::size_t at = 0; at < image.size(); at += BLOCKS * 512) {
            dravo::commands::ata::DownloadMicrocode chunk;
            // Subcommand 0x03 is the download in pieces with offsets: the drive takes up the new
            // firmware once the last piece has arrived, so no reset follows here.
            chunk.currentTaskFile.features = 0x03;
            chunk.currentTaskFile.sectorCount = BLOCKS;
            const auto offset = static_cast<std::uint32_t>(at / 512);
            // Count 15:8 in LBA 7:0, the block offset in LBA 23:8.
            chunk.currentTaskFile.lbaMid = static_cast<std::uint8_t>(offset);
            chunk.currentTaskFile.lbaHigh = static_cast<std::uint8_t>(offset >> 8);
            chunk.transferBlocks = BLOCKS;
            const auto result = device.sendCommand(chunk, dravo::core::Payload(image.data() + at, BLOCKS * 512));
            if (result.status != dravo::core::statuses::success()) return result.status;
        }
        return dravo::core::statuses::success();
    };
    // The library fails the third chunk: the image is never whole, the old firmware runs.
    install(withFaults(adapterMachine(), nlohmann::json::array({nlohmann::json{
                                             {"type", 6}, {"command", 2}, {"device", 12}, {"opcode", 0x92},
                                             {"after", 2}, {"times", 1}, {"returnCode", 13}}})));
    {
        // The inner scope releases these devices before install() replaces the machine they were
        // found on.
        auto devices = scan();
        EXPECT_EQ(download(*byPath(devices, "LSI12")), dravo::core::Status(6, 13, ""));
        EXPECT_EQ(firmwareOnFile(0), "ZKS2");
    }
    // A fresh description without the fault also puts the old firmware back in the file, so the
    // second download starts from the same state.
    install(adapterMachine());
    auto devices = scan();
    ASSERT_EQ(download(*byPath(devices, "LSI12")), dravo::core::statuses::success());
    EXPECT_EQ(firmwareOnFile(0), "ZKS3");
    EXPECT_EQ(byPath(scan(), "LSI12")->getAttributeString(attrs::Firmware()), "ZKS3");
}

// A manual clock while it lives: the ATA sender's settle time costs nothing.
struct ManualTime {
    ManualTime() { sim::setClock(std::make_shared<sim::ManualClock>()); }
    ~ManualTime() { sim::setClock(nullptr); }
};

// The update itself, as `load` runs it: the module from the build's FirmwareModules folder maps
// each drive to its image, and the senders carry it through the adapter's pass-through.
TEST_F(LsiEndToEnd, FirmwareUpdateOfTheAdaptersAtaAndNvmeDrives)
{
    ManualTime time;
    struct Case {
        const char* path;
        std::size_t physical;  // its record in the machine file
        const char* oldFirmware;
        // The requests the library must have carried: the ATA image as DOWNLOAD MICROCODE
        // pass-through blocks (the command in the H2D FIS), the NVMe one activated by the
        // controller reset the toolkit asks the adapter for.
        unsigned type, command;
        int ataCommand;  // -1: any
        std::size_t count;
    };
    // Division rounded up, with 256 blocks of 512 bytes (131072 bytes) to a chunk. An image of
    // 1315840 bytes fills ten chunks and leaves 5120 bytes, which makes 11.
    const std::size_t ataChunks = (LODMERA_FIRMWARE_IMAGE_SIZE + 256 * 512 - 1) / (256 * 512);
    for (const Case& c : {Case{"LSI12", 0, "ZKS2", 6, 2, 0x92, ataChunks}, Case{"LSI14", 2, "ZKS1", 1, 0x1A, -1, 1}}) {
        SCOPED_TRACE(c.path);
        auto device = byPath(scan(), c.path);
        ASSERT_NE(device, nullptr);
        ASSERT_EQ(device->getAttributeString(attrs::Firmware()), c.oldFirmware);
        (*machine)->clearJournal();
        dravo::core::Status result;
        {
            // The update object ends with this scope, before the journal and the file are read.
            dravo::features::firmware_update::FirmwareUpdate update(device, {});
            ASSERT_EQ(update.getUpdateStatus().code, 65);
            result = update.updateFirmware();
        }
        EXPECT_EQ(result, dravo::core::statuses::success()) << result.message;
        const auto carried = requests(**machine);
        EXPECT_EQ(std::count_if(carried.begin(), carried.end(),
                                [&](const Request& r) {
                                    // The opcode is byte 2 of the FIS, which puts it at byte 10 of
                                    // the block. The size is checked first because shorter
                                    // requests may be in the journal too; with -1 the block isn't
                                    // looked at.
                                    return r.type == c.type && r.command == c.command &&
                                           (c.ataCommand < 0 || (r.block.size() > 10 && r.block[10] == c.ataCommand));
                                }),
                  static_cast<std::ptrdiff_t>(c.count));
        EXPECT_EQ(firmwareOnFile(c.physical), "ZKS3");
        EXPECT_EQ(byPath(scan(), c.path)->getAttributeString(attrs::Firmware()), "ZKS3");
    }
}

TEST_F(LsiEndToEnd, ALibraryFailureDuringTheDownloadFailsTheUpdateAndKeepsTheFirmware)
{
    ManualTime time;
    // Lets two download chunks for device 12 through and fails the third. The opcode filter keeps
    // the fault away from the identify commands, so the scan and the update check still work.
    install(withFaults(adapterMachine(), nlohmann::json::array({nlohmann::json{
                                             {"type", 6}, {"command", 2}, {"device", 12}, {"opcode", 0x92},
                                             {"after", 2}, {"times", 1}, {"returnCode", 13}}})));
    dravo::core::Status result;
    {
        dravo::features::firmware_update::FirmwareUpdate update(byPath(scan(), "LSI12"), {});
        ASSERT_EQ(update.getUpdateStatus().code, 65);
        result = update.updateFirmware();
    }
    // The update reports a status of its own; the library's code 13, which a directly sent chunk
    // returns as Status(6, 13), does not appear in it.
    EXPECT_EQ(result.code, 53);
    EXPECT_EQ(result.category, 10);
    EXPECT_EQ(firmwareOnFile(0), "ZKS2");
    EXPECT_EQ(byPath(scan(), "LSI12")->getAttributeString(attrs::Firmware()), "ZKS2");
}

}  // namespace lsi_end_to_end_test_file
