// Judges one run of the program against the machine file's own drives: which drive each entry
// of the listing is, which drives the journal shows flashed, and what the run's exit code may
// mean given both. An exit code and an "Error" line alone prove nothing, so every rule here
// reads the machine.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/e2e/ProgramRig.h"

namespace machinejudge {

// The status a run ends with when the scan left a device unread (a process keeps 8 bits).
inline constexpr int kUnreadExit = 1008 % 256;

// One entry of the listing as the program printed it, with its turn when `load` gave it one.
struct Entry {
    std::string header;   // the serial number of the "- serial -" line; "" for an unidentified entry
    std::string path;     // DevicePath
    std::string index;    // Index
    std::string outcome;   // the first status its turn gave after "Updating firmware..."
    bool updated = false;  // its turn said the update took
    std::string text;     // every line of the entry
};

std::vector<Entry> entriesOf(const std::string& out);
// The devices that the run said could not be read, as it named them.
std::vector<std::string> unreadDevices(const std::string& out);

// A drive of the machine file: a disk's drive (hidden or shown) or one behind the adapter library.
struct Drive {
    std::string identity;  // its serial number, or "disk<n>" for a drive that has none
    int disk = -1;         // its place in `disks`; -1 behind the adapter library
    int libraryDevice = -1;  // behind the adapter library: its device id
    int port = -1;         // its controller's \\.\SCSIn: number
    int path = 0, target = 0, lun = 0;
    std::optional<unsigned> diskId;  // the chipset RAID driver's id of it, when the profile gives one
};

class MachineDrives {
public:
    explicit MachineDrives(const nlohmann::json& document);
    const std::vector<Drive>& all() const { return drives; }
    bool has(const std::string& identity) const;
    // The drives a device path can stand for: a disk's path its drive, a port's path (with or
    // without an address) the drives at that address or behind the port, "LSIn" the adapter's
    // device n, a CSMI address the drives behind its port, a disk's or controller's instance id
    // or interface path the drives below it; nullopt for a name that
    // is no device path of a disk or port (a registry key, a pool).
    std::optional<std::set<std::string>> behind(const std::string& devicePath) const;
    // Whether the name is one drive's own road (a disk's path, instance id or interface path, a
    // port with a drive's address, a CSMI address, an adapter-library device), as opposed to a
    // controller, a bare port, a device list, a registry key or a pool: names that no entry of
    // the listing can stand for, and that the program cannot see through.
    bool namesDrive(const std::string& devicePath) const;

private:
    std::vector<Drive> drives;
    // Device instance ids and interface paths (upper case), each with the drives it stands for.
    std::map<std::string, std::set<std::string>> named;
    // The controllers' instance ids among them (upper case).
    std::set<std::string> controllerIds;
};

// How a run was asked to select: every drive, or one by position, serial number or CSMI address.
enum class Selector { None, Index, Serial, Csmi };

// What an unfaulted run of the same command gives; the faulted run is judged against it.
struct Reference {
    std::vector<std::string> arguments;
    Selector selector = Selector::None;
    bool load = false;
    // The drives its entries are, in listing order; with a selector the one selected.
    std::vector<std::string> listed;
    std::size_t entries = 0;
    // The drives the journal shows flashed, and the firmware every drive runs afterwards.
    std::set<std::string> flashed;
    std::map<std::string, std::string> firmwareAfter;
    // The firmware each drive runs after an unfaulted `load -force` updated it.
    std::map<std::string, std::string> updatedTo;
};

// What one run left: its output and exit code, the machine file afterwards and its journal.
struct Observed {
    const programrig::ProgramRun& run;
    const nlohmann::json& after;
    const std::vector<programrig::JournalLine>& journal;
};

// The reference of an unfaulted run, and what is wrong with it ("" for nothing): without a fault
// every drive is read, the run ends 0, and a selector flashes the drive it names.
std::string referenceOf(Reference& reference, const MachineDrives& drives, const Observed& observed);
// Every rule the faulted run breaks, each said with the drives it concerns ("" for none).
// `withoutRequest`: drives that only a request reaches which the run's driver never knows (it
// says so on every call): such a driver is one without the request, and a run that lists none
// of them, with nothing said, lists what that machine holds.
std::string judge(const Reference& reference, const MachineDrives& drives, const Observed& observed,
                  const std::set<std::string>& withoutRequest = {});

// The drives the journal shows flashed, by their serial numbers.
std::set<std::string> flashedDrives(const std::vector<programrig::JournalLine>& journal);

}  // namespace machinejudge
