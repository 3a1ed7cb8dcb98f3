// The NVMe features job's machine: two of the maker's NVMe drives, each behind the maker's
// miniport driver on a controller of its own, the second one built as a cloud SSD (the OCP
// features). What reached each drive is read back from the driver's journal.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/sim/Sim.h"
#include "platform/sim/nvme_miniport/NvmeMiniport.h"

namespace nvmefeatures_rig {

inline constexpr char PLAIN_SERIAL[] = "QN860C000201";
inline constexpr char OCP_SERIAL[] = "QN860C000202";

inline nlohmann::json vexaController(const std::string& name, const std::string& device)
{
    return {{"name", name},
            {"pci", {{"vendor", "2B1A"}, {"device", device}, {"subsystem", "39012B1A"}, {"revision", "01"}}},
            {"service", "vexanvme"},
            {"mode", "nvme"},
            {"personality", "vexa"},
            {"description", "Quarnell NVMe Controller"},
            {"manufacturer", "Orvik Corporation"},
            {"driver", {{"version", "1.9.0.1003"}, {"date", "2021-03-15"}, {"provider", "Orvik Corporation"}}}};
}

// One of the maker's NVMe products (Pasquor), the maker's vendor features answered (C2h the
// native maximum), the timestamp and Select
// offered; `nvme` is merged over that, `faults` become the drive's.
inline nlohmann::json drive(const std::string& serial, const nlohmann::json& nvme = nlohmann::json::object(),
                            const nlohmann::json& faults = nlohmann::json::array())
{
    nlohmann::json profile = {{"protocol", "NVMe"},
                              {"model", "ORVIK PSQ0202512G"},
                              {"serial", serial},
                              {"firmware", "ZKS1"},
                              {"capacityBlocks", 1953525168ull},
                              {"firmwareFamily", "Saldrick"},
                              {"nvme",
                               {{"vendor", {{"nativeMaxLba", 1953525167ull}}},
                                {"oncs", "0x0054"},
                                {"marketingName", "Orvik Quarnell 760 NVMe SSD"}}}};
    profile["nvme"].merge_patch(nvme);
    if (!faults.empty()) profile["faults"] = faults;
    return profile;
}

inline nlohmann::json machine(const nlohmann::json& plainFaults = nlohmann::json::array(),
                              const nlohmann::json& ocpFaults = nlohmann::json::array())
{
    nlohmann::json document = {{"description", "NVMe features job"},
                               {"kernelVersion", "10.0.19041.1"},
                               {"controllers", {vexaController("nvme1", "F1A6"), vexaController("nvme2", "F1A7")}}};
    document["disks"] = {
        {{"controller", "nvme1"}, {"stack", "vexa"}, {"sectors", 1953525168ull},
         {"drive", drive(PLAIN_SERIAL, nlohmann::json::object(), plainFaults)}},
        {{"controller", "nvme2"}, {"stack", "vexa"}, {"sectors", 1953525168ull},
         {"drive", drive(OCP_SERIAL, {{"ocp", true}}, ocpFaults)}},
    };
    return document;
}

inline constexpr unsigned SET_FEATURES = 0x09, GET_FEATURES = 0x0A;

// A drive fault: Get or Set Features of the feature answered with Invalid Field in Command.
inline nlohmann::json invalidField(unsigned opcode, unsigned featureId)
{
    return {{"opcode", opcode}, {"subcode", featureId}, {"action", "status"}, {"sct", 0}, {"sc", 2}};
}

// One Get or Set Features as the driver carried it.
struct FeatureCommand {
    std::string target;
    unsigned opcode = 0;
    std::uint32_t nsid = 0, dword10 = 0, dword11 = 0;
    std::vector<std::uint8_t> data;
    unsigned featureId() const { return dword10 & 0xFF; }
};

inline std::vector<FeatureCommand> featureCommands(const sim::Machine& machine, unsigned opcode)
{
    auto dword = [](const std::vector<std::uint8_t>& c, std::size_t at) {
        return static_cast<std::uint32_t>(c[at] | c[at + 1] << 8 | c[at + 2] << 16 |
                                          static_cast<std::uint32_t>(c[at + 3]) << 24);
    };
    std::vector<FeatureCommand> found;
    for (const auto& request : sim::nvme_miniport::requests(machine)) {
        if (request.command.size() != 64 || request.command[0] != opcode) continue;
        found.push_back({request.target, request.command[0], dword(request.command, 4), dword(request.command, 40),
                         dword(request.command, 44), request.data});
    }
    return found;
}

inline std::vector<unsigned> featureIds(const std::vector<FeatureCommand>& commands)
{
    std::vector<unsigned> ids;
    for (const auto& command : commands) ids.push_back(command.featureId());
    return ids;
}

}  // namespace nvmefeatures_rig
