#include "tests/nvme_namespaces/NamespaceRig.h"

#include <cstring>

#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/features/identify/NVMeIdentify.h"
#include "tests/nvme_identify/IdentifyMachine.h"
#include "tests/support/UpdaterConfiguration.h"

namespace nstest {

using identifymachine::identifyData;
using nlohmann::json;
namespace attrs = dravo::core::attributes;

json namespaceDrive(const std::string& serial, const json& nvme)
{
    json drive = featuretest::nvmeDrive(2000000, 512, json::object(),
                                        {{"vid", "0x2B1A"}, {"ssvid", "0x2B1A"}, {"oacs", "0x000E"},
                                         {"maxNamespaces", 4}, {"totalCapacityBytes", TOTAL_BYTES},
                                         {"namespaces", {{{"nsid", 1}, {"blocks", 1000000}}}}});
    drive["model"] = "ORVIK SLDZK2T0";
    drive["serial"] = serial;
    drive["firmware"] = "QZ970A1";
    drive["firmwareFamily"] = "Saldrick";
    drive["nvme"].merge_patch(nvme);
    return drive;
}

json inboxMachine(bool windowsPe, const json& drivePatch)
{
    json drive = namespaceDrive(INBOX_SERIAL);
    drive.merge_patch(drivePatch);
    json machine = featuretest::nvmeMachine(drive);
    if (windowsPe) machine["registry"] = {{WINPE_KEY, json::object()}};
    return machine;
}

InboxRig::InboxRig(bool windowsPe, const json& drivePatch) : featuretest::NvmeRig(inboxMachine(windowsPe, drivePatch))
{
    device->setAttributeBoolean(attrs::NamespaceManagementSupported(), true);
    device->setAttributeUInt16(attrs::NVMeControllerID(), 1);
}

json scannedMachine(const json& miniportNvme, bool windowsPe)
{
    json document = {{"description", "namespace management"},
                     {"kernelVersion", "10.0.19041.1"},
                     {"controllers", identifymachine::machineControllers()}};
    document["disks"] = json::array({
        {{"controller", "nvme1"}, {"stack", "vexa"}, {"sectors", 2000000}, {"drive", namespaceDrive(MINIPORT_SERIAL, miniportNvme)}},
        {{"controller", "nvme0"}, {"stack", "inbox-nvme"}, {"sectors", 2000000}, {"drive", namespaceDrive(INBOX_SERIAL)}},
    });
    if (windowsPe) document["registry"] = {{WINPE_KEY, json::object()}};
    return document;
}

ScannedMachine::ScannedMachine(const json& document) : installed_(document)
{
    dravo::testsupport::configureLikeUpdater(manager_);
    manager_.scan();
}

ScannedMachine::ScannedMachine(std::shared_ptr<sim::Machine> machine) : installed_(std::move(machine))
{
    dravo::testsupport::configureLikeUpdater(manager_);
    manager_.scan();
}

std::shared_ptr<dravo::core::Device> ScannedMachine::device(const std::string& serial) const
{
    for (const auto& device : manager_.devices)
        if (device->getAttributeString(attrs::SerialNumber()) == serial) return device;
    return nullptr;
}

std::vector<std::uint32_t> allocatedNamespaces(const std::shared_ptr<dravo::core::Device>& device)
{
    std::vector<std::uint32_t> list;
    EXPECT_EQ(dravo::features::identify::nvme::getActiveNamespacesList(device, list), dravo::core::Status());
    return list;
}

namespace {

std::uint64_t le64(const dravo::core::Payload& data, std::uint32_t offset)
{
    std::uint64_t value = 0;
    if (data.data() != nullptr && data.size() >= offset + 8) std::memcpy(&value, data.data() + offset, 8);
    return value;
}

}  // namespace

std::uint64_t unallocatedCapacity(const std::shared_ptr<dravo::core::Device>& device)
{
    return le64(identifyData(device, 0x01, 0), 296);
}

std::uint64_t namespaceSize(const std::shared_ptr<dravo::core::Device>& device, std::uint32_t nsid)
{
    return le64(identifyData(device, 0x00, nsid), 0);
}

}  // namespace nstest
