/*
 * Builds the JSON description of a simulated machine from small pieces and the device objects that
 * stand for disks found earlier. Controllers and disks are separate lists joined by the
 * controller's name, so a disk must carry the name of a controller in the same document. Callers
 * change the returned JSON, for instance its mode, path or faults, before installing it. A
 * separate helper trims captured log lines so that tests can compare plain message text.
 */
#include "tests/nvme_finder/NvmeFinderMachine.h"

#include "dravo/core/attributes/CoreAttributes.h"

namespace nvmefindertest {

namespace attrs = dravo::core::attributes;

nlohmann::json controller(const std::string& name, const std::string& personality, int port, const std::string& service)
{
    // The mode starts as "nvme"; tests of the RAID driver overwrite it with "raid".
    return {{"name", name},
            {"pci", {{"vendor", "2B1A"}, {"device", "A860"}}},
            {"service", service},
            {"mode", "nvme"},
            {"personality", personality},
            {"port", port},
            {"driver", {{"version", "1.9.0.1003"}, {"provider", "Orvik Corporation"}, {"manufacturer", "Orvik Corporation"}}}};
}

nlohmann::json nvmeDisk(const std::string& controller, const std::string& stack, int target, const std::string& serial)
{
    return {{"controller", controller},
            {"stack", stack},
            {"address", {{"path", 0}, {"target", target}, {"lun", 0}}},
            {"sectors", 2097152},
            {"drive",
             {{"protocol", "NVMe"}, {"model", "ORVIK QN860 NVMe 2TB"}, {"serial", serial}, {"firmware", "QN30"},
              {"firmwareFamily", "QN860"}}}};
}

nlohmann::json machine(const std::vector<nlohmann::json>& controllers, const std::vector<nlohmann::json>& disks)
{
    return {{"controllers", controllers}, {"disks", disks}};
}

std::shared_ptr<dravo::core::Device> foundDisk(int number, int port, int target)
{
    auto device = std::make_shared<dravo::core::Device>();
    device->setAttributeString(attrs::DevicePath(), "\\\\.\\PHYSICALDRIVE" + std::to_string(number));
    // A port of -1 wraps to FFFFFFFFh, which tests use for a disk whose port is not known.
    device->setAttributeUInt32(attrs::SCSIPortNumber(), static_cast<std::uint32_t>(port));
    device->setAttributeUInt32(attrs::PathID(), 0);
    device->setAttributeUInt32(attrs::TargetID(), static_cast<std::uint32_t>(target));
    device->setAttributeUInt32(attrs::Lun(), 0);
    return device;
}

std::vector<std::string> messages(const std::vector<std::string>& all)
{
    std::vector<std::string> kept;
    for (const auto& m : all) {
        // The trace lines are dropped before the prefix is cut, so an exact comparison of the list
        // sees only real messages.
        if (m.find(": Entering") != std::string::npos || m.find(": Exiting") != std::string::npos) continue;
        // Records begin with their source: "File.cpp(12) function: ".
        const auto source = m.find(") ");
        // The colon is searched from the closing bracket onwards, so one in the file part cannot
        // end the prefix early. "File.cpp(12) scan: Done" becomes "Done", and a line without such
        // a prefix is kept whole.
        const auto colon = source == std::string::npos ? source : m.find(": ", source);
        kept.push_back(colon == std::string::npos ? m : m.substr(colon + 2));
    }
    return kept;
}

}  // namespace nvmefindertest
