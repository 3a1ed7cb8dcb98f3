#include "tests/e2e/ScanSweep.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

#include "tests/e2e/ProgramRig.h"

namespace scansweep {

namespace {

using programrig::Machine;
using programrig::occurrences;
using programrig::ProgramRun;

constexpr int kIoDeviceError = 1117;
constexpr int kConfigurationManagerFailure = 0x13;
constexpr int kLibraryTimeout = 12;

// The calls of discovery that consult the machine's faults by name.
const char* const kSetupCalls[] = {"SetupDiGetClassDevsA",        "SetupDiEnumDeviceInfo",
                                   "SetupDiEnumDeviceInterfaces", "SetupDiGetDeviceInterfaceDetailA",
                                   "SetupDiGetDeviceInstanceIdA", "SetupDiSetDeviceInstallParamsA",
                                   "SetupDiBuildDriverInfoList",  "SetupDiEnumDriverInfoA"};
const char* const kConfigurationCalls[] = {"CM_Get_Parent", "CM_Get_Child", "CM_Get_Sibling",
                                           "CM_Get_Device_ID_ExA"};

struct Cell {
    std::string label;
    nlohmann::json document;
    bool lsi = false;
    // `show` where the failed call can only hide a device from the listing; `load -force` where
    // it can also meet the drive's own roads.
    std::vector<std::string> arguments;
};

const std::vector<std::string> kShow = {"show"};
const std::vector<std::string> kLoad = {"load", "-force"};

// A fault's "times": 1, 2, or absent for one that stays.
void timed(nlohmann::json& fault, int times) {
    if (times != 0) fault["times"] = times;
}

std::string timesText(int times) {
    return times == 0 ? "for good" : times == 1 ? "once" : "twice";
}

// The SCSI ports the unfaulted run asked, from its journal ("port2" is \\.\SCSI2:).
std::vector<std::string> portsOf(const std::vector<programrig::JournalLine>& journal) {
    std::set<int> numbers;
    for (const auto& line : journal) {
        if (line.target.rfind("port", 0) == 0 && line.target.size() > 4 &&
            std::all_of(line.target.begin() + 4, line.target.end(),
                        [](char c) { return c >= '0' && c <= '9'; }))
            numbers.insert(std::stoi(line.target.substr(4)));
    }
    std::vector<std::string> ports;
    for (int n : numbers) ports.push_back("\\\\.\\SCSI" + std::to_string(n) + ":");
    return ports;
}

// The CSMI controllers of the machine file: the indexes of the controllers with CSMI settings.
std::vector<std::size_t> csmiControllers(const nlohmann::json& document) {
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < document["controllers"].size(); ++i) {
        const auto& settings = document["controllers"][i].value("settings", nlohmann::json::object());
        if (settings.contains("csmi")) found.push_back(i);
    }
    return found;
}

std::vector<Cell> cellsOf(const Road& road, const std::vector<std::string>& ports) {
    const nlohmann::json original = programrig::machineFile(road.machine);
    std::vector<Cell> cells;
    const auto add = [&](const std::string& label, nlohmann::json document,
                         const std::vector<std::string>& arguments = kLoad) {
        cells.push_back({std::string(road.machine) + ": " + label, std::move(document), road.lsi, arguments});
    };
    // Faults of the machine, each failing `times` times.
    const auto machineFaults = [&](const std::string& label, std::vector<nlohmann::json> faults, int times,
                                   const std::vector<std::string>& arguments) {
        nlohmann::json document = original;
        for (auto& fault : faults) timed(fault, times);
        document["faults"] = faults;
        add(label + " fails " + timesText(times), std::move(document), arguments);
    };
    for (int times : {1, 2, 0}) {
        for (const char* call : kSetupCalls)
            machineFaults(call, {{{"operation", call}, {"error", kIoDeviceError}}}, times, kShow);
        for (const char* call : kConfigurationCalls)
            machineFaults(call, {{{"operation", call}, {"error", kConfigurationManagerFailure}}}, times,
                          kShow);
        for (const char* operation : {"open", "ioctl"}) {
            // The first of the run (a disk's), and every port's.
            machineFaults(std::string("the first ") + operation,
                          {{{"operation", operation}, {"error", kIoDeviceError}}}, times, kLoad);
            std::vector<nlohmann::json> portFaults;
            for (const std::string& port : ports)
                portFaults.push_back({{"operation", operation}, {"path", port}, {"error", kIoDeviceError}});
            if (!portFaults.empty())
                machineFaults(std::string("every port's ") + operation, portFaults, times, kLoad);
        }
        for (std::size_t controller : csmiControllers(original)) {
            const std::pair<const char*, int> codes[] = {
                {"CSMIALL", 1}, {"CSMISAS", 20}, {"CSMIARY", 10}, {"CSMIARY", 11}, {"CSMISAS", 25}};
            for (const auto& [signature, code] : codes) {
                nlohmann::json document = original;
                nlohmann::json fault = {
                    {"signature", signature}, {"controlCode", code}, {"error", kIoDeviceError}};
                timed(fault, times);
                document["controllers"][controller]["settings"]["csmi"]["faults"] =
                    nlohmann::json::array({fault});
                add("CSMI " + std::string(signature) + " " + std::to_string(code) + " fails " +
                        timesText(times),
                    std::move(document));
            }
        }
        if (original.contains("lsiAdapter")) {
            // Command type and command of every library request of the scan and of the drives' tests.
            const std::pair<int, int> commands[] = {{0, 0},    {0, 3},    {1, 4}, {1, 0x0C}, {1, 0x0D},
                                                    {1, 0x13}, {3, 0x0B}, {6, 0}, {6, 2},    {6, 4}};
            for (const auto& [type, command] : commands) {
                nlohmann::json document = original;
                nlohmann::json fault = {
                    {"type", type}, {"command", command}, {"returnCode", kLibraryTimeout}};
                timed(fault, times);
                document["lsiAdapter"]["faults"] = nlohmann::json::array({fault});
                add("LSI request " + std::to_string(type) + "/" + std::to_string(command) + " fails " +
                        timesText(times),
                    std::move(document));
            }
        }
    }
    return cells;
}

// The serial numbers of the drives of the machine file, and those of the maker's among them.
struct Drives {
    std::vector<std::string> all;
    std::vector<std::string> makers;
};

Drives drivesOf(const nlohmann::json& document) {
    Drives drives;
    for (const auto& drive : programrig::drivesOf(document)) {
        const std::string serial = drive.value("serial", "");
        if (serial.empty()) continue;
        drives.all.push_back(serial);
        if (drive.value("firmwareFamily", "") != "K2") drives.makers.push_back(serial);
    }
    return drives;
}

// What the unfaulted runs of a road give: the firmware each drive of the maker runs after
// `load -force`, and for each command the drives it lists by serial number and its number of
// entries (a drive that reads no serial number is listed without one).
struct Unfaulted {
    std::map<std::string, std::string> firmware;
    std::map<std::vector<std::string>, std::vector<std::string>> listed;
    std::map<std::vector<std::string>, std::size_t> entries;
};

std::size_t entriesOf(const std::string& out) {
    return occurrences(out, "\nDevicePath : ");
}

// What is wrong with the run of one cell ("" for nothing).
std::string judge(const ProgramRun& run, const std::vector<std::string>& arguments,
                  const nlohmann::json& before, const nlohmann::json& after, const Unfaulted& unfaulted) {
    std::ostringstream problems;
    for (const std::string& serial : drivesOf(before).all) {
        if (occurrences(run.out, "- " + serial + " -") > 1) problems << serial << " is listed twice. ";
    }
    // Each device that could not be read is said once.
    std::istringstream lines(run.out);
    std::map<std::string, int> said;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("Error: ", 0) == 0 && line.find(" could not be ") != std::string::npos) ++said[line];
    }
    for (const auto& [line, count] : said) {
        if (count > 1) problems << "\"" << line << "\" stands " << count << " times. ";
    }
    if (run.code == 0) {
        for (const std::string& serial : unfaulted.listed.at(arguments)) {
            if (occurrences(run.out, "- " + serial + " -") != 1)
                problems << serial << " is left out with exit 0. ";
        }
        if (entriesOf(run.out) != unfaulted.entries.at(arguments))
            problems << entriesOf(run.out) << " entries instead of " << unfaulted.entries.at(arguments)
                     << " with exit 0. ";
        if (arguments == kLoad) {
            for (const auto& [serial, firmware] : unfaulted.firmware) {
                const std::string runs = programrig::runningFirmware(after, serial);
                if (runs != firmware)
                    problems << serial << " runs " << runs << " instead of " << firmware << " with exit 0. ";
            }
        }
    } else if (run.out.find("Error") == std::string::npos &&
               run.out.find(programrig::kFailedBanner) == std::string::npos &&
               run.out.find(programrig::kNotIdentified) == std::string::npos) {
        problems << "exit " << run.code << " without an error. ";
    }
    return problems.str();
}

}  // namespace

std::vector<std::string> brokenCells(const std::vector<Road>& roads) {
    std::vector<std::string> broken;
    std::vector<Cell> cells;
    std::map<std::string, Unfaulted> unfaulted;
    for (const Road& road : roads) {
        const nlohmann::json original = programrig::machineFile(road.machine);
        Unfaulted& expected = unfaulted[road.machine];
        std::vector<std::string> ports;
        for (const auto& arguments : {kShow, kLoad}) {
            auto machine = Machine::fromDocument(original);
            const ProgramRun run = programrig::runByName(*machine, arguments, road.lsi);
            const nlohmann::json after = machine->document();
            auto& listed = expected.listed[arguments];
            for (const std::string& serial : drivesOf(original).makers) {
                if (occurrences(run.out, "- " + serial + " -") != 0) listed.push_back(serial);
                if (arguments == kLoad)
                    expected.firmware[serial] = programrig::runningFirmware(after, serial);
            }
            expected.entries[arguments] = entriesOf(run.out);
            std::string problem = judge(run, arguments, original, after, expected);
            // Without a fault nothing is left unread.
            if (run.out.find(" could not be read") != std::string::npos)
                problem += "a device is unread without a fault. ";
            if (!problem.empty())
                broken.push_back(std::string(road.machine) + " unfaulted " + arguments.front() + ": " +
                                 problem + "\n" + run.out);
            if (arguments == kLoad) ports = portsOf(machine->journal());
        }
        for (Cell& cell : cellsOf(road, ports)) cells.push_back(std::move(cell));
    }

    // The cells side by side, each on a machine of its own.
    std::vector<std::string> problems(cells.size());
    std::vector<std::string> outputs(cells.size());
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i = next++; i < cells.size(); i = next++) {
            const Cell& cell = cells[i];
            auto machine = Machine::fromDocument(cell.document);
            const ProgramRun run = programrig::runByName(*machine, cell.arguments, cell.lsi);
            const std::string machineName = cell.label.substr(0, cell.label.find(':'));
            problems[i] =
                judge(run, cell.arguments, cell.document, machine->document(), unfaulted.at(machineName));
            if (!problems[i].empty()) outputs[i] = "exit " + std::to_string(run.code) + "\n" + run.out;
        }
    };
    const unsigned workers = std::max(2u, std::min(6u, std::thread::hardware_concurrency() / 2));
    std::vector<std::thread> threads;
    for (unsigned w = 0; w < workers; ++w) threads.emplace_back(work);
    for (auto& thread : threads) thread.join();
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (!problems[i].empty()) broken.push_back(cells[i].label + ": " + problems[i] + "\n" + outputs[i]);
    }
    return broken;
}

}  // namespace scansweep
