#include "dravo/device_finder_extensions/win/device_finder_extension_csmi/DeviceFinderExtension_CSMI.h"

#include <algorithm>
#include <exception>

#include "dravo/connections/win/WindowsError.h"
#include "dravo/connections/win/connection_path/Connection_Path.h"
#include "dravo/core/Logging.h"
#include "dravo/device_finder_extensions/win/common/DeviceMapPorts.h"
#include "dravo/core/Payload.h"
#include "dravo/core/Strings.h"
#include "dravo/core/device/Device.h"
#include "dravo/core/device/System.win.h"
#include "platform/win/registry.h"

namespace dravo::device_finder_extensions::csmi {

namespace {

const std::string PORT_KEY_PREFIX = "Scsi Port ";
// The name buffer holds 15 characters and the terminator; a longer subkey ends the walk.
// The chipset RAID driver and its two variants read this value to decide how much CSMI they
// allow; 3 lets the pass-through through.
const char* const SERVICE_KEYS[] = {
    "System\\CurrentControlSet\\Services\\qurxsvc\\Parameters",
    "System\\CurrentControlSet\\Services\\qurxsvcA\\Parameters",
    "System\\CurrentControlSet\\Services\\qurxsvcV\\Parameters",
};
const char* const ACCESS_VALUE = "CSMI";
constexpr DWORD ALL_ACCESS = 3;

bool allDigits(const std::string& text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

DeviceFinderExtension::DeviceFinderHelper::DeviceFinderHelper()
    : utility(std::make_shared<core::DeviceIOControlUtility>())
{
}

DeviceFinderExtension::DeviceFinderExtension() : core::DeviceFinderExtension(NAME)
{
    priority = PRIORITY;
}

DeviceFinderExtension::~DeviceFinderExtension() = default;

std::unique_ptr<core::DeviceFinderExtension> DeviceFinderExtension::clone() const
{
    auto copy = std::make_unique<DeviceFinderExtension>();
    copy->helper_.utility = helper_.utility;
    copy->copyFrom(*this);
    return copy;
}

void DeviceFinderExtension::copyFrom(const core::DeviceFinderExtension& other)
{
    core::DeviceFinderExtension::copyFrom(other);
}

void DeviceFinderExtension::copyFrom(const DeviceFinderExtension& other)
{
    core::DeviceFinderExtension::copyFrom(other);
}

void DeviceFinderExtension::scan(core::DeviceList& devices)
{
    DRAVO_FUNCTION_TRACE();
    enableCSMIInRegistry();
    for (const std::string& subkey : win::deviceMapPortKeys(unreadDevices)) {
        std::string number = subkey;
        core::strings::replaceAll(number, PORT_KEY_PREFIX, "");
        // Only a port number may become part of the device path that is opened next.
        if (!allDigits(number)) {
            DRAVO_LOG(debug) << "Skipping the device map key " << subkey << ": it names no SCSI port";
            continue;
        }
        const std::string devicePath = "\\\\.\\SCSI" + number + ":";
        DRAVO_LOG(debug) << "Opening connection to " << devicePath;
        auto connection = std::make_shared<connections::path::Connection>(devicePath);
        const core::Status opened =
            core::failures::askAgainIfFailed(core::failures::Request::open, [&] { return connection->open(); });
        if (opened != core::statuses::success()) {
            DRAVO_LOG(debug) << devicePath << " handle failed to open, could not continue to test for CSMI";
            // A port that is not there stays silent; one refused, or that fails to open, hides
            // whatever drives it has.
            core::addUnlessNothingHere(unreadDevices, devicePath, opened, core::failures::Request::open);
            continue;
        }
        DRAVO_LOG(debug) << "Scanning for CSMI support and devices";
        try {
            scanCSMI(connection, devices);
        } catch (const std::exception& e) {
            // A driver whose answers cannot be read must not hide the drives of the other ports.
            DRAVO_LOG(error) << "Scanning " << devicePath << " failed: " << e.what();
        }
    }
}

void DeviceFinderExtension::enableCSMIInRegistry()
{
    DRAVO_FUNCTION_TRACE();
    for (const char* key : SERVICE_KEYS) {
        enableCSMIInRegistry(key);
    }
}

void DeviceFinderExtension::enableCSMIInRegistry(const std::string& keyPath)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_SET_VALUE | KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
        DRAVO_LOG(error) << "Failed to open CSMI registry key: " << keyPath;
        return;
    }
    // The value is a system-wide driver setting: it is written only where it differs, so a
    // scan on a machine already set up changes nothing.
    DWORD current = 0;
    DWORD type = 0;
    DWORD size = sizeof current;
    const bool alreadySet = RegQueryValueExA(key, ACCESS_VALUE, nullptr, &type, reinterpret_cast<BYTE*>(&current),
                                             &size) == ERROR_SUCCESS &&
                            type == REG_DWORD && size == sizeof current && current == ALL_ACCESS;
    if (alreadySet) {
        DRAVO_LOG(debug) << "CSMI registry already set to All Access: " << keyPath;
    } else {
        const DWORD value = ALL_ACCESS;
        if (RegSetValueExA(key, ACCESS_VALUE, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value) !=
            ERROR_SUCCESS) {
            DRAVO_LOG(error) << "Failed to set CSMI registry to All Access: " << keyPath;
        } else {
            DRAVO_LOG(info) << "Set CSMI registry to All Access: " << keyPath;
        }
    }
    RegCloseKey(key);
}

void DeviceFinderExtension::scanCSMI(const std::shared_ptr<core::Connection>& connection, core::DeviceList& devices)
{
    DRAVO_FUNCTION_TRACE();
    // A port whose driver does not know the driver request is a driver without CSMI; any other
    // failure, of that request or a later one, hides RAID members the listing would lose
    // without a word.
    core::Payload driverInfo(CSMI_DRIVER_INFO_SIZE);
    namespace failures = core::failures;
    if (const core::Status status = failures::askAgainIfFailed(
            failures::Request::ioctl, [&] { return getDriverInformation(connection, driverInfo); });
        status != core::statuses::success()) {
        noteUnreadPort(*connection, status, core::failures::Request::ioctl);
        return;
    }
    core::Payload phyInfo(CSMI_PHY_INFO_SIZE);
    if (const core::Status status =
            failures::askAgainIfFailed(failures::Request::read, [&] { return getPhyInfo(connection, phyInfo); });
        status != core::statuses::success()) {
        noteUnreadPort(*connection, status, core::failures::Request::read);
        return;
    }
    core::Payload raidInfo(CSMI_RAID_INFO_SIZE);
    if (const core::Status status =
            failures::askAgainIfFailed(failures::Request::read, [&] { return getRAIDInfo(connection, raidInfo); });
        status != core::statuses::success()) {
        noteUnreadPort(*connection, status, core::failures::Request::read);
        return;
    }

    core::DeviceList members;
    getRAIDMembers(connection, members, devices, phyInfo, raidInfo, driverInfo);
    matchMembersToVolume(connection, devices, members);
    for (auto& member : members) {
        devices.push_back(std::move(member));
    }
    members.clear();
}

void DeviceFinderExtension::noteUnreadPort(const core::Connection& connection, const core::Status& status,
                                           core::failures::Request request)
{
    const auto* path = dynamic_cast<const connections::path::Connection*>(&connection);
    core::addUnlessNothingHere(unreadDevices, path == nullptr ? std::string(NAME) : path->getPath(), status, request);
}

}  // namespace dravo::device_finder_extensions::csmi
