#include "tests/e2e/MachineJudge.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <sstream>

#include "platform/sim/Sim.h"

namespace machinejudge {

std::vector<Entry> entriesOf(const std::string& out) {
    std::vector<Entry> entries;
    std::istringstream lines(out);
    bool pendingHeader = false;
    bool updating = false;
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const bool header = line.size() > 4 && line.rfind("- ", 0) == 0 && line.compare(line.size() - 2, 2, " -") == 0;
        // An entry starts at its header, or, for a drive that could not be identified and so has
        // none, at its first property once the entry before has its path.
        if (header) {
            entries.push_back({});
            entries.back().header = line.substr(2, line.size() - 4);
            pendingHeader = true;
            updating = false;
        } else if (line.rfind("DeviceStatus : ", 0) == 0 && !pendingHeader &&
                   (entries.empty() || !entries.back().path.empty())) {
            entries.push_back({});
            updating = false;
        }
        if (entries.empty()) continue;
        Entry& entry = entries.back();
        if (!header) entry.text += line + "\n";
        if (line.rfind("DevicePath : ", 0) == 0 && entry.path.empty()) {
            entry.path = line.substr(13);
            pendingHeader = false;
        }
        if (line.rfind("Index : ", 0) == 0 && entry.index.empty()) entry.index = line.substr(8);
        if (line == "Updating firmware...") updating = true;
        if (updating && line.rfind("Status : ", 0) == 0 && entry.outcome.empty()) entry.outcome = line.substr(9);
        if (updating && line == std::string("Status : ") + programrig::kUpdated) entry.updated = true;
    }
    return entries;
}

std::vector<std::string> unreadDevices(const std::string& out) {
    std::vector<std::string> names;
    std::istringstream lines(out);
    const std::string said = " could not be ";
    for (std::string line; std::getline(lines, line);) {
        const auto at = line.find(said);
        if (line.rfind("Error: ", 0) != 0 || at == std::string::npos) continue;
        const std::string how = line.substr(at + said.size());
        if (how.rfind("read", 0) != 0 && how.rfind("opened", 0) != 0) continue;
        const std::string name = line.substr(7, at - 7);
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
    return names;
}

namespace judging {

std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

// The number that follows `prefix` at the start of `text`, and the rest; nullopt without digits.
std::optional<std::pair<long long, std::string>> numberAfter(const std::string& text, const std::string& prefix,
                                                             int base = 10) {
    if (text.rfind(prefix, 0) != 0) return std::nullopt;
    std::size_t used = 0;
    try {
        const long long value = std::stoll(text.substr(prefix.size()), &used, base);
        return std::make_pair(value, text.substr(prefix.size() + used));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace judging

using namespace judging;

MachineDrives::MachineDrives(const nlohmann::json& document) {
    // The ids and interface paths the simulated machine gives its nodes, as the program meets them.
    std::shared_ptr<sim::Machine> built;
    try {
        built = sim::Machine::fromJson(document);
    } catch (const std::exception&) {
    }
    if (built) {
        std::map<std::string, std::string> parents;
        for (const auto& controller : built->controllers()) parents[controller.name] = controller.parent;
        for (const auto& disk : built->disks()) {
            const std::string serial =
                document["disks"][disk.number].value("drive", nlohmann::json::object()).value("serial", "");
            const std::string identity = serial.empty() ? "disk" + std::to_string(disk.number) : serial;
            named[upper(disk.instanceId)].insert(identity);
            for (const auto& [kind, path] : disk.interfaces) named[upper(path)].insert(identity);
            // A controller's id stands for the drives below it, through the ports it holds.
            for (std::string at = disk.controller; !at.empty(); at = parents[at]) {
                for (const auto& controller : built->controllers())
                    if (controller.name == at) named[upper(controller.instanceId)].insert(identity);
            }
        }
        for (const auto& controller : built->controllers()) {
            named.try_emplace(upper(controller.instanceId));
            controllerIds.insert(upper(controller.instanceId));
        }
    }
    std::map<std::string, int> ports;
    const auto& controllers = document.value("controllers", nlohmann::json::array());
    for (std::size_t i = 0; i < controllers.size(); ++i)
        ports[controllers[i].value("name", "")] = controllers[i].value("port", static_cast<int>(i));
    const auto& disks = document.value("disks", nlohmann::json::array());
    for (std::size_t n = 0; n < disks.size(); ++n) {
        const auto& disk = disks[n];
        Drive drive;
        drive.disk = static_cast<int>(n);
        const std::string serial = disk.value("drive", nlohmann::json::object()).value("serial", "");
        drive.identity = serial.empty() ? "disk" + std::to_string(n) : serial;
        const auto port = ports.find(disk.value("controller", ""));
        if (port != ports.end()) drive.port = port->second;
        const auto address = disk.value("address", nlohmann::json::object());
        drive.path = address.value("path", 0);
        drive.target = address.value("target", 0);
        drive.lun = address.value("lun", 0);
        const auto raid = disk.value("drive", nlohmann::json::object()).value("nvmeRaid", nlohmann::json::object());
        if (raid.contains("diskId")) drive.diskId = raid["diskId"].get<unsigned>();
        drives.push_back(drive);
    }
    if (document.contains("lsiAdapter")) {
        for (const auto& controller : document["lsiAdapter"].value("controllers", nlohmann::json::array())) {
            for (const auto& physical : controller.value("physical", nlohmann::json::array())) {
                if (!physical.contains("drive")) continue;
                Drive drive;
                drive.libraryDevice = physical.value("deviceId", -1);
                drive.identity = physical["drive"].value("serial", "");
                if (drive.identity.empty()) drive.identity = "lsi" + std::to_string(physical.value("deviceId", 0));
                if (!has(drive.identity)) drives.push_back(drive);
            }
        }
    }
}

bool MachineDrives::has(const std::string& identity) const {
    return std::any_of(drives.begin(), drives.end(), [&](const Drive& d) { return d.identity == identity; });
}

std::optional<std::set<std::string>> MachineDrives::behind(const std::string& devicePath) const {
    const std::string path = upper(devicePath);
    if (const auto node = named.find(path); node != named.end()) return node->second;
    std::set<std::string> found;
    if (const auto disk = numberAfter(path, "\\\\.\\PHYSICALDRIVE"); disk && disk->second.empty()) {
        for (const Drive& d : drives)
            if (d.disk == disk->first) found.insert(d.identity);
        return found;
    }
    // A drive behind the adapter library, by its device id.
    if (const auto device = numberAfter(path, "LSI"); device && device->second.empty()) {
        for (const Drive& d : drives)
            if (d.libraryDevice == device->first) found.insert(d.identity);
        return found;
    }
    // A port, alone or with the address of one drive behind it.
    std::optional<std::pair<long long, std::string>> port = numberAfter(path, "\\\\.\\SCSI");
    if (port && port->second.rfind(":", 0) == 0) {
        port->second.erase(0, 1);
    } else {
        // A CSMI address names the controller's port first.
        port = numberAfter(path, "CSMI_C");
        if (!port) return std::nullopt;
        port->second.clear();
    }
    const std::string& rest = port->second;
    std::optional<unsigned> diskId;
    std::optional<int> pathId, targetId;
    if (const auto id = numberAfter(rest, "KOVALD:0X", 16)) diskId = static_cast<unsigned>(id->first);
    if (const auto p = numberAfter(rest, "PATH")) {
        pathId = static_cast<int>(p->first);
        if (const auto t = numberAfter(p->second, ":TARGET")) targetId = static_cast<int>(t->first);
    }
    if (!rest.empty() && !diskId && !targetId) return std::nullopt;
    for (const Drive& d : drives) {
        if (d.port != port->first) continue;
        if (diskId) {
            const unsigned own = d.diskId.value_or(0x86u << 24 | unsigned(d.path) << 16 | unsigned(d.target) << 8 |
                                                   unsigned(d.lun));
            if (own != *diskId) continue;
        }
        if (targetId && (d.path != *pathId || d.target != *targetId)) continue;
        found.insert(d.identity);
    }
    return found;
}

bool MachineDrives::namesDrive(const std::string& devicePath) const {
    const std::string path = upper(devicePath);
    if (controllerIds.count(path) != 0) return false;
    if (named.count(path) != 0) return true;
    // A bare port is a controller: the drives behind it may be listed through their disks while
    // what only the port answers stays unread.
    if (const auto port = numberAfter(path, "\\\\.\\SCSI"); port && (port->second.empty() || port->second == ":"))
        return false;
    return behind(devicePath).has_value();
}

std::set<std::string> flashedDrives(const std::vector<programrig::JournalLine>& journal) {
    std::set<std::string> flashed;
    for (const auto& line : journal)
        if (line.action == "drive.firmware") flashed.insert(line.target);
    return flashed;
}

namespace judging {

// Whether the entry names a serial number (a second entry without one is headed "#2").
bool identified(const Entry& entry) { return !entry.header.empty() && entry.header.front() != '#'; }

// The drive an entry is: its serial number (without the number a second entry gets), else the
// one drive its path stands for; "" when that is not one drive.
std::string identityOf(const Entry& entry, const MachineDrives& drives) {
    const std::string serial = entry.header.substr(0, entry.header.find('#'));
    if (!serial.empty()) return serial;
    const auto behind = drives.behind(entry.path);
    return behind && behind->size() == 1 ? *behind->begin() : "";
}

std::string firmwareOf(const nlohmann::json& document, const std::string& identity) {
    try {
        return programrig::runningFirmware(document, identity);
    } catch (const std::exception&) {
        return "<no such drive>";
    }
}

// The rules on the entries alone: each is one drive of the machine, and none stands twice.
void judgeEntries(const std::vector<Entry>& entries, const MachineDrives& drives, std::ostringstream& problems) {
    std::map<std::string, int> standing;
    for (const Entry& entry : entries) {
        const std::string identity = identityOf(entry, drives);
        if (identified(entry) && !drives.has(identity)) {
            problems << "the entry \"" << entry.header << "\" at " << entry.path << " is no drive of the machine. ";
        } else if (!identified(entry)) {
            const auto behind = drives.behind(entry.path);
            if (behind && behind->empty())
                problems << "the unidentified entry at " << entry.path << " stands for no drive of the machine. ";
        }
        if (!identity.empty()) ++standing[identity];
    }
    for (const auto& [identity, count] : standing)
        if (count > 1) problems << identity << " stands " << count << " times. ";
    // An unidentified entry whose every possible drive another entry lists is that drive again.
    for (const Entry& entry : entries) {
        if (identified(entry)) continue;
        const auto behind = drives.behind(entry.path);
        if (!behind || behind->size() < 2) continue;
        if (std::all_of(behind->begin(), behind->end(), [&](const std::string& d) { return standing.count(d) != 0; }))
            problems << "the unidentified entry at " << entry.path << " is a drive that another entry lists. ";
    }
}

std::size_t countOf(const std::vector<Entry>& entries, const MachineDrives& drives, const std::string& identity) {
    return std::count_if(entries.begin(), entries.end(),
                         [&](const Entry& e) { return identityOf(e, drives) == identity; });
}

}  // namespace judging

using namespace judging;

std::string referenceOf(Reference& reference, const MachineDrives& drives, const Observed& observed) {
    std::ostringstream problems;
    const auto entries = entriesOf(observed.run.out);
    judgeEntries(entries, drives, problems);
    reference.listed.clear();
    for (const Entry& entry : entries) reference.listed.push_back(identityOf(entry, drives));
    reference.entries = entries.size();
    reference.flashed = flashedDrives(observed.journal);
    for (const Drive& drive : drives.all()) reference.firmwareAfter[drive.identity] = firmwareOf(observed.after, drive.identity);
    // Only a drive that cannot be identified without any fault (a controller reached through its
    // registers alone) may end the unfaulted run otherwise.
    if (observed.run.code != 0 && observed.run.out.find(programrig::kNotIdentified) == std::string::npos)
        problems << "the unfaulted run ends " << observed.run.code << ". ";
    if (!unreadDevices(observed.run.out).empty()) problems << "the unfaulted run leaves a device unread. ";
    if (reference.selector != Selector::None && reference.load &&
        (reference.listed.size() != 1 || reference.flashed != std::set<std::string>{reference.listed.front()}))
        problems << "the unfaulted run's selector does not flash the one drive it lists. ";
    return problems.str();
}

std::string judge(const Reference& reference, const MachineDrives& drives, const Observed& observed,
                  const std::set<std::string>& withoutRequest) {
    std::ostringstream problems;
    const programrig::ProgramRun& run = observed.run;
    const auto entries = entriesOf(run.out);
    judgeEntries(entries, drives, problems);

    // Every success is the drive that the journal shows flashed, and nothing else was flashed.
    const std::set<std::string> flashed = flashedDrives(observed.journal);
    for (const Entry& entry : entries) {
        if (!entry.updated) continue;
        // An entry without a serial number names its drive by its path alone.
        const std::string identity = identityOf(entry, drives);
        if (identity.empty()) {
            problems << "an update took under the unidentified entry at " << entry.path
                     << ", which names no one drive. ";
        } else if (flashed.count(identity) == 0) {
            problems << "the update of " << identity << " took, but the journal shows no firmware sent to it. ";
        } else if (reference.updatedTo.count(identity) != 0 &&
                   firmwareOf(observed.after, identity) != reference.updatedTo.at(identity)) {
            problems << "the update of " << identity << " took, but it runs " << firmwareOf(observed.after, identity)
                     << ". ";
        }
    }
    for (const std::string& drive : flashed)
        if (reference.flashed.count(drive) == 0) problems << drive << " was flashed, which the selector does not name. ";

    const auto unread = unreadDevices(run.out);
    if (run.code == 0) {
        std::size_t leftOut = 0;
        for (const std::string& identity : reference.listed) {
            if (identity.empty()) continue;
            const std::size_t count = countOf(entries, drives, identity);
            if (count == 0 && withoutRequest.count(identity) != 0) {
                ++leftOut;
                continue;
            }
            if (count != 1) problems << identity << " stands " << count << " times with exit 0. ";
            if (reference.load && firmwareOf(observed.after, identity) != reference.firmwareAfter.at(identity))
                problems << identity << " runs " << firmwareOf(observed.after, identity) << " instead of "
                         << reference.firmwareAfter.at(identity) << " with exit 0. ";
        }
        if (entries.size() + leftOut != reference.entries)
            problems << entries.size() << " entries instead of " << reference.entries - leftOut << " with exit 0. ";
    } else if (run.code == kUnreadExit) {
        // 1008 stands for a device that no entry lists: a controller, a bare port, a device list,
        // a registry key or a pool that could not be read lists nothing itself, and what it holds
        // may be missing; a drive's own road that could not be read is made up for when the
        // drive is listed all the same.
        if (unread.empty()) problems << "exit 1008 names no unread device. ";
        // An entry that could not identify its drive does not tell the program which drive it
        // is, so it makes up for no unread road of that drive.
        std::vector<Entry> identifiedEntries;
        std::copy_if(entries.begin(), entries.end(), std::back_inserter(identifiedEntries), identified);
        bool someUnlisted = false;
        for (const std::string& name : unread) {
            if (!drives.namesDrive(name)) {
                someUnlisted = true;
                continue;
            }
            const auto behind = drives.behind(name);
            if (behind->empty() ||
                std::any_of(behind->begin(), behind->end(),
                            [&](const std::string& d) { return countOf(identifiedEntries, drives, d) == 0; }))
                someUnlisted = true;
        }
        if (!unread.empty() && !someUnlisted)
            problems << "exit 1008, yet every drive behind the unread devices is listed. ";
    } else if (run.out.find("Error") == std::string::npos &&
               run.out.find(programrig::kFailedBanner) == std::string::npos &&
               run.out.find(programrig::kNotIdentified) == std::string::npos &&
               std::none_of(entries.begin(), entries.end(), [](const Entry& e) { return !e.outcome.empty() && !e.updated; })) {
        problems << "exit " << run.code << " without an error. ";
    }
    // A position may have moved when a device was not read: a positional selector sends nothing.
    if (reference.selector == Selector::Index && !unread.empty()) {
        if (!flashed.empty()) problems << "-ssd by index flashed with unread devices. ";
        if (run.code != kUnreadExit) problems << "-ssd by index with unread devices ends " << run.code << ". ";
    }
    return problems.str();
}

}  // namespace machinejudge
