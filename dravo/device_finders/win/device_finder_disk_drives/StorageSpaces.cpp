// Storage Spaces pool members: the drives under a pool are hidden from the disk class, so the
// storage management provider is asked, through the Management Infrastructure client library
// of the system directory, which physical disks are in a pool, and each member the scan lacks
// becomes a device of its own.
#include <algorithm>
#include <cstring>
#include <type_traits>

#include "dravo/connections/win/WindowsError.h"
#include "dravo/core/Logging.h"
#include "dravo/core/Strings.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/Device.h"
#include "dravo/core/device/RequestFailure.h"
#include "dravo/core/device/ScanGuard.h"
#include "dravo/device_finders/win/device_finder_disk_drives/DeviceFinder_DiskDrives.h"
#include "dravo/protocol_identifiers/win/protocol_identifier_system/ProtocolIdentifier_System.h"
#include "platform/win/errors.h"
#include "platform/win/kernel.h"
#include "platform/win/mi.h"

namespace dravo::device_finders::disk_drives {

namespace attributes = core::attributes;
namespace strings = core::strings;

namespace {

const MI_Char kNamespace[] = MI_T("root\\microsoft\\windows\\storage");
constexpr MI_Uint16 kInAPool = 2;  // CannotPoolReason: the disk already belongs to a pool

core::Attribute storageSpaceMember() { return core::Attribute("StorageSpaceMember", "Storage Space Member", "boolean"); }

struct Element {
    MI_Result result = MI_RESULT_OK;
    MI_Value value{};
    MI_Type type = MI_BOOLEAN;
    bool null = true;
};

Element readElement(const MI_Instance* instance, const MI_Char* name) {
    Element e;
    MI_Uint32 flags = 0;
    e.result = MI_Instance_GetElement(instance, name, &e.value, &e.type, &flags, nullptr);
    if (e.result == MI_RESULT_OK) {
        e.null = (flags & MI_FLAG_NULL) != 0;
        if (e.type == MI_STRING && e.value.string == nullptr) e.null = true;
        if (e.type == MI_UINT16A && e.value.uint16a.data == nullptr) e.value.uint16a.size = 0;
    }
    if (e.result != MI_RESULT_OK) {
        DRAVO_LOG(error) << "MI_Instance_GetElement failed. MI_Result = " << e.result;
    }
    return e;
}

// The library's strings are the wide text of the Windows interfaces.
static_assert(std::is_same_v<MI_Char, strings::WideChar>);

strings::WideString textOf(const Element& e) {
    return e.type == MI_STRING && !e.null ? strings::WideString(e.value.string) : strings::WideString();
}

// The provider's UniqueId is the disk's device-instance id in lower case, a colon and the host.
std::string pnpStringOf(strings::WideString uniqueId) {
    uniqueId = uniqueId.substr(0, uniqueId.find(':'));
    for (strings::WideChar& c : uniqueId)
        if (c >= 'a' && c <= 'z') c = static_cast<strings::WideChar>(c - 'a' + 'A');
    return strings::makePrintable(strings::narrow(uniqueId));
}

bool isPoolMember(const Element& reasons) {
    if (reasons.null || reasons.type != MI_UINT16A) return false;
    const MI_Uint16A& a = reasons.value.uint16a;
    for (MI_Uint32 i = 0; i < a.size; ++i)
        if (a.data[i] == kInAPool) return true;
    return false;
}

std::string trimmedSerial(const core::Device& device) {
    return strings::makePrintable(device.getAttributeString(attributes::SerialNumber()));
}

// A member found earlier (normally by the physical scan) is the same drive when its serial
// number is the same; a drive without one is the same drive only on the same disk path.
bool alreadyListed(const core::DeviceList& devices, const core::Device& member) {
    const std::string serial = trimmedSerial(member);
    const std::string path = member.getAttributeString(attributes::DevicePath());
    for (const auto& device : devices) {
        if (serial.empty() ? device->getAttributeString(attributes::DevicePath()) == path
                           : strings::equals(trimmedSerial(*device), serial, true))
            return true;
    }
    return false;
}

// A provider that failed, as the scan says it (its own result is logged): its results are no
// codes of any category of ours.
core::Status providerFailure() {
    return connections::windowsError(ERROR_GEN_FAILURE);
}

// Iterates one synchronous result set; `handle` gets each instance that came.
template <class Handle>
void drain(MI_Operation& operation, Handle handle) {
    MI_Boolean more = MI_FALSE;
    do {
        const MI_Instance* instance = nullptr;
        MI_Result result = MI_RESULT_OK;
        more = MI_FALSE;
        MI_Result returned = MI_Operation_GetInstance(&operation, &instance, &more, &result, nullptr, nullptr);
        if (result == MI_RESULT_OK) result = returned;
        if (result != MI_RESULT_OK || instance == nullptr) {
            DRAVO_LOG(error) << "MI_Operation_GetInstance failed or no instance was returned. MI_Result = " << result;
            continue;
        }
        handle(instance);
    } while (more);
}

// One physical disk of a pool: a device of its own unless the list has the drive already.
void addMember(DeviceFinder& finder, core::DeviceList& devices, const MI_Instance* disk) {
    Element reasons = readElement(disk, MI_T("CannotPoolReason"));
    if (reasons.result != MI_RESULT_OK || !isPoolMember(reasons)) return;
    Element uniqueId = readElement(disk, MI_T("UniqueId"));
    if (uniqueId.result != MI_RESULT_OK) return;
    if (uniqueId.null || uniqueId.type != MI_STRING) {
        DRAVO_LOG(debug) << "Found a storage space device that doesn't exist. Ignoring.";
        return;
    }
    Element deviceId = readElement(disk, MI_T("DeviceId"));
    if (deviceId.result != MI_RESULT_OK) return;
    if (deviceId.null || deviceId.type != MI_STRING) {
        DRAVO_LOG(error) << "MI_Instance_GetElement DeviceId returned NULL value.";
        return;
    }
    const std::string pnp = pnpStringOf(textOf(uniqueId));
    const strings::WideString wideNumber = textOf(deviceId);
    const std::string number = strings::narrow(wideNumber);
    // The disk number becomes a device path that is opened; anything but digits would name
    // some other object of the system. Narrowing drops high bytes, so a character outside
    // ASCII could otherwise pass as a digit.
    const bool ascii = std::all_of(wideNumber.begin(), wideNumber.end(), [](strings::WideChar c) { return c < 0x80; });
    if (!ascii || !strings::isNumber(number)) {
        DRAVO_LOG(error) << "MI_Instance_GetElement DeviceId is not a disk number: " << strings::makePrintable(number);
        return;
    }
    const std::string path = "\\\\.\\PHYSICALDRIVE" + number;
    core::runGuarded("Storage Spaces member " + path, [&] {
        auto device = std::make_shared<core::Device>();
        DRAVO_LOG(info) << "Found a drive that is part of a storage space: " << path;
        device->setAttributeString(attributes::PNPString(), pnp);
        device->setAttributeString(attributes::DevicePath(), path);
        device->addProtocolIdentifier(protocol_identifiers::system::ProtocolIdentifier());
        device->identify();
        // The pool hides the member from the disk class, so this is its only reading: one that
        // failed once would list it without its identity.
        if (device->getIdentificationStatus() != core::statuses::success()) {
            DRAVO_LOG(warning) << "The storage stack's description of " << path << " failed; asking again";
            device->identify();
        }
        DeviceFinder::completeFirmware(*device);
        if (alreadyListed(devices, *device)) {
            DRAVO_LOG(debug) << "Drive already exists. Not adding it.";
            return;
        }
        DRAVO_LOG(debug) << "Saving storage space member";
        finder.detectCommandPath(*device);
        device->setAttributeBoolean(storageSpaceMember(), true);
        devices.push_back(device);
    });
}

}  // namespace

void DeviceFinder::scanStorageSpaces(core::DeviceList& devices) {
    DRAVO_FUNCTION_TRACE();
    namespace failures = core::failures;
    // The pool's members that no disk interface shows are found only through the provider: a
    // provider that cannot be reached hides them.
    const std::string pool = "The Storage Spaces pool";
    char directory[MAX_PATH] = {};
    const core::Status located = failures::askAgainIfFailed(failures::Request::read, [&] {
        SetLastError(ERROR_SUCCESS);
        const UINT length = GetSystemDirectoryA(directory, sizeof directory);
        if (length > 0 && length < sizeof directory) return core::statuses::success();
        const DWORD error = length == 0 ? GetLastError() : ERROR_INSUFFICIENT_BUFFER;
        return connections::windowsError(error == 0 ? ERROR_GEN_FAILURE : error);
    });
    if (located != core::statuses::success()) {
        DRAVO_LOG(error) << "GetSystemDirectory failed: " << located.code;
        core::addUnlessNothingHere(unreadDevices, pool, located, failures::Request::read);
        return;
    }
    // Only the system's own copy, by its full path, and what it imports from the system
    // directory alone: a library of that name elsewhere on the search path is not the
    // provider's client.
    const std::string libraryPath = std::string(directory) + "\\mi.dll";
    HMODULE library = nullptr;
    const core::Status loaded = failures::askAgainIfFailed(failures::Request::open, [&] {
        library = LoadLibraryExA(libraryPath.c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        return library == nullptr ? connections::windowsError(GetLastError()) : core::statuses::success();
    });
    if (library == nullptr) {
        DRAVO_LOG(error) << "Failed to load the Mi.dll: " << loaded.code;
        core::addUnlessNothingHere(unreadDevices, pool, loaded, failures::Request::open);
        return;
    }
    FARPROC entry = GetProcAddress(library, MI_APPLICATION_INITIALIZE_V1_NAME);
    if (entry == nullptr) {
        DRAVO_LOG(error) << "failed loading DLL for Storage Space detection";
        core::addUnreadDevice(unreadDevices, pool, providerFailure());
        FreeLibrary(library);
        return;
    }
    MI_Application_InitializeV1Function initialize;
    std::memcpy(&initialize, &entry, sizeof initialize);
    MI_Application application{};
    MI_Result result = MI_RESULT_OK;
    failures::askAgainIfFailed(failures::Request::read, [&] {
        application = MI_Application{};
        result = initialize(0, nullptr, nullptr, &application);
        return result == MI_RESULT_OK ? core::statuses::success() : providerFailure();
    });
    if (result != MI_RESULT_OK) {
        DRAVO_LOG(error) << "MI_Application_InitializeV1 failed. MI_Result = " << result;
        core::addUnreadDevice(unreadDevices, pool, providerFailure());
        FreeLibrary(library);
        return;
    }
    MI_Session session{};
    failures::askAgainIfFailed(failures::Request::read, [&] {
        session = MI_Session{};
        result = MI_Application_NewSession(&application, nullptr, nullptr, nullptr, nullptr, nullptr, &session);
        return result == MI_RESULT_OK ? core::statuses::success() : providerFailure();
    });
    if (result != MI_RESULT_OK) {
        DRAVO_LOG(error) << "MI_Application_NewSession failed. MI_Result = " << result;
        core::addUnreadDevice(unreadDevices, pool, providerFailure());
        MI_Application_Close(&application);
        FreeLibrary(library);
        return;
    }

    MI_Operation subsystems{};
    MI_Session_EnumerateInstances(&session, 0, nullptr, kNamespace, MI_T("MSFT_StorageSubSystem"), MI_FALSE,
                                  nullptr, &subsystems);
    drain(subsystems, [&](const MI_Instance* subsystem) {
        MI_Operation disks{};
        MI_Session_AssociatorInstances(&session, 0, nullptr, kNamespace, subsystem,
                                       MI_T("MSFT_StorageSubsystemToPhysicalDisk"), MI_T("MSFT_PhysicalDisk"),
                                       MI_T("StorageSubsystem"), MI_T("PhysicalDisk"), MI_FALSE, nullptr,
                                       &disks);
        drain(disks, [&](const MI_Instance* disk) { addMember(*this, devices, disk); });
        MI_Operation_Close(&disks);
    });
    MI_Operation_Close(&subsystems);
    MI_Session_Close(&session, nullptr, nullptr);
    MI_Application_Close(&application);
    FreeLibrary(library);
}

}  // namespace dravo::device_finders::disk_drives
