// A device on the inbox NVMe driver, as the finder leaves it: identified through the path, its
// firmware updated in chunks, committed and started by a bus reset, written back to the machine
// file; and a drive that refuses a truncated or foreign image.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dravo/command_paths/win/generic_ioctl/command_path_generic_ioctl/CommandPath_Generic_IOCTL.h"
#include "dravo/commands/generic_ioctl/Command.h"
#include "dravo/commands/nvme/Command.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/Device.h"
#include "tests/paths_nvme/NvmeRig.h"
#include "tests/sim_drives/DriveTestSupport.h"

namespace paths_nvme_end_to_end_test_file {

using namespace nvmetest;
namespace cmd = dravo::commands::nvme;
namespace generic = dravo::command_paths::generic_ioctl;
using dravo::command_paths::nvme::msft::CommandPath;

constexpr std::uint32_t CHUNK = 4096;
constexpr DWORD ERROR_IO_DEVICE_CODE = 1117;

struct NvmePathEndToEnd : ::testing::Test {
    testsupport::TempDir dir;
    std::string file = dir.file("machine.json");
    testsupport::InstalledMachine machine{[this] {
        // A driver of a build that leaves the committed image for the host's bus reset.
        auto doc = nvmeMachine();
        doc["kernelVersion"] = "10.0.10240.16404";
        testsupport::writeFile(file, doc.dump(2));
        return sim::Machine::fromFile(file);
    }()};
    std::shared_ptr<dravo::connections::path::Connection> port = [] {
        auto c = std::make_shared<dravo::connections::path::Connection>(PORT_PATH);
        c->open();
        return c;
    }();
    dravo::core::Device device = [this] {
        dravo::core::Device d;
        d.addCommandPath(std::make_shared<CommandPath>(port));
        d.setCommandSet("NVME", CommandPath::NAME);
        d.setAttributeString(dravo::core::attributes::DevicePath(), DISK_PATH);
        generic::CommandPath::addConnection(d, generic::HandleType::Scsi, port);
        return d;
    }();

    dravo::core::Payload identifyController()
    {
        cmd::Identify identify;
        identify.setCNS(1);
        auto result = device.sendCommand(identify);
        EXPECT_EQ(result.status, dravo::core::statuses::success()) << result.status.message;
        return result.outputPayload;
    }

    // Sends the image in 4096-byte chunks (the last one as long as what is left); the status
    // of the first chunk that fails, or success.
    dravo::core::Status download(const std::vector<std::uint8_t>& image, std::size_t upTo)
    {
        for (std::size_t at = 0; at < upTo; at += CHUNK) {
            const auto length = static_cast<std::uint32_t>(std::min<std::size_t>(CHUNK, upTo - at));
            cmd::FirmwareImageDownload chunk;
            chunk.submissionEntry.cdw10 = length / 4 - 1;
            chunk.submissionEntry.cdw11 = static_cast<std::uint32_t>(at / 4);
            chunk.transferBytes = length;
            auto result = device.sendCommand(chunk, dravo::core::Payload(image.data() + at, length));
            if (result.status != dravo::core::statuses::success()) {
                return result.status;
            }
        }
        return dravo::core::statuses::success();
    }

    dravo::core::Status commit(std::uint8_t slot)
    {
        cmd::FirmwareCommit activate;
        activate.submissionEntry.cdw10 = slot;
        activate.setCommitAction(1);
        return device.sendCommand(activate).status;
    }

    dravo::core::Status busReset()
    {
        dravo::commands::generic_ioctl::Reset reset;
        reset.physicalHandle = false;
        return device.sendCommand(reset).status;
    }

    std::string firmwareOnFile()
    {
        auto doc = nlohmann::json::parse(testsupport::readFile(file));
        const auto& drive = doc["disks"][0]["drive"];
        // No state is written while the drive keeps running what its profile says.
        return drive.contains("state") ? drive["state"].value("firmware", "") : drive.value("firmware", "");
    }
};

TEST_F(NvmePathEndToEnd, IdentifyControllerCarriesTheProfileAtTheStandardOffsets)
{
    auto id = identifyController();
    ASSERT_EQ(id.size(), 4096u);
    EXPECT_EQ(id.data()[0] | (id.data()[1] << 8), 62128);  // VID
    EXPECT_EQ(text(id, 4, 20), "NV1");                    // SN
    EXPECT_EQ(text(id, 24, 40), "Saldrick NVMe 1TB");     // MN
    EXPECT_EQ(text(id, 64, 8), "BRZKS1");                 // FR
    EXPECT_TRUE(device.getCommandPath(CommandPath::NAME)->test(device.getAttributes()));
}

TEST_F(NvmePathEndToEnd, ImageInChunksCommitAndBusResetStartTheNewRevision)
{
    auto image = sim::drives::test::makeImage("Saldrick", "BRZKS2", 3 * CHUNK + 1024);
    ASSERT_EQ(download(image, image.size()), dravo::core::statuses::success());
    ASSERT_EQ(commit(2), dravo::core::statuses::success());
    // Committed for the next reset: the running revision is still the old one.
    EXPECT_EQ(text(identifyController(), 64, 8), "BRZKS1");

    ASSERT_EQ(busReset(), dravo::core::statuses::success());
    EXPECT_EQ(text(identifyController(), 64, 8), "BRZKS2");
    EXPECT_EQ(firmwareOnFile(), "BRZKS2");
    EXPECT_EQ(sim::nvme_inbox::requests(*machine, FW_DOWNLOAD).size(), 4u);
}

TEST_F(NvmePathEndToEnd, TheDriveRefusesATruncatedOrForeignImage)
{
    struct Case {
        const char* what;
        std::vector<std::uint8_t> image;
        std::size_t sent;
    };
    const Case cases[] = {
        {"truncated", sim::drives::test::makeImage("Saldrick", "BRZKS3", 4 * CHUNK), 2 * CHUNK},
        {"foreign", sim::drives::test::makeImage("Otherco", "OT1", 2 * CHUNK), 2 * CHUNK},
    };
    for (const auto& c : cases) {
        dravo::core::Status status = download(c.image, c.sent);
        if (status == dravo::core::statuses::success()) {
            status = commit(2);
        }
        EXPECT_EQ(status, dravo::core::Status(1, ERROR_IO_DEVICE_CODE, "")) << c.what << ": " << status.message;
        EXPECT_EQ(busReset(), dravo::core::statuses::success());
        EXPECT_EQ(text(identifyController(), 64, 8), "BRZKS1") << c.what;
    }
    EXPECT_EQ(firmwareOnFile(), "BRZKS1");
}

}  // namespace paths_nvme_end_to_end_test_file
