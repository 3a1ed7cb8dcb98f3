#include "fuzz/drive_answers/Rigs.h"

#include <memory>
#include <vector>

#include "dravo/command_paths/CommandPathNames.h"
#include "dravo/command_paths/win/ata/command_path_ata_msft/CommandPath_ATA_MSFT.h"
#include "dravo/command_paths/win/ata/command_path_ata_scsi_msft/CommandPath_ATA_SCSI_MSFT.h"
#include "dravo/command_paths/win/ata/command_path_smart_msft/CommandPath_SMART_MSFT.h"
#include "dravo/command_paths/win/generic_ioctl/command_path_generic_ioctl/CommandPath_Generic_IOCTL.h"
#include "dravo/command_paths/win/nvme/command_path_nvme_msft/CommandPath_NVME_MSFT.h"
#include "dravo/command_paths/win/nvme/command_path_nvme_msft_8_1/CommandPath_NVME_MSFT_8_1.h"
#include "dravo/command_paths/win/scsi/command_path_scsi_msft/CommandPath_SCSI_MSFT.h"
#include "dravo/commands/ata/Command.h"
#include "dravo/commands/generic_ioctl/Command.h"
#include "dravo/commands/nvme/Command.h"
#include "dravo/connections/win/connection_path/Connection_Path.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/CommandSet.h"
#include "dravo/core/device/Device.h"
#include "dravo/protocol_identifiers/protocol_identifier_ata/ProtocolIdentifier_ATA.h"
#include "dravo/protocol_identifiers/protocol_identifier_nvme/ProtocolIdentifier_NVME.h"
#include "dravo/protocol_identifiers/protocol_identifier_scsi/ProtocolIdentifier_SCSI.h"
#include "dravo/protocol_identifiers/win/protocol_identifier_system/ProtocolIdentifier_System.h"

namespace fuzzdrive {

namespace {

namespace attrs = dravo::core::attributes;
namespace commandset = dravo::core::commandset;
namespace names = dravo::command_paths::names;
namespace paths = dravo::command_paths;
namespace identifiers = dravo::protocol_identifiers;
using dravo::core::Device;
using dravo::core::Payload;
using Json = nlohmann::json;

std::shared_ptr<dravo::connections::path::Connection> opened(const char* path) {
    auto connection = std::make_shared<dravo::connections::path::Connection>(path);
    connection->open();
    return connection;
}

Json ataDrive() {
    return {{"protocol", "ATA"},  {"model", "ORVIK Vantage SATA 512GB"}, {"serial", "ORV0000A1"},
            {"firmware", "VS01"}, {"capacityBlocks", 4096},              {"firmwareFamily", "Vantage"}};
}

Json oneDisk(const Json& controller, const std::string& stack, const Json& drive) {
    return {{"controllers", Json::array({controller})},
            {"disks", Json::array({{{"controller", controller["name"]}, {"stack", stack}, {"sectors", 4096},
                                    {"drive", drive}}})}};
}

Json sata() {
    return {{"name", "sata0"}, {"pci", {{"vendor", "F1A0"}, {"device", "A352"}}}, {"service", "storahci"},
            {"personality", "inbox"}, {"port", 0}};
}

std::string codeOf(const dravo::core::CommandResult& result) { return " " + std::to_string(result.status.code); }

std::string runNvme(Device& device) {
    dravo::commands::nvme::GetLogPage health;
    health.submissionEntry.nsid = 0xFFFFFFFF;
    health.submissionEntry.cdw10 = 0x02 | (127u << 16);  // SMART / health, 512 bytes
    health.transferBytes = 512;
    std::string codes = codeOf(device.sendCommand(health));
    dravo::commands::nvme::VUReadCommand vendor;
    vendor.setNumberOfDwords(128);
    return codes + codeOf(device.sendCommand(vendor));
}

std::string runNvme81(const std::shared_ptr<dravo::connections::path::Connection>& port, Device& device) {
    paths::nvme::msft_8_1::CommandPath path(port);
    std::string codes = path.test(device.getAttributes()) ? " test" : " no-test";
    dravo::commands::nvme::FirmwareImageDownload download;
    download.transferBytes = 512;
    download.submissionEntry.cdw10 = 512 / 4 - 1;
    codes += codeOf(path.sendCommand(download, Payload(std::vector<uint8_t>(512, 0xA5).data(), 512), device.getAttributes()));
    dravo::commands::nvme::FirmwareCommit commit;
    commit.submissionEntry.cdw10 = 1;
    commit.setCommitAction(3);
    return codes + codeOf(path.sendCommand(commit, Payload(), device.getAttributes()));
}

}  // namespace

const char* nameOf(Rig rig) {
    static const char* const names[] = {"ata_msft", "ata_scsi_msft", "smart_msft", "scsi_msft",
                                        "nvme_msft", "nvme_msft_8_1", "generic_ioctl"};
    return names[static_cast<int>(rig)];
}

Json machineFor(Rig rig) {
    switch (rig) {
    case Rig::AtaMsft: return oneDisk(sata(), "ahci", ataDrive());
    case Rig::AtaScsiMsft: return oneDisk(sata(), "sat", ataDrive());
    case Rig::SmartMsft: return oneDisk(sata(), "smart", ataDrive());
    case Rig::ScsiMsft:
        return oneDisk({{"name", "sas0"}, {"pci", {{"vendor", "F3C0"}, {"device", "0097"}}}, {"service", "lsi_sas3"},
                        {"mode", "sas"}, {"personality", "inbox"}, {"port", 0}},
                       "sas",
                       {{"protocol", "SCSI"}, {"model", "ORVIK Vantage SAS"}, {"serial", "ORV0000S1"},
                        {"firmware", "VA01"}, {"capacityBlocks", 4096}, {"firmwareFamily", "Vantage"},
                        {"scsi", {{"vendor", "ORVIK"}}}});
    default:
        return oneDisk({{"name", "nvme0"}, {"pci", {{"vendor", "2B1A"}, {"device", "5A10"}}}, {"service", "stornvme"},
                        {"mode", "nvme"}, {"personality", "inbox-nvme"}, {"port", 0}},
                       "inbox-nvme",
                       {{"protocol", "NVMe"}, {"model", "ORVIK Vantage NVMe 1TB"}, {"serial", "ORV0000N1"},
                        {"firmware", "VN01"}, {"firmwareFamily", "Vantage"},
                        {"nvme", {{"vid", "0x2B1A"}, {"lpa", 1}, {"frmw", {{"slots", 2}}},
                                  {"vendorCommands", {{"0xC2", {{"data", "A5A5"}, {"dw0", 7}}}}}}}});
    }
}

std::string run(Rig rig) {
    auto disk = opened(DISK_PATH);
    Device device;
    device.setAttributeString(attrs::DevicePath(), DISK_PATH);
    device.addProtocolIdentifier(identifiers::system::ProtocolIdentifier());
    switch (rig) {
    case Rig::AtaMsft:
        device.addCommandPath(std::make_shared<paths::ata::msft::CommandPath>(disk));
        device.setCommandSet(commandset::ATA, names::ATA_MSFT);
        device.addProtocolIdentifier(identifiers::ata::ProtocolIdentifier());
        break;
    case Rig::AtaScsiMsft:
        device.addCommandPath(std::make_shared<paths::ata::scsi_msft::CommandPath>(disk));
        device.setCommandSet(commandset::ATA, names::ATA_SCSI_MSFT);
        device.addProtocolIdentifier(identifiers::ata::ProtocolIdentifier());
        break;
    case Rig::SmartMsft:
        device.addCommandPath(std::make_shared<paths::smart::msft::CommandPath>(disk));
        device.setCommandSet(commandset::SMART, names::SMART_MSFT);
        device.addProtocolIdentifier(identifiers::ata::ProtocolIdentifier());
        break;
    case Rig::ScsiMsft:
        device.addCommandPath(std::make_shared<paths::scsi::msft::CommandPath>(disk));
        device.setCommandSet(commandset::SCSI, names::SCSI_MSFT);
        device.addProtocolIdentifier(identifiers::scsi::ProtocolIdentifier());
        break;
    default:
        device.addCommandPath(std::make_shared<paths::scsi::msft::CommandPath>(disk));
        device.setCommandSet(commandset::SCSI, names::SCSI_MSFT);
        device.addCommandPath(std::make_shared<paths::nvme::msft::CommandPath>(disk));
        device.setCommandSet(commandset::NVME, names::NVME_MSFT);
        device.addProtocolIdentifier(identifiers::nvme::ProtocolIdentifier());
        break;
    }
    const auto identified = device.identify();
    std::string summary = "identify " + std::to_string(identified.code) + ": " +
                          device.getAttributeString(attrs::ModelNumber()) + " / " +
                          device.getAttributeString(attrs::SerialNumber()) + " / " +
                          device.getAttributeString(attrs::Firmware()) + " / sector " +
                          std::to_string(device.getAttributeUInt32(attrs::SectorSize())) + "; commands";
    switch (rig) {
    case Rig::AtaMsft:
    case Rig::AtaScsiMsft: return summary + codeOf(device.sendCommand(dravo::commands::ata::SMARTReadData()));
    case Rig::SmartMsft: return summary + codeOf(device.sendCommand(dravo::commands::smart::SMARTReadData()));
    case Rig::NvmeMsft: return summary + runNvme(device);
    case Rig::NvmeMsft81: return summary + runNvme81(opened(PORT_PATH), device);
    case Rig::GenericIoctl:
        paths::generic_ioctl::CommandPath::addConnection(device, paths::generic_ioctl::HandleType::Scsi,
                                                         opened(PORT_PATH));
        return summary + codeOf(device.sendCommand(dravo::commands::generic_ioctl::OFANVMeReset()));
    default: return summary;
    }
}

}  // namespace fuzzdrive
