/*
 * Builds JSON descriptions of machines with a simulated LSI adapter, makes connections to the
 * simulated library, and turns the machine's text journal back into typed requests. A test
 * installs a machine from one of the descriptions, runs the code under test against it, and then
 * reads from the journal what the library was really asked. The journal belongs to the machine and
 * nothing is kept here, so results cover all that was recorded since it was last cleared.
 */
#include "tests/lsi/LsiRig.h"

#include <sstream>

#include "dravo/connections/win/connection_dll_win/Connection_DLL_Win.h"
#include "dravo/core/attributes/CoreAttributes.h"

namespace lsitest {

namespace {

// Two digits make one byte, so "0a1F" gives 0x0A and 0x1F. An odd last digit is dropped and empty
// text gives no bytes.
std::vector<std::uint8_t> fromHex(const std::string& text)
{
    std::vector<std::uint8_t> bytes;
    // Written as i + 1 < size because size() - 1 would wrap round to a huge number for empty text.
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

// Takes the text between "key=" and the next blank: for the key "size", "size=4324 rc=0" gives
// "4324". A missing key gives an empty string, on which the number conversions in requests()
// throw.
std::string valueOf(const std::string& detail, const std::string& key)
{
    const std::size_t at = detail.find(key + "=");
    if (at == std::string::npos) return {};
    const std::size_t start = at + key.size() + 1;
    // For the last value find() returns npos; the length is then far too large and substr() cuts
    // it at the end of the text.
    return detail.substr(start, detail.find(' ', start) - start);
}

}  // namespace

nlohmann::json ataDrive(const std::string& serial)
{
    return {{"protocol", "ATA"}, {"model", "ORVIK SLDZK512G"}, {"serial", serial}, {"firmware", "ZKS2"},
            {"capacityBlocks", 1000215216}, {"firmwareFamily", "Saldrick"}};
}

nlohmann::json nvmeDrive(const std::string& serial)
{
    return {{"protocol", "NVMe"}, {"model", "ORVIK SLDZK1T0"}, {"serial", serial}, {"firmware", "ZKS1"},
            {"capacityBlocks", 1953525168}, {"firmwareFamily", "Saldrick"}};
}

nlohmann::json scsiDrive(const std::string& serial)
{
    return {{"protocol", "SCSI"}, {"model", "ORVIK SAS SSD"}, {"serial", serial}, {"firmware", "ZKS1"},
            {"capacityBlocks", 4096}, {"firmwareFamily", "Saldrick"}, {"scsi", {{"vendor", "ORVIK"}}}};
}

nlohmann::json lsiMachine()
{
    // The order of the physical records matters: tests expect devices in this order and reach the
    // NVMe drive as physical[2].
    return {{"lsiAdapter",
             {{"controllers",
               {{{"id", 3},
                 {"driver",
                  {{"signature", "ORVSAS"}, {"osName", "Windows"}, {"osVersion", "10.0"}, {"name", "orvsas3"},
                   {"version", "7.705.16.00"}, {"releaseDate", "2026-03-01"}}},
                 {"physical",
                  {{{"deviceId", AtaDevice}, {"drive", ataDrive("QN545L000012")}},
                   {{"deviceId", EnclosureDevice}, {"type", 5}},
                   {{"deviceId", NvmeDevice}, {"drive", nvmeDrive("QN760L000014")}},
                   {{"deviceId", ScsiDevice}, {"drive", scsiDrive("QS100L0000150000SAS1")}}}}}}}}}};
}

// Works on its own copy of the machine and replaces a fault list that is already there.
nlohmann::json withFaults(nlohmann::json machine, const nlohmann::json& faults)
{
    machine["lsiAdapter"]["faults"] = faults;
    return machine;
}

std::shared_ptr<dravo::connections::common::lsi::Connection> connect(const std::string& library, bool open)
{
    auto connection = std::make_shared<dravo::connections::common::lsi::Connection>(
        std::make_shared<dravo::connections::dll::Connection>(library));
    // Left unopened, the connection has no library routine to call, which is the state some tests
    // need.
    if (open) connection->open();
    return connection;
}

dravo::core::AttributeCollection address(std::uint32_t controller, std::uint16_t device)
{
    dravo::core::AttributeCollection attributes;
    attributes.setUInt32(dravo::core::attributes::LSIControllerId(), controller);
    attributes.setUInt16(dravo::core::attributes::LSIDeviceId(), device);
    return attributes;
}

// Reads a little-endian number: the bytes E4 10 give 0x10E4, which is 4324. Bytes past the
// recorded part of the block count as 0, and width may be at most 8.
std::uint64_t Request::field(std::size_t offset, std::size_t width) const
{
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width && offset + i < block.size(); ++i) {
        // Widened before the shift, since shifting an int by 32 bits or more is undefined.
        value |= static_cast<std::uint64_t>(block[offset + i]) << (8 * i);
    }
    return value;
}

std::vector<Request> requests(const sim::Machine& machine)
{
    std::vector<Request> found;
    for (const auto& entry : machine.journal()) {
        if (entry.action != "lsi.request") continue;
        Request r;
        std::istringstream target(entry.target);
        std::string part;
        while (target >> part) {
            if (part.rfind("type=", 0) == 0) r.type = std::stoul(part.substr(5));
            if (part.rfind("command=", 0) == 0) r.command = std::stoul(part.substr(8));
        }
        r.controller = static_cast<std::uint32_t>(std::stoul(valueOf(entry.detail, "controller")));
        r.device = std::stoul(valueOf(entry.detail, "device"));
        r.target = std::stoul(valueOf(entry.detail, "target"));
        r.size = static_cast<std::uint32_t>(std::stoul(valueOf(entry.detail, "size")));
        // Read as signed, because a fault can set a negative return code.
        r.returnCode = std::stoi(valueOf(entry.detail, "rc"));
        r.record = fromHex(valueOf(entry.detail, "record"));
        r.block = fromHex(valueOf(entry.detail, "block"));
        found.push_back(r);
    }
    return found;
}

std::size_t libraryLoads(const sim::Machine& machine)
{
    std::size_t loads = 0;
    for (const auto& entry : machine.journal()) {
        // Matches part of the file name, so loads of other libraries are not counted.
        if (entry.action == "library.load" && entry.target.find("LSI.AdapterAPI") != std::string::npos) ++loads;
    }
    return loads;
}

}  // namespace lsitest
