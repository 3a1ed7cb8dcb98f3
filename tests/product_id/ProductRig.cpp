/*
 * Supplies the simulated drives that tests start from. A machine is first described as a JSON
 * document with one controller and one disk, into which the caller's changes are merged. Once that
 * machine is installed, a device comes from it in one of two ways: wired by hand on physical drive
 * 0, or found by a scan. The wired device is returned before identification, so a test decides
 * when that runs, while the scan goes through the device manager with its full configuration.
 */
#include "tests/product_id/ProductRig.h"

#include <cstdio>

#include "dravo/command_paths/CommandPathNames.h"
#include "dravo/command_paths/win/nvme/command_path_nvme_msft/CommandPath_NVME_MSFT.h"
#include "dravo/command_paths/win/scsi/command_path_scsi_msft/CommandPath_SCSI_MSFT.h"
#include "dravo/connections/win/connection_path/Connection_Path.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/CommandSet.h"
#include "dravo/core/device/DeviceManager.h"
#include "dravo/features/product_identifiers/product_identifiers_orvikssd/ProductIdentifier_QuarnellSSD.h"
#include "dravo/protocol_identifiers/protocol_identifier_nvme/ProtocolIdentifier_NVME.h"
#include "dravo/protocol_identifiers/win/protocol_identifier_system/ProtocolIdentifier_System.h"
#include "tests/support/UpdaterConfiguration.h"

namespace product_id_test {

namespace attributes = dravo::core::attributes;
namespace paths = dravo::command_paths;
using nlohmann::json;

json nvmeMachine(const json& drive)
{
    json doc = json::parse(R"({
      "controllers": [{"name": "nvme0", "pci": {"vendor": "2B1A", "device": "0A10"}, "service": "stornvme",
                       "mode": "nvme", "personality": "inbox-nvme"}],
      "disks": [{"controller": "nvme0", "stack": "inbox-nvme", "sectors": 4194304,
                 "drive": {"protocol": "NVMe", "model": "ORVIK SSDMD1080GA", "serial": "ORV0001234",
                           "firmware": "MD1B0101", "firmwareFamily": "MD",
                           "nvme": {"vid": "0x2B1A", "version": "0x00010300", "oacs": "0x0006", "lpa": "0x02",
                                    "maxNamespaces": 1,
                                    "namespaces": [{"nsid": 1, "blocks": 4194304, "lbaSize": 512}]}}}]
    })");
    // A JSON merge patch joins objects key by key, removes a key whose new value is null and
    // replaces arrays whole. A patch with only nvme.lpa keeps vid and version, but a patch with
    // nvme.namespaces must give the full list.
    doc["disks"][0]["drive"].merge_patch(drive);
    return doc;
}

json ataMachine(const json& drive)
{
    json doc = json::parse(R"({
      "controllers": [{"name": "sata0", "pci": {"vendor": "2B1A", "device": "0A20"}, "service": "storahci",
                       "mode": "ahci", "personality": "inbox"}],
      "disks": [{"controller": "sata0", "stack": "ahci", "sectors": 976773168,
                 "drive": {"protocol": "ATA", "model": "ORVIK SSDGV1080GA", "serial": "ORVA00000001",
                           "firmware": "GV10", "capacityBlocks": 976773168}}]
    })");
    // The patch reaches only the drive object. Changing capacityBlocks leaves the disk's own
    // sectors at 976773168.
    doc["disks"][0]["drive"].merge_patch(drive);
    return doc;
}

std::unique_ptr<dravo::core::Device> nvmeDevice()
{
    const char* const drivePath = "\\\\.\\PHYSICALDRIVE0";
    auto device = std::make_unique<dravo::core::Device>();
    auto connection = std::make_shared<dravo::connections::path::Connection>(drivePath);
    // Opened once here, because both command paths below share this connection.
    connection->open();
    device->setAttributeString(attributes::DevicePath(), drivePath);
    // Each path is added before its command set is bound to it by name, so the name refers to a
    // path the device already holds.
    device->addCommandPath(std::make_shared<paths::scsi::msft::CommandPath>(connection));
    device->setCommandSet(dravo::core::commandset::SCSI, paths::names::SCSI_MSFT);
    device->addCommandPath(std::make_shared<paths::nvme::msft::CommandPath>(connection));
    device->setCommandSet(dravo::core::commandset::NVME, paths::names::NVME_MSFT);
    device->addProtocolIdentifier(dravo::protocol_identifiers::system::ProtocolIdentifier());
    device->addProtocolIdentifier(dravo::protocol_identifiers::nvme::ProtocolIdentifier());
    device->getCommandHistory().setLimit(1000);
    device->getProductIdentifiers().push_back(
        std::make_shared<dravo::features::product_identifiers::quarnell_ssd::ProductIdentifier>());
    return device;
}

std::shared_ptr<dravo::core::Device> scanFirst()
{
    dravo::core::DeviceManager manager;
    dravo::testsupport::configureLikeUpdater(manager);
    manager.scan();
    // The shared pointer keeps the device alive after the local manager is gone. A scan that finds
    // nothing gives null, so callers check before use.
    return manager.devices.empty() ? nullptr : manager.devices.front();
}

std::string hex(const std::vector<std::uint8_t>& bytes)
{
    std::string text;
    // Room for two hex digits and the terminating zero that snprintf writes.
    char digits[3];
    for (std::uint8_t b : bytes) {
        // The width of two keeps the leading zero: 0x0a becomes "0a", so n bytes always give 2n
        // characters.
        std::snprintf(digits, sizeof digits, "%02x", b);
        text += digits;
    }
    return text;
}

}  // namespace product_id_test
