// Storage controllers and their installed drivers: every storage port, its registry key (or
// its parent's, for ports that are not the PCI function themselves), the installed driver's
// texts and version, and the disks below it, matched to the finder's devices by PNPString.
#include <algorithm>
#include <vector>

#include "dravo/connections/win/WindowsError.h"
#include "dravo/core/Logging.h"
#include "dravo/core/Strings.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/Device.h"
#include "dravo/core/device/DrivePlace.h"
#include "dravo/core/device/RequestFailure.h"
#include "dravo/device_finders/win/device_finder_disk_drives/DeviceFinder_DiskDrives.h"
#include "platform/win/cfgmgr.h"
#include "platform/win/kernel.h"
#include "platform/win/registry.h"
#include "platform/win/setupapi.h"

namespace dravo::device_finders::disk_drives {

namespace attributes = core::attributes;
namespace strings = core::strings;

namespace {

const char* const kEnumKey = "System\\CurrentControlSet\\Enum\\";
using core::failures::Request;

// A configuration-manager request, asked once more when it failed: a node read wrong once would
// keep its disks from the driver they are updated through.
template <class Call>
CONFIGRET askConfigurationManager(Request request, Call call) {
    CONFIGRET result = CR_SUCCESS;
    core::failures::askAgainIfFailed(request, [&] {
        result = call();
        return core::failures::configurationManagerError(result);
    });
    return result;
}

// A SetupAPI request of the port walk (true for success, the failure in the thread's last
// error), asked once more when it failed; the status of the answer that counts.
template <class Call>
core::Status askSetupApi(Request request, Call call) {
    return core::failures::askAgainIfFailed(request, [&] {
        SetLastError(ERROR_SUCCESS);
        return call() ? core::statuses::success() : connections::windowsError(GetLastError());
    });
}

// The configuration manager fills a buffer of exactly the id's length without a terminator;
// one byte more than it is told keeps the text terminated.
bool deviceId(DEVINST node, std::string& id, CONFIGRET& result) {
    std::vector<char> buffer(MAX_DEVICE_ID_LEN + 1, 0);
    result = askConfigurationManager(Request::read, [&] {
        std::fill(buffer.begin(), buffer.end(), char{0});
        return CM_Get_Device_ID_ExA(node, buffer.data(), MAX_DEVICE_ID_LEN, 0, nullptr);
    });
    if (result != CR_SUCCESS) return false;
    id = buffer.data();
    return true;
}

std::string versionField(DWORDLONG version, int shift) {
    return strings::toString(static_cast<std::uint32_t>((version >> shift) & 0xFFFF));
}

// The installed driver of a storage port, as the first entry of its compatible-driver list
// once the list is limited to the installed driver.
void addDriverInfo(HDEVINFO set, SP_DEVINFO_DATA& info, core::AttributeCollection& record, const std::string& port,
                   core::UnreadDeviceList& unread) {
    DRAVO_LOG(debug) << "Looking for driver information for the controller";
    SP_DEVINSTALL_PARAMS_A params{};
    params.cbSize = sizeof params;
    params.FlagsEx = DI_FLAGSEX_INSTALLEDDRIVER;
    const core::Status installParams =
        askSetupApi(Request::read, [&] { return SetupDiSetDeviceInstallParamsA(set, &info, &params); });
    if (installParams != core::statuses::success()) {
        const core::Status failed = installParams;
        DRAVO_LOG(error) << "SetupDiSetDeviceInstallParams failed: " << failed.code;
        core::addUnlessNothingHere(unread, port, failed, Request::read);
        return;
    }
    DRAVO_LOG(debug) << "Checking installed drivers only";
    const core::Status built =
        askSetupApi(Request::read, [&] { return SetupDiBuildDriverInfoList(set, &info, SPDIT_COMPATDRIVER); });
    if (built == core::statuses::success()) {
        DRAVO_LOG(debug) << "Built a list of compatible drivers. Attempting to enumerate the list";
        SP_DRVINFO_DATA_V2_A driver{};
        driver.cbSize = sizeof driver;
        const core::Status enumerated = askSetupApi(Request::listing, [&] {
            driver = SP_DRVINFO_DATA_V2_A{};
            driver.cbSize = sizeof driver;
            return SetupDiEnumDriverInfoA(set, &info, SPDIT_COMPATDRIVER, 0, reinterpret_cast<PSP_DRVINFO_DATA_A>(&driver));
        });
        if (enumerated == core::statuses::success()) {
            DRAVO_LOG(debug) << "Found a matching driver";
            const DWORDLONG v = driver.DriverVersion;
            const auto major = static_cast<std::uint32_t>((v >> 48) & 0xFFFF);
            const auto minor = static_cast<std::uint32_t>((v >> 32) & 0xFFFF);
            const std::string manufacturer = strings::makePrintable(strings::fromBuffer(driver.MfgName, LINE_LEN));
            const std::string description = strings::makePrintable(strings::fromBuffer(driver.Description, LINE_LEN));
            const std::string provider = strings::makePrintable(strings::fromBuffer(driver.ProviderName, LINE_LEN));
            const std::string version =
                versionField(v, 48) + "." + versionField(v, 32) + "." + versionField(v, 16) + "." + versionField(v, 0);
            record.setUInt32(attributes::DriverMajorVersion(), major);
            record.setUInt32(attributes::DriverMinorVersion(), minor);
            record.setString(attributes::DriverManufacturer(), manufacturer);
            record.setString(attributes::DriverDescription(), description);
            record.setString(attributes::DriverProvider(), provider);
            record.setString(attributes::DriverVersion(), version);
            DRAVO_LOG(info) << "Major: " << major;
            DRAVO_LOG(info) << "Minor: " << minor;
            DRAVO_LOG(info) << "Manu: " << manufacturer;
            DRAVO_LOG(info) << "Desc: " << description;
            DRAVO_LOG(info) << "Version: " << version;
            DRAVO_LOG(info) << "Prov: " << provider;
        } else {
            const core::Status failed = enumerated;
            DRAVO_LOG(error) << "SetupDiEnumDriverInfo failed: " << failed.code;
            core::addUnlessNothingHere(unread, port, failed, Request::listing);
        }
        DRAVO_LOG(debug) << "Done enumerating the list";
    } else {
        const core::Status failed = built;
        DRAVO_LOG(error) << "SetupDiBuildDriverInfoList failed: " << failed.code;
        core::addUnlessNothingHere(unread, port, failed, Request::read);
    }
    SetupDiDestroyDriverInfoList(set, &info, SPDIT_COMPATDRIVER);
}

// The disks and other devices a port exposes share the port's record. A child or sibling that
// cannot be read keeps its disk from the driver it is updated through.
void addChildren(DEVINST port, const std::string& portId, const core::AttributeCollection& record,
                 DeviceFinder::ControllerMap& map, core::UnreadDeviceList& unread) {
    DRAVO_LOG(debug) << "Looking for any controller children";
    DEVINST child = 0;
    CONFIGRET result = askConfigurationManager(Request::listing, [&] { return CM_Get_Child(&child, port, 0); });
    if (result != CR_SUCCESS) {
        DRAVO_LOG(error) << "CM_Get_Child failed: " << result;
        core::addUnlessNothingHere(unread, portId, core::failures::configurationManagerError(result), Request::listing);
        return;
    }
    DRAVO_LOG(debug) << "Getting child's device id";
    std::string id;
    if (!deviceId(child, id, result)) {
        DRAVO_LOG(error) << "CM_Get_Device_ID_Ex failed: " << result;
        core::addUnlessNothingHere(unread, portId, core::failures::configurationManagerError(result), Request::read);
        return;
    }
    id = strings::makePrintable(id);
    DRAVO_LOG(info) << "Found child: " << id;
    DRAVO_LOG(debug) << "Now looking for siblings of the child";
    map[id].add(record);
    DEVINST current = child;
    DEVINST sibling = 0;
    while ((result = askConfigurationManager(Request::listing, [&] { return CM_Get_Sibling(&sibling, current, 0); })) ==
           CR_SUCCESS) {
        if (deviceId(sibling, id, result)) {
            id = strings::makePrintable(id);
            DRAVO_LOG(info) << "Found child: " << id;
            map[id].add(record);
        } else {
            DRAVO_LOG(error) << "CM_Get_Device_ID_Ex failed: " << result;
            core::addUnlessNothingHere(unread, portId, core::failures::configurationManagerError(result), Request::read);
        }
        current = sibling;
    }
    if (result != CR_NO_SUCH_DEVNODE) {
        DRAVO_LOG(error) << "CM_Get_Sibling failed: " << result;
        core::addUnlessNothingHere(unread, portId, core::failures::configurationManagerError(result), Request::listing);
    }
    DRAVO_LOG(debug) << "Done finding siblings";
}

}  // namespace

void DeviceFinder::scanControllers(core::DeviceList& devices) {
    DRAVO_LOG(debug) << "Looking for controller information";
    ControllerMap controllers = findControllers();
    matchControllers(controllers, devices);
    placeUnreadDisks(controllers);
}

void DeviceFinder::placeUnreadDisks(const ControllerMap& controllers) {
    // A disk whose interface, open or number request failed is known by its device instance
    // (said under it or under its interface path); the controller it hangs below is what can
    // still tie it to the drive that its controller's port lists.
    for (auto& unread : unreadDevices) {
        const std::string fromInterface = core::place::instanceIdOfInterface(unread.path);
        const std::string instanceId = fromInterface.empty() ? unread.path : fromInterface;
        const auto entry = std::find_if(controllers.begin(), controllers.end(), [&](const auto& known) {
            return strings::equals(known.first, instanceId, true);
        });
        if (entry == controllers.end()) continue;
        const std::string controllerId = entry->second.getString(attributes::ControllerID());
        // A controller's own node and the port node share its record; neither is a disk below it.
        if (controllerId.empty() || strings::equals(controllerId, instanceId, true)) continue;
        unread.instanceId = entry->first;
        unread.controllerId = controllerId;
    }
}

DeviceFinder::ControllerMap DeviceFinder::findControllers() {
    DRAVO_FUNCTION_TRACE();
    ControllerMap map;
    // A port that cannot be read keeps the driver its disks are updated through unknown.
    walkDeviceSet(GUID_DEVINTERFACE_STORAGEPORT, "The device list GUID_DEVINTERFACE_STORAGEPORT", false,
                  [&](HDEVINFO set, SP_DEVINFO_DATA& info, const std::string& member) {
                      addController(set, info, member, map);
                  });
    return map;
}

void DeviceFinder::addController(HDEVINFO set, SP_DEVINFO_DATA& info, const std::string& member, ControllerMap& map) {
    std::string id;
    const core::Status read = core::failures::askAgainIfFailed(Request::read, [&] {
        SetLastError(ERROR_SUCCESS);
        return readInstanceId(set, info, id) ? core::statuses::success() : connections::windowsError(GetLastError());
    });
    if (read != core::statuses::success()) {
        const core::Status failed = read;
        DRAVO_LOG(error) << "SetupDiGetDeviceInstanceId failed: " << failed.code;
        core::addUnlessNothingHere(unreadDevices, member, failed, Request::read);
        return;
    }
    DRAVO_LOG(debug) << "Checking for controller info: " << id;
    core::AttributeCollection record = getControllerInfo(id);
    if (record.empty()) {
        DRAVO_LOG(debug) << "No info found. Checking controller's parent.";
        DEVINST parent = 0;
        CONFIGRET result = askConfigurationManager(Request::read, [&] { return CM_Get_Parent(&parent, info.DevInst, 0); });
        std::string parentId;
        if (result != CR_SUCCESS) {
            DRAVO_LOG(error) << "CM_Get_Parent failed: " << result;
            core::addUnlessNothingHere(unreadDevices, id, core::failures::configurationManagerError(result), Request::read);
        } else {
            DRAVO_LOG(debug) << "Getting parent's device id";
            if (!deviceId(parent, parentId, result)) {
                DRAVO_LOG(error) << "CM_Get_Device_ID_Ex failed: " << result;
                core::addUnlessNothingHere(unreadDevices, id, core::failures::configurationManagerError(result), Request::read);
            } else {
                parentId = strings::makePrintable(parentId);
                DRAVO_LOG(debug) << "Checking for parent's controller info: " << parentId;
                record = getControllerInfo(parentId);
            }
        }
    }
    if (record.empty()) {
        DRAVO_LOG(warning) << "No driver information was successfully read";
        return;
    }
    addDriverInfo(set, info, record, id, unreadDevices);
    std::string ownId;
    CONFIGRET result = CR_SUCCESS;
    if (deviceId(info.DevInst, ownId, result)) {
        map[ownId].add(record);
    } else {
        DRAVO_LOG(error) << "CM_Get_Device_ID_Ex failed: " << result;
        core::addUnlessNothingHere(unreadDevices, id, core::failures::configurationManagerError(result), Request::read);
    }
    addChildren(info.DevInst, id, record, map, unreadDevices);
}

core::AttributeCollection DeviceFinder::getControllerInfo(const std::string& instanceId) {
    core::AttributeCollection record;
    DRAVO_LOG(info) << "Check registry for: " << instanceId;
    HKEY key = nullptr;
    const std::string path = kEnumKey + instanceId;
    LSTATUS opened = core::failures::askAgainIfFailed(Request::open, [&] { return RegOpenKeyA(HKEY_LOCAL_MACHINE, path.c_str(), &key); });
    if (opened != ERROR_SUCCESS) {
        DRAVO_LOG(error) << "RegOpenKey failed: " << opened;
        return record;
    }
    DRAVO_LOG(debug) << "Connected to controller registry keys";
    const std::string compatibleIds = readRegistryValue(key, "CompatibleIDs");
    const std::string service = readRegistryValue(key, "Service");
    const std::string manufacturer = readRegistryValue(key, "Mfg");
    const std::string description = readRegistryValue(key, "DeviceDesc");
    DRAVO_LOG(info) << "Mfg: " << manufacturer;
    DRAVO_LOG(info) << "Description: " << description;
    // Only a PCI function's key names a class code; PCI class 01h subclass 01h is an IDE
    // controller, so a SATA controller in legacy mode is told apart from one in AHCI mode.
    if (strings::contains(compatibleIds, "PCI\\CC", true)) {
        DRAVO_LOG(debug) << "Found valid information";
        const bool ideMode = strings::contains(compatibleIds, "PCI\\CC_0101", true);
        DRAVO_LOG(info) << (ideMode ? "Controller is in IDE mode" : "Controller is not in IDE mode");
        record.setString(attributes::ControllerCompatibleIDs(), compatibleIds);
        record.setString(attributes::ControllerDescription(), description);
        record.setString(attributes::ControllerID(), instanceId);
        record.setBoolean(attributes::ControllerIDEMode(), ideMode);
        record.setString(attributes::ControllerManufacturer(), manufacturer);
        record.setString(attributes::ControllerService(), service);
    } else {
        DRAVO_LOG(debug) << "Did not find valid data";
    }
    RegCloseKey(key);
    return record;
}

std::string DeviceFinder::readRegistryValue(HKEY key, const std::string& valueName) {
    DRAVO_LOG(debug) << "Reading registry value: " << valueName;
    DWORD size = 0;
    LSTATUS result = core::failures::askAgainIfFailed(Request::read, [&] {
        size = 0;
        return RegQueryValueExA(key, valueName.c_str(), nullptr, nullptr, nullptr, &size);
    });
    if (result != ERROR_SUCCESS) {
        DRAVO_LOG(error) << "RegQueryValueEx failed: " << result;
        return {};
    }
    if (size == 0) {
        DRAVO_LOG(debug) << "No data returned";
        return {};
    }
    // The value may have grown since the size was asked; the read says how much it wrote.
    std::vector<BYTE> buffer(size + 1, 0);
    DWORD read = size;
    result = core::failures::askAgainIfFailed(Request::read, [&] {
        read = size;
        return RegQueryValueExA(key, valueName.c_str(), nullptr, nullptr, buffer.data(), &read);
    });
    if (result != ERROR_SUCCESS) {
        DRAVO_LOG(error) << "RegQueryValueEx failed: " << result;
        return {};
    }
    return strings::makePrintable(std::string(reinterpret_cast<const char*>(buffer.data()), std::min(read, size)));
}

void DeviceFinder::matchControllers(const ControllerMap& controllers, core::DeviceList& devices) {
    DRAVO_FUNCTION_TRACE();
    for (auto& device : devices) {
        // A device without an instance id hangs below no controller, whatever the map holds
        // under an empty id (a node whose id read back empty).
        const std::string pnp = device->getAttributeString(attributes::PNPString());
        if (pnp.empty()) continue;
        auto entry = controllers.find(pnp);
        if (entry == controllers.end()) continue;
        device->getAttributes().add(entry->second);
        if (strings::contains(device->getAttributeString(attributes::DriverManufacturer()), "Orvik", true) &&
            strings::contains(device->getAttributeString(attributes::ControllerService()), "qurxsvc", true))
            readQURXPortNumber(*device);
    }
}

void DeviceFinder::readQURXPortNumber(core::Device& device) {
    DRAVO_FUNCTION_TRACE();
    const std::string pnp = device.getAttributeString(attributes::PNPString());
    const std::string path = kEnumKey + pnp;
    // The chipset RAID driver writes the port where the disk's location belongs: from 11.5 on
    // (and in its Qurxe variant, whose disks are SCSI devices) in the SCSI address text, before
    // that as the bare port number.
    const bool scsiForm = strings::contains(pnp, "SCSI", true);
    if (scsiForm) {
        DRAVO_LOG(debug) << "SCSI found in PNPString. Assuming it is Qurxe or Qurx 11.5+";
        DRAVO_LOG(debug) << "Opening key: " << path;
    } else {
        DRAVO_LOG(debug) << "Assuming it is an older Qurx driver (pre-11.5)";
    }
    HKEY key = nullptr;
    if (core::failures::askAgainIfFailed(Request::open, [&] { return RegOpenKeyA(HKEY_LOCAL_MACHINE, path.c_str(), &key); }) !=
        ERROR_SUCCESS) {
        DRAVO_LOG(error) << "RegOpenKey failed: " << GetLastError();
        return;
    }
    const DWORD room = scsiForm ? 260 : 8;
    std::vector<BYTE> buffer(room + 1, 0);
    buffer[0] = ' ';
    DWORD size = room;
    if (core::failures::askAgainIfFailed(Request::read, [&] {
            size = room;
            return RegQueryValueExA(key, "LocationInformation", nullptr, nullptr, buffer.data(), &size);
        }) != ERROR_SUCCESS) {
        DRAVO_LOG(error) << "RegQueryValueEx failed: " << GetLastError();
        RegCloseKey(key);
        return;
    }
    // The size the call wrote back bounds the text; the spare zero byte keeps it terminated.
    const std::string text = strings::fromBuffer(buffer.data(), std::min(size, room));
    if (scsiForm) {
        const std::vector<std::string> parts = strings::split(text, ",");
        if (!parts.empty() && strings::contains(parts[0], "Bus Number ", true)) {
            const std::string port = parts[0].size() > 11 ? parts[0].substr(11) : std::string();
            if (port.size() == 1) {
                DRAVO_LOG(debug) << "Setting DevicePath=" << device.getAttributeString(attributes::DevicePath())
                                 << " to port number " << port;
                device.setAttributeUInt32(attributes::PortNumber(),
                                          static_cast<std::uint32_t>(strings::toInt<std::uint64_t>(port)));
            }
        }
    } else if (!strings::contains(text, "Channel", true)) {
        device.setAttributeUInt32(attributes::PortNumber(), static_cast<std::uint32_t>(strings::toInt<std::uint64_t>(text)));
    }
    RegCloseKey(key);
}

}  // namespace dravo::device_finders::disk_drives
