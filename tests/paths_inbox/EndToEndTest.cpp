// Every inbox path against the machine's four stacks, and a firmware update through each
// transport that carries one, written back to the machine file.
#include <gtest/gtest.h>

#include <vector>

#include "dravo/command_paths/win/ata/command_path_ata_msft/CommandPath_ATA_MSFT.h"
#include "dravo/command_paths/win/ata/command_path_ata_scsi_msft/CommandPath_ATA_SCSI_MSFT.h"
#include "dravo/command_paths/win/ata/command_path_smart_msft/CommandPath_SMART_MSFT.h"
#include "dravo/command_paths/win/generic_ioctl/command_path_generic_ioctl/CommandPath_Generic_IOCTL.h"
#include "dravo/command_paths/win/scsi/command_path_scsi_msft/CommandPath_SCSI_MSFT.h"
#include "dravo/commands/ata/Command.h"
#include "dravo/commands/generic_ioctl/Command.h"
#include "dravo/commands/scsi/Command.h"
#include "dravo/core/device/Device.h"
#include "tests/paths_inbox/InboxMachine.h"
#include "tools/fwimage/ImageFormat.h"

namespace {

using namespace inboxtest;
namespace paths = dravo::command_paths;

dravo::core::Payload image(const std::string& revision)
{
    std::vector<std::uint8_t> bytes(1024, 0x5A);
    fwimage::writeHeader(bytes.data(), bytes.size(), fwimage::Kind::Firmware, "ZKS3", revision, "");
    return dravo::core::Payload(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

struct EndToEnd : ::testing::Test {
    testsupport::TempDir dir;
    std::string file = dir.file("machine.json");
    std::shared_ptr<sim::Machine> built = [this] {
        testsupport::writeFile(file, inboxMachine().dump(2));
        return sim::Machine::fromFile(file);
    }();
    testsupport::InstalledMachine machine{built};

    std::string firmwareOnFile(size_t disk)
    {
        auto doc = nlohmann::json::parse(testsupport::readFile(file));
        return doc["disks"][disk]["drive"]["state"].value("firmware", "");
    }
};

TEST_F(EndToEnd, EachTestPassesWhereTheStackAnswers)
{
    struct Expect {
        size_t disk;
        bool ata, sat, scsi, smart;
    };
    const Expect cases[] = {{AhciDisk, true, true, true, true},
                            {BridgeDisk, false, true, true, false},
                            {SasDisk, false, false, true, false},
                            {SmartDisk, false, false, false, true}};
    for (const auto& c : cases) {
        auto connection = openDisk(c.disk);
        EXPECT_EQ(paths::ata::msft::CommandPath(connection).test({}), c.ata) << c.disk;
        EXPECT_EQ(paths::ata::scsi_msft::CommandPath(connection).test({}), c.sat) << c.disk;
        EXPECT_EQ(paths::scsi::msft::CommandPath(connection).test({}), c.scsi) << c.disk;
        EXPECT_EQ(paths::smart::msft::CommandPath(connection).test({}), c.smart) << c.disk;
    }
}

TEST_F(EndToEnd, DownloadMicrocodeThroughAtaPassThrough)
{
    paths::ata::msft::CommandPath path(openDisk(AhciDisk));
    dravo::commands::ata::DownloadMicrocode download;
    download.currentTaskFile.features = 0x07;  // download and activate
    download.currentTaskFile.sectorCount = 2;
    download.transferBlocks = 2;
    auto result = path.sendCommand(download, image("QV02"), {});
    ASSERT_EQ(result.status.code, 0) << result.status.message;
    EXPECT_EQ(firmwareOnFile(AhciDisk), "QV02");
    auto identify = path.sendCommand(dravo::commands::ata::IdentifyDevice(), dravo::core::Payload(), {});
    // Words 23-26: the revision, two characters per word, first character in the high byte.
    ASSERT_EQ(identify.outputPayload.size(), 512u);
    const std::uint8_t* w = identify.outputPayload.data() + 46;
    EXPECT_EQ(std::string({static_cast<char>(w[1]), static_cast<char>(w[0]), static_cast<char>(w[3]),
                           static_cast<char>(w[2])}),
              "QV02");
}

TEST_F(EndToEnd, WriteBufferThroughScsiPassThroughActivatedByABusReset)
{
    auto connection = openDisk(SasDisk);
    paths::scsi::msft::CommandPath path(connection);
    dravo::commands::scsi::WriteBuffer write;
    *write.cdb.at(1) = 0x0E;  // download with offsets, save, defer activation
    *write.cdb.at(7) = 0x04;  // parameter list length 1024
    write.transferBytes = 1024;
    auto result = path.sendCommand(write, image("QS02"), {});
    ASSERT_EQ(result.status.code, 0) << result.status.message;
    EXPECT_NE(firmwareOnFile(SasDisk), "QS02");

    dravo::core::Device device;
    paths::generic_ioctl::CommandPath::addConnection(device, paths::generic_ioctl::HandleType::Physical, connection);
    dravo::commands::generic_ioctl::Reset reset;
    reset.physicalHandle = true;
    EXPECT_EQ(device.sendCommand(reset).status.code, 0);
    EXPECT_EQ(firmwareOnFile(SasDisk), "QS02");
}

}  // namespace
