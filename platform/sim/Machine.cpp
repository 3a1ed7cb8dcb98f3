// The machine object: device namespace, journal, faults, state write-back and the process's
// installed machine.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "platform/sim/internal/Kernel.h"
#include "platform/sim/internal/MachineImpl.h"
#include "platform/win/errors.h"

namespace sim {

// ---- Device objects --------------------------------------------------------------------------

DWORD DeviceObject::open(DWORD, DWORD) { return ERROR_SUCCESS; }

IoResult DeviceObject::deviceIoControl(DWORD, std::span<const BYTE>, std::span<BYTE>) {
    return {ERROR_INVALID_FUNCTION, 0};
}

IoResult DeviceObject::read(ULONGLONG, std::span<BYTE>) { return {ERROR_INVALID_FUNCTION, 0}; }
IoResult DeviceObject::write(ULONGLONG, std::span<const BYTE>) { return {ERROR_INVALID_FUNCTION, 0}; }

// ---- Personalities ---------------------------------------------------------------------------

namespace {

struct Registered {
    PersonalityFactory factory;
    Serves serves = Serves::Both;
};

std::mutex registryLock;
std::map<std::string, Registered>& factories() {
    static auto* map = new std::map<std::string, Registered>;
    return *map;
}

void ensureDrivePersonalities() {
    static std::once_flag once;
    std::call_once(once, [] {
        // The plain block device: a disk that serves reads and writes and nothing else.
        registerPersonality(
            "block", [](const DeviceBinding& b) { return b.disk ? makeBlockDevice(b) : nullptr; }, Serves::Disks);
        registerDrivePersonalities();
    });
}

}  // namespace

void registerPersonality(const std::string& name, PersonalityFactory factory, Serves serves) {
    std::lock_guard<std::mutex> guard(registryLock);
    factories()[kernel::lower(name)] = Registered{std::move(factory), serves};
}

std::vector<std::string> personalityNames(bool forDisks) {
    ensureDrivePersonalities();
    std::lock_guard<std::mutex> guard(registryLock);
    std::vector<std::string> names;
    for (const auto& [name, entry] : factories())
        if (entry.serves == Serves::Both || (entry.serves == Serves::Disks) == forDisks) names.push_back(name);
    return names;
}

std::shared_ptr<DeviceObject> makePersonality(const std::string& name, const DeviceBinding& binding) {
    ensureDrivePersonalities();
    PersonalityFactory factory;
    {
        std::lock_guard<std::mutex> guard(registryLock);
        auto it = factories().find(kernel::lower(name));
        if (it != factories().end()) factory = it->second.factory;
    }
    if (factory) {
        if (auto device = factory(binding)) return device;
    }
    // A port without a driver of its own answers nothing; a disk still serves blocks.
    if (binding.disk == nullptr) return std::make_shared<DeviceObject>();
    return makeBlockDevice(binding);
}

// ---- Errors ----------------------------------------------------------------------------------

// The document itself has no key: a refusal of it names it so, as the JSON reader does.
MachineError::MachineError(const std::string& key, const std::string& expected)
    : std::runtime_error((key.empty() ? std::string("(the document)") : key) + ": expected " + expected), key_(key) {}

MachineError::MachineError(const std::string& message) : std::runtime_error(message) {}

// ---- Parts -----------------------------------------------------------------------------------

nlohmann::json::json_pointer Controller::pointer() const {
    return nlohmann::json::json_pointer("/controllers/" + std::to_string(index));
}

nlohmann::json::json_pointer Disk::pointer() const {
    return nlohmann::json::json_pointer("/disks/" + std::to_string(number));
}

bool CaseLess::operator()(const std::string& a, const std::string& b) const {
    return kernel::lower(a) < kernel::lower(b);
}

DevNode* Machine::Impl::node(DWORD devInst) {
    if (devInst == 0 || devInst > nodes.size()) return nullptr;
    return &nodes[devInst - 1];
}

// ---- Machine ---------------------------------------------------------------------------------

Machine::Machine() : impl_(std::make_unique<Impl>()) {}
Machine::~Machine() = default;

const Controller* Machine::controller(const std::string& name) const {
    for (const auto& c : controllers_)
        if (c.name == name) return &c;
    return nullptr;
}

void Machine::addDevice(const std::string& path, std::shared_ptr<DeviceObject> device) {
    std::lock_guard<std::mutex> guard(impl_->lock);
    impl_->devices[kernel::lower(path)] = std::move(device);
}

std::shared_ptr<DeviceObject> Machine::device(const std::string& path) const {
    std::lock_guard<std::mutex> guard(impl_->lock);
    auto it = impl_->devices.find(kernel::lower(path));
    return it == impl_->devices.end() ? nullptr : it->second;
}

bool Machine::present(const std::string& path) const {
    std::lock_guard<std::mutex> guard(impl_->lock);
    auto it = impl_->pathNodes.find(kernel::lower(path));
    if (it == impl_->pathNodes.end()) return true;  // devices added in code have no node
    DevNode* n = impl_->node(it->second);
    return n != nullptr && !n->disabled && !impl_->removed(it->second);
}

std::vector<std::string> Machine::devicePaths() const {
    std::lock_guard<std::mutex> guard(impl_->lock);
    std::vector<std::string> paths;
    for (const auto& [path, device] : impl_->devices) paths.push_back(path);
    return paths;
}

void Machine::persist(const std::function<void(nlohmann::json&)>& edit) {
    std::lock_guard<std::mutex> guard(impl_->lock);
    nlohmann::json next = impl_->document;
    edit(next);
    if (!file_.empty()) replaceFile(file_, next.dump(2) + "\n", !impl_->ownFile);
    impl_->document = std::move(next);
}

bool keepState(Machine& machine, const nlohmann::json::json_pointer& at, nlohmann::json value, const std::string& action) {
    try {
        machine.persist(at, std::move(value));
        return true;
    } catch (const std::exception& e) {
        // Whatever changed has changed; the journal tells a test that the next run will not see it.
        machine.record(action, at.to_string(), std::string("write-back failed: ") + e.what());
        if (!machine.impl().stopsWhenStateIsLost) return false;
        std::cerr << "simulated machine: the state at " << at.to_string() << " was not written back: " << e.what()
                  << "; the run stops, since the next run would not see it" << std::endl;
        // What the program printed so far still reaches its reader.
        std::fflush(nullptr);
        std::_Exit(78);
    }
}

void Machine::persist(const nlohmann::json::json_pointer& at, nlohmann::json value) {
    persist([&](nlohmann::json& doc) { doc[at] = std::move(value); });
}

nlohmann::json Machine::document() const {
    std::lock_guard<std::mutex> guard(impl_->lock);
    return impl_->document;
}

// The file is opened as the machine file is read: without waiting (a FIFO named there would hold
// the open until a reader came, a device until its driver let go) and then only if it is a
// regular file. A file that cannot be kept stops the run at once, before anything is written
// where nobody will read it.
std::FILE* openAppendedFile(const char* variable, const char* what) {
    const char* name = std::getenv(variable);
    if (name == nullptr || name[0] == 0) return nullptr;
    struct stat st {};
    std::string refused;
    int fd = -1;
    // Looked at before it is opened: opening a device may already act on it.
    if (::stat(name, &st) == 0 && !S_ISREG(st.st_mode)) {
        refused = "not a regular file";
    } else if (fd = ::open(name, O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666); fd < 0) {
        // A FIFO without a reader (ENXIO) or a directory (EISDIR) put there since is refused
        // before fstat can say what it is.
        const int error = errno;
        const bool other = ::stat(name, &st) == 0 && !S_ISREG(st.st_mode);
        refused = other ? "not a regular file" : std::string("cannot be opened: ") + std::strerror(error);
    } else if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        refused = "not a regular file";
    }
    std::FILE* opened = refused.empty() ? ::fdopen(fd, "a") : nullptr;
    if (opened == nullptr) {
        if (refused.empty()) refused = std::string("cannot be opened: ") + std::strerror(errno);
        std::cerr << "simulated machine: " << what << " " << name << " (" << variable << "): " << refused << std::endl;
        std::_Exit(78);
    }
    // Writes block again from here on, as a regular file's always may.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return opened;
}

std::FILE* loaderLogFile() {
    static std::FILE* file = openAppendedFile("DRAVO_SIM_LOG", "log");
    return file;
}

namespace {

// A program run in its own process cannot hand its journal to the test that started it; with
// DRAVO_SIM_JOURNAL set, every entry is also appended to that file, one "action<TAB>target<TAB>
// detail" line each.
std::FILE* journalFile() {
    static std::FILE* file = [] {
        std::FILE* opened = openAppendedFile("DRAVO_SIM_JOURNAL", "journal");
        // A write past the process's file-size limit fails with EFBIG rather than ending the run
        // with SIGXFSZ, which a Windows program never receives.
        if (opened != nullptr) std::signal(SIGXFSZ, SIG_IGN);
        return opened;
    }();
    return file;
}

// A journal that takes no more entries (a full disk, a file-size limit) is said once; the run
// goes on, as the program goes on past a log file that fails, and what the machine's state
// keeps still tells the next run what changed.
void appendToJournal(std::FILE* file, const std::string& action, const std::string& target, const std::string& detail) {
    static bool reported = false;
    errno = 0;
    const bool written = std::fprintf(file, "%s\t%s\t%s\n", action.c_str(), target.c_str(), detail.c_str()) >= 0 &&
                         std::fflush(file) == 0;
    if (written || reported) return;
    reported = true;
    const int error = errno;
    const char* name = std::getenv("DRAVO_SIM_JOURNAL");
    std::cerr << "simulated machine: journal " << (name != nullptr ? name : "") << " (DRAVO_SIM_JOURNAL) could not be written: "
              << (error != 0 ? std::strerror(error) : "the write failed") << std::endl;
}

}  // namespace

void Machine::record(std::string action, std::string target, std::string detail) {
    std::lock_guard<std::mutex> guard(impl_->lock);
    if (std::FILE* file = journalFile()) appendToJournal(file, action, target, detail);
    impl_->journal.push_back({std::move(action), std::move(target), std::move(detail)});
}

std::vector<JournalEntry> Machine::journal() const {
    std::lock_guard<std::mutex> guard(impl_->lock);
    return impl_->journal;
}

void Machine::clearJournal() {
    std::lock_guard<std::mutex> guard(impl_->lock);
    impl_->journal.clear();
}

DWORD Machine::takeFault(const std::string& operation, const std::string& path, DWORD ioctl) {
    // A sweep that fails each request in turn learns from here which requests a run makes, so
    // that a request added to the toolkit is failed too without anyone listing it.
    static const bool pointsJournaled = [] {
        const char* asked = std::getenv("DRAVO_SIM_FAULT_POINTS");
        return asked != nullptr && std::string(asked) == "1";
    }();
    if (pointsJournaled) {
        char code[16] = "-";
        if (ioctl != 0) std::snprintf(code, sizeof code, "%08X", static_cast<unsigned>(ioctl));
        record("fault.point", operation, code + (" " + path));
    }
    std::lock_guard<std::mutex> guard(impl_->lock);
    std::string p = kernel::lower(path);
    for (auto& f : impl_->faults) {
        if (f.operation != operation || (!f.path.empty() && f.path != p)) continue;
        if (f.ioctl && *f.ioctl != ioctl) continue;
        if (f.after != 0) {
            --f.after;
            continue;
        }
        if (f.times) {
            if (*f.times == 0) continue;
            --*f.times;
        }
        return f.error;
    }
    return ERROR_SUCCESS;
}

// ---- The process's machine -------------------------------------------------------------------

namespace {

std::mutex installLock;
std::shared_ptr<Machine>& installed() {
    static auto* slot = new std::shared_ptr<Machine>;
    return *slot;
}

std::shared_ptr<Machine> loadFromEnvironment() {
    const char* named = std::getenv("DRAVO_SIM_MACHINE");
    const char* reset = std::getenv("DRAVO_SIM_RESET");
    try {
        journalFile();
        loaderLogFile();
        std::shared_ptr<Machine> machine = named != nullptr && named[0] != 0
                                               ? Machine::fromFile(named)
                                               : Machine::builtIn(builtInStateFile(), reset != nullptr && std::string(reset) == "1");
        machine->impl().stopsWhenStateIsLost = true;
        return machine;
    } catch (const std::exception& e) {
        // A machine that cannot be read is the user's input at fault: say what is wrong and
        // stop before any device, registry value or file has been touched.
        std::cerr << "simulated machine: " << e.what() << std::endl;
        std::_Exit(78);
    }
}

}  // namespace

void install(std::shared_ptr<Machine> machine) {
    std::lock_guard<std::mutex> guard(installLock);
    installed() = std::move(machine);
}

std::shared_ptr<Machine> installedMachine() {
    std::lock_guard<std::mutex> guard(installLock);
    return installed();
}

std::shared_ptr<Machine> current() {
    std::lock_guard<std::mutex> guard(installLock);
    if (!installed()) installed() = loadFromEnvironment();
    return installed();
}

std::string builtInStateFile() {
    std::string base;
    if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg != nullptr && xdg[0] == '/') {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != 0) {
        base = std::string(home) + "/.local/state";
    } else {
        // A directory every user may make names in: the running user's own name there.
        return "/tmp/dravo-sim-" + std::to_string(::geteuid()) + "/machine.json";
    }
    return base + "/dravo-sim/machine.json";
}

}  // namespace sim
