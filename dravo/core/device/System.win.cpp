#include "dravo/core/device/System.win.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "dravo/core/Files.h"
#include "dravo/core/Logging.h"
#include "dravo/core/Payload.h"
#include "dravo/core/Strings.h"
#include "platform/win/cfgmgr.h"
#include "platform/win/crt.h"
#include "platform/win/console.h"
#include "platform/win/kernel.h"
#include "platform/win/registry.h"
#include "platform/win/version.h"

namespace dravo::core {

namespace {

const char* const WINPE_KEY = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\WinPE\\";
constexpr DWORD ENGLISH_UNITED_STATES = 1033;
// Neutral: the thread's, the user's and the system's languages in turn, then English.
constexpr DWORD ANY_LANGUAGE = MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL);
constexpr std::size_t PATH_CHARACTERS = MAX_PATH;

std::mutex versionLock;
std::string cachedVersion;

// Read by the console handler on the thread Windows creates for the event.
std::atomic<std::int32_t> keepAwakeCount{0};

// The functions of the file version API, called through pointers.
struct VersionFunctions {
    decltype(&GetFileVersionInfoSizeA) getSize = nullptr;
    decltype(&GetFileVersionInfoA) getInfo = nullptr;
    decltype(&VerQueryValueA) queryValue = nullptr;
};

#ifdef _WIN32
// version.dll is not among the libraries that Windows maps from its own directory whatever the
// search order (the known DLLs): imported, it would be taken from the program's directory
// first, where a copy placed beside a downloaded program would run with the administrator
// rights the program asks for. So it is not imported but loaded from the system directory
// only, once, and kept for the life of the process.
template <typename Function>
void systemFunction(HMODULE library, const char* name, Function& function)
{
    const FARPROC procedure = library == nullptr ? nullptr : GetProcAddress(library, name);
    function = nullptr;
    if (procedure != nullptr) {
        std::memcpy(&function, &procedure, sizeof function);
    }
}

bool loadVersionFunctions(VersionFunctions& functions)
{
    static const HMODULE library = LoadLibraryExA("version.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    systemFunction(library, "GetFileVersionInfoSizeA", functions.getSize);
    systemFunction(library, "GetFileVersionInfoA", functions.getInfo);
    systemFunction(library, "VerQueryValueA", functions.queryValue);
    return functions.getSize != nullptr && functions.getInfo != nullptr && functions.queryValue != nullptr;
}
#else
// The simulated machine answers the file version API itself.
bool loadVersionFunctions(VersionFunctions& functions)
{
    functions = {&GetFileVersionInfoSizeA, &GetFileVersionInfoA, &VerQueryValueA};
    return true;
}
#endif

std::string readKernelProductVersion()
{
    VersionFunctions version;
    if (!loadVersionFunctions(version)) {
        DRAVO_LOG(error) << "Unable to load the file version library of the system";
        return {};
    }
    std::string directory(PATH_CHARACTERS, ' ');
    const UINT length = GetSystemDirectoryA(directory.data(), static_cast<UINT>(directory.size()));
    if (length == 0 || length >= PATH_CHARACTERS) {
        DRAVO_LOG(error) << "Unable to read the system directory";
        return {};
    }
    const std::string fileName = strings::makePrintable(directory) + "\\kernel32.dll";
    DWORD handle = 0;
    const DWORD size = version.getSize(fileName.c_str(), &handle);
    if (size == 0) {
        DRAVO_LOG(error) << "No version information in " << fileName;
        return {};
    }
    Payload info(size);
    if (info.data() == nullptr || !version.getInfo(fileName.c_str(), 0, size, info.data())) {
        DRAVO_LOG(error) << "Unable to read the version information of " << fileName;
        return {};
    }
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedSize = 0;
    if (!version.queryValue(info.data(), "\\", reinterpret_cast<LPVOID*>(&fixed), &fixedSize) || fixed == nullptr ||
        fixedSize < sizeof(VS_FIXEDFILEINFO)) {
        DRAVO_LOG(error) << "No fixed file information in " << fileName;
        return {};
    }
    return std::to_string(fixed->dwProductVersionMS >> 16) + "." + std::to_string(fixed->dwProductVersionMS & 0xFFFF) +
           "." + std::to_string(fixed->dwProductVersionLS >> 16) + "." +
           std::to_string(fixed->dwProductVersionLS & 0xFFFF);
}

// a.b.c.d as a * 2^48 + b * 2^32 + c * 2^16 + d; false when the text has fewer than four pieces.
bool packVersion(const std::string& version, std::uint64_t& packed)
{
    const std::vector<std::string> pieces = strings::split(version, ".");
    if (pieces.size() < 4) {
        DRAVO_LOG(debug) << "Version string was in unexpected format: " << version;
        return false;
    }
    packed = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        packed = (packed << 16) + strings::toInt<std::uint64_t>(pieces[i]);
    }
    return true;
}

}  // namespace

std::shared_ptr<System> System::create()
{
    return std::make_shared<System>();
}

Status System::rescan()
{
    DRAVO_FUNCTION_TRACE();
    DEVINST root = 0;
    if (CM_Locate_DevNode_ExA(&root, nullptr, CM_LOCATE_DEVNODE_NORMAL, nullptr) == CR_SUCCESS &&
        CM_Reenumerate_DevNode_Ex(root, CM_REENUMERATE_NORMAL, nullptr) == CR_SUCCESS) {
        return statuses::success();
    }
    return Status(39, "System rescan failed.");
}

std::string System::getOSType()
{
    DRAVO_FUNCTION_TRACE();
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, WINPE_KEY, 0, KEY_READ, &key) == ERROR_SUCCESS) {
        RegCloseKey(key);
        return OS_WINDOWS_PE;
    }
    return OS_WINDOWS;
}

std::string System::getVersion()
{
    DRAVO_FUNCTION_TRACE();
    std::lock_guard<std::mutex> guard(versionLock);
    if (cachedVersion.empty()) {
        cachedVersion = readKernelProductVersion();
    }
    DRAVO_LOG(info) << "Kernel Version = " << cachedVersion;
    return cachedVersion;
}

bool System::isSupported(const std::string&)
{
    DRAVO_FUNCTION_TRACE();
    return false;
}

bool System::isVersionSameOrNewer()
{
    DRAVO_FUNCTION_TRACE();
    std::uint64_t current = 0;
    std::uint64_t minimum = 0;
    if (!packVersion(getVersion(), current) || !packVersion(MINIMUM_VERSION, minimum)) {
        return false;
    }
    DRAVO_LOG_FORMAT(info, "Current Version: %d, Compared Version: %d", current, minimum);
    return current >= minimum;
}

void System::clearVersionCache()
{
    std::lock_guard<std::mutex> guard(versionLock);
    cachedVersion.clear();
}

bool DeviceIOControlUtility::deviceIoControl(HANDLE handle, DWORD controlCode, LPVOID inBuffer, DWORD inSize,
                                             LPVOID outBuffer, DWORD outSize, LPDWORD bytesReturned)
{
    DRAVO_FUNCTION_TRACE();
    return DeviceIoControl(handle, controlCode, inBuffer, inSize, outBuffer, outSize, bytesReturned, nullptr) != FALSE;
}

std::string getOSErrorMessage(std::uint32_t code)
{
    DRAVO_FUNCTION_TRACE();
    LPSTR buffer = nullptr;
    DWORD length = 0;
    // English first, so that logs read alike everywhere; a Windows installed in another
    // language may have no English texts at all, and its own text still tells the reason.
    for (const DWORD language : {ENGLISH_UNITED_STATES, ANY_LANGUAGE}) {
        length = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM, nullptr, code, language,
                                reinterpret_cast<LPSTR>(&buffer), 0, nullptr);
        if (length != 0 && buffer != nullptr) {
            break;
        }
        if (buffer != nullptr) {
            LocalFree(buffer);
            buffer = nullptr;
        }
    }
    if (length == 0 || buffer == nullptr) {
        return {};
    }
    std::string text(buffer, length);
    LocalFree(buffer);
    // The system texts end with a line break; log records and report values are one line.
    std::erase(text, '\n');
    std::erase(text, '\r');
    return text;
}

std::string getModuleDirectory()
{
    DRAVO_FUNCTION_TRACE();
    SetLastError(0);
    HMODULE module = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCSTR>(&getModuleDirectory), &module)) {
        DRAVO_LOG(error) << "Unable to find the module of this program";
        return {};
    }
    std::vector<char> fileName(PATH_CHARACTERS);
    DWORD length = 0;
    for (;;) {
        length = GetModuleFileNameA(module, fileName.data(), static_cast<DWORD>(fileName.size()));
        if (length == 0) {
            DRAVO_LOG(error) << "Unable to read the module file name";
            return {};
        }
        // A name that fills the buffer may have been cut; ask again with room to spare.
        if (length < fileName.size()) {
            break;
        }
        fileName.resize(fileName.size() * 2);
    }
    std::vector<char> drive(fileName.size());
    std::vector<char> directory(fileName.size());
    if (_splitpath_s(fileName.data(), drive.data(), drive.size(), directory.data(), directory.size(), nullptr, 0,
                     nullptr, 0) != 0) {
        DRAVO_LOG(error) << "Unable to split the module file name " << fileName.data();
        return {};
    }
    const std::string result = std::string(drive.data()) + directory.data();
    // Libraries found through a directory that is not absolute would come from wherever the
    // user happens to stand; a module directory that cannot be told is no directory at all.
    if (!files::isAbsolutePath(result)) {
        DRAVO_LOG(error) << "The module file name " << fileName.data() << " is not an absolute path";
        return {};
    }
    return result;
}

bool restrictLibrarySearch() { return SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32) != FALSE; }

KeepSystemAwake::KeepSystemAwake()
{
    DRAVO_FUNCTION_TRACE();
    if (keepAwakeCount == 0) {
        SetThreadExecutionState(ES_CONTINUOUS | ES_AWAYMODE_REQUIRED | ES_SYSTEM_REQUIRED);
        SetConsoleCtrlHandler(consoleControlHandler, TRUE);
    }
    ++keepAwakeCount;
}

KeepSystemAwake::~KeepSystemAwake()
{
    DRAVO_FUNCTION_TRACE();
    if (keepAwakeCount == 0) {
        return;
    }
    if (keepAwakeCount == 1) {
        SetConsoleCtrlHandler(consoleControlHandler, FALSE);
        SetThreadExecutionState(ES_CONTINUOUS);
    }
    --keepAwakeCount;
}

std::int32_t KeepSystemAwake::count()
{
    return keepAwakeCount;
}

BOOL WINAPI consoleControlHandler(DWORD)
{
    while (keepAwakeCount != 0) {
        Sleep(1000);
    }
    return FALSE;
}

}  // namespace dravo::core
