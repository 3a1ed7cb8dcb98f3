// The simulated machine behind the Windows interfaces: the in-process API for the simulator's
// own components (drive engines, adapters) and for tests.
//
// Extension points
// ----------------
// * Driver personalities. Every device path of the machine ("\\.\PHYSICALDRIVEn", its
//   device-interface path, "\\.\SCSIn:") is bound to a DeviceObject: the driver stack that
//   answers DeviceIoControl, ReadFile and WriteFile on that path. A disk names its stack in the
//   machine file ("stack"), a controller its port driver ("personality"); both are looked up in
//   the personality registry (registerPersonality) when the machine is built. The factory gets a
//   DeviceBinding: the machine, the controller, and the disk (null for the port object). A name
//   without a registered factory falls back to the plain block device. Factories may throw
//   MachineError to reject a bad "drive" profile; the loader adds the file name to the message.
//   Drive engines register their factories in sim::registerDrivePersonalities
//   (platform/sim/drives/Personalities.cpp), which the machine calls once before its first build;
//   static registrars would be dropped by the linker from the static library.
// * State write-back. Machine::persist edits the machine document and writes it back to the
//   machine file atomically (temporary file in the same directory, fsync, rename, fsync of the
//   directory), so the next run sees the change and a killed run leaves the old file whole.
//   Disk::pointer() / Controller::pointer() give the JSON pointer of an element ("/disks/2"),
//   e.g. persist(disk.pointer() / "drive" / "firmware", "1.2").
// * Journal. Machine::record appends what the toolkit did to the machine (registry writes,
//   execution state, console handlers, disables, rescans, resets); tests read it with
//   Machine::journal.
// * Devices in code. Machine::addDevice binds any DeviceObject to a path, for unit tests that
//   drive one command path against one fake driver.
// * Time. setClock installs a clock; Sleep, the performance counter and timed waits use it, so
//   tests never wait for real seconds (ManualClock advances on Sleep).
#pragma once

#include <nlohmann/json.hpp>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/sim/SimLibraryHost.h"
#include "platform/win/types.h"

namespace sim {

// ---- Devices ---------------------------------------------------------------------------------

// What a driver answers to one request: a Windows error code (ERROR_SUCCESS when it succeeded)
// and the bytes it returned. The kernel never reports more bytes than the output buffer holds.
// How an overlapped request ends. Storage drivers queue most requests, so Queued is the
// common road; the others exist because callers must handle every answer Windows may give.
enum class IoCompletion {
    Queued,     // success: FALSE with ERROR_IO_PENDING, the outcome ready; failure: FALSE at once
    Immediate,  // TRUE at once (or FALSE with the error)
    Deferred,   // FALSE with ERROR_IO_PENDING whatever the outcome; the wait reports it
    Held,       // FALSE with ERROR_IO_PENDING; still pending until the HeldIo is released
};

// A request that a test holds in flight: the kernel attaches the caller's OVERLAPPED, the
// test's release runs the transfer and completes it.
class HeldIo;

struct IoResult {
    IoResult() = default;
    IoResult(DWORD error, DWORD bytes, IoCompletion completion = IoCompletion::Queued,
             std::shared_ptr<HeldIo> held = nullptr)
        : error(error), bytes(bytes), completion(completion), held(std::move(held)) {}

    DWORD error = 0;
    DWORD bytes = 0;
    IoCompletion completion = IoCompletion::Queued;
    std::shared_ptr<HeldIo> held;  // with Held
};

//
// A driver may also hold a control request (DeviceIoControl) that completes only on an event,
// as an NVMe Asynchronous Event Request does: a caller without an OVERLAPPED then waits in the
// call until the request is released, or cancelled with CancelIoEx, which completes it with
// ERROR_OPERATION_ABORTED without running the transfer.
class HeldIo {
public:
    explicit HeldIo(std::function<IoResult()> transfer) : transfer_(std::move(transfer)) {}
    // Runs the transfer and completes the request (at once when it was not attached yet).
    void release();
    bool released() const;
    // Completed: released and run, or cancelled.
    bool finished() const;
    // Completes the request with ERROR_OPERATION_ABORTED unless it completed already; true
    // when it was still pending.
    bool cancel();
    // Kernel side: the request's OVERLAPPED, which must stay valid until it completes.
    void attach(OVERLAPPED* overlapped);
    // Kernel side, for a caller without an OVERLAPPED: waits until the request completes.
    IoResult wait();

private:
    void finish();
    void completeWith(const IoResult& result);
    mutable std::mutex lock_;
    std::condition_variable completed_;
    std::function<IoResult()> transfer_;
    OVERLAPPED* overlapped_ = nullptr;
    bool waiting_ = false;
    bool released_ = false;
    bool done_ = false;
    IoResult result_;
};

// Device handles open on a path (compared ignoring case), for tests that check that a
// connection neither leaks nor duplicates its handle.
size_t openDeviceHandles(const std::string& path);
// Event handles open in the process, for tests that check that events are created once and
// closed with their owner.
size_t openEventHandles();

// One driver stack as seen through a device path. Calls on one object are serialised by the
// kernel; different objects may be called from different threads at once. The input of
// deviceIoControl is a private copy, so an implementation may write its output freely even when
// the caller passed one buffer for both (METHOD_BUFFERED requests do).
class DeviceObject {
public:
    virtual ~DeviceObject() = default;
    // CreateFileA on the path: ERROR_SUCCESS to accept, or the error to fail the open with.
    virtual DWORD open(DWORD desiredAccess, DWORD shareMode);
    // Unknown control codes answer ERROR_INVALID_FUNCTION, as a real driver does.
    virtual IoResult deviceIoControl(DWORD code, std::span<const BYTE> in, std::span<BYTE> out);
    // Block access at a byte offset (the handle's file pointer or the OVERLAPPED offset).
    virtual IoResult read(ULONGLONG offset, std::span<BYTE> out);
    virtual IoResult write(ULONGLONG offset, std::span<const BYTE> in);

    std::mutex& ioLock() { return ioLock_; }

private:
    std::mutex ioLock_;
};

// ---- The machine's parts ---------------------------------------------------------------------

struct DriverInfo {
    std::string version;       // "10.0.19041.1"
    std::string date;          // "2006-06-21" (year-month-day)
    std::string provider;
    std::string manufacturer;
    std::string description;
};

struct Controller {
    size_t index = 0;
    std::string name;           // the machine file's handle for it ("ahci0")
    std::string vendorId;       // PCI ids as 4 hex digits, upper case
    std::string deviceId;
    std::string subsystem;      // 8 hex digits
    std::string revision;       // 2 hex digits
    std::string classCode;      // 6 hex digits, e.g. "010601"
    std::string service;        // driver service name ("storahci")
    std::string mode;           // "ahci", "raid", "ide", "nvme"
    std::string personality;    // driver personality of "\\.\SCSIn:"
    std::string instanceId;
    std::string description;
    std::string manufacturer;
    std::string location;
    // The controller whose child this port is in the device tree ("" for a PCI function of its
    // own): a RAID or virtual port whose Enum key names no PCI class code.
    std::string parent;
    DriverInfo driver;
    UCHAR portNumber = 0;       // n of "\\.\SCSIn:"
    bool disableFails = false;  // the class installer refuses DIF_PROPERTYCHANGE
    bool enableFails = false;   // ... and the enable that should follow a disable
    bool needsReboot = false;   // install flags report DI_NEEDREBOOT after a state change
    nlohmann::json extra;       // personality-specific settings ("settings")

    nlohmann::json::json_pointer pointer() const;
};

struct Partition {
    ULONGLONG offset = 0;   // bytes
    ULONGLONG length = 0;   // bytes
    std::string volume;     // drive letter with colon ("C:"), or empty
};

struct Disk {
    size_t number = 0;           // n of "\\.\PHYSICALDRIVEn"
    std::string controller;      // name of its controller
    UCHAR pathId = 0;
    UCHAR targetId = 0;
    UCHAR lun = 0;
    std::string stack;           // driver stack it sits behind
    std::string instanceId;
    std::string friendlyName;
    std::vector<std::string> hardwareIds;
    std::string interfacePath;   // "\\?\scsi#disk&...#{53f56307-...}" (the first of interfaces)
    // The device-interface classes the disk presents, in order, each with its path: "disk" and
    // "pool" (Storage Spaces' hidden pool class). A pool member that the pool hides presents
    // none and is reachable only as "\\.\PHYSICALDRIVEn".
    std::vector<std::pair<std::string, std::string>> interfaces;
    DWORD sectorSize = 512;
    ULONGLONG sectors = 0;
    std::vector<Partition> partitions;
    bool storageSpaces = false;  // member of a Storage Spaces pool (hidden-pool interface)
    // A drive that only its port's driver reaches (a RAID member, a disk of the driver's own
    // interface): Windows shows no disk for it, so it has no "\\.\PHYSICALDRIVEn" path, no
    // device node, no interface and no device-map entry. Its number still names it to the
    // simulator (journal targets, write-back).
    bool hidden = false;
    // For a volume a RAID driver presents as one disk: the numbers of its hidden member disks
    // on the same controller, in set order.
    std::vector<size_t> members;
    nlohmann::json drive;        // the drive's profile, for the drive engines

    nlohmann::json::json_pointer pointer() const;
};

class Machine;

struct DeviceBinding {
    Machine& machine;
    const Controller& controller;
    const Disk* disk;  // null for the controller's port object
};

using PersonalityFactory = std::function<std::shared_ptr<DeviceObject>(const DeviceBinding&)>;

// What a personality answers for: a disk ("stack" of a disk), a port ("personality" of a
// controller) or both. The loader refuses a name not registered for its place.
enum class Serves { Disks, Ports, Both };
// Registers (or replaces) the factory for a stack or personality name.
void registerPersonality(const std::string& name, PersonalityFactory factory, Serves serves = Serves::Both);
// The names registered for disks (forDisks) or for ports, in alphabetical order.
std::vector<std::string> personalityNames(bool forDisks);
// Defined by the drive engines; registers their personalities.
void registerDrivePersonalities();

// A machine description that cannot be used: `key` is the path of the offending element
// ("disks[1].stack"), `expected` what would have been accepted. what() is the full message;
// the loader prefixes the file name.
class MachineError : public std::runtime_error {
public:
    MachineError(const std::string& key, const std::string& expected);
    MachineError(const std::string& message);
    const std::string& key() const { return key_; }

private:
    std::string key_;
};

struct JournalEntry {
    std::string action;   // "registry.set", "execution-state", "device.disable", ...
    std::string target;   // what it acted on (key path, instance id, device path)
    std::string detail;   // the value, flags or outcome
};

// ---- Time ------------------------------------------------------------------------------------

class Clock {
public:
    virtual ~Clock() = default;
    virtual ULONGLONG nowNanoseconds() = 0;
    virtual void sleep(DWORD milliseconds) = 0;
    // Waits until `ready` holds or `milliseconds` have passed (never INFINITE); `lock` is held
    // on entry and exit. Returns `ready()`.
    virtual bool waitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, DWORD milliseconds,
                         const std::function<bool()>& ready) = 0;
};

// A clock that only moves when told to, or when slept on.
class ManualClock : public Clock {
public:
    ULONGLONG nowNanoseconds() override;
    void sleep(DWORD milliseconds) override;
    bool waitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, DWORD milliseconds,
                 const std::function<bool()>& ready) override;
    void advance(ULONGLONG nanoseconds);
    ULONGLONG slept() const;  // total milliseconds slept

private:
    mutable std::mutex lock_;
    ULONGLONG now_ = 0;
    ULONGLONG slept_ = 0;
};

// Null restores the real clock.
void setClock(std::shared_ptr<Clock> clock);

// ---- Process heap ----------------------------------------------------------------------------

// While set, HeapAlloc fails as an exhausted heap does (null, no last error).
void setHeapAllocationFailure(bool fail);
std::shared_ptr<Clock> clock();

// ---- Console ---------------------------------------------------------------------------------

// Overrides the terminal size that GetConsoleScreenBufferInfo reports (columns, rows), as if
// standard output were a terminal of that size; nullopt returns to the real terminal.
void setConsoleSize(std::optional<std::pair<int, int>> columnsRows);
// Delivers a console control event to the registered handlers on a thread of their own, as a
// signal does, and waits for it. Returns true when a handler claimed it.
bool deliverConsoleEvent(DWORD event);
// The number of console control handlers registered with SetConsoleCtrlHandler. Every call of
// SetConsoleCtrlHandler is journaled as "console.handler": target "add" or "remove", detail the
// routine's address ("0x..."; "null" for the Ctrl-C switch), followed by " refused" when the
// call failed.
size_t consoleHandlerCount();

// ---- System libraries ------------------------------------------------------------------------

// A library that the machine's system directory holds: the host file (a real shared library
// built with the simulator) that LoadLibraryA loads for "<system directory>\\<name>", and the
// configuration that the library's attach hook receives after every load. Libraries of the
// system directory are reached only by that full path, never by a search.
struct SystemLibrary {
    std::string file;
    std::string configuration;  // JSON text
};

// The attach hook a simulated library may export: called by LoadLibraryA after every load with
// its configuration, a journal writer, so that what the library is asked is recorded with the
// machine's own journal (action, target, detail), and the host table that reaches the
// machine's drives. System libraries get their system-directory configuration; any other
// library the configuration the machine keeps for its file name (libraryConfiguration).
using JournalWriter = void (*)(const char* action, const char* target, const char* detail);
using LibraryAttachHook = void (*)(const char* configuration, JournalWriter journal, const SimHostTable* host);
inline constexpr const char* kLibraryAttachExport = "SimLibraryAttach";

// ---- The machine -----------------------------------------------------------------------------

class Machine : public std::enable_shared_from_this<Machine> {
public:
    // Builds a machine from a document; `origin` names it in error messages (the file name).
    // Throws MachineError.
    static std::shared_ptr<Machine> fromJson(const nlohmann::json& doc, const std::string& origin = "machine");
    // Reads, validates and builds the machine of a file; later state changes go back to it.
    static std::shared_ptr<Machine> fromFile(const std::string& path);
    // The built-in machine, kept in stateFile (created, or recreated when reset is true). The
    // file's directory is made with mode 0700 when missing; one that is a symbolic link, no
    // directory or another user's is refused (MachineError naming it) before anything in it is
    // read or replaced.
    static std::shared_ptr<Machine> builtIn(const std::string& stateFile, bool reset);
    static const char* builtInDocument();

    ~Machine();

    const std::vector<Controller>& controllers() const { return controllers_; }
    const std::vector<Disk>& disks() const { return disks_; }
    const Controller* controller(const std::string& name) const;
    // The kernel library's product version (what the toolkit compares) and its file version,
    // which a machine may set apart; without a resource the library carries no version at all.
    const std::string& kernelVersion() const { return kernelVersion_; }
    const std::string& kernelFileVersion() const { return kernelFileVersion_; }
    bool kernelVersionResource() const { return kernelVersionResource_; }
    // False for a program run without a console window (started detached, or from a service).
    bool consoleWindow() const { return consoleWindow_; }
    // The one language of the system's error texts (a language id, 0x0409 English (United
    // States) unless the machine says otherwise): Windows installed in another language may have
    // no English texts at all.
    DWORD messageLanguage() const { return messageLanguage_; }
    const std::string& file() const { return file_; }  // empty for a machine built in code
    // The Windows and system directories as GetWindowsDirectoryA/GetSystemDirectoryA give them
    // ("C:\\Windows", "C:\\Windows\\system32" unless the machine says otherwise).
    const std::string& windowsDirectory() const;
    const std::string& systemDirectory() const;
    // The library that stands in for `fileName` (compared ignoring case) in the system
    // directory; nullopt when the machine's system directory has no such file.
    std::optional<SystemLibrary> systemLibrary(const std::string& fileName) const;
    // The configuration (JSON text) for a library loaded from anywhere else, by its file name
    // (compared ignoring case): the "lsiAdapter" section for the LSI adapter library, "{}" else.
    std::string libraryConfiguration(const std::string& fileName) const;

    // Device namespace. Paths compare ignoring case.
    void addDevice(const std::string& path, std::shared_ptr<DeviceObject> device);
    std::shared_ptr<DeviceObject> device(const std::string& path) const;
    std::vector<std::string> devicePaths() const;
    // False while the path's device node, or one above it, is disabled.
    bool present(const std::string& path) const;

    // State write-back (see the header comment). Throws std::runtime_error when the file
    // cannot be written; the file and the document are then unchanged.
    void persist(const std::function<void(nlohmann::json&)>& edit);
    void persist(const nlohmann::json::json_pointer& at, nlohmann::json value);
    nlohmann::json document() const;

    void record(std::string action, std::string target, std::string detail = {});
    std::vector<JournalEntry> journal() const;
    void clearJournal();

    // Faults of the machine file's "faults" list, consulted by the kernel: the error to fail an
    // operation ("open", "ioctl", "read", "write") on a path with, or ERROR_SUCCESS.
    DWORD takeFault(const std::string& operation, const std::string& path, DWORD ioctl = 0);
    bool rescanFails() const { return rescanFails_; }

    struct Impl;
    Impl& impl() { return *impl_; }

private:
    Machine();
    std::string kernelVersion_;
    std::string kernelFileVersion_;
    bool kernelVersionResource_ = true;
    bool consoleWindow_ = true;
    DWORD messageLanguage_ = 0x0409;
    std::string file_;
    // fromJson and fromFile: `file` is where recorded files are found and state goes back.
    static std::shared_ptr<Machine> build(const nlohmann::json& doc, const std::string& origin, const std::string& file);
    std::vector<Controller> controllers_;
    std::vector<Disk> disks_;
    bool rescanFails_ = false;
    std::unique_ptr<Impl> impl_;
};

// Installs a machine for the process (null uninstalls); later calls see it.
void install(std::shared_ptr<Machine> machine);
// The installed machine. When none is installed, the first call loads the file named by
// DRAVO_SIM_MACHINE, or the built-in machine (state under $XDG_STATE_HOME or ~/.local/state,
// else /tmp/dravo-sim-<uid>, in a directory of the running user's own; reset by
// DRAVO_SIM_RESET=1). A machine that cannot be loaded ends the process with a message naming the
// file and key, before anything was touched.
std::shared_ptr<Machine> current();
// The state file of the built-in machine.
std::string builtInStateFile();

// What the loader said about modules that failed to load or export (dlerror texts); also
// appended to the file named by DRAVO_SIM_LOG when it is set.
std::vector<std::string> loaderDiagnostics();

// Writes `contents` to `path` atomically: temporary file beside it, fsync, rename, fsync of the
// directory. Throws std::runtime_error naming the path on failure; `path` is then unchanged.
void writeFileAtomically(const std::string& path, const std::string& contents);
// Called after the temporary file is written and before it is renamed, with its path: a hook
// that throws leaves `path` unchanged. The capture tool has the simulator load the new machine
// file there; tests cut the write short.
void setWriteBackHook(std::function<void(const std::string& tempPath)> hook);

}  // namespace sim
