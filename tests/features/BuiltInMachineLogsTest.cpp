// The maker's NVMe drives of the built-in machine, as the product identification reads them:
// the marketing description page and the commands-effects entry of the vendor read C2h, through
// the drive's own driver stack. Only drives whose stack the simulator registers are listed.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "dravo/command_paths/win/nvme/command_path_nvme_msft/CommandPath_NVME_MSFT.h"
#include "dravo/connections/win/connection_path/Connection_Path.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/CommandSet.h"
#include "dravo/core/device/Device.h"
#include "dravo/core/xml/XmlElement.h"
#include "dravo/features/nvme_get_log/NVMeGetLogMarketingDescription.h"
#include "dravo/features/nvme_get_log/NVMeGetLog_CommandsEffects.h"
#include "dravo/protocol_identifiers/protocol_identifier_nvme/ProtocolIdentifier_NVME.h"
#include "tests/support/SimMachine.h"

namespace built_in_machine_logs_test_file {

using namespace dravo;
namespace attrs = core::attributes;

struct BuiltInDrive {
    const char* port;
    const char* disk;
    const char* serial;
    const char* marketing;
};

// The inbox NVMe drive: the NVMe path on its port handle, as the NVMe extension sets it up, then
// the NVMe identification. "Quarnell" is what product identification concludes for the drive.
std::shared_ptr<core::Device> inboxNvmeDevice(const BuiltInDrive& drive)
{
    auto device = std::make_shared<core::Device>();
    device->setAttributeString(attrs::DevicePath(), drive.disk);
    device->setAttributeBoolean(attrs::IsCommandPathNVMeMSFT(), true);
    auto port = std::make_shared<connections::path::Connection>(drive.port);
    port->open();
    auto path = std::make_shared<command_paths::nvme::msft::CommandPath>(port);
    device->addCommandPath(path);
    device->setCommandSet(core::commandset::NVME, path->getName());
    device->addProtocolIdentifier(protocol_identifiers::nvme::ProtocolIdentifier());
    device->identify();
    device->setAttributeBoolean(attrs::Quarnell(), true);
    return device;
}

TEST(BuiltInMachineLogs, NvmeDrivesGiveTheirMarketingStringAndTheVendorReadEffects)
{
    testsupport::InstalledMachine machine(nlohmann::json::parse(sim::Machine::builtInDocument()));
    const BuiltInDrive drives[] = {
        {"\\\\.\\SCSI1:", "\\\\.\\PHYSICALDRIVE1", "QN760B000002", "Orvik Quarnell 760 NVMe SSD"},
    };
    for (const BuiltInDrive& drive : drives) {
        SCOPED_TRACE(drive.serial);
        auto device = inboxNvmeDevice(drive);
        ASSERT_EQ(device->getAttributeString(attrs::SerialNumber()), drive.serial);

        features::nvme_get_log::NVMeGetLogMarketingDescription marketing(device, {});
        ASSERT_EQ(marketing.sendCommand(), core::statuses::success());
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
