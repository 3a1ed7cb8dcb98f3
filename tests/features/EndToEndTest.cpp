// The built-in machine found by discovery as the updater configures it: each of the maker's
// drives behind a registered stack gives its profile's native max LBA through the facade.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "dravo/command_paths/win/nvme/command_path_nvme_msft/CommandPath_NVME_MSFT.h"
#include "dravo/connections/win/connection_path/Connection_Path.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/attributes/FeatureAttributes.h"
#include "dravo/core/device/Device.h"
#include "dravo/core/device/DeviceManager.h"
#include "dravo/features/max_address/MaxAddress.h"
#include "tests/support/SimMachine.h"
#include "tests/support/UpdaterConfiguration.h"

namespace features_suite_end_to_end_test_file {

using dravo::core::Status;
using nlohmann::json;
namespace attrs = dravo::core::attributes;

std::uint64_t nativeMaxOf(const std::shared_ptr<dravo::core::Device>& device)
{
    dravo::features::max_address::MaxAddress facade(device);
    const Status read = facade.readNativeMaxLBA();
    EXPECT_EQ(read, Status()) << read.toString();
    dravo::core::AttributeCollection properties;
    facade.getProperties(properties);
    return properties.getUInt64(dravo::features::max_address::attributes::NativeMaxLBA());
}

bool makers(const json& disk) { return disk["drive"].value("model", "").rfind("ORVIK", 0) == 0; }

TEST(MaxAddressEndToEnd, MakersAtaDrivesOfTheBuiltInMachine)
{
    const json doc = json::parse(sim::Machine::builtInDocument());
    testsupport::InstalledMachine machine(doc);
    dravo::core::DeviceManager manager;
    dravo::testsupport::configureLikeUpdater(manager);
    manager.scan();
    int checked = 0;
    for (const auto& device : manager.devices) {
        if (!device->supportsCommandSet("ATA")) continue;
        const std::string serial = device->getAttributeString(attrs::SerialNumber());
        for (const auto& disk : doc["disks"]) {
            if (disk["drive"].value("serial", "") != serial || !makers(disk)) continue;
            SCOPED_TRACE(serial);
            EXPECT_TRUE(device->getAttributeBoolean(attrs::Quarnell())) << "product identification";
            EXPECT_EQ(nativeMaxOf(device), disk["drive"]["capacityBlocks"].get<std::uint64_t>() - 1);
            ++checked;
        }
    }
    EXPECT_GE(checked, 1) << "the inbox SATA drive";
}

TEST(MaxAddressEndToEnd, MakersNvmeDriveBehindTheInboxDriver)
{
    // The inbox NVMe drive of the built-in machine, reached as the NVMe extension reaches it:
    // the NVMe path on its controller's port handle.
    const json doc = json::parse(sim::Machine::builtInDocument());
    const json& disk = doc["disks"][1];
    ASSERT_EQ(disk["controller"], "nvme0");
    testsupport::InstalledMachine machine(doc);
    const std::string port = "\\\\.\\SCSI" + std::to_string(machine->controller("nvme0")->portNumber) + ":";
    auto device = std::make_shared<dravo::core::Device>();
    device->setAttributeBoolean(attrs::Quarnell(), true);
    device->setAttributeBoolean(attrs::QuarnellNVMe(), true);
    device->setAttributeUInt32(attrs::SectorDataSize(), 512);
    auto connection = std::make_shared<dravo::connections::path::Connection>(port);
    ASSERT_EQ(connection->open(), Status());
    auto path = std::make_shared<dravo::command_paths::nvme::msft::CommandPath>(connection);
    device->addCommandPath(path);
    device->setCommandSet("NVME", path->getName());
    EXPECT_EQ(nativeMaxOf(device), disk["drive"]["capacityBlocks"].get<std::uint64_t>() - 1);
}

}  // namespace features_suite_end_to_end_test_file
