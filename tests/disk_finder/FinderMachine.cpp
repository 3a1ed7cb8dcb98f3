/*
 * Builds JSON descriptions of simulated machines, runs the disk-drive finder over them and turns
 * the results into plain strings that tests can compare. The builders nest: a drive object goes
 * into a disk object, and the disks go into a machine together with two fixed controllers and a
 * list of faults. A test installs such a machine before it calls scan, then reads attributes from
 * the returned devices or asks for the requests that one disk's driver received. That last step
 * works from the simulator's own request record, so it shows which transports were tried,
 * including those that gave no device attribute.
 */
#include "tests/disk_finder/FinderMachine.h"

#include <cstdio>

#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/Device.h"
#include "platform/sim/inbox/Inbox.h"

namespace findertest {

namespace {

// Control codes as the drivers receive them, and the request fields read here.
constexpr DWORD kAtaPassThrough = 0x4D030;
constexpr DWORD kScsiPassThrough = 0x4D014;
constexpr DWORD kSmartSend = 0x7C084;
constexpr DWORD kSmartReceive = 0x7C088;
constexpr size_t kAtaCommandRegister = 40 + 6;  // CurrentTaskFile, then its command byte
constexpr size_t kSmartCommandRegister = 4 + 6;  // irDriveRegs, then its command byte

std::string hexByte(unsigned value)
{
    // Room for two digits and the terminator. The mask keeps a larger value to two digits: 0x1EC
    // gives "EC".
    char text[3];
    std::snprintf(text, sizeof text, "%02X", value & 0xFF);
    return text;
}

}  // namespace

nlohmann::json ataDrive(const std::string& serial, const std::string& firmware)
{
    return {{"protocol", "ATA"}, {"model", "Quarnell Test SSD 256GB"}, {"serial", serial},
            {"firmware", firmware}, {"capacityBlocks", 4096}, {"firmwareFamily", "ZKS3"}};
}

nlohmann::json scsiDrive(const std::string& serial)
{
    return {{"protocol", "SCSI"}, {"model", "Quarnell SAS SSD"}, {"serial", serial}, {"firmware", "QS01"},
            {"capacityBlocks", 4096}, {"firmwareFamily", "ZKS3"}, {"scsi", {{"vendor", "QUARNELL"}}}};
}

nlohmann::json controllers()
{
    return {{{"name", "sata0"}, {"pci", {{"vendor", "F1A0"}, {"device", "A352"}}}, {"service", "storahci"},
             {"personality", "inbox"}, {"port", 0}},
            {{"name", "sas0"}, {"pci", {{"vendor", "F3C0"}, {"device", "0097"}}}, {"service", "lsi_sas3"},
             {"mode", "sas"}, {"personality", "inbox"}, {"port", 1}}};
}

nlohmann::json machineWith(const std::vector<nlohmann::json>& disks, const std::vector<nlohmann::json>& faults)
{
    return {{"controllers", controllers()}, {"disks", nlohmann::json(disks)}, {"faults", nlohmann::json::array_t(faults.begin(), faults.end())}};
}

nlohmann::json ahciDisk(const std::string& serial, const nlohmann::json& extra)
{
    nlohmann::json disk = {{"controller", "sata0"}, {"stack", "ahci"}, {"sectors", 4096}, {"drive", ataDrive(serial)}};
    // update replaces whole top-level keys and does not merge nested objects. An extra that holds
    // "drive" therefore drops the drive built above; to change one field of it, edit disk["drive"]
    // afterwards.
    disk.update(extra);
    return disk;
}

dravo::core::DeviceList scan(dravo::device_finders::disk_drives::DeviceFinder& finder)
{
    dravo::core::DeviceList devices;
    finder.scan(devices);
    return devices;
}

std::vector<std::string> pnpStrings(const dravo::core::DeviceList& devices)
{
    std::vector<std::string> out;
    for (const auto& d : devices) out.push_back(d->getAttributeString(dravo::core::attributes::PNPString()));
    return out;
}

std::vector<std::string> devicePaths(const dravo::core::DeviceList& devices)
{
    std::vector<std::string> out;
    for (const auto& d : devices) out.push_back(d->getAttributeString(dravo::core::attributes::DevicePath()));
    return out;
}

std::vector<std::string> transportsSeen(const sim::Machine& machine, size_t disk)
{
    std::vector<std::string> seen;
    for (const auto& r : sim::inbox::ioctls(machine)) {
        if (r.target != "disk" + std::to_string(disk)) continue;
        // A request shorter than the offset reads as 0, so a truncated one shows up as "ata:00"
        // and nothing is read beyond its input.
        auto byte = [&r](size_t at) { return at < r.input.size() ? unsigned(r.input[at]) : 0u; };
        if (r.code == kAtaPassThrough) {
            seen.push_back("ata:" + hexByte(byte(kAtaCommandRegister)));
        } else if (r.code == kScsiPassThrough) {
            size_t cdb = sim::inbox::sptd::Cdb;
            unsigned op = byte(cdb);
            // The two ATA PASS-THROUGH forms keep the ATA command in different places: byte 14 of
            // the 16-byte CDB (0x85), byte 9 of the 12-byte one (0xA1). A 0x85 CDB with 0xE5 in
            // byte 14 gives "sat:E5".
            if (op == 0x85) seen.push_back("sat:" + hexByte(byte(cdb + 14)));
            else if (op == 0xA1) seen.push_back("sat:" + hexByte(byte(cdb + 9)));
            else seen.push_back("scsi:" + hexByte(op));
        } else if (r.code == kSmartSend || r.code == kSmartReceive) {
            seen.push_back("smart:" + hexByte(byte(kSmartCommandRegister)));
        }
    }
    // Requests with other control codes leave no entry, so an empty result means no pass-through
    // or SMART request, not an idle driver.
    return seen;
}

}  // namespace findertest
