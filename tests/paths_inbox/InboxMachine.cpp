/*
 * Builds the JSON description of a simulated machine and gives the tests short ways to reach its
 * disks and its recorded requests. A test passes the document, changed as needed, to the
 * simulator, opens a disk by its index, sends commands, and then reads back the input bytes the
 * driver was given. The index ties these steps together: a disk's place in the "disks" array is
 * also the number in its device path. Settings have to be in the document before the machine is
 * installed from it.
 */
#include "tests/paths_inbox/InboxMachine.h"

#include "dravo/core/attributes/CoreAttributes.h"

namespace inboxtest {

nlohmann::json ataDrive(const std::string& serial)
{
    return {{"protocol", "ATA"},        {"model", "Quarnell Test SSD 256GB"}, {"serial", serial},
            {"firmware", "QV01"},       {"capacityBlocks", 4096},             {"firmwareFamily", "ZKS3"}};
}

nlohmann::json scsiDrive(const std::string& serial)
{
    return {{"protocol", "SCSI"}, {"model", "Quarnell SAS SSD"}, {"serial", serial}, {"firmware", "QS01"},
            {"capacityBlocks", 4096}, {"firmwareFamily", "ZKS3"}, {"scsi", {{"vendor", "QUARNELL"}}}};
}

nlohmann::json inboxMachine(const nlohmann::json& inbox)
{
    // The order of the "disks" entries must match DiskNumber. SasDisk is 2 because the sas0 entry
    // comes third, for example, so a new disk belongs at the end.
    nlohmann::json doc = {
        {"controllers",
         {{{"name", "sata0"}, {"pci", {{"vendor", "F1A0"}, {"device", "A352"}}}, {"service", "storahci"},
           {"personality", "inbox"}, {"port", 0}},
          {{"name", "sas0"}, {"pci", {{"vendor", "F3C0"}, {"device", "0097"}}}, {"service", "lsi_sas3"},
           {"mode", "sas"}, {"personality", "inbox"}, {"port", 1}}}},
        {"disks",
         {{{"controller", "sata0"}, {"stack", "ahci"}, {"sectors", 4096}, {"drive", ataDrive("AHCI0001")}},
          {{"controller", "sata0"}, {"stack", "sat"}, {"sectors", 4096}, {"drive", ataDrive("BRDG0001")}},
          {{"controller", "sas0"}, {"stack", "sas"}, {"sectors", 4096}, {"drive", scsiDrive("SAS00001")}},
          {{"controller", "sata0"}, {"stack", "smart"}, {"sectors", 4096}, {"drive", ataDrive("SMRT0001")}}}},
    };
    for (auto& disk : doc["disks"]) disk["drive"]["inbox"] = inbox;
    return doc;
}

nlohmann::json withDiskInbox(nlohmann::json machine, size_t disk, const nlohmann::json& inbox)
{
    // Works on the by-value copy, so the caller's document is unchanged. Keys already in this
    // disk's "inbox" are overwritten and the others kept.
    machine["disks"][disk]["drive"]["inbox"].update(inbox);
    return machine;
}

std::string drivePath(size_t disk)
{
    return "\\\\.\\PHYSICALDRIVE" + std::to_string(disk);
}

std::shared_ptr<dravo::connections::path::Connection> openDisk(size_t disk)
{
    auto connection = std::make_shared<dravo::connections::path::Connection>(drivePath(disk));
    connection->open();
    return connection;
}

std::vector<std::vector<BYTE>> received(const sim::Machine& machine, DWORD code)
{
    std::vector<std::vector<BYTE>> inputs;
    // Copies the bytes out, so the result stays valid apart from the machine's own records.
    for (auto& record : sim::inbox::ioctls(machine, code)) inputs.push_back(record.input);
    return inputs;
}

std::uint64_t field(const std::vector<BYTE>& bytes, size_t offset, size_t width)
{
    return sim::inbox::getLe(bytes, offset, width);
}

dravo::core::AttributeCollection sectorSize(std::uint32_t bytes)
{
    dravo::core::AttributeCollection attributes;
    attributes.setUInt32(dravo::core::attributes::SectorSize(), bytes);
    return attributes;
}

}  // namespace inboxtest
