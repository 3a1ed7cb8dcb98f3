// The maker's NVMe drives of the built-in machine, as the product identification reads them:
// the marketing description page and the commands-effects entry of the vendor read C2h, through
// the drive's own driver stack, after the updater's scan.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/CommandSet.h"
#include "dravo/core/attributes/FeatureAttributes.h"
#include "dravo/core/device/Device.h"
#include "dravo/core/device/DeviceManager.h"
#include "dravo/core/xml/XmlElement.h"
#include "dravo/features/nvme_get_log/NVMeGetLogMarketingDescription.h"
#include "dravo/features/nvme_get_log/NVMeGetLog_CommandsEffects.h"
#include "tests/support/SimMachine.h"
#include "tests/support/UpdaterConfiguration.h"

namespace built_in_machine_logs_test_file {

using namespace dravo;
namespace attrs = core::attributes;

struct BuiltInDrive {
    const char* serial;
    const char* marketing;
    std::uint32_t uuidIndex;  // under which the drive's driver carries the vendor page
};

// The drives as the updater's scan leaves them: discovered, identified, marked by the product
// identification.
core::DeviceList scanLikeTheUpdater()
{
    core::DeviceManager manager;
    dravo::testsupport::configureLikeUpdater(manager);
    manager.scan();
    return manager.devices;
}

std::shared_ptr<core::Device> bySerial(const core::DeviceList& devices, const std::string& serial)
{
    for (const auto& device : devices) {
        if (device->getAttributeString(attrs::SerialNumber()) == serial) return device;
    }
    return nullptr;
}

TEST(BuiltInMachineLogs, NvmeDrivesGiveTheirMarketingStringAndTheVendorReadEffects)
{
    ::testsupport::InstalledMachine machine(nlohmann::json::parse(sim::Machine::builtInDocument()));
    const core::DeviceList devices = scanLikeTheUpdater();
    // The inbox driver cannot ask for the UUID List and the drive reports none; the maker's
    // driver carries it, and the drive keeps the vendor UUID second.
    const BuiltInDrive drives[] = {
        {"QN760B000002", "Orvik Quarnell 760 NVMe SSD", 0},
        {"QN860C000003", "Orvik Quarnell 860 NVMe SSD", 2},
    };
    for (const BuiltInDrive& drive : drives) {
        SCOPED_TRACE(drive.serial);
        auto device = bySerial(devices, drive.serial);
        ASSERT_NE(device, nullptr);
        ASSERT_TRUE(device->supportsCommandSet(core::commandset::NVME));
        ASSERT_TRUE(device->getAttributeBoolean(attrs::Quarnell()));

        features::nvme_get_log::NVMeGetLogMarketingDescription marketing(device, {});
        ASSERT_EQ(marketing.sendCommand(), core::statuses::success());
        EXPECT_EQ(marketing.attributes.getUInt8(features::nvme_get_log::attributes::UUIDIndex()), drive.uuidIndex);
        const core::Payload& name = marketing.getPayload();
        ASSERT_EQ(name.size(), 512u);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(name.data())), drive.marketing);
        auto xml = marketing.toXmlObject();
        ASSERT_EQ(xml->properties.size(), 1u);
        EXPECT_EQ(xml->properties[0]->attribute("value"), drive.marketing);

        features::nvme_get_log::NVMeGetLog_CommandsEffects effects(device, {});
        ASSERT_EQ(effects.sendCommand(), core::statuses::success());
        ASSERT_EQ(effects.getStatus(), core::statuses::success());
        const core::Payload& page = effects.getPayload();
        ASSERT_EQ(page.size(), 4096u);
        std::uint32_t vendorRead = 0;
        std::memcpy(&vendorRead, page.data() + 776, sizeof vendorRead);
        // Supported, and no content, namespace or capability change, no submission limit: the
        // read the client-drive detection may send.
        EXPECT_EQ(vendorRead, 0x00000001u);
    }
}

}  // namespace built_in_machine_logs_test_file
