/*
 * Builds the json for a simulated NVMe drive and its machine, then wires a device to it. The drive
 * json nests inside the machine json, and the rig installs that machine before opening the port,
 * since the members are set up before the constructor body runs.
 */
#include "tests/features/NvmeRig.h"

#include "dravo/command_paths/win/nvme/command_path_nvme_msft/CommandPath_NVME_MSFT.h"
#include "dravo/connections/win/connection_path/Connection_Path.h"
#include "dravo/core/attributes/CoreAttributes.h"

namespace featuretest {

using nlohmann::json;

json nvmeDrive(std::uint64_t blocks, std::uint32_t sectorSize, const json& vendor, const json& nvme)
{
    json drive = {{"protocol", "NVMe"},       {"model", "ORVIK QN760 NVMe 1TB"}, {"serial", "QN760T000001"},
                  {"firmware", "QN20"},       {"capacityBlocks", blocks},        {"logicalSectorSize", sectorSize},
                  {"firmwareFamily", "QN760"}, {"nvme", {{"vendor", vendor}}}};
    // A merge patch joins nested objects, so a "vendor" in nvme adds to the one above, and a null
    // value removes its key.
    drive["nvme"].merge_patch(nvme);
    return drive;
}

json nvmeMachine(const json& drive)
{
    return {{"controllers",
             {{{"name", "nvme0"}, {"pci", {{"vendor", "2B1A"}, {"device", "5011"}}}, {"service", "stornvme"},
               {"mode", "nvme"}, {"personality", "inbox-nvme"}}}},
            {"disks",
             {{{"controller", "nvme0"},
               {"stack", "inbox-nvme"},
               {"sectors", drive.value("capacityBlocks", 0)},
               {"sectorSize", drive.value("logicalSectorSize", 512)},
               {"drive", drive}}}}};
}

NvmeRig::NvmeRig(const json& document) : machine(document), device(std::make_shared<dravo::core::Device>())
{
    namespace attrs = dravo::core::attributes;
    device->setAttributeString(attrs::DevicePath(), "\\\\.\\PHYSICALDRIVE0");
    device->setAttributeBoolean(attrs::Quarnell(), true);
    device->setAttributeBoolean(attrs::QuarnellNVMe(), true);
    device->setAttributeBoolean(attrs::IsCommandPathNVMeMSFT(), true);
    auto port = std::make_shared<dravo::connections::path::Connection>("\\\\.\\SCSI0:");
    // The port is opened before the command path is built on it.
    port->open();
    auto path = std::make_shared<dravo::command_paths::nvme::msft::CommandPath>(port);
    device->addCommandPath(path);
    // Maps the command set by name to the path just added.
    device->setCommandSet("NVME", path->getName());
}

}  // namespace featuretest
