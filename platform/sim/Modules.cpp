// Modules over the dynamic loader, and the system's directories and execution state.
#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>

#include "platform/sim/internal/Kernel.h"
#include "platform/sim/internal/MachineImpl.h"
#include "platform/win/kernel.h"

using sim::kernel::fail;

namespace {

class Module : public sim::kernel::Object {
public:
    void* library = nullptr;  // dlopen handle; null for the program itself
    std::string path;
    std::string systemName;  // "<system directory>\\name" for a library of the system directory
    unsigned references = 1;
    void closed() override {
        if (library != nullptr) ::dlclose(library);
    }
};

std::mutex moduleLock;
std::map<std::string, HMODULE>& modulesByPath() {
    static auto* map = new std::map<std::string, HMODULE>;
    return *map;
}
std::string dllDirectory;
std::vector<std::string> loaderMessages;

std::string programPath() {
    char buffer[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

// Whether the address lies in one of the main program's loaded segments. The loader's name for
// the program is argv[0] as it was typed ("vantrel" when started through PATH), so only the
// mapping tells the program apart from its libraries; the loader reports the program first.
bool inMainProgram(const void* address) {
    struct Probe {
        std::uintptr_t address;
        bool found = false;
    } probe{reinterpret_cast<std::uintptr_t>(address)};
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* p = static_cast<Probe*>(data);
            for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& segment = info->dlpi_phdr[i];
                if (segment.p_type != PT_LOAD) continue;
                const std::uintptr_t start = info->dlpi_addr + segment.p_vaddr;
                if (p->address >= start && p->address < start + segment.p_memsz) p->found = true;
            }
            return 1;  // the main program only
        },
        &probe);
    return probe.found;
}

std::string directoryOf(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

void note(const std::string& line) {
    loaderMessages.push_back(line);
    if (std::FILE* log = sim::loaderLogFile()) {
        std::fprintf(log, "%s\n", line.c_str());
        std::fflush(log);
    }
}

// A library of the machine's system directory, named by its full Windows path: the host file
// that stands in for it and the configuration for its attach hook.
std::optional<sim::SystemLibrary> systemLibraryOf(const std::string& name) {
    auto machine = sim::current();
    const std::string& dir = machine->systemDirectory();
    if (name.size() <= dir.size() + 1 || name[dir.size()] != '\\' ||
        !sim::kernel::equalsIgnoreCase(name.substr(0, dir.size()), dir))
        return std::nullopt;
    std::string file = name.substr(dir.size() + 1);
    if (file.find_first_of("\\/") != std::string::npos) return std::nullopt;
    return machine->systemLibrary(file);
}

void journalFromLibrary(const char* action, const char* target, const char* detail) {
    sim::current()->record(action != nullptr ? action : "", target != nullptr ? target : "",
                           detail != nullptr ? detail : "");
}

// A bare name is looked for where Windows would look for it among the places that exist
// here: the library directory set by SetDllDirectoryA, then the program's directory. The
// dynamic loader's own search path is never used, and the system directory holds only the
// libraries the machine provides, reached by their full path.
std::string resolve(const std::string& name) {
    if (!name.empty() && name[0] == '/') return name;
    if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos) return {};
    for (const std::string& dir : {dllDirectory, directoryOf(programPath())}) {
        // A relative library directory would be read against the working directory.
        if (dir.empty() || dir[0] != '/') continue;
        std::string candidate = dir + (dir.back() == '/' ? "" : "/") + name;
        struct stat st {};
        if (::stat(candidate.c_str(), &st) == 0) return candidate;
    }
    return {};
}

// The simulated libraries learn what the machine wants them to answer each time they are
// loaded, as a library reads its configuration when Windows attaches it to a process: the
// system's own libraries their system-directory configuration, any other the machine's
// configuration for its file name. Libraries without the hook (firmware modules) are left alone.
void attach(Module& m, const std::optional<sim::SystemLibrary>& library, const std::string& name) {
    if (library) m.systemName = name;
    void* hook = ::dlsym(m.library, sim::kLibraryAttachExport);
    if (hook == nullptr) return;
    sim::LibraryAttachHook call;
    std::memcpy(&call, &hook, sizeof call);
    const std::string configuration =
        library ? library->configuration : sim::current()->libraryConfiguration(m.path.substr(m.path.rfind('/') + 1));
    call(configuration.c_str(), &journalFromLibrary, sim::libraryHostTable());
}

}  // namespace

namespace sim {
std::vector<std::string> loaderDiagnostics() {
    std::lock_guard<std::mutex> guard(moduleLock);
    return loaderMessages;
}
}  // namespace sim

namespace {

// Every loader call lands in the installed machine's journal, so a test sees what was loaded,
// how often and under which error mode: "library.load" (the name asked; the module and its
// reference count, or the error), "library.proc" (the symbol; the module, or the error) and
// "library.free" (the module's name; "released" while references remain, "unloaded", or the
// error). The error mode is the process's at the time of the call. A call made while no
// machine is installed is not recorded: noting a call must not bring up a machine.
void journal(const char* action, const std::string& target, const std::string& outcome) {
    auto machine = sim::installedMachine();
    if (!machine) return;
    char mode[24];
    std::snprintf(mode, sizeof mode, " mode=0x%X", GetErrorMode());
    machine->record(action, target, outcome + mode);
}

std::string errorText(DWORD code) { return "error=" + std::to_string(code); }

std::string loadedText(const Module& m) {
    return "module=" + m.path + " refs=" + std::to_string(m.references);
}

// The name a module is known by in the journal: the system directory's name for a library
// that stands in for one, else the host path.
std::string journalName(const Module& m) { return m.systemName.empty() ? m.path : m.systemName; }

HMODULE failLoad(const std::string& asked, DWORD error) {
    journal("library.load", asked, errorText(error));
    return fail(error, HMODULE{nullptr});
}

}  // namespace

HMODULE WINAPI LoadLibraryA(LPCSTR lpLibFileName) {
    if (lpLibFileName == nullptr || lpLibFileName[0] == 0) return failLoad("", ERROR_INVALID_PARAMETER);
    const std::string asked = lpLibFileName;
    std::optional<sim::SystemLibrary> system = systemLibraryOf(asked);
    std::lock_guard<std::mutex> guard(moduleLock);
    std::string path = system ? system->file : resolve(asked);
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) {
        note("LoadLibraryA " + asked + ": no such file");
        return failLoad(asked, ERROR_MOD_NOT_FOUND);
    }
    if (!S_ISREG(st.st_mode)) {
        note("LoadLibraryA " + path + ": not a regular file");
        return failLoad(asked, ERROR_ACCESS_DENIED);
    }
    char real[PATH_MAX];
    if (::realpath(path.c_str(), real) != nullptr) path = real;
    if (auto it = modulesByPath().find(path); it != modulesByPath().end()) {
        if (auto m = sim::kernel::lookupAs<Module>(reinterpret_cast<HANDLE>(it->second))) {
            ++m->references;
            journal("library.load", asked, loadedText(*m));
            attach(*m, system, asked);
            return it->second;
        }
    }
    ::dlerror();
    void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* why = ::dlerror();
        note("LoadLibraryA " + path + ": " + (why != nullptr ? why : "not a loadable library"));
        return failLoad(asked, ERROR_BAD_EXE_FORMAT);
    }
    auto m = std::make_shared<Module>();
    m->library = library;
    m->path = path;
    HMODULE h = reinterpret_cast<HMODULE>(sim::kernel::insert(m));
    modulesByPath()[path] = h;
    journal("library.load", asked, loadedText(*m));
    attach(*m, system, asked);
    return h;
}

BOOL WINAPI FreeLibrary(HMODULE hLibModule) {
    std::lock_guard<std::mutex> guard(moduleLock);
    auto m = sim::kernel::lookupAs<Module>(reinterpret_cast<HANDLE>(hLibModule));
    if (!m) {
        journal("library.free", "", errorText(ERROR_INVALID_HANDLE));
        return fail(ERROR_INVALID_HANDLE, FALSE);
    }
    if (m->library == nullptr) {  // the program is never unloaded
        journal("library.free", journalName(*m), "released");
        return TRUE;
    }
    if (--m->references == 0) {
        modulesByPath().erase(m->path);
        sim::kernel::remove(reinterpret_cast<HANDLE>(hLibModule));
        journal("library.free", journalName(*m), "unloaded");
    } else {
        journal("library.free", journalName(*m), "released refs=" + std::to_string(m->references));
    }
    return TRUE;
}

FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
    // Exports by ordinal (a name pointer below 64K) do not exist for shared objects.
    const bool byName = reinterpret_cast<ULONG_PTR>(lpProcName) >= 0x10000;
    const std::string asked = byName ? std::string(lpProcName)
                                     : "#" + std::to_string(reinterpret_cast<ULONG_PTR>(lpProcName));
    auto m = sim::kernel::lookupAs<Module>(reinterpret_cast<HANDLE>(hModule));
    if (!m) {
        journal("library.proc", asked, errorText(ERROR_INVALID_HANDLE));
        return fail(ERROR_INVALID_HANDLE, FARPROC{nullptr});
    }
    if (!byName) {
        journal("library.proc", asked, "module=" + m->path + " " + errorText(ERROR_PROC_NOT_FOUND));
        return fail(ERROR_PROC_NOT_FOUND, FARPROC{nullptr});
    }
    void* library = m->library != nullptr ? m->library : ::dlopen(nullptr, RTLD_NOW);
    ::dlerror();
    void* symbol = ::dlsym(library, lpProcName);
    if (symbol == nullptr) {
        const char* why = ::dlerror();
        {
            std::lock_guard<std::mutex> guard(moduleLock);
            note("GetProcAddress " + asked + ": " + (why != nullptr ? why : "no such export"));
        }
        journal("library.proc", asked, "module=" + m->path + " " + errorText(ERROR_PROC_NOT_FOUND));
        return fail(ERROR_PROC_NOT_FOUND, FARPROC{nullptr});
    }
    journal("library.proc", asked, "module=" + m->path);
    FARPROC proc;
    std::memcpy(&proc, &symbol, sizeof proc);
    return proc;
}

namespace {

// The module of the program itself, created on first use.
HMODULE programModule() {
    static HMODULE h = [] {
        auto m = std::make_shared<Module>();
        m->path = programPath();
        return reinterpret_cast<HMODULE>(sim::kernel::insert(m));
    }();
    return h;
}

}  // namespace

HMODULE WINAPI GetModuleHandleA(LPCSTR lpModuleName) {
    if (lpModuleName == nullptr) return programModule();
    std::lock_guard<std::mutex> guard(moduleLock);
    for (const auto& [path, h] : modulesByPath()) {
        std::string base = path.substr(path.rfind('/') + 1);
        if (sim::kernel::equalsIgnoreCase(base, lpModuleName) || path == lpModuleName) return h;
    }
    return fail(ERROR_MOD_NOT_FOUND, HMODULE{nullptr});
}

BOOL WINAPI GetModuleHandleExA(DWORD dwFlags, LPCSTR lpModuleName, HMODULE* phModule) {
    if (phModule == nullptr) return fail(ERROR_INVALID_PARAMETER, FALSE);
    *phModule = nullptr;
    if ((dwFlags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) == 0) {
        HMODULE h = GetModuleHandleA(lpModuleName);
        if (h == nullptr) return FALSE;
        *phModule = h;
        SetLastError(ERROR_SUCCESS);
        return TRUE;
    }
    if (lpModuleName != nullptr && inMainProgram(lpModuleName)) {
        *phModule = programModule();
        SetLastError(ERROR_SUCCESS);
        return TRUE;
    }
    Dl_info info{};
    if (lpModuleName == nullptr || ::dladdr(lpModuleName, &info) == 0 || info.dli_fname == nullptr ||
        info.dli_fname[0] == 0)
        return fail(ERROR_MOD_NOT_FOUND, FALSE);
    std::string path = info.dli_fname;
    char real[PATH_MAX];
    // A library's name is the path it was opened by; one that is not absolute (or no longer
    // resolves) must not be read against the working directory.
    if (path[0] != '/' || ::realpath(path.c_str(), real) == nullptr) return fail(ERROR_MOD_NOT_FOUND, FALSE);
    path = real;
    std::lock_guard<std::mutex> guard(moduleLock);
    if (auto it = modulesByPath().find(path); it != modulesByPath().end()) {
        *phModule = it->second;
    } else {
        // A library the loader brought in without LoadLibraryA: known from now on, and pinned.
        auto m = std::make_shared<Module>();
        m->path = path;
        *phModule = reinterpret_cast<HMODULE>(sim::kernel::insert(m));
        modulesByPath()[path] = *phModule;
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

DWORD WINAPI GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize) {
    std::string path;
    if (hModule == nullptr) {
        path = programPath();
    } else {
        auto m = sim::kernel::lookupAs<Module>(reinterpret_cast<HANDLE>(hModule));
        if (!m) return fail(ERROR_MOD_NOT_FOUND, DWORD{0});
        path = m->path;
    }
    if (lpFilename == nullptr || nSize == 0) return fail(ERROR_INSUFFICIENT_BUFFER, DWORD{0});
    if (path.size() >= nSize) {
        // Truncated and terminated, as Windows does, with the size as the result.
        std::memcpy(lpFilename, path.data(), nSize - 1);
        lpFilename[nSize - 1] = 0;
        return fail(ERROR_INSUFFICIENT_BUFFER, nSize);
    }
    std::memcpy(lpFilename, path.c_str(), path.size() + 1);
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(path.size());
}

BOOL WINAPI SetDllDirectoryA(LPCSTR lpPathName) {
    std::lock_guard<std::mutex> guard(moduleLock);
    dllDirectory = lpPathName == nullptr ? std::string() : std::string(lpPathName);
    return TRUE;
}

DWORD WINAPI GetDllDirectoryA(DWORD nBufferLength, LPSTR lpBuffer) {
    std::lock_guard<std::mutex> guard(moduleLock);
    return sim::kernel::copyOutText(dllDirectory, lpBuffer, nBufferLength);
}

EXECUTION_STATE WINAPI SetThreadExecutionState(EXECUTION_STATE esFlags) {
    constexpr DWORD valid = ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED | ES_USER_PRESENT | ES_AWAYMODE_REQUIRED | ES_CONTINUOUS;
    // Away mode only makes sense held continuously; Windows refuses it otherwise.
    if ((esFlags & ~valid) != 0 || ((esFlags & ES_AWAYMODE_REQUIRED) != 0 && (esFlags & ES_CONTINUOUS) == 0))
        return fail(ERROR_INVALID_PARAMETER, EXECUTION_STATE{0});
    auto machine = sim::current();
    EXECUTION_STATE previous;
    {
        std::lock_guard<std::mutex> guard(machine->impl().lock);
        previous = machine->impl().executionState | ES_CONTINUOUS;
        if ((esFlags & ES_CONTINUOUS) != 0) machine->impl().executionState = esFlags & ~ES_CONTINUOUS;
    }
    char detail[16];
    std::snprintf(detail, sizeof detail, "0x%08X", esFlags);
    machine->record("execution-state", "thread", detail);
    return previous;
}
