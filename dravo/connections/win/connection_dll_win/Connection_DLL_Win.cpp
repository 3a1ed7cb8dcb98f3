#include "dravo/connections/win/connection_dll_win/Connection_DLL_Win.h"

#include "dravo/connections/win/WindowsError.h"
#include "dravo/core/Logging.h"
#include "platform/win/kernel.h"

namespace dravo::connections::dll {

Connection::Connection(std::string fileName) : common::dll::Connection(std::move(fileName)) {}

Connection::~Connection()
{
    if (isOpen()) {
        close();
    }
}

core::Status Connection::open()
{
    DRAVO_FUNCTION_TRACE();
    if (isOpen()) {
        DRAVO_LOG(debug) << "Connection already opened for " << fileName;
        return core::statuses::success();
    }
    SetLastError(0);
    // A library on a removable or failing medium must fail the load, not raise a system dialog
    // that waits for someone at the console; the process mode is restored at once.
    UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS);
    SetErrorMode(previous | SEM_FAILCRITICALERRORS);
    // By its full path, with what it imports taken from its own directory or the system's:
    // firmware modules and the adapter library may bring libraries of their own.
    HMODULE module =
        LoadLibraryExA(fileName.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    DWORD error = GetLastError();
    SetErrorMode(previous);
    if (module == nullptr) {
        core::Status status = connections::windowsError(error);
        DRAVO_LOG(error) << "Unable to load " << fileName << ". System error: " << status.code << " = "
                         << status.message;
        return status;
    }
    libraryHandle = module;
    DRAVO_LOG(debug) << "Opened connection to " << fileName;
    return core::statuses::success();
}

core::Status Connection::close()
{
    if (libraryHandle == nullptr) {
        return core::statuses::success();
    }
    SetLastError(0);
    if (!FreeLibrary(static_cast<HMODULE>(libraryHandle))) {
        return connections::windowsError(GetLastError());
    }
    libraryHandle = nullptr;
    return core::statuses::success();
}

bool Connection::isOpen()
{
    if (libraryHandle == nullptr) {
        return false;
    }
    char name[1];
    return GetModuleFileNameA(static_cast<HMODULE>(libraryHandle), name, 1) != 0;
}

std::unique_ptr<core::Connection> Connection::clone() const
{
    auto copy = std::make_unique<Connection>(fileName);
    copy->copyFrom(*this);
    return copy;
}

void* Connection::loadFunction(const std::string& symbol)
{
    SetLastError(0);
    FARPROC address = GetProcAddress(static_cast<HMODULE>(libraryHandle), symbol.c_str());
    if (address == nullptr) {
        DRAVO_LOG(error) << "Failed to load " << symbol << ". OS error: " << GetLastError();
        return nullptr;
    }
    return reinterpret_cast<void*>(address);
}

void Connection::copyFrom(const Connection&) {}

}  // namespace dravo::connections::dll
