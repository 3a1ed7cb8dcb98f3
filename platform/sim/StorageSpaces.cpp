// The storage management provider of the machine: the pools' subsystems and physical disks
// that the Management Infrastructure client library of the system directory reports. The
// library is our stand-in (platform/sim/mi); the machine resolves what it answers here, from
// the disks and the file's "storageSpaces" section, and hands that to it on every load.
#include "platform/sim/internal/JsonReader.h"
#include "platform/sim/internal/Kernel.h"
#include "platform/sim/internal/MachineImpl.h"

#ifndef VANTREL_SIM_MI_LIBRARY
#define VANTREL_SIM_MI_LIBRARY ""
#endif
#ifndef VANTREL_SIM_MI_NOENTRY_LIBRARY
#define VANTREL_SIM_MI_NOENTRY_LIBRARY ""
#endif

namespace sim {
namespace {

constexpr ULONGLONG kMaxResult = 0x7FFFFFFF;

// What the provider reports of a disk by default. Windows names a physical disk by its
// device-instance id in lower case and the host after a colon; a pool member cannot be pooled
// again because it is in a pool (reason 2), any other disk for "other" reasons (1).
nlohmann::json defaultPhysicalDisk(const Disk& d) {
    return {{"result", 0},
            {"instance", true},
            {"CannotPoolReason", d.storageSpaces ? nlohmann::json::array({2}) : nlohmann::json::array({1})},
            {"UniqueId", kernel::lower(d.instanceId) + ":SIMULATED-HOST"},
            {"DeviceId", std::to_string(d.number)},
            {"elementResults", nlohmann::json::object()},
            {"instanceTable", true}};
}

// A text property that may be null.
nlohmann::json optionalText(const JsonReader& r) {
    if (r.value().is_null()) return nullptr;
    return r.text();
}

nlohmann::json readPhysicalDisk(JsonReader r, const std::vector<Disk>& disks) {
    r.requireObject();
    JsonReader(r).allow({"disk", "result", "instance", "instanceTable", "cannotPoolReason", "uniqueId", "deviceId",
                         "elementResults"});
    nlohmann::json out = {{"result", 0},
                          {"instance", true},
                          {"CannotPoolReason", nlohmann::json::array()},
                          {"UniqueId", nullptr},
                          {"DeviceId", nullptr},
                          {"elementResults", nlohmann::json::object()},
                          {"instanceTable", true}};
    if (r.has("disk")) {
        if (disks.empty()) r.member("disk").fail("the number of a disk of the machine (it has none)");
        ULONGLONG n = r.member("disk").number(disks.size() - 1);
        out = defaultPhysicalDisk(disks[n]);
    }
    if (r.has("result")) out["result"] = r.member("result").number(kMaxResult);
    if (r.has("instance")) out["instance"] = r.member("instance").flag();
    if (r.has("instanceTable")) out["instanceTable"] = r.member("instanceTable").flag();
    if (r.has("cannotPoolReason")) {
        JsonReader reasons = r.member("cannotPoolReason");
        if (reasons.value().is_null()) {
            out["CannotPoolReason"] = nullptr;
        } else {
            nlohmann::json list = nlohmann::json::array();
            for (size_t i = 0, n = reasons.arraySize(); i < n; ++i) list.push_back(reasons.element(i).number(0xFFFF));
            out["CannotPoolReason"] = list;
        }
    }
    if (r.has("uniqueId")) out["UniqueId"] = optionalText(r.member("uniqueId"));
    if (r.has("deviceId")) out["DeviceId"] = optionalText(r.member("deviceId"));
    if (r.has("elementResults")) {
        JsonReader results = r.member("elementResults");
        results.requireObject();
        JsonReader(results).allow({"CannotPoolReason", "UniqueId", "DeviceId"});
        for (const auto& [name, value] : results.value().items())
            out["elementResults"][name] = JsonReader(value, results.key() + "." + name).number(kMaxResult);
    }
    return out;
}

}  // namespace

void readStorageSpaces(Machine& m, const nlohmann::json& doc) {
    JsonReader root(doc, "");
    // Results are MI_Result values given to the caller; a "...Table" flag set to false hands the
    // object out without its function table, as a broken client library would.
    nlohmann::json resolved = {{"library", true},          {"entryPoint", true},     {"initialize", 0},
                               {"newSession", 0},          {"enumerate", 0},         {"endResult", 0},
                               {"applicationTable", true}, {"sessionTable", true},   {"enumerationTable", true},
                               {"subsystems", nlohmann::json::array()}};
    const nlohmann::json empty = nlohmann::json::object();
    JsonReader r = root.has("storageSpaces") ? root.member("storageSpaces") : JsonReader(empty, "storageSpaces");
    r.requireObject();
    JsonReader(r).allow({"library", "entryPoint", "initialize", "newSession", "enumerate", "endResult",
                         "applicationTable", "sessionTable", "enumerationTable", "subsystems"});
    for (const char* flag : {"library", "entryPoint", "applicationTable", "sessionTable", "enumerationTable"})
        if (r.has(flag)) resolved[flag] = r.member(flag).flag();
    for (const char* result : {"initialize", "newSession", "enumerate", "endResult"})
        if (r.has(result)) resolved[result] = r.member(result).number(kMaxResult);

    auto subsystemOf = [](nlohmann::json disks) {
        return nlohmann::json{{"result", 0},       {"instance", true},        {"endResult", 0},
                              {"associators", 0},  {"associatorsTable", true}, {"disks", std::move(disks)}};
    };
    if (r.has("subsystems")) {
        JsonReader list = r.member("subsystems");
        for (size_t i = 0, n = list.arraySize(); i < n; ++i) {
            JsonReader s = list.element(i);
            s.requireObject();
            JsonReader(s).allow({"result", "instance", "endResult", "associators", "associatorsTable", "disks"});
            nlohmann::json subsystem = subsystemOf(nlohmann::json::array());
            for (const char* result : {"result", "endResult", "associators"})
                if (s.has(result)) subsystem[result] = s.member(result).number(kMaxResult);
            for (const char* flag : {"instance", "associatorsTable"})
                if (s.has(flag)) subsystem[flag] = s.member(flag).flag();
            if (s.has("disks")) {
                JsonReader disks = s.member("disks");
                for (size_t j = 0, k = disks.arraySize(); j < k; ++j)
                    subsystem["disks"].push_back(readPhysicalDisk(disks.element(j), m.disks()));
            }
            resolved["subsystems"].push_back(subsystem);
        }
    } else {
        // One subsystem with the machine's physical disks; the pool's virtual disks (their ids
        // begin with STORAGE\) are no physical disks of it.
        nlohmann::json disks = nlohmann::json::array();
        for (const auto& d : m.disks())
            if (!d.hidden && kernel::lower(d.instanceId).rfind("storage\\", 0) != 0) disks.push_back(defaultPhysicalDisk(d));
        resolved["subsystems"].push_back(subsystemOf(std::move(disks)));
    }
    m.impl().storageSpaces = std::move(resolved);
}

std::optional<SystemLibrary> Machine::systemLibrary(const std::string& fileName) const {
    if (!kernel::equalsIgnoreCase(fileName, "mi.dll")) return std::nullopt;
    std::lock_guard<std::mutex> guard(impl_->lock);
    const nlohmann::json& spaces = impl_->storageSpaces;
    if (!spaces.value("library", false)) return std::nullopt;
    std::string file = spaces.value("entryPoint", true) ? VANTREL_SIM_MI_LIBRARY : VANTREL_SIM_MI_NOENTRY_LIBRARY;
    if (file.empty()) return std::nullopt;
    return SystemLibrary{file, spaces.dump()};
}

}  // namespace sim
