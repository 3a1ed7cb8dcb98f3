// The machine's inner state: device namespace, registry tree, device tree, journal, faults.
#pragma once

#include <cstdio>
#include <filesystem>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/sim/Sim.h"
#include "platform/win/types.h"

namespace sim {

// The installed machine, or null. Calls that only note what they did (the loader's) must not
// bring up a machine of their own.
std::shared_ptr<Machine> installedMachine();

struct CaseLess {
    bool operator()(const std::string& a, const std::string& b) const;
};

struct RegValue {
    DWORD type = 0;
    std::vector<BYTE> data;
};

struct RegKey {
    std::string name;
    std::string path;  // from the root below HKEY_LOCAL_MACHINE, "\"-separated
    // Windows enumerates subkeys in name order, ignoring case.
    std::map<std::string, std::unique_ptr<RegKey>, CaseLess> subkeys;
    std::vector<std::pair<std::string, RegValue>> values;  // in creation order

    RegKey* child(const std::string& name) const;
    RegKey* createChild(const std::string& name);
    const RegValue* value(const std::string& name) const;
    void setValue(const std::string& name, RegValue value);
};

struct DevInterface {
    GUID classGuid;
    std::string path;  // "\\?\..." as Windows spells it, lower case
};

struct DevNode {
    DWORD devInst = 0;  // 1 is the root
    std::string instanceId;
    GUID classGuid{};
    DWORD parent = 0;
    std::vector<DWORD> children;
    std::vector<DevInterface> interfaces;
    std::map<DWORD, RegValue> properties;  // SPDRP_* -> value
    std::optional<DriverInfo> driver;
    bool disabled = false;
    // Gone from the bus as of the last enumeration (a namespace disk whose namespace went away):
    // the node stays in the tree as a phantom, removed like a node below a disabled one.
    bool gone = false;
    bool disableFails = false;
    bool enableFails = false;
    bool needsReboot = false;
    DWORD installFlags = 0;
    DWORD installFlagsEx = 0;
};

struct Fault {
    std::string operation;  // "open", "ioctl", "read", "write"
    std::string path;       // lower case; empty matches any
    std::optional<DWORD> ioctl;
    DWORD error = 0;
    std::optional<unsigned> times;  // unlimited when empty
    unsigned after = 0;             // matching calls that pass before the fault fires
};

// A drive letter's volume: what GetDriveTypeA says of its root and the disk extents the
// volume manager reports for "\\.\X:".
struct VolumeExtent {
    DWORD disk = 0;
    ULONGLONG offset = 0;
    ULONGLONG length = 0;
};

struct Volume {
    char letter = 0;
    UINT driveType = 0;                    // DRIVE_FIXED, DRIVE_REMOVABLE, ...
    std::vector<VolumeExtent> extents;     // in the order of the disks and their partitions
    std::optional<DWORD> reportedExtents;  // a count that disagrees with the extents returned
    std::optional<DWORD> bytesReturned;    // a byte count that disagrees with the extents written
};

struct Machine::Impl {
    mutable std::mutex lock;
    nlohmann::json document;
    std::map<std::string, std::shared_ptr<DeviceObject>> devices;  // by lower-case path
    std::vector<JournalEntry> journal;
    std::vector<Fault> faults;
    RegKey registryRoot;  // HKEY_LOCAL_MACHINE
    std::vector<DevNode> nodes;  // nodes[i].devInst == i + 1
    std::map<std::string, DWORD> pathNodes;  // device path (lower case) -> its node
    DWORD executionState = 0;
    std::string windowsDirectory = "C:\\Windows";
    std::string systemDirectory = "C:\\Windows\\system32";
    std::map<char, Volume> volumes;
    // The storage management provider's answers, resolved against the disks (see
    // readStorageSpaces), and whether the system directory holds its client library.
    nlohmann::json storageSpaces;
    // The LSI adapter behind its library, checked and with every default filled in: what the
    // simulated adapter library is configured with (see readLsiAdapter).
    nlohmann::json lsiAdapter = nlohmann::json::object();
    // The built-in machine's state file is the simulator's own name, in a directory others may
    // share: a symbolic link under it is replaced, never followed.
    bool ownFile = false;
    // Set for the machine a program runs on: state that cannot be written back ends the run
    // (see keepState), since the next run would find the file saying otherwise.
    bool stopsWhenStateIsLost = false;

    DevNode* node(DWORD devInst);
    bool removed(DWORD devInst);
};

// Replaces `path` with `contents` atomically (see writeFileAtomically). With `followLink`, a
// symbolic link at `path` is followed, and only a regular file is replaced; without, whatever
// stands under the name is replaced, a link included. Throws std::runtime_error naming `path`.
void replaceFile(const std::string& path, const std::string& contents, bool followLink);
// The file named by the environment variable, opened for appending, or null when the variable
// is unset or empty. Anything but a regular file or a new name (a FIFO, a device, a directory),
// and a file that cannot be opened, ends the process with exit 78 and "simulated machine:
// <what> <name> (<variable>): <reason>".
std::FILE* openAppendedFile(const char* variable, const char* what);
// DRAVO_SIM_LOG's file, opened once (openAppendedFile); null without it.
std::FILE* loaderLogFile();
// Writes state the next run must see (`what` names it in the journal and the message). A write
// that fails is journaled; on the machine a program runs on it also ends the run with exit 78
// and a message naming the file and the reason, so that no run ends well with its state lost.
// Returns false when the state was not written.
bool keepState(Machine& machine, const nlohmann::json::json_pointer& at, nlohmann::json value, const std::string& action);

// Builds the device tree and the registry (generated Enum keys first, then the file's own
// "registry" section) of a machine whose controllers and disks are parsed. Throws MachineError.
void buildRegistry(Machine& machine, const nlohmann::json& registry);
void buildDeviceTree(Machine& machine);
// The error a machine fault gives a device-installer or configuration-manager call on a device
// node (faults naming no node match any), or 0. Takes the machine's lock itself.
DWORD nodeFault(Machine& machine, const char* call, DWORD devInst);
// Registry values as the machine file writes them, and back.
RegValue regText(const std::string& text);
RegValue regMultiText(const std::vector<std::string>& items);
RegValue regDword(DWORD value);
std::string guidText(const GUID& guid);  // "{53f56307-b6bf-11d0-94f2-00a0c91efb8b}"

RegValue regValueFromJson(const nlohmann::json& value, const std::string& key);
nlohmann::json regValueToJson(const RegValue& value);
RegKey* registryKey(Machine& machine, const std::string& path, bool create);
std::vector<std::string> splitPathForRegistry(const std::string& path);

// The machine file's "lsiAdapter" section, read after the disks: checked, its drives' engines
// built. Throws MachineError.
void readLsiAdapter(Machine& machine, const nlohmann::json& doc, const std::filesystem::path& baseDir);
// The functions a simulated library reaches the machine's drives with.
const SimHostTable* libraryHostTable();

// The machine file's "volumes", "windowsDirectory"/"systemDirectory" and "storageSpaces"
// sections, read after the disks. Throw MachineError.
void readVolumes(Machine& machine, const nlohmann::json& doc);
void readStorageSpaces(Machine& machine, const nlohmann::json& doc);
std::shared_ptr<DeviceObject> makeVolumeDevice(Machine& machine, char letter);

std::shared_ptr<DeviceObject> makeBlockDevice(const DeviceBinding& binding);
// The disk class layer above a disk's stack (platform/sim/disk/DiskClass.h).
std::shared_ptr<DeviceObject> makeDiskClassDevice(const DeviceBinding& binding, std::shared_ptr<DeviceObject> stack);
std::shared_ptr<DeviceObject> makePersonality(const std::string& name, const DeviceBinding& binding);

}  // namespace sim
