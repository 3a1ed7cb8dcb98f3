#include "fuzz/disk_finder/FinderInput.h"

#include <cstdio>
#include <exception>

#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/Device.h"
#include "dravo/device_finders/win/device_finder_disk_drives/DeviceFinder_DiskDrives.h"

namespace fuzzfinder {

namespace {

using Json = nlohmann::json;

std::string hexOf(std::span<const uint8_t> bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (uint8_t b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

Json ataDrive(const std::string& serial) {
    return {{"protocol", "ATA"},  {"model", "ORVIK Vantage SATA 512GB"}, {"serial", serial},
            {"firmware", "VS01ABCD"}, {"capacityBlocks", 4096},          {"firmwareFamily", "Vantage"}};
}

Json enumValues(fuzzsupport::FuzzInput& input) {
    Json values = Json::object();
    const int count = input.byte() % 9;
    for (int i = 0; i < count; ++i) {
        const char* name = kValueNames[input.byte() % kValueNames.size()];
        const int type = input.byte();
        values[name] = {{"type", type}, {"hex", hexOf(input.take(input.byte()))}};
    }
    return values;
}

Json driver(fuzzsupport::FuzzInput& input) {
    const unsigned a = input.u16(), b = input.u16(), c = input.u16(), d = input.u16();
    const unsigned year = 1990 + input.byte() % 60, month = 1 + input.byte() % 12, day = 1 + input.byte() % 28;
    char version[32];
    char date[16];
    std::snprintf(version, sizeof version, "%u.%u.%u.%u", a, b, c, d);
    std::snprintf(date, sizeof date, "%04u-%02u-%02u", year, month, day);
    return {{"version", version}, {"date", date}, {"provider", input.text(64)}};
}

void resultIfAny(Json& object, const char* key, uint8_t value) {
    if (value != 0) {
        object[key] = value;
    }
}

Json poolDisk(fuzzsupport::FuzzInput& input) {
    Json disk = {{"disk", input.byte() % 3}};
    const uint8_t present = input.byte();
    if ((present & 1) != 0) {
        Json reasons = Json::array();
        for (int i = input.byte() % 4; i > 0; --i) {
            reasons.push_back(input.u16());
        }
        disk["cannotPoolReason"] = reasons;
    }
    if ((present & 2) != 0) {
        disk["uniqueId"] = input.text(128);
    }
    if ((present & 4) != 0) {
        disk["deviceId"] = input.text(16);
    }
    if ((present & 8) != 0) {
        disk["elementResults"] = {
            {"CannotPoolReason", input.byte()}, {"UniqueId", input.byte()}, {"DeviceId", input.byte()}};
    }
    const char* const nullable[] = {"cannotPoolReason", "uniqueId", "deviceId"};
    for (int i = 0; i < 3; ++i) {
        if ((present & (16 << i)) != 0) {
            disk[nullable[i]] = nullptr;
        }
    }
    return disk;
}

Json storageSpaces(fuzzsupport::FuzzInput& input) {
    Json spaces = Json::object();
    resultIfAny(spaces, "initialize", input.byte());
    resultIfAny(spaces, "newSession", input.byte());
    resultIfAny(spaces, "enumerate", input.byte());
    resultIfAny(spaces, "endResult", input.byte());
    Json subsystems = Json::array();
    for (int s = input.byte() % 3; s > 0; --s) {
        Json subsystem = Json::object();
        resultIfAny(subsystem, "result", input.byte());
        if (input.byte() == 0) {
            subsystem["instance"] = false;
        }
        resultIfAny(subsystem, "associators", input.byte());
        resultIfAny(subsystem, "endResult", input.byte());
        Json disks = Json::array();
        for (int d = input.byte() % 4; d > 0; --d) {
            disks.push_back(poolDisk(input));
        }
        subsystem["disks"] = disks;
        subsystems.push_back(subsystem);
    }
    spaces["subsystems"] = subsystems;
    return spaces;
}

}  // namespace

Json baseMachine() {
    Json lettered = {{"offset", 65536}, {"length", 65536}, {"volume", "C:"}};
    Json unlettered = {{"offset", 131072}, {"length", 65536}};
    return {{"controllers",
             Json::array({{{"name", "sata0"}, {"pci", {{"vendor", "F1A0"}, {"device", "A352"}}},
                           {"service", "storahci"}, {"personality", "inbox"}, {"port", 0},
                           {"driver", {{"version", "10.0.22000.1"}, {"provider", "Orvik Corporation"}}}}})},
            {"disks", Json::array({{{"controller", "sata0"}, {"stack", "ahci"}, {"sectors", 4096},
                                    {"drive", ataDrive("ORV0000D0")}, {"partitions", Json::array({lettered, unlettered})}},
                                   {{"controller", "sata0"}, {"stack", "block"}, {"idForm", "storage"},
                                    {"address", {{"target", 5}}},
                                    {"drive", {{"model", "Storage Space"}, {"serial", ""},
                                               {"storage", {{"busType", 16}, {"vendor", nullptr},
                                                            {"product", "Storage Space"}, {"revision", "0001"},
                                                            {"serial", nullptr}}}}}},
                                   {{"controller", "sata0"}, {"stack", "ahci"}, {"sectors", 4096},
                                    {"drive", ataDrive("ORV0000D2")}, {"storageSpaces", true},
                                    {"interfaces", Json::array()}, {"address", {{"path", 1}}}}})}};
}

const std::string& enumKey() {
    static const std::string key =
        "SYSTEM\\CurrentControlSet\\Enum\\" + sim::Machine::fromJson(baseMachine())->controller("sata0")->instanceId;
    return key;
}

Json machineOf(uint8_t flags, fuzzsupport::FuzzInput& input) {
    Json doc = baseMachine();
    if ((flags & EnumValues) != 0) {
        doc["registry"] = {{enumKey(), enumValues(input)}};
    }
    if ((flags & Driver) != 0) {
        doc["controllers"][0]["driver"] = driver(input);
    }
    if ((flags & StorageSpaces) != 0) {
        doc["storageSpaces"] = storageSpaces(input);
    }
    return doc;
}

std::string scan(const uint8_t* data, size_t size, const std::shared_ptr<fuzzsupport::AnswerWriter>& recording) {
    fuzzsupport::FuzzInput input(data, size);
    const uint8_t flags = input.byte();
    std::shared_ptr<sim::Machine> machine;
    try {
        machine = sim::Machine::fromJson(machineOf(flags, input));
    } catch (const std::exception& refused) {
        return std::string("not loaded: ") + refused.what();
    }
    if ((flags & ScriptedDisk) != 0 && recording) {
        for (const auto& path : diskPaths(*machine)) {
            if (auto real = machine->device(path)) {
                machine->addDevice(path, std::make_shared<fuzzsupport::ScriptedDriver>(real, recording));
            }
        }
    } else if ((flags & ScriptedDisk) != 0) {
        auto driver = std::make_shared<fuzzsupport::ScriptedDriver>();
        driver->script(input);
        fuzzsupport::bind(*machine, diskPaths(*machine), driver);
    }
    sim::install(machine);
    dravo::device_finders::disk_drives::DeviceFinder finder;
    finder.logicalDeviceScan = (flags & Partitions) != 0;
    dravo::core::DeviceList devices;
    finder.scan(devices);
    sim::install(nullptr);
    std::string summary = std::to_string(devices.size()) + " devices";
    for (const auto& device : devices) {
        summary += "; " + device->getAttributeString(dravo::core::attributes::DevicePath()) + " " +
                   device->getAttributeString(dravo::core::attributes::SerialNumber()) + " " +
                   device->getAttributeString(dravo::core::attributes::ControllerID());
    }
    return summary;
}

std::vector<std::string> diskPaths(const sim::Machine& machine) {
    const sim::Disk& disk = machine.disks().front();
    std::vector<std::string> paths = {"\\\\.\\PHYSICALDRIVE0", "\\\\.\\C:"};
    for (const auto& [kind, path] : disk.interfaces) {
        paths.push_back(path);
    }
    return paths;
}

}  // namespace fuzzfinder
