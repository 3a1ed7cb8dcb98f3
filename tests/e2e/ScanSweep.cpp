#include "tests/e2e/ScanSweep.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "tests/e2e/MachineJudge.h"
#include "tests/e2e/ProgramRig.h"

namespace scansweep {

using machinejudge::MachineDrives;
using machinejudge::Reference;
using machinejudge::Selector;
using programrig::JournalLine;
using programrig::Machine;
using programrig::ProgramRun;

namespace sweep_cells {

// The kinds of error a failed request gives, by the producer that reports it, in classes: the
// errors of one class say the same thing of the request (it was refused, the driver does not
// know it, it failed), so one request kind meets each class every run and each error of a class
// in turn, over the kinds and over runs.
using ErrorClasses = std::vector<std::vector<nlohmann::json>>;

ErrorClasses classesOf(std::initializer_list<std::initializer_list<int>> codes, const char* field) {
    ErrorClasses classes;
    for (const auto& group : codes) {
        classes.emplace_back();
        for (int code : group) classes.back().push_back({{field, code}});
    }
    return classes;
}

const ErrorClasses& windowsErrors() {
    // Access denied; an unknown function, not supported, a bad parameter; an I/O error, a
    // timeout, a device not ready, a device not connected.
    static const ErrorClasses errors = classesOf({{5}, {1, 50, 87}, {1117, 1460, 21, 1167}}, "error");
    return errors;
}

const ErrorClasses& configurationErrors() {
    // CR_ACCESS_DENIED; CR_BUFFER_SMALL; CR_NO_SUCH_DEVNODE, CR_INVALID_DEVNODE,
    // CR_INVALID_DEVICE_ID; CR_FAILURE, CR_INVALID_POINTER, CR_OUT_OF_MEMORY.
    static const ErrorClasses errors = classesOf({{0x33}, {0x1A}, {0x0D, 0x05, 0x1E}, {0x13, 0x03, 0x02}}, "error");
    return errors;
}

const ErrorClasses& csmiErrors() {
    // The Windows errors of the call, with the CSMI return codes beside those that say the same:
    // a bad control code or an invalid parameter (the driver does not know the request), failed.
    static const ErrorClasses errors = [] {
        ErrorClasses classes = windowsErrors();
        for (int code : {2, 3}) classes[1].push_back({{"returnCode", code}});
        classes[2].push_back({{"returnCode", 1}});
        return classes;
    }();
    return errors;
}

const ErrorClasses& miniportErrors() {
    // Failed; an unknown signature, control code or length.
    static const ErrorClasses errors = classesOf({{1}, {2, 3, 4}}, "returnCode");
    return errors;
}

const ErrorClasses& libraryErrors() {
    // An unknown request; an unknown controller, device or logical drive; a block too small; a
    // drive that did not answer or is gone.
    static const ErrorClasses errors = classesOf({{1}, {2, 3, 4}, {5}, {12, 13}}, "returnCode");
    return errors;
}

const ErrorClasses& identifyErrors() {
    static const ErrorClasses errors = {{{{"action", "status"}}}, {{{"action", "timeout"}}}};
    return errors;
}

// Where a fault goes in the machine file.
enum class Family { Machine, Csmi, Miniport, Library, Identify };

// One request that a reference run made and the machine can fail.
struct Point {
    Family family = Family::Machine;
    std::string kind;      // the request's kind: its call, code and the class of device it went to
    std::string label;     // the request itself
    nlohmann::json fault;  // the fault without its error and repetition
    std::size_t controller = 0;  // Csmi, Miniport: the controller's place in `controllers`
    std::string serial;          // Identify: the drive
    std::set<std::size_t> commands;  // the reference runs that made it
    std::string profile;  // Machine: what the device it went to answers like ("" for a device of its own)
};

const ErrorClasses& errorClassesOf(const Point& point) {
    // The chipset RAID driver's own NVMe pass-through answers 1 for success: a fault of return
    // code 1 there is an answer without data, not a failure.
    static const ErrorClasses orvikNvmErrors = classesOf({{2, 3, 4}}, "returnCode");
    switch (point.family) {
        case Family::Csmi: return csmiErrors();
        case Family::Miniport:
            return point.kind.find(" OrvikNvm F0002808") != std::string::npos ? orvikNvmErrors : miniportErrors();
        case Family::Library: return libraryErrors();
        case Family::Identify: return identifyErrors();
        case Family::Machine: break;
    }
    return point.fault["operation"].get<std::string>().rfind("CM_", 0) == 0 ? configurationErrors() : windowsErrors();
}

// Every error kind of the request, whatever its class.
const std::vector<nlohmann::json>& errorsOf(const Point& point) {
    static std::mutex lock;
    static std::map<const ErrorClasses*, std::vector<nlohmann::json>> flat;
    const ErrorClasses& classes = errorClassesOf(point);
    const std::lock_guard<std::mutex> guard(lock);
    auto& errors = flat[&classes];
    if (errors.empty())
        for (const auto& group : classes) errors.insert(errors.end(), group.begin(), group.end());
    return errors;
}

// A fault's repetition: once, twice, or for good.
constexpr int kRepetitions[] = {1, 2, 0};

std::string repetitionText(int times) { return times == 0 ? "for good" : times == 1 ? "once" : "twice"; }

struct Failure {
    const Point* point;
    nlohmann::json error;
    int times;
};

struct Command {
    std::vector<std::string> arguments;
    Selector selector = Selector::None;
};

struct Prepared {
    Road road;
    nlohmann::json document;
    std::unique_ptr<MachineDrives> drives;
    std::vector<Command> commands;
    std::vector<Reference> references;
    std::vector<Point> points;
    // The requests of the machine's other parts, when its sweep is split: failed here only beside
    // one of this part's, so that a pair across the parts stays in the sample.
    std::vector<Point> others;
};

struct Cell {
    const Prepared* road;
    std::size_t command;
    std::vector<Failure> failures;
    bool sampled = false;
};

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

unsigned littleEndian(const std::string& hex, std::size_t byte, std::size_t count) {
    unsigned value = 0;
    for (std::size_t i = count; i-- > 0;) value = value << 8 | std::stoul(hex.substr((byte + i) * 2, 2), nullptr, 16);
    return value;
}

std::string textAt(const std::string& hex, std::size_t byte, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        const char c = static_cast<char>(std::stoul(hex.substr((byte + i) * 2, 2), nullptr, 16));
        if (c != 0) text += c;
    }
    return text;
}

constexpr unsigned kScsiMiniport = 0x0004D008;
const std::set<std::string> kMiniportPersonalities = {"vexa", "vexa-debug", "nvmemini", "nvmeraid", "qurx", "quarnvm"};
const std::set<std::string> kCsmiPersonalities = {"csmi", "qurx"};

// The controller that a journal target ("port<n>", "disk<n>") names, by its place in `controllers`.
std::optional<std::size_t> controllerOf(const nlohmann::json& document, const std::string& target) {
    const auto& controllers = document["controllers"];
    std::string name;
    if (target.rfind("disk", 0) == 0) {
        const std::size_t disk = std::stoul(target.substr(4));
        if (disk >= document["disks"].size()) return std::nullopt;
        name = document["disks"][disk].value("controller", "");
        for (std::size_t i = 0; i < controllers.size(); ++i)
            if (controllers[i].value("name", "") == name) return i;
    } else if (target.rfind("port", 0) == 0) {
        const int port = std::stoi(target.substr(4));
        for (std::size_t i = 0; i < controllers.size(); ++i)
            if (controllers[i].value("port", static_cast<int>(i)) == port) return i;
    }
    return std::nullopt;
}

// The requests of one reference run, added to the road's points.
void collectPoints(Prepared& road, std::size_t command, const std::vector<JournalLine>& journal,
                   std::map<std::string, std::size_t>& known) {
    const auto add = [&](Point point) {
        const auto found = known.find(point.label);
        if (found != known.end()) {
            road.points[found->second].commands.insert(command);
            return;
        }
        point.commands.insert(command);
        known[point.label] = road.points.size();
        road.points.push_back(std::move(point));
    };
    const auto& controllers = road.document["controllers"];
    for (const JournalLine& line : journal) {
        if (line.action == "fault.point") {
            const std::string code = line.detail.substr(0, line.detail.find(' '));
            const std::string path = line.detail.substr(line.detail.find(' ') + 1);
            Point point;
            point.fault = {{"operation", line.target}};
            if (!path.empty()) point.fault["path"] = path;
            if (code != "-") point.fault["ioctl"] = std::stoul(code, nullptr, 16);
            point.kind = line.target + (code != "-" ? " " + code : "");
            point.label = line.target + (code != "-" ? " " + code : "") + " " + lower(path);
            add(std::move(point));
        } else if (line.action == "ioctl" && line.detail.rfind("code=0004D008 ", 0) == 0) {
            const auto data = line.detail.find("data=");
            const std::string hex = data == std::string::npos ? "" : line.detail.substr(data + 5);
            if (hex.size() < 24 * 2) continue;
            const auto controller = controllerOf(road.document, line.target);
            if (!controller) continue;
            const std::string personality = controllers[*controller].value("personality", "");
            const std::string signature = textAt(hex, 4, 8);
            const unsigned control = littleEndian(hex, 16, 4);
            Point point;
            point.controller = *controller;
            const std::string where = "controller " + controllers[*controller].value("name", "");
            if (signature.rfind("CSMI", 0) == 0) {
                if (kCsmiPersonalities.count(personality) == 0) continue;
                point.family = Family::Csmi;
                point.fault = {{"signature", signature}, {"controlCode", control}};
                point.kind = "CSMI " + signature + " " + std::to_string(control);
            } else {
                if (kMiniportPersonalities.count(personality) == 0) continue;
                // The remap masks are answered in ReturnCode itself: a driver's return code there
                // is a mask, not a failure. The port's IOCTL faults fail these requests.
                if (signature == "OrvikRmp" && (control == 0x80000D02u || control == 0x80000D03u)) continue;
                point.family = Family::Miniport;
                point.fault = {{"controlCode", control}};
                char text[16];
                std::snprintf(text, sizeof text, "%08X", control);
                point.kind = "miniport " + personality + " " + signature + " " + text;
            }
            point.label = point.kind + " on " + where;
            add(std::move(point));
        } else if (line.action == "lsi.request") {
            int type = 0, libraryCommand = 0;
            if (std::sscanf(line.target.c_str(), "type=%d command=%d", &type, &libraryCommand) != 2) continue;
            Point point;
            point.family = Family::Library;
            point.fault = {{"type", type}, {"command", libraryCommand}};
            point.kind = "adapter library " + line.target;
            point.label = point.kind;
            add(std::move(point));
        }
    }
}

// Each drive's identify, by its protocol.
void identifyPoints(Prepared& road) {
    for (const auto& drive : programrig::drivesOf(road.document)) {
        const std::string serial = drive.value("serial", "");
        if (serial.empty()) continue;
        const std::string protocol = drive.value("protocol", "ATA");
        Point point;
        point.family = Family::Identify;
        point.serial = serial;
        point.fault = protocol == "NVMe"  ? nlohmann::json{{"opcode", "0x06"}, {"subcode", 1}}
                      : protocol == "ATA" ? nlohmann::json{{"opcode", "0xEC"}}
                                          : nlohmann::json{{"opcode", "0x12"}, {"subcode", 0}};
        point.kind = "identify " + protocol;
        point.label = point.kind + " of " + serial;
        for (std::size_t c = 0; c < road.commands.size(); ++c) point.commands.insert(c);
        road.points.push_back(std::move(point));
    }
}

// The machine document of a cell, and the faults it holds said as the file holds them.
nlohmann::json documentOf(const Cell& cell, std::string& said) {
    nlohmann::json document = cell.road->document;
    std::ostringstream text;
    for (const Failure& failure : cell.failures) {
        const Point& point = *failure.point;
        nlohmann::json fault = point.fault;
        fault.update(failure.error);
        if (failure.times != 0) fault["times"] = failure.times;
        else if (point.family == Family::Identify) fault["times"] = 1000000;
        std::string where;
        nlohmann::json* list = nullptr;
        switch (point.family) {
            case Family::Machine:
                where = "/faults";
                list = &document["faults"];
                break;
            case Family::Csmi:
                where = "/controllers/" + std::to_string(point.controller) + "/settings/csmi/faults";
                list = &document["controllers"][point.controller]["settings"]["csmi"]["faults"];
                break;
            case Family::Miniport:
                where = "/controllers/" + std::to_string(point.controller) + "/settings/faults";
                list = &document["controllers"][point.controller]["settings"]["faults"];
                break;
            case Family::Library:
                where = "/lsiAdapter/faults";
                list = &document["lsiAdapter"]["faults"];
                break;
            case Family::Identify:
                where = "the faults of drive " + point.serial;
                list = &programrig::driveIn(document, point.serial)["faults"];
                break;
        }
        if (!list->is_array()) *list = nlohmann::json::array();
        list->push_back(fault);
        text << where << ": " << fault.dump() << " (" << point.label << ", " << repetitionText(failure.times) << ")\n";
    }
    said = text.str();
    return document;
}

// The program started by name; with `points` the machine journals every request it is asked.
ProgramRun runOn(Machine& machine, const std::vector<std::string>& arguments, bool lsi, bool points) {
    programrig::Launch launch;
    launch.lsi = lsi;
    launch.started = programrig::Started::ByNameThroughPath;
    if (points) launch.environment.push_back("DRAVO_SIM_FAULT_POINTS=1");
    return machine.run(arguments, launch);
}

std::string commandLine(const std::vector<std::string>& arguments) {
    std::string line = "vantrel";
    for (const auto& word : arguments) line += " " + word;
    return line;
}

// Whether the requests of a kind are each a device's own: each open and each IOCTL code of each
// device, every one of which the spared share fails on its own over runs. The calls that walk the
// device tree and read the registry are failed by kind, on one node or key after the other, and
// the sample reaches the rest.
bool eachDevicesOwn(const Point& point) {
    if (point.family != Family::Machine) return true;
    const std::string operation = point.fault["operation"];
    return operation == "open" || operation == "ioctl" || operation == "read" || operation == "write";
}

// The part of a machine's requests that a request belongs to.
Requests partOf(const Point& point) {
    if (eachDevicesOwn(point)) return kDevices;
    const std::string operation = point.fault["operation"];
    return operation.rfind("SetupDi", 0) == 0 || operation.rfind("CM_", 0) == 0 ? kDeviceTree : kSystem;
}

// What a device answers like, for a request of a disk, port or interface path: the drives
// behind it as the machine file describes them (each with its controller), without what tells
// identical drives apart (serial number, address, health) nor how the path spells its number.
// A name that stands for no drive (a registry key, a pool) is a device of its own.
std::string profileOf(const Prepared& road, const std::string& path) {
    const auto behind = road.drives->behind(path);
    if (!behind || behind->empty()) return "";
    const std::string name = lower(path);
    std::string profile = name.rfind(R"(\\.\physicaldrive)", 0) == 0 ? "disk"
                          : name.rfind(R"(\\.\scsi)", 0) == 0       ? "port"
                          : name.rfind(R"(\\?\)", 0) == 0           ? "interface"
                                                                    : name;
    const auto& controllers = road.document["controllers"];
    std::multiset<std::string> drives;
    for (const machinejudge::Drive& drive : road.drives->all()) {
        if (behind->count(drive.identity) == 0) continue;
        if (drive.disk < 0) return "";
        nlohmann::json disk = road.document["disks"][drive.disk];
        const std::string on = disk.value("controller", "");
        for (const auto& controller : controllers) {
            if (controller.value("name", "") != on) continue;
            disk["controller"] = controller;
            disk["controller"].erase("name");
            disk["controller"].erase("port");
        }
        disk.erase("address");
        if (disk.contains("drive")) {
            disk["drive"].erase("serial");
            disk["drive"].erase("health");
        }
        drives.insert(disk.dump());
    }
    for (const std::string& drive : drives) profile += "\n" + drive;
    return profile;
}

// What an unfaulted run left.
struct Observation {
    ProgramRun run;
    nlohmann::json after;
    std::vector<JournalLine> journal;
};

// The size and modification time of a file, or of each file in a directory: what tells one
// build of it from the next.
std::string stampOf(const std::filesystem::path& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    std::ostringstream stamp;
    const auto one = [&](const fs::path& file) {
        const auto size = fs::file_size(file, error);
        const auto time = fs::last_write_time(file, error).time_since_epoch().count();
        stamp << file.filename().string() << ":" << size << ":" << time << ";";
    };
    if (fs::is_directory(path, error)) {
        std::set<fs::path> files;
        for (const auto& entry : fs::directory_iterator(path, error)) files.insert(entry.path());
        for (const auto& file : files) one(file);
    } else {
        one(path);
    }
    return stamp.str();
}

// An unfaulted run gives the same in every entry that prepares its machine: the machine's own
// sweep (each part of it, when it is split) and the sweeps of the larger machines whose kinds it
// proves run the same reference commands on it. The first entry to need one runs it and keeps
// what it saw beside the build, under a name made from the machine, the command and the builds of
// the program, its modules and this suite; the others wait for it and read it. A fresh build tree
// (every CI run) starts without any.
Observation referenceRun(const Prepared& road, const std::vector<std::string>& arguments) {
    namespace fs = std::filesystem;
    const fs::path program = VANTREL_PROGRAM;
    std::string key = road.document.dump() + "\n" + commandLine(arguments) + (road.road.lsi ? "\nlsi\n" : "\n") +
                      stampOf(program) + stampOf(program.parent_path() / "FirmwareModules") +
                      stampOf(VANTREL_LSI_LIBRARY) + stampOf("/proc/self/exe");
    char name[32];
    std::snprintf(name, sizeof name, "%016zx", std::hash<std::string>{}(key));
    const fs::path dir = fs::path(VANTREL_BINARY_DIR) / "e2e-references";
    fs::create_directories(dir);
    const fs::path file = dir / (std::string(name) + ".json");
    const int lock = ::open((dir / (std::string(name) + ".lock")).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lock < 0 || ::flock(lock, LOCK_EX) != 0) throw std::runtime_error("cannot lock " + file.string());
    struct Unlock {
        int fd;
        ~Unlock() { ::close(fd); }
    } unlock{lock};
    if (fs::exists(file)) {
        const nlohmann::json kept = nlohmann::json::parse(testsupport::readFile(file.string()), nullptr, false);
        if (kept.is_object() && kept.value("key", "") == key) {
            Observation seen{{kept["code"], kept["out"], kept["err"]}, kept["after"], {}};
            for (const auto& line : kept["journal"]) seen.journal.push_back({line[0], line[1], line[2]});
            return seen;
        }
    }
    auto machine = Machine::fromDocument(road.document);
    Observation seen{runOn(*machine, arguments, road.road.lsi, true), machine->document(), machine->journal()};
    nlohmann::json kept = {{"key", key}, {"code", seen.run.code}, {"out", seen.run.out}, {"err", seen.run.err},
                           {"after", seen.after}, {"journal", nlohmann::json::array()}};
    for (const JournalLine& line : seen.journal) kept["journal"].push_back({line.action, line.target, line.detail});
    const fs::path partial = dir / (std::string(name) + ".partial");
    testsupport::writeFile(partial.string(), kept.dump());
    fs::rename(partial, file);
    return seen;
}

// The unfaulted runs of a road, which give its commands' references and the requests it makes.
std::string prepare(Prepared& road) {
    std::ostringstream problems;
    road.document = programrig::machineFile(road.road.machine);
    road.drives = std::make_unique<MachineDrives>(road.document);
    std::map<std::string, std::size_t> known;
    const auto reference = [&](Command command) {
        const Observation seen = referenceRun(road, command.arguments);
        const ProgramRun& run = seen.run;
        const nlohmann::json& after = seen.after;
        const auto& journal = seen.journal;
        Reference ref;
        ref.arguments = command.arguments;
        ref.selector = command.selector;
        ref.load = command.arguments.front() == "load";
        const std::string problem = machinejudge::referenceOf(ref, *road.drives, {run, after, journal});
        if (!problem.empty())
            problems << road.road.machine << " unfaulted " << commandLine(command.arguments) << ": " << problem << "\n"
                     << run.out << "\n";
        collectPoints(road, road.commands.size(), journal, known);
        road.commands.push_back(std::move(command));
        road.references.push_back(ref);
        return ref;
    };
    const Reference show = reference({{"show"}});
    const Reference load = reference({{"load", "-force"}});
    // The drives the selectors name: the first that `load -force` updates by its index in `show`,
    // the last by its serial number.
    std::vector<std::string> updatable;
    for (const std::string& drive : show.listed)
        if (load.flashed.count(drive) != 0) updatable.push_back(drive);
    if (!updatable.empty()) {
        const auto at = std::find(show.listed.begin(), show.listed.end(), updatable.front()) - show.listed.begin();
        reference({{"load", "-force", "-ssd", std::to_string(at)}, Selector::Index});
        reference({{"load", "-force", "-ssd", updatable.back()}, Selector::Serial});
    }
    // A CSMI member by its port and SAS address.
    for (const auto& controller : road.document["controllers"]) {
        const auto settings = controller.value("settings", nlohmann::json::object());
        if (!settings.is_object() || !settings.contains("csmi")) continue;
        for (const auto& set : settings["csmi"].value("sets", nlohmann::json::array())) {
            for (const auto& drive : set.value("drives", nlohmann::json::array())) {
                if (!drive.contains("sasAddress")) continue;
                const std::string form =
                    std::to_string(controller.value("port", 0)) + "," + drive["sasAddress"].get<std::string>();
                if (road.commands.back().selector != Selector::Csmi)
                    reference({{"load", "-force", "-ssd", form}, Selector::Csmi});
            }
        }
    }
    for (Reference& ref : road.references) ref.updatedTo = load.firmwareAfter;
    // Without the machine's own list of requests the sweep would fail nothing and pass. A machine
    // of the adapter library alone has no disk or port to open.
    const bool opensSomething = !road.document.value("disks", nlohmann::json::array()).empty() ||
                                !road.document.value("controllers", nlohmann::json::array()).empty();
    if (opensSomething && std::none_of(road.points.begin(), road.points.end(),
                     [](const Point& p) { return p.family == Family::Machine && p.fault["operation"] == "open"; }))
        problems << road.road.machine << ": the machine journaled no open among the requests of its runs.\n";
    if (road.points.empty()) problems << road.road.machine << ": the machine journaled no request that it can fail.\n";
    identifyPoints(road);
    for (Point& point : road.points)
        if (point.family == Family::Machine && point.fault.contains("path"))
            point.profile = profileOf(road, point.fault["path"]);
    if (road.road.requests != kEveryRequest) {
        const auto other = [&](const Point& point) { return (partOf(point) & road.road.requests) == 0; };
        std::copy_if(road.points.begin(), road.points.end(), std::back_inserter(road.others), other);
        std::erase_if(road.points, other);
    }
    return problems.str();
}

// The least costly command that makes the request: `show`, then a selector's one drive, then all.
std::size_t cheapest(const Point& point) {
    const auto& c = point.commands;
    if (c.count(0) != 0) return 0;
    for (const std::size_t selector : c)
        if (selector >= 2) return selector;
    return *c.begin();
}

// A request that the must-run cells leave to the sample: another device's request of a kind.
struct Spared {
    const Prepared* road;
    const Point* point;
};

// The requests of a kind that its must-run rows take in turn. Of identical devices (twelve
// disks of one model on one controller, nine NVMe controllers of one make) only the first and the
// last are among them: identical devices answer every request alike, so a failure at any of them takes the
// program down the same path, and what differs between them is their place in the scan and in
// the listing, whose ends are where a position slides onto a neighbour or off the list (the first
// has only later drives to shift, the last is where a lost drive leaves its index empty). The
// others are left to `spared` for the sample, which reaches each of them over runs.
std::vector<const Point*> mustPoints(const std::vector<const Point*>& points,
                                     const std::map<const Point*, const Prepared*>& roadOf,
                                     std::vector<Spared>& spared) {
    if (!eachDevicesOwn(*points.front())) return points;
    std::map<std::pair<const Prepared*, std::string>, std::vector<const Point*>> alike;
    for (const Point* point : points)
        if (!point->profile.empty()) alike[{roadOf.at(point), point->profile}].push_back(point);
    std::set<const Point*> kept;
    for (const auto& [profile, group] : alike)
        for (const Point* end : {group.front(), group.back()}) kept.insert(end);
    std::vector<const Point*> must;
    for (const Point* point : points) {
        if (point->profile.empty() || kept.count(point) != 0) must.push_back(point);
        else spared.push_back({roadOf.at(point), point});
    }
    return must;
}

// The cells that must run: each request kind with every class of error and every repetition,
// on one request after the other (of identical devices the first and the last come first), its
// first row under a command that turns from kind to kind and its other rows under the cheapest
// command that makes the request; every error kind and every command of a machine, with each
// repetition, at least once; and each kind failing once or twice beside the next kind failing
// for good, on another request of the same machine. The rest of the product (each kind with each
// error kind and each command) is the sample's, drawn anew each run; the requests a kind's rows
// leave out (each open and IOCTL code of the other devices) go to `spared`.
//
// A kind in `proven` (made with every class and repetition by another sweep every run) has one
// row, whose class, error, repetition and command turn with the run's `seed`, and no error kinds
// of its own to make.
std::vector<Cell> mustCells(const std::vector<Prepared>& roads, const std::set<std::string>& proven,
                            std::uint64_t seed, std::vector<Spared>& spared) {
    std::map<std::string, std::vector<const Point*>> kinds;
    std::map<const Point*, const Prepared*> roadOf;
    for (const Prepared& road : roads) {
        for (const Point& point : road.points) {
            kinds[point.kind].push_back(&point);
            roadOf[&point] = &road;
        }
    }
    std::vector<Cell> cells;
    std::size_t k = 0;
    std::vector<std::vector<const Point*>> order;
    for (const auto& [kind, all] : kinds) {
        const std::vector<const Point*> points = mustPoints(all, roadOf, spared);
        order.push_back(points);
        const ErrorClasses& classes = errorClassesOf(*points.front());
        const bool once = proven.count(kind) != 0;
        const std::size_t t = once ? static_cast<std::size_t>(k + seed % 997) : k;
        // The commands that make a request of the kind, starting from another one each kind.
        std::set<std::size_t> made;
        for (const Point* point : points) made.insert(point->commands.begin(), point->commands.end());
        std::vector<std::size_t> commands(made.begin(), made.end());
        std::rotate(commands.begin(), commands.begin() + static_cast<long>(t % commands.size()),
                    commands.end());
        const std::size_t rows = once ? 1 : std::max(classes.size(), std::size(kRepetitions));
        // The first row under the kind's turn of command, on a request that it makes; every other
        // row under the cheapest command that makes its request: `show` flashes nothing, and
        // `load -force` on a machine of twelve drives flashes twelve, yet it fails the request the
        // same way. The classes, their errors and the repetitions turn from kind to kind, so that
        // each class meets each repetition and each command on some kind.
        std::set<const Point*> failed;
        for (std::size_t i = 0; i < rows; ++i) {
            const Point* point = points[(i + t) % points.size()];
            for (std::size_t j = 1; i == 0 && point->commands.count(commands.front()) == 0; ++j)
                point = points[(j + t) % points.size()];
            failed.insert(point);
            const std::size_t command = i == 0 ? commands.front() : cheapest(*point);
            const auto& group = classes[(i + t) % classes.size()];
            const nlohmann::json& error = group[(t + i / classes.size()) % group.size()];
            const int times = kRepetitions[(i + t + t / std::size(kRepetitions)) % std::size(kRepetitions)];
            cells.push_back({roadOf.at(point), command, {{point, error, times}}});
        }
        // The kind's other requests (each open and IOCTL code of another device) are the sample's;
        // the calls that walk the device tree and read the registry are failed by kind, and the
        // product's sample reaches their other nodes and keys.
        if (eachDevicesOwn(*points.front()))
            for (const Point* point : points)
                if (failed.count(point) == 0) spared.push_back({roadOf.at(point), point});
        ++k;
    }
    // Every error kind at least once, on the kinds that can fail with it in turn.
    std::set<std::pair<const ErrorClasses*, std::string>> errorsMet;
    for (const Cell& cell : cells)
        errorsMet.insert({&errorClassesOf(*cell.failures.front().point), cell.failures.front().error.dump()});
    for (bool added = true; added;) {
        added = false;
        for (std::size_t i = 0; i < order.size(); ++i) {
            const Point* point = order[i][i % order[i].size()];
            if (proven.count(point->kind) != 0) continue;
            const ErrorClasses* classes = &errorClassesOf(*point);
            for (const nlohmann::json& error : errorsOf(*point)) {
                if (!errorsMet.insert({classes, error.dump()}).second) continue;
                const int times = kRepetitions[(i + errorsMet.size()) % std::size(kRepetitions)];
                cells.push_back({roadOf.at(point), cheapest(*point), {{point, error, times}}});
                added = true;
                break;
            }
        }
    }
    // Every command of a machine with every repetition at least once, on its requests in turn.
    std::set<std::tuple<const Prepared*, std::size_t, int>> commandsMet;
    for (const Cell& cell : cells) commandsMet.insert({cell.road, cell.command, cell.failures.front().times});
    std::size_t turn = 0;
    for (const Prepared& road : roads) {
        for (std::size_t command = 0; command < road.commands.size(); ++command) {
            std::vector<const Point*> making;
            for (const auto& points : order)
                for (const Point* point : points)
                    if (roadOf.at(point) == &road && point->commands.count(command) != 0) making.push_back(point);
            if (making.empty()) continue;
            for (const int times : kRepetitions) {
                if (!commandsMet.insert({&road, command, times}).second) continue;
                const Point* point = making[turn % making.size()];
                const auto& errors = errorsOf(*point);
                cells.push_back({&road, command, {{point, errors[turn % errors.size()], times}}});
                ++turn;
            }
        }
    }
    for (std::size_t i = 0; order.size() > 1 && i < order.size(); ++i) {
        const auto& first = order[i];
        const Point* a = first[i % first.size()];
        // The next kind that the same machine makes.
        const Point* b = nullptr;
        for (std::size_t step = 1; step < order.size() && b == nullptr; ++step) {
            const auto& second = order[(i + step) % order.size()];
            for (std::size_t j = 0; j < second.size() && b == nullptr; ++j) {
                const Point* candidate = second[(i + j) % second.size()];
                if (roadOf.at(candidate) == roadOf.at(a)) b = candidate;
            }
        }
        if (b == nullptr) continue;
        std::vector<std::size_t> commands;
        std::set_intersection(a->commands.begin(), a->commands.end(), b->commands.begin(), b->commands.end(),
                              std::back_inserter(commands));
        if (commands.empty()) commands.assign(a->commands.begin(), a->commands.end());
        const auto& errorsA = errorsOf(*a);
        const auto& errorsB = errorsOf(*b);
        cells.push_back({roadOf.at(a), commands[i % commands.size()],
                         {{a, errorsA[i % errorsA.size()], 1 + static_cast<int>(i % 2)}, {b, errorsB[i % errorsB.size()], 0}}});
    }
    return cells;
}

// What the must-run cells leave out of what they promise ("" for nothing): a kind without one of
// its error classes or repetitions, an error kind never made, a command of a machine without one
// of the repetitions. The cells are chosen by turns that are easy to get wrong, and a promise
// broken there would leave a request untested without a word.
std::string uncovered(const std::vector<Prepared>& roads, const std::set<std::string>& proven,
                      const std::vector<Cell>& cells) {
    std::map<std::string, std::set<std::pair<std::size_t, int>>> byKind;
    std::set<std::pair<const ErrorClasses*, std::string>> errors;
    std::set<std::tuple<const Prepared*, std::size_t, int>> commands;
    for (const Cell& cell : cells) {
        const Failure& failure = cell.failures.front();
        const ErrorClasses& classes = errorClassesOf(*failure.point);
        for (std::size_t c = 0; c < classes.size(); ++c)
            if (std::count(classes[c].begin(), classes[c].end(), failure.error) != 0) {
                byKind[failure.point->kind].insert({c, -1});
                byKind[failure.point->kind].insert({classes.size(), failure.times});
            }
        errors.insert({&classes, failure.error.dump()});
        commands.insert({cell.road, cell.command, failure.times});
    }
    std::set<std::string> missing;
    const auto miss = [&](const std::string& line) { missing.insert(line); };
    for (const Prepared& road : roads) {
        for (const Point& point : road.points) {
            const ErrorClasses& classes = errorClassesOf(point);
            const auto& met = byKind[point.kind];
            for (const std::size_t command : point.commands)
                for (const int times : kRepetitions)
                    if (commands.count({&road, command, times}) == 0)
                        miss(std::string(road.road.machine) + " " +
                             commandLine(road.commands[command].arguments) +
                             ": never with a request failed " + repetitionText(times));
            if (proven.count(point.kind) != 0) {
                if (met.empty()) miss(point.kind + ": never failed");
                continue;
            }
            for (std::size_t c = 0; c < classes.size(); ++c)
                if (met.count({c, -1}) == 0) miss(point.kind + ": no error of class " + std::to_string(c));
            for (const int times : kRepetitions)
                if (met.count({classes.size(), times}) == 0)
                    miss(point.kind + ": never failed " + repetitionText(times));
            for (const nlohmann::json& error : errorsOf(point))
                if (errors.count({&classes, error.dump()}) == 0)
                    miss(point.kind + ": error " + error.dump() + " never made");
        }
    }
    // One line per shortfall, however many requests share it.
    std::string result;
    for (const std::string& line : missing) result += line + "\n";
    return result;
}

// Cells drawn from the whole product (and pairs of requests), for the seed.
std::vector<Cell> sampledCells(const Prepared& road, std::size_t count, std::mt19937_64& random) {
    std::vector<Cell> cells;
    if (road.points.empty()) return cells;
    const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    const auto failure = [&](int times, bool beside) {
        const std::size_t at = pick(road.points.size() + (beside ? road.others.size() : 0));
        const Point* point = at < road.points.size() ? &road.points[at] : &road.others[at - road.points.size()];
        const auto& errors = errorsOf(*point);
        return Failure{point, errors[pick(errors.size())], times < 0 ? kRepetitions[pick(3)] : times};
    };
    // Two faults on one request are that request failing twice, as a row of its kind makes it;
    // the judge takes each failure of a cell for a request of its own.
    const auto sameRequest = [](const Point& a, const Point& b) {
        return a.family == b.family && a.fault == b.fault && a.controller == b.controller && a.serial == b.serial;
    };
    for (std::size_t i = 0; i < count; ++i) {
        Cell cell{&road, 0, {failure(-1, false)}, true};
        if (pick(3) == 0) {
            Failure beside = failure(pick(2) == 0 ? 0 : 1, true);
            if (!sameRequest(*beside.point, *cell.failures.front().point)) cell.failures.push_back(beside);
        }
        const auto& commands = cell.failures.front().point->commands;
        cell.command = *std::next(commands.begin(), static_cast<long>(pick(commands.size())));
        cells.push_back(std::move(cell));
    }
    return cells;
}

// Whether the error says, in the request's own terms, that the driver does not know it: an
// unknown function, an unsupported request or a bad parameter for an IOCTL; a miniport's
// unknown signature, control code or length; a bad CSMI control code or parameter; an unknown
// adapter-library request.
bool notKnown(const Failure& failure) {
    const nlohmann::json& error = failure.error;
    const auto windows = [&] {
        const int code = error.value("error", 0);
        return code == 1 || code == 50 || code == 87;
    };
    switch (failure.point->family) {
        case Family::Machine: return failure.point->fault.value("operation", "") == "ioctl" && windows();
        case Family::Miniport: return error.value("returnCode", 0) >= 2;
        case Family::Csmi: return windows() || error.value("returnCode", 0) == 2 || error.value("returnCode", 0) == 3;
        case Family::Library: return error.value("returnCode", 0) == 1;
        case Family::Identify: return false;
    }
    return false;
}

// The drives behind a request that fails as one the driver does not know on every ask the scan
// makes of it (for good, or twice: the scan asks a failed request once more): the cell's
// machine is then one whose driver lacks the request.
std::set<std::string> withoutRequest(const Cell& cell) {
    std::set<std::string> drives;
    const MachineDrives& machine = *cell.road->drives;
    for (const Failure& failure : cell.failures) {
        if (failure.times == 1 || !notKnown(failure)) continue;
        const Point& point = *failure.point;
        if (point.family == Family::Machine) {
            // Only a port: a disk the system lists stays an entry whatever its driver lacks.
            const std::string path = point.fault.value("path", "");
            if (!machine.namesDrive(path))
                if (const auto behind = machine.behind(path)) drives.insert(behind->begin(), behind->end());
            continue;
        }
        const auto& controllers = cell.road->document.value("controllers", nlohmann::json::array());
        const int port = point.family == Family::Library || point.controller >= controllers.size()
                             ? -1
                             : controllers[point.controller].value("port", static_cast<int>(point.controller));
        for (const auto& drive : machine.all())
            if (point.family == Family::Library ? drive.libraryDevice >= 0 : drive.port == port) drives.insert(drive.identity);
    }
    return drives;
}

// A share of the requests that the must-run cells leave out, drawn anew each
// run, each under the cheapest command that makes it: a sixth of them (and at least one) a run,
// so that every one of them is failed within a few runs, the seed telling which.
std::vector<Cell> sparedCells(std::vector<Spared> spared, std::mt19937_64& random) {
    std::vector<Cell> cells;
    if (spared.empty()) return cells;
    std::shuffle(spared.begin(), spared.end(), random);
    spared.resize(spared.size() / 6 + 1);
    for (const Spared& one : spared) {
        const auto& errors = errorsOf(*one.point);
        const int times = kRepetitions[random() % std::size(kRepetitions)];
        cells.push_back({one.road, cheapest(*one.point), {{one.point, errors[random() % errors.size()], times}}, true});
    }
    return cells;
}

std::uint64_t seedOfRun() {
    if (const char* fixed = std::getenv("VANTREL_SWEEP_SEED"); fixed != nullptr && fixed[0] != 0)
        return std::stoull(fixed);
    return std::random_device{}() ^ (std::uint64_t{std::random_device{}()} << 32);
}

}  // namespace sweep_cells

using namespace sweep_cells;

std::vector<std::string> brokenCells(const std::vector<Road>& all, const std::vector<Road>& provenOn) {
    // VANTREL_SWEEP_MACHINE=<file name> sweeps that machine alone, to rerun a failing cell's road.
    std::vector<Road> roads = all;
    if (const char* only = std::getenv("VANTREL_SWEEP_MACHINE"); only != nullptr && only[0] != 0)
        std::erase_if(roads, [&](const Road& road) { return std::string(road.machine) != only; });
    std::vector<Prepared> prepared(roads.size());
    std::vector<std::string> broken(roads.size());
    for (std::size_t i = 0; i < roads.size(); ++i) prepared[i].road = roads[i];
    // The other sweep's roads are prepared for the kinds of request they make alone: their own
    // entry judges them.
    std::vector<Prepared> elsewhere(provenOn.size());
    for (std::size_t i = 0; i < provenOn.size(); ++i) elsewhere[i].road = provenOn[i];
    programrig::sideBySide(roads.size() + provenOn.size(), [&](std::size_t i) {
        if (i < roads.size())
            broken[i] = prepare(prepared[i]);
        else
            prepare(elsewhere[i - roads.size()]);
    });
    std::erase_if(broken, [](const std::string& text) { return text.empty(); });
    std::set<std::string> proven;
    for (const Prepared& road : elsewhere)
        for (const Point& point : road.points) proven.insert(point.kind);
    // A kind fails once a run only where every road of this sweep that makes it leaves its part to
    // the other sweep's roads.
    for (const Prepared& road : prepared)
        for (const Point& point : road.points)
            if ((partOf(point) & road.road.proven) == 0) proven.erase(point.kind);

    const std::uint64_t seed = seedOfRun();
    std::mt19937_64 random(seed);
    std::vector<Spared> spared;
    std::vector<Cell> cells = mustCells(prepared, proven, seed, spared);
    const std::size_t must = cells.size();
    if (const std::string gaps = uncovered(prepared, proven, cells); !gaps.empty())
        broken.push_back("the cells that every run makes leave out:\n" + gaps);
    for (const Prepared& road : prepared) {
        // A tenth as many again as the road has requests, drawn anew each run.
        for (auto& cell : sampledCells(road, road.points.size() / 10 + 4, random)) cells.push_back(std::move(cell));
    }
    for (auto& cell : sparedCells(spared, random)) cells.push_back(std::move(cell));
    if (const char* dry = std::getenv("VANTREL_SWEEP_DRY"); dry != nullptr && std::string(dry) == "1") {
        std::map<std::string, std::size_t> perKind;
        for (const Cell& cell : cells) ++perKind[cell.failures.front().point->kind];
        for (const auto& [kind, count] : perKind) std::cout << count << "\t" << kind << "\n";
        std::map<std::string, std::size_t> perCommand;
        for (const Cell& cell : cells)
            ++perCommand[std::string(cell.road->road.machine) + "\t" + commandLine(cell.road->references[cell.command].arguments)];
        for (const auto& [command, count] : perCommand) std::cout << count << "\t" << command << "\n";
    }
    std::cout << "scan sweep: seed " << seed << " (VANTREL_SWEEP_SEED=" << seed << " repeats it), " << cells.size()
              << " cells: " << must << " that every run makes and " << cells.size() - must << " sampled";
    std::set<std::string> shared;
    for (const Prepared& road : prepared)
        for (const Point& point : road.points)
            if (proven.count(point.kind) != 0) shared.insert(point.kind);
    if (!shared.empty()) {
        std::cout << ", " << shared.size()
                  << " request kinds failed once each (every class and repetition of them on";
        for (const Road& road : provenOn) std::cout << " " << road.machine;
        std::cout << ")";
    }
    std::cout << ", on " << programrig::usableCores() << " cores" << std::endl;

    if (const char* dry = std::getenv("VANTREL_SWEEP_DRY"); dry != nullptr && std::string(dry) == "1") return broken;
    std::vector<std::string> problems(cells.size());
    programrig::sideBySide(cells.size(), [&](std::size_t i) {
        const Cell& cell = cells[i];
        std::string faults;
        const nlohmann::json document = documentOf(cell, faults);
        auto machine = Machine::fromDocument(document);
        const Reference& reference = cell.road->references[cell.command];
        const ProgramRun run = runOn(*machine, reference.arguments, cell.road->road.lsi, false);
        const nlohmann::json after = machine->document();
        const auto journal = machine->journal();
        std::string problem =
            machinejudge::judge(reference, *cell.road->drives, {run, after, journal}, withoutRequest(cell));
        // A request of the machine that failed once is asked again, so it leaves nothing unread.
        const bool askedAgain = std::all_of(cell.failures.begin(), cell.failures.end(), [](const Failure& failure) {
            return failure.times == 1 && failure.point->family != Family::Identify;
        });
        if (askedAgain && !machinejudge::unreadDevices(run.out).empty())
            problem += "a request that failed once leaves a device unread. ";
        if (problem.empty()) return;
        std::ostringstream text;
        text << "machine: tests/machines/" << cell.road->road.machine << (cell.sampled ? " (sampled)" : "") << "\n"
             << "faults:\n" << faults << "command: " << commandLine(reference.arguments) << "\n"
             << "broke: " << problem << "\n"
             << "exit " << run.code << ", printed:\n" << run.out;
        problems[i] = text.str();
    });
    for (auto& problem : problems)
        if (!problem.empty()) broken.push_back(std::move(problem));
    return broken;
}

}  // namespace scansweep
