#include "tests/csmi/CsmiMachine.h"

#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/DeviceManager.h"
#include "platform/sim/inbox/Inbox.h"
#include "tests/support/UpdaterConfiguration.h"

namespace csmitest {

nlohmann::json memberDisk(int target, const std::string& serial, const std::string& firmware)
{
    return {{"controller", "raid0"},
            {"stack", "ahci"},
            {"address", {{"target", target}}},
            {"hidden", true},
            {"sectors", 1000215216},
            {"drive",
             {{"protocol", "ATA"},
              {"model", "ORVIK SLDZK512G"},
              {"serial", serial},
              {"firmware", firmware},
              {"capacityBlocks", 1000215216},
              {"firmwareFamily", "Saldrick"},
              {"features", {{"trim", true}}}}}};
}

nlohmann::json raidMachine(const nlohmann::json& csmi)
{
    nlohmann::json settings = {
        {"description", "Orvik RAID Storage Driver"},
        {"major", 8},
        {"minor", 1},
        {"sets",
         {{{"name", "Volume0"},
           {"type", 1},
           {"capacity", 1000000000},
           {"stripe", 128},
           {"volume", VOLUME}}}}};
    settings.merge_patch(csmi);
    return {
        {"controllers",
         {{{"name", "sata0"},
           {"pci", {{"vendor", "F1A0"}, {"device", "2822"}}},
           {"service", "storahci"},
           {"personality", "inbox"},
           {"port", 0}},
          {{"name", "raid0"},
           {"pci", {{"vendor", "2B1A"}, {"device", "28C0"}}},
           {"service", "orvraid"},
           {"mode", "raid"},
           {"personality", "csmi"},
           {"manufacturer", "Orvik Corporation"},
           {"driver", {{"version", "8.1.0.1000"}, {"provider", "Orvik Corporation"}}},
           {"port", RAID_PORT},
           {"settings", {{"csmi", settings}}}}}},
        {"disks",
         {{{"controller", "sata0"},
           {"stack", "ahci"},
           {"sectors", 468862128},
           {"drive",
            {{"protocol", "ATA"},
             {"model", "KESTREL K2 SSD 240GB"},
             {"serial", "K2X000000005"},
             {"firmware", "K2.1"},
             {"capacityBlocks", 468862128}}}},
          memberDisk(0, "QN545R000001"),
          memberDisk(1, "QN545R000002"),
          {{"controller", "raid0"},
           {"stack", "csmi-volume"},
           {"address", {{"target", 5}}},
           {"members", {MEMBER_A, MEMBER_B}},
           {"sectors", 1000000000},
           {"drive",
            {{"protocol", "SCSI"}, {"vendor", "ORVIK"}, {"model", "RAID1 Volume"}, {"serial", "Volume0"},
             {"firmware", "1.0"}, {"capacityBlocks", 1000000000}}}}}}};
}

nlohmann::json chipsetRaidMachine(const nlohmann::json& memberProfile, const std::string& service)
{
    auto doc = raidMachine();
    auto& raid = doc["controllers"][1];
    raid["service"] = service;
    raid["personality"] = "qurx";
    raid["driver"]["version"] = "17.11.0.1000";
    raid.erase("settings");
    const auto blocks = memberProfile.value("capacityBlocks", 2097152ull);
    doc["disks"] = {doc["disks"][0],
                    {{"controller", "raid0"},
                     {"stack", "qurx"},
                     {"address", {{"target", QURX_MEMBER_TARGET}}},
                     {"hidden", true},
                     {"sectors", blocks},
                     {"drive", memberProfile}},
                    {{"controller", "raid0"},
                     {"stack", "qurx"},
                     {"address", {{"target", 5}}},
                     {"members", {QURX_MEMBER}},
                     {"sectors", blocks},
                     {"drive",
                      {{"protocol", "SCSI"}, {"vendor", "ORVIK"}, {"model", "RAID0 Volume"}, {"serial", "NvVolume0"},
                       {"firmware", "1.0"}, {"capacityBlocks", blocks}}}}};
    return doc;
}

dravo::core::DeviceList scanLikeUpdater()
{
    dravo::core::DeviceManager manager;
    dravo::testsupport::configureLikeUpdater(manager);
    manager.scan();
    return manager.devices;
}

std::shared_ptr<dravo::core::Device> byPath(const dravo::core::DeviceList& devices, const std::string& path)
{
    for (const auto& d : devices) {
        if (d->getAttributeString(dravo::core::attributes::DevicePath()) == path) return d;
    }
    return nullptr;
}

std::vector<CsmiRequest> csmiRequests(int port)
{
    std::vector<CsmiRequest> found;
    for (const auto& record : sim::inbox::ioctls(*sim::current(), 0x0004D008)) {
        if (record.target != "port" + std::to_string(port) || record.input.size() < 28) continue;
        CsmiRequest r;
        r.signature.assign(reinterpret_cast<const char*>(record.input.data()) + 4, 7);
        r.controlCode = record.input[16] | (record.input[17] << 8);
        r.bytes = record.input;
        found.push_back(std::move(r));
    }
    return found;
}

}  // namespace csmitest
