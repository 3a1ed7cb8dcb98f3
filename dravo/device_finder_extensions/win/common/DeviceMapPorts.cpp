/*
 * Collects the names of the registry subkeys under DEVICE_MAP_KEY, which stand for SCSI ports. The
 * key is opened, its subkeys are read by rising index until a call does not succeed, and the key
 * is closed. Failures go to `unread` through addUnlessNothingHere, and the names gathered so far
 * are still returned.
 */
#include "dravo/device_finder_extensions/win/common/DeviceMapPorts.h"

#include <algorithm>

#include "dravo/connections/win/WindowsError.h"
#include "dravo/core/Logging.h"
#include "dravo/core/device/RequestFailure.h"
#include "platform/win/registry.h"

namespace dravo::device_finder_extensions::win {

namespace {

// Counts the terminating NUL, so names of up to 15 characters fit.
constexpr DWORD PORT_NAME_ROOM = 16;

}  // namespace

std::vector<std::string> deviceMapPortKeys(core::UnreadDeviceList& unread)
{
    namespace failures = core::failures;
    std::vector<std::string> names;
    HKEY deviceMap = nullptr;
    const LSTATUS opened = core::failures::askAgainIfFailed(failures::Request::open, [&] {
        return RegOpenKeyExA(HKEY_LOCAL_MACHINE, DEVICE_MAP_KEY, 0, KEY_READ, &deviceMap);
    });
    if (opened != ERROR_SUCCESS) {
        DRAVO_LOG(debug) << "No SCSI port devices listed at HARDWARE\\DEVICEMAP\\Scsi";
        core::addUnlessNothingHere(unread, DEVICE_MAP_KEY, connections::windowsError(static_cast<std::uint32_t>(opened)),
                                   failures::Request::open);
        return names;
    }
    for (DWORD index = 0;; ++index) {
        char name[PORT_NAME_ROOM] = {};
        DWORD length = PORT_NAME_ROOM;
        const LSTATUS listed = core::failures::askAgainIfFailed(failures::Request::listing, [&] {
            // RegEnumKeyExA overwrites the length, so a repeated call needs the full room set
            // again.
            length = PORT_NAME_ROOM;
            return RegEnumKeyExA(deviceMap, index, name, &length, nullptr, nullptr, nullptr, nullptr);
        });
        // The normal end of the list also arrives here, as ERROR_NO_MORE_ITEMS.
        if (listed != ERROR_SUCCESS) {
            DRAVO_LOG(debug) << "Failed to get next portkey at portIndex " << index
                             << ", exiting assuming we are at the end of the scsi key list";
            core::addUnlessNothingHere(unread, DEVICE_MAP_KEY, connections::windowsError(static_cast<std::uint32_t>(listed)),
                                       failures::Request::listing);
            break;
        }
        names.emplace_back(name, std::min<DWORD>(length, PORT_NAME_ROOM - 1));
    }
    // The loop leaves by `break` rather than by returning, so the key is closed here.
    RegCloseKey(deviceMap);
    return names;
}

}  // namespace dravo::device_finder_extensions::win
