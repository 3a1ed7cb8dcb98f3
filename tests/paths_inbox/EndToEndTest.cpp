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
#include "platform/host/ImageFormat.h"
#include "tests/paths_inbox/InboxMachine.h"
#include "tests/sim_drives/DriveTestSupport.h"

namespace paths_inbox_end_to_end_test_file {

using namespace inboxtest;
namespace paths = dravo::command_paths;
namespace decoders = sim::drives::test;
using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(const dravo::core::CommandResult& result)
{
    return Bytes(result.outputPayload.data(), result.outputPayload.data() + result.outputPayload.size());
}

// IDENTIFY DEVICE through an ATA-family path, decoded by hdparm.
template <class Path, class Identify = dravo::commands::ata::IdentifyDevice>
std::string identifyText(size_t disk)
{
    Path path(openDisk(disk));
    auto result = path.sendCommand(Identify(), dravo::core::Payload(), {});
    EXPECT_EQ(result.status.code, 0) << disk << ": " << result.status.message;
    EXPECT_EQ(result.outputPayload.size(), 512u) << disk;
    return decoders::hdparmIdentify(bytesOf(result));
}

// INQUIRY (a VPD page when `page` is set) through SCSI pass-through, decoded by sg3_utils.
std::string inquiryText(size_t disk, int page = -1)
{
    paths::scsi::msft::CommandPath path(openDisk(disk));
    dravo::commands::scsi::ReadCommand inquiry("raw");
    const Bytes cdb = {0x12, static_cast<std::uint8_t>(page < 0 ? 0 : 1), static_cast<std::uint8_t>(page < 0 ? 0 : page),
                       0, 0xFF, 0};
    inquiry.cdb = dravo::core::Payload(cdb.data(), static_cast<std::uint32_t>(cdb.size()));
    inquiry.transferBytes = 0xFF;
    auto result = path.sendCommand(inquiry, dravo::core::Payload(), {});
    EXPECT_EQ(result.status.code, 0) << disk << ": " << result.status.message;
    return decoders::sg3Decode(page < 0 ? "sg_inq" : "sg_vpd", bytesOf(result));
}

bool says(const std::string& text, const std::string& line)
{
    return text.find(line) != std::string::npos;
}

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

TEST_F(EndToEnd, IdentityReadThroughEveryTransportMatchesTheProfile)
{
    if (!decoders::toolAvailable("hdparm") || !decoders::toolAvailable("sg_vpd"))
        GTEST_SKIP() << "hdparm or sg3_utils not installed";
    struct Identify {
        const char* what;
        std::string (*read)(size_t);
        size_t disk;
        const char* serial;
    };
    const Identify identities[] = {
        {"ATA pass-through", &identifyText<paths::ata::msft::CommandPath>, AhciDisk, "AHCI0001"},
        {"SAT bridge", &identifyText<paths::ata::scsi_msft::CommandPath>, BridgeDisk, "BRDG0001"},
        {"SMART", &identifyText<paths::smart::msft::CommandPath, dravo::commands::smart::IdentifyDevice>, SmartDisk,
         "SMRT0001"},
    };
    for (const auto& c : identities) {
        const std::string text = c.read(c.disk);
        EXPECT_TRUE(says(text, "Model Number:       Quarnell Test SSD 256GB")) << c.what << "\n" << text;
        EXPECT_TRUE(says(text, std::string("Serial Number:      ") + c.serial)) << c.what << "\n" << text;
        EXPECT_TRUE(says(text, "Firmware Revision:  QV01")) << c.what << "\n" << text;
    }

    struct Inquire {
        size_t disk;
        const char* vendor;
        const char* product;
        const char* revision;
        const char* serial;
    };
    // The SAS drive answers for itself; behind the SAT layer the ATA identity is translated.
    const Inquire inquiries[] = {
        {SasDisk, "QUARNELL", "Quarnell SAS SSD", "QS01", "SAS00001"},
        {BridgeDisk, "ATA", "Quarnell Test SS", "QV01", "BRDG0001"},
    };
    for (const auto& c : inquiries) {
        const std::string standard = inquiryText(c.disk);
        EXPECT_TRUE(says(standard, std::string("Vendor identification: ") + c.vendor)) << c.disk << "\n" << standard;
        EXPECT_TRUE(says(standard, std::string("Product identification: ") + c.product)) << c.disk << "\n" << standard;
        EXPECT_TRUE(says(standard, std::string("Product revision level: ") + c.revision)) << c.disk << "\n" << standard;
        const std::string serial = inquiryText(c.disk, 0x80);
        EXPECT_TRUE(says(serial, std::string("Unit serial number: ") + c.serial)) << c.disk << "\n" << serial;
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
    if (!decoders::toolAvailable("hdparm")) GTEST_SKIP() << "hdparm not installed";
    const std::string text = identifyText<paths::ata::msft::CommandPath>(AhciDisk);
    EXPECT_TRUE(says(text, "Firmware Revision:  QV02")) << text;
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
    if (!decoders::toolAvailable("sg_inq")) GTEST_SKIP() << "sg3_utils not installed";
    const std::string text = inquiryText(SasDisk);
    EXPECT_TRUE(says(text, "Product revision level: QS02")) << text;
}

}  // namespace paths_inbox_end_to_end_test_file
