/*
 * Describes a two-drive machine as JSON, installs it as a simulation, scans it with a device
 * manager set up like the updater's, and sends Identify requests to the devices found. The drive
 * builders produce profiles, machine() places them behind their controllers, and ScannedMachine
 * turns that document into live devices that are looked up by serial. identify() and
 * identifyData() then build a request from a CNS and a namespace identifier and run it through the
 * facade, one returning status and tree, the other the raw page.
 */
#include "tests/nvme_identify/IdentifyMachine.h"

#include <gtest/gtest.h>

#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/attributes/FeatureAttributes.h"
#include "dravo/features/identify/Identify.h"
#include "tests/support/UpdaterConfiguration.h"

namespace identifymachine {

using nlohmann::json;

// The inbox NVMe controller and the maker's.
json machineControllers()
{
    // The names nvme0 and nvme1 are the link to the disks in machine(), and each disk's stack
    // there repeats the personality given here, so both places must be changed together.
    return json::parse(R"([
      {"name": "nvme0", "pci": {"vendor": "2B1A", "device": "F1A8", "subsystem": "39002B1A", "revision": "03"},
       "service": "stornvme", "mode": "nvme", "personality": "inbox-nvme", "description": "Standard NVM Express Controller",
       "manufacturer": "Standard NVM Express Controller",
       "driver": {"version": "10.0.19041.1", "date": "2006-06-21", "provider": "System"}},
      {"name": "nvme1", "pci": {"vendor": "2B1A", "device": "F1A6", "subsystem": "39012B1A", "revision": "01"},
       "service": "vexanvme", "mode": "nvme", "personality": "vexa", "description": "Quarnell NVMe Controller",
       "manufacturer": "Orvik Corporation",
       "driver": {"version": "1.9.0.1003", "date": "2021-03-15", "provider": "Orvik Corporation"}}])");
}

json miniportDrive(const json& nvme)
{
    json drive = json::parse(R"({
      "protocol": "NVMe", "model": "ORVIK SLDZK2T0", "serial": "QN970M000011", "firmware": "QZ970A1",
      "capacityBlocks": 3907029168, "firmwareFamily": "Saldrick",
      "nvme": {"vid": "0x2B1A", "ssvid": "0x2B1A", "version": "0x00010400", "oacs": "0x008E", "maxNamespaces": 4,
               "controllerId": 1, "subsystemControllers": [1, 3],
               "namespaces": [
                 {"nsid": 1, "blocks": 2000000000, "capacityBlocks": 1900000000, "usedBlocks": 1000,
                  "eui64": "00a075013c5d0001", "nguid": "00112233445566778899aabbccddeeff",
                  "uuid": "f0e0d0c0b0a090807060504030201000", "sharedWith": [5]},
                 {"nsid": 2, "blocks": 1000000, "attached": false}],
               "primaryController": {"CNTLID": 1, "PORTID": "0x10", "CRT": 3, "VQFRT": "0x40"},
               "secondaryControllers": [{"SCID": 3, "PCID": 1, "SCS": 1, "VFN": 1, "NVQ": 4, "NVI": 4},
                                        {"SCID": 5, "PCID": 1, "VFN": 2}],
               "ctratt": "0x200",
               "uuids": ["2b1a0000000000000000000000000001", "b2bbf6874165aaaaad431bc16e581996"]}})");
    // A merge patch combines objects key by key, replaces arrays whole and removes a key whose
    // value is null. Passing an identifyFields object therefore adds to the profile, while passing
    // namespaces drops both default ones.
    drive["nvme"].merge_patch(nvme);
    return drive;
}

// Has no namespace list, identifiers or virtualization data; a test that needs them here has to
// pass them in.
json inboxDrive(const json& nvme)
{
    json drive = json::parse(R"({
      "protocol": "NVMe", "model": "ORVIK SLDZK1T0", "serial": "QN970I000012", "firmware": "QZ970A1",
      "capacityBlocks": 1953525168, "firmwareFamily": "Saldrick",
      "nvme": {"vid": "0x2B1A", "version": "0x00010400"}})");
    drive["nvme"].merge_patch(nvme);
    return drive;
}

json machine(const json& miniport, const json& inbox)
{
    json document = {{"description", "identify rendering"}, {"kernelVersion", "10.0.19041.1"},
                     {"controllers", machineControllers()}};
    // The sector counts repeat the capacityBlocks of the default profiles and are not derived from
    // the arguments, so a drive passed in with another capacity still gets these.
    document["disks"] = json::array({
        {{"controller", "nvme1"}, {"stack", "vexa"}, {"sectors", 3907029168ull}, {"drive", miniport}},
        {{"controller", "nvme0"}, {"stack", "inbox-nvme"}, {"sectors", 1953525168ull}, {"drive", inbox}},
    });
    return document;
}

// installed_ is declared before manager_, so the simulation is in place before the manager exists
// and is removed only after the manager is gone. The configuration must come before the scan,
// which works with what was configured.
ScannedMachine::ScannedMachine(const json& document) : installed_(document)
{
    dravo::testsupport::configureLikeUpdater(manager_);
    manager_.scan();
}

std::shared_ptr<dravo::core::Device> ScannedMachine::device(const std::string& serial) const
{
    for (const auto& device : manager_.devices)
        if (device->getAttributeString(dravo::core::attributes::SerialNumber()) == serial) return device;
    // Null means that the scan found no drive with this serial.
    return nullptr;
}

Rendered identify(const std::shared_ptr<dravo::core::Device>& device, std::uint8_t cns, std::optional<std::uint32_t> nsid)
{
    namespace idattrs = dravo::features::identify::attributes;
    dravo::core::AttributeCollection request;
    request.setUInt8(idattrs::ControllerNamespaceStructure(), cns);
    if (nsid) request.setUInt32(idattrs::NamespaceId(), *nsid);
    dravo::features::identify::Identify facade(device, request);
    Rendered rendered;
    rendered.status = facade.identify();
    // The tree is rendered whatever the status was, so callers can examine what a refused request
    // leaves behind.
    rendered.tree = facade.toXmlObject();
    return rendered;
}

dravo::core::Payload identifyData(const std::shared_ptr<dravo::core::Device>& device, std::uint8_t cns,
                                  std::uint32_t nsid)
{
    namespace idattrs = dravo::features::identify::attributes;
    dravo::core::AttributeCollection request;
    request.setUInt8(idattrs::ControllerNamespaceStructure(), cns);
    request.setUInt32(idattrs::NamespaceId(), nsid);
    dravo::features::identify::Identify facade(device, request);
    // The default Status stands for success. A mismatch records a failure but does not leave the
    // function, so the null check below is still needed.
    EXPECT_EQ(facade.identify(), dravo::core::Status());
    if (facade.implementation() == nullptr) return dravo::core::Payload();
    return facade.implementation()->getIdentifyData();
}

}  // namespace identifymachine
