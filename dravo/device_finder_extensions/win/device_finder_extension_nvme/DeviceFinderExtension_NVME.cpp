#include "dravo/device_finder_extensions/win/device_finder_extension_nvme/DeviceFinderExtension_NVME.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <map>
#include <set>
#include <vector>

#include "dravo/command_paths/CommandPathNames.h"
#include "dravo/command_paths/win/generic_ioctl/command_path_generic_ioctl/CommandPath_Generic_IOCTL.h"
#include "dravo/commands/nvme/Command.h"
#include "dravo/connections/win/WindowsError.h"
#include "dravo/connections/win/connection_path/Connection_Path.h"
#include "dravo/core/Logging.h"
#include "dravo/device_finder_extensions/win/common/DeviceMapPorts.h"
#include "dravo/core/Strings.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/CommandPath.h"
#include "dravo/core/device/CommandSet.h"
#include "dravo/core/device/Device.h"
#include "dravo/core/device/RequestFailure.h"
#include "dravo/device_finders/win/device_finder_disk_drives/DeviceFinder_DiskDrives.h"
#include "dravo/protocol_identifiers/protocol_identifier_nvme/ProtocolIdentifier_NVME.h"
#include "dravo/protocol_identifiers/protocol_identifier_unanswered/ProtocolIdentifier_Unanswered.h"
#include "dravo/protocol_identifiers/win/protocol_identifier_system/ProtocolIdentifier_System.h"
#include "platform/win/registry.h"
#include "platform/win/storage_disk.h"

namespace dravo::device_finder_extensions::nvme {

namespace attributes = core::attributes;

namespace {

const std::string PORT_KEY_PREFIX = "Scsi Port ";
// Subkey names of 16 characters or more end the enumeration, as the buffer holds 15 and the zero.
// A driver service name or an instance id is far shorter; a larger value is not one of them.
constexpr DWORD REGISTRY_VALUE_LIMIT = 4096;

std::string pathOf(const core::Connection& connection)
{
    const auto* path = dynamic_cast<const connections::path::Connection*>(&connection);
    return path == nullptr ? std::string() : path->getPath();
}

// The port number of a device-map subkey: "Scsi Port " and decimal digits, nothing else, so
// that no other text of the registry ever becomes part of a device path.
bool portNumberText(const std::string& subkey, std::string& number)
{
    if (subkey.size() <= PORT_KEY_PREFIX.size() ||
        !core::strings::startsWith(subkey, PORT_KEY_PREFIX, true)) {
        return false;
    }
    number = subkey.substr(PORT_KEY_PREFIX.size());
    return std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A text value read in two steps (size, then bytes), ending at its terminator or at its size.
// The answer is the registry's own code; a value too large to be a name answers ERROR_MORE_DATA.
LSTATUS readText(HKEY key, const std::string& name, std::string& text)
{
    namespace failures = core::failures;
    DWORD size = 0;
    if (const LSTATUS sized = failures::askAgainIfFailed(failures::Request::read, [&] {
            size = 0;
            return RegQueryValueExA(key, name.c_str(), nullptr, nullptr, nullptr, &size);
        });
        sized != ERROR_SUCCESS) {
        return sized;
    }
    if (size > REGISTRY_VALUE_LIMIT) {
        DRAVO_LOG(warning) << "Registry value " << name << " of " << size << " bytes is too large; skipped";
        return ERROR_MORE_DATA;
    }
    std::vector<BYTE> buffer(size + 1, 0);
    DWORD read = size;
    if (const LSTATUS answered = failures::askAgainIfFailed(failures::Request::read, [&] {
            read = size;
            return RegQueryValueExA(key, name.c_str(), nullptr, nullptr, buffer.data(), &read);
        });
        answered != ERROR_SUCCESS) {
        return answered;
    }
    read = std::min(read, size);
    const auto* begin = reinterpret_cast<const char*>(buffer.data());
    text.assign(begin, std::find(begin, begin + read, '\0'));
    return ERROR_SUCCESS;
}

LSTATUS readKeyText(const std::string& keyPath, const std::string& name, std::string& text)
{
    HKEY key = nullptr;
    if (const LSTATUS opened = core::failures::askAgainIfFailed(core::failures::Request::open, [&] {
            return RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_READ, &key);
        });
        opened != ERROR_SUCCESS) {
        return opened;
    }
    const LSTATUS read = readText(key, name, text);
    RegCloseKey(key);
    return read;
}

// A registry read that the scan needed and could not make, named as a device that could not be
// read; a key or value that is not there (the answers of a name not found) is nothing to read.
void keyUnread(core::UnreadDeviceList& unread, const std::string& keyPath, LSTATUS failure)
{
    core::addUnlessNothingHere(unread, keyPath, connections::windowsError(static_cast<std::uint32_t>(failure)),
                               core::failures::Request::open);
}

// A disk that the storage stack calls NVMe and that no port has given an NVMe path yet.
bool awaitsNvmePath(const core::Device& device)
{
    return !device.supportsCommandSet(core::commandset::NVME) && !device.supportsCommandSet(core::commandset::MMIO) &&
           device.hasAttribute(attributes::BusType()) && device.getAttributeInt32(attributes::BusType()) == BusTypeNvme;
}

// A disk whose address could not be read (-1) may be any port's; it is never matched to a
// port's drive by its address.
bool unaddressedDisk(const core::Device& device)
{
    return device.getAttributes().getInt32(attributes::SCSIPortNumber()) == -1;
}

// An NVMe disk of the port that got no NVMe path keeps only what the SCSI translation and the
// storage stack report of it (a revision padded to eight characters among them).
// `why`: the failure that kept the port from being asked, when one is known.
void markUnansweredNvmeDisks(core::DeviceList& devices, std::int32_t port,
                             const core::Status& why = core::statuses::success())
{
    for (auto& device : devices) {
        if (!awaitsNvmePath(*device) ||
            (device->getAttributes().getInt32(attributes::SCSIPortNumber()) != port && !unaddressedDisk(*device))) {
            continue;
        }
        DRAVO_LOG(warning) << "No NVMe path answered for " << device->getAttributeString(attributes::DevicePath());
        protocol_identifiers::unanswered::markUnanswered(*device, why);
    }
}

}  // namespace

DeviceFinderExtension::DeviceFinderExtension() : core::DeviceFinderExtension(NAME) {}

DeviceFinderExtension::~DeviceFinderExtension() = default;

std::unique_ptr<core::DeviceFinderExtension> DeviceFinderExtension::clone() const
{
    auto copy = std::make_unique<DeviceFinderExtension>();
    copy->copyFrom(*this);
    return copy;
}

void DeviceFinderExtension::copyFrom(const core::DeviceFinderExtension& other)
{
    core::DeviceFinderExtension::copyFrom(other);
}

void DeviceFinderExtension::copyFrom(const DeviceFinderExtension& other)
{
    mmioFallback = other.mmioFallback;
    inboxDriverPath = other.inboxDriverPath;
    firmwareOnlyDriverPath = other.firmwareOnlyDriverPath;
    core::DeviceFinderExtension::copyFrom(other);
}

void DeviceFinderExtension::scan(core::DeviceList& devices)
{
    DRAVO_FUNCTION_TRACE();
    const std::vector<std::string> portKeys = win::deviceMapPortKeys(unreadDevices);
    if (portKeys.empty()) return;
    core::DeviceList newDevices;
    for (const std::string& subkey : portKeys) {
        std::string number;
        if (!portNumberText(subkey, number)) {
            DRAVO_LOG(warning) << "Skipping " << subkey << ": not a SCSI port key";
            continue;
        }
        const std::string devicePath = "\\\\.\\SCSI" + number + ":";
        DRAVO_LOG(debug) << "Opening connection to " << devicePath;
        auto connection = std::make_shared<connections::path::Connection>(devicePath);
        const core::Status opened =
            core::failures::askAgainIfFailed(core::failures::Request::open, [&] { return connection->open(); });
        if (opened != core::statuses::success()) {
            DRAVO_LOG(debug) << devicePath << " handle failed to open, could not continue to check for NVMe drives";
            core::addUnlessNothingHere(unreadDevices, devicePath, opened, core::failures::Request::open);
            markUnansweredNvmeDisks(devices, static_cast<std::int32_t>(core::strings::toInt<std::int64_t>(number)),
                                    opened);
            continue;
        }
        DRAVO_LOG(debug) << "Scanning for NVME support and devices";
        try {
            scanNVME(connection, devices, newDevices);
        } catch (const std::exception& e) {
            // One port that cannot be read must not hide the drives of the others.
            DRAVO_LOG(error) << "Scanning " << devicePath << " failed: " << e.what();
        }
    }
    kovaldPorts.clear();
    scanPortControllers(portKeys, newDevices);
    settleUnaddressedDisks(devices, newDevices);
    for (auto& device : newDevices) {
        devices.push_back(std::move(device));
    }
}

void DeviceFinderExtension::scanNVME(const std::shared_ptr<core::Connection>& connection, core::DeviceList& devices,
                                     core::DeviceList& newDevices)
{
    DRAVO_FUNCTION_TRACE();
    const std::string devicePath = pathOf(*connection);
    if (scanQurxeKovald(connection, devices, newDevices)) {
        DRAVO_LOG(info) << "Since an Qurxe/Kovald-specific IOCTL passed for " << devicePath
                        << ", skipping normal NVMe detection!";
        return;
    }
    std::string numberText = devicePath;
    core::strings::replaceAll(numberText, "\\\\.\\SCSI", "");
    core::strings::replaceAll(numberText, ":", "");
    const auto port = static_cast<std::int32_t>(core::strings::toInt<std::int64_t>(numberText));

    // The disks of this port take the path that the first of them chooses; returns whether any
    // did, and counts the disks that were tried.
    std::size_t portDisks = 0;
    auto matchPortDisks = [&]() {
        std::shared_ptr<core::CommandPath> portPath;
        bool found = false;
        portDisks = 0;
        for (auto& device : devices) {
            if (device->supportsCommandSet(core::commandset::NVME)) continue;
            if (device->getAttributes().getInt32(attributes::SCSIPortNumber()) != port) continue;
            ++portDisks;
            const std::string diskPath = device->getAttributeString(attributes::DevicePath());
            DRAVO_LOG(debug) << devicePath << " is the controller for " << diskPath;
            if (!portPath) {
                DRAVO_LOG(debug) << "Looking for a commandPath for this connection: " << devicePath;
                portPath = getNVMECommandPath(connection, *device);
            } else {
                bool passed = false;
                try {
                    passed = portPath->test(device->getAttributes());
                } catch (const std::exception& e) {
                    DRAVO_LOG(error) << "Command path " << portPath->getName() << " threw in its test: " << e.what();
                }
                if (!passed) {
                    DRAVO_LOG(debug) << "Command path " << portPath->getName() << " tested with " << diskPath
                                     << " failed... via " << devicePath;
                    continue;
                }
            }
            if (portPath) {
                device->addCommandPath(portPath);
                identifyNVMECommandSet(*device, portPath);
                found = true;
            }
        }
        return found;
    };
    if (matchPortDisks()) return;

    DRAVO_LOG(debug) << "No matching PhysicalDrive found for " << devicePath
                     << " going to check for drives without namespaces.";
    auto controller = std::make_shared<core::Device>();
    controller->addProtocolIdentifier(protocol_identifiers::system::ProtocolIdentifier());
    controller->addProtocolIdentifier(protocol_identifiers::nvme::ProtocolIdentifier());
    controller->setAttributeString(attributes::DevicePath(), devicePath);
    controller->setAttributeUInt32(attributes::SCSIPortNumber(), static_cast<std::uint32_t>(port));
    auto path = getNVMECommandPath(connection, *controller);
    if (!path && lastPathFailure != core::statuses::success()) {
        // The choice rests on one command per road, and a road failed with a failure of its own
        // (not a driver without the request): asked once more, as every failed request of the
        // scan is, so that a port whose answer failed once is not named unread.
        DRAVO_LOG(debug) << "A road of " << devicePath << " failed; asking its controller once more";
        path = getNVMECommandPath(connection, *controller);
    }
    // The controller answers, so its disks' choice failed on a command that failed once (the
    // choice rests on one Identify each). Made a device of its own, the controller would list
    // the drive a second time beside its disk, which would lack its NVMe identity.
    if (path && portDisks > 0 && matchPortDisks()) {
        DRAVO_LOG(debug) << "The disks of " << devicePath << " answered when asked again";
        return;
    }
    // A disk whose address could not be read is not matched above; made a device of its own,
    // the controller would list that drive a second time, and the disk could not be identified.
    if (const auto claimed = path ? claimUnaddressedDisk(path, *controller, port, devices) : nullptr) {
        if (matchPortDisks()) {
            DRAVO_LOG(debug) << "The disk of " << devicePath << " without an address answered through its port";
            return;
        }
        // Not reached through the port after all: it stays a disk without an address.
        claimed->removeAttribute(attributes::SCSIPortNumber());
    }
    markUnansweredNvmeDisks(devices, port);
    const auto addController = [&](const std::shared_ptr<core::CommandPath>& found) {
        DRAVO_LOG(debug) << "Adding new device for " << devicePath;
        controller->addCommandPath(found);
        identifyNVMECommandSet(*controller, found);
        newDevices.push_back(std::move(controller));
    };
    if (path) {
        addController(path);
        return;
    }
    // A controller that failed on a road it has would vanish from the listing.
    const core::Status portFailure = lastPathFailure;
    DRAVO_LOG(debug) << "Checking for remapped Qurx controllers on " << devicePath;
    bool registerLevelAnswered = false;
    if (addRemappedQurxControllers(connection, *controller, newDevices, devices, registerLevelAnswered)) return;
    // The register-level road reaches the port's own controller whatever address it is given:
    // having answered at a remapped address, it is a road this controller has, and the port's
    // own test failed on an answer that failed (the driver said it did not know the request it
    // answered a moment later).
    if (registerLevelAnswered) {
        DRAVO_LOG(debug) << "The register-level road answered on " << devicePath << "; asking the controller again";
        if (auto again = getNVMECommandPath(connection, *controller)) {
            addController(again);
            return;
        }
        core::addUnreadDevice(unreadDevices, devicePath,
                              lastPathFailure != core::statuses::success() ? lastPathFailure
                              : portFailure != core::statuses::success()   ? portFailure
                                                                           : core::statuses::driverInvalidAnswer());
        return;
    }
    core::addUnlessNothingHere(unreadDevices, devicePath, portFailure, core::failures::Request::ioctl);
}

std::shared_ptr<core::Device> DeviceFinderExtension::claimUnaddressedDisk(
    const std::shared_ptr<core::CommandPath>& path, core::Device& controller, std::int32_t port,
    core::DeviceList& devices)
{
    const bool candidates = std::any_of(devices.begin(), devices.end(), [](const auto& device) {
        return device && awaitsNvmePath(*device) && unaddressedDisk(*device);
    });
    // The register-level path reads no Identify Controller, so it can name no drive.
    if (!candidates || path->getName() == command_paths::names::MMIO_VEXA) {
        return nullptr;
    }
    commands::nvme::Identify identify;
    identify.setCNS(1);
    identify.setNamespaceId(0);
    // Failed once, the drive would be listed twice: by its controller and as a disk that could
    // not be identified.
    core::CommandResult answer;
    core::failures::askAgainIfFailed(core::failures::Request::ioctl, [&] {
        answer = path->sendCommand(identify, core::Payload(), controller.getAttributes());
        return answer.getStatus();
    });
    if (answer.getStatus() != core::statuses::success()) {
        return nullptr;
    }
    const auto names = protocol_identifiers::nvme::controllerNames(answer.getOutputPayload());
    if (names.serialNumber.empty() || names.modelNumber.empty()) {
        return nullptr;
    }
    // Kept with the controller, so that a disk the names do not claim can still be told to be
    // another drive, or the same one, when the controller becomes an entry of its own.
    controller.setAttributeString(attributes::SerialNumber(), names.serialNumber);
    controller.setAttributeString(attributes::ModelNumber(), names.modelNumber);
    // The identity must name one disk alone: any other disk with that serial number (a second
    // namespace of the drive, or a drive that reports a copied one) leaves the choice open, and
    // a wrong one would send firmware through the wrong port.
    std::shared_ptr<core::Device> match;
    std::size_t sameSerial = 0;
    for (const auto& device : devices) {
        if (!device || !core::strings::equals(device->getAttributeString(attributes::SerialNumber()),
                                              names.serialNumber, true)) {
            continue;
        }
        ++sameSerial;
        if (awaitsNvmePath(*device) && unaddressedDisk(*device) &&
            device->getAttributeString(attributes::SerialNumber()) == names.serialNumber &&
            device->getAttributeString(attributes::ModelNumber()) == names.modelNumber) {
            match = device;
        }
    }
    if (!match || sameSerial != 1) {
        DRAVO_LOG(debug) << "No disk without an address is alone in being the drive " << names.serialNumber << " of "
                         << controller.getAttributeString(attributes::DevicePath());
        return nullptr;
    }
    DRAVO_LOG(info) << match->getAttributeString(attributes::DevicePath()) << " has no address; it is the drive "
                    << names.serialNumber << " of port " << port << " by its serial number and model";
    match->setAttributeUInt32(attributes::SCSIPortNumber(), static_cast<std::uint32_t>(port));
    return match;
}

void DeviceFinderExtension::identifyNVMECommandSet(core::Device& device, const std::shared_ptr<core::CommandPath>& path)
{
    DRAVO_LOG(info) << "Adding Generic NVMe / Generic IOCTL command sets.";
    if (path->getName() == command_paths::names::MMIO_VEXA) {
        device.setCommandSet(core::commandset::MMIO, path->getName());
    } else {
        device.setCommandSet(core::commandset::NVME, path->getName());
    }
    command_paths::generic_ioctl::CommandPath::addConnection(device, command_paths::generic_ioctl::HandleType::Scsi,
                                                             path->getConnection());
    device.addProtocolIdentifier(protocol_identifiers::nvme::ProtocolIdentifier());
}

void DeviceFinderExtension::scanPortControllers(const std::vector<std::string>& portKeys, core::DeviceList& newDevices)
{
    if (newDevices.empty()) return;
    // The service's k-th instance is its k-th port of the device map, whatever number of drives
    // each port shows and whether its drives were reached as disks: counted over the port
    // entries alone, a port entry took the controller (and driver) of a port whose disks
    // answered, and the disk of its own controller was listed beside it as another drive.
    // Past a port whose driver cannot be read the count is unknown, and no later port is given
    // a controller it may not be.
    // A port entry left without its controller because its key could not be read names that key
    // as unread: without the controller, a disk of the port whose own road failed cannot be
    // told to be the port's drive, and the scan is not complete.
    std::map<std::string, int> perDriver;
    std::map<std::int32_t, std::pair<std::string, int>> instanceOfPort;
    std::set<std::int32_t> untold;
    std::string failedKey;
    LSTATUS failure = ERROR_SUCCESS;
    for (const std::string& subkey : portKeys) {
        std::string number;
        if (!portNumberText(subkey, number)) continue;
        const auto port = static_cast<std::int32_t>(core::strings::toInt<std::int64_t>(number));
        if (!failedKey.empty()) {
            untold.insert(port);
            continue;
        }
        std::string driver;
        // A read that failed once is asked once more.
        const std::string key = std::string(win::DEVICE_MAP_KEY) + "\\" + subkey;
        if ((failure = readKeyText(key, "Driver", driver)) != ERROR_SUCCESS &&
            (failure = readKeyText(key, "Driver", driver)) != ERROR_SUCCESS) {
            DRAVO_LOG(warning) << "The driver of " << subkey << " could not be read; no later port is told its controller";
            failedKey = key;
            untold.insert(port);
            continue;
        }
        driver = core::strings::makePrintable(driver);
        if (instanceOfPort.count(port) == 0) instanceOfPort[port] = {driver, perDriver[driver]++};
    }
    bool identified = false;
    bool leftUntold = false;
    for (auto& device : newDevices) {
        // The whole number: the first byte alone would open another port's key above 127.
        const std::int32_t port = device->getAttributes().getInt32(attributes::SCSIPortNumber());
        const auto known = instanceOfPort.find(port);
        if (known == instanceOfPort.end()) {
            leftUntold = leftUntold || (untold.count(port) != 0);
            continue;
        }
        const auto& [driver, k] = known->second;
        std::string instanceId;
        const std::string enumKey = "SYSTEM\\CurrentControlSet\\Services\\" + driver + "\\Enum";
        if (const LSTATUS read = readKeyText(enumKey, std::to_string(k), instanceId); read != ERROR_SUCCESS) {
            keyUnread(unreadDevices, enumKey, read);
            continue;
        }
        instanceId = core::strings::makePrintable(instanceId);
        std::transform(instanceId.begin(), instanceId.end(), instanceId.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        device->setAttributeString(attributes::ControllerID(), instanceId);
        device->setAttributeString(attributes::PNPString(), instanceId);
        identified = true;
    }
    if (leftUntold) keyUnread(unreadDevices, failedKey, failure);
    if (identified) {
        device_finders::disk_drives::DeviceFinder finder;
        finder.scanControllers(newDevices);
        for (auto& entry : finder.unreadDevices) {
            core::addUnreadDevice(unreadDevices, std::move(entry.path), std::move(entry.status));
        }
    }
}

}  // namespace dravo::device_finder_extensions::nvme
