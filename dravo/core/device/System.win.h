#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dravo/core/Status.h"
#include "platform/win/types.h"

namespace dravo::core {

// Operating-system services outside the command paths: device-tree rescan, the kind and
// version of the running Windows. Held as a shared object by features and firmware senders.
class System {
public:
    inline static const std::string OS_WINDOWS = "Windows";
    inline static const std::string OS_WINDOWS_PE = "WindowsPE";
    // The first build whose in-box NVMe driver takes the firmware IOCTLs the update needs.
    inline static const std::string MINIMUM_VERSION = "10.0.10240.16405";

    static std::shared_ptr<System> create();

    System() = default;
    virtual ~System() = default;

    virtual Status rescan();
    virtual std::string getOSType();
    // The product version of the kernel library, read once per process; "" when unreadable.
    virtual std::string getVersion();
    virtual bool isSupported(const std::string& name);

    // Whether the running Windows is at least MINIMUM_VERSION.
    bool isVersionSameOrNewer();

    // Forgets the cached version, so the next getVersion reads it again (tests).
    static void clearVersionCache();
};

// A replaceable wrapper of the device I/O control call.
class DeviceIOControlUtility {
public:
    virtual ~DeviceIOControlUtility() = default;
    virtual bool deviceIoControl(HANDLE handle, DWORD controlCode, LPVOID inBuffer, DWORD inSize,
                                 LPVOID outBuffer, DWORD outSize, LPDWORD bytesReturned);
};

// The system's text for a Windows error code, on one line: English where the system has it, else
// in the system's own language; "" when it has none at all.
std::string getOSErrorMessage(std::uint32_t code);

// The program's directory, ending with the path separator. "" when the program's file name
// cannot be read.
std::string getModuleDirectory();

// Closes the library search of the whole process to the system directory, before anything is
// loaded: the program runs as administrator, and a library that a system library loads for it
// by name would otherwise be looked for first beside the program, and then on the PATH, places
// that need not be the administrators' alone. Libraries the program itself loads name their
// full path. False where Windows refused.
bool restrictLibrarySearch();

// While at least one guard lives the machine stays awake and console control events (Ctrl-C,
// closing the window) wait: a firmware download cut off halfway can leave a drive unusable.
class KeepSystemAwake {
public:
    KeepSystemAwake();
    ~KeepSystemAwake();
    KeepSystemAwake(const KeepSystemAwake&) = delete;
    KeepSystemAwake& operator=(const KeepSystemAwake&) = delete;

    // The number of live guards.
    static std::int32_t count();
};

// Holds a control event until the last guard is gone, then lets the next handler (the
// default one, which ends the program) take it.
BOOL WINAPI consoleControlHandler(DWORD controlType);

}  // namespace dravo::core
