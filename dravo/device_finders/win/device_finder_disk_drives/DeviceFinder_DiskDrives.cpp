#include "dravo/device_finders/win/device_finder_disk_drives/DeviceFinder_DiskDrives.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "dravo/command_paths/win/block/command_path_block/CommandPath_Block.h"
#include "dravo/command_paths/win/generic_ioctl/command_path_generic_ioctl/CommandPath_Generic_IOCTL.h"
#include "dravo/connections/win/WindowsError.h"
#include "dravo/connections/win/connection_path/Connection_Path.h"
#include "dravo/core/Logging.h"
#include "dravo/core/Strings.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/CommandSet.h"
#include "dravo/core/device/Device.h"
#include "dravo/core/device/RequestFailure.h"
#include "dravo/core/device/ScanGuard.h"
#include "dravo/device_finders/common/DiscoveryConstants.h"
#include "dravo/protocol_identifiers/win/protocol_identifier_system/ProtocolIdentifier_System.h"
#include "platform/win/errors.h"
#include "platform/win/kernel.h"
#include "platform/win/setupapi.h"
#include "platform/win/storage_disk.h"
#include "platform/win/storage_device_number.h"

namespace dravo::device_finders::disk_drives {

namespace attributes = core::attributes;

namespace {

constexpr DWORD INSTANCE_ID_BUFFER = 1024;
const std::string PHYSICAL_DRIVE_PREFIX = "\\\\.\\PHYSICALDRIVE";
const std::string STORAGE_DISK = "STORAGE\\DISK";
// Members of one list that fail one after another before the list is taken to have ended: a set
// whose every member fails would otherwise be walked without end.
constexpr std::uint32_t MAX_FAILED_MEMBERS = 64;

// The calling thread's last error as a status.
core::Status lastError()
{
    return connections::windowsError(GetLastError());
}

bool succeeded(const core::Status& status)
{
    return status.code == 0 && status.category == 0;
}

// What one member of a device-information set gives before a device is made of it.
struct FoundDisk {
    std::string instanceId;
    std::shared_ptr<connections::path::Connection> connection;
    std::string devicePath;
};

// Opens the disk's interface path and reads its STORAGE_DEVICE_NUMBER; the failure of either
// as the system gave it.
// `asked` says which: the open, where a name that is gone means no disk, or the number, which
// every disk answers.
core::Status readDeviceNumber(const std::string& interfacePath,
                              std::shared_ptr<connections::path::Connection>& connection, STORAGE_DEVICE_NUMBER& number,
                              core::failures::Request& asked)
{
    connection = std::make_shared<connections::path::Connection>(interfacePath);
    asked = core::failures::Request::open;
    core::Status opened = connection->open();
    if (!succeeded(opened)) {
        DRAVO_LOG(error) << "Connection failed: " << opened.code;
        return opened;
    }
    DRAVO_LOG(debug) << "Connected to the drive";
    asked = core::failures::Request::read;
    number = STORAGE_DEVICE_NUMBER{};
    DWORD returned = 0;
    if (!DeviceIoControl(connection->getHandle(), IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &number, sizeof(number),
                         &returned, nullptr)) {
        const DWORD error = GetLastError();
        DRAVO_LOG(error) << "IOCTL_STORAGE_GET_DEVICE_NUMBER failed: " << error;
        return connections::windowsError(error);
    }
    if (returned < sizeof(number)) {
        // A driver that answers without the whole record gives no disk number to trust.
        DRAVO_LOG(error) << "IOCTL_STORAGE_GET_DEVICE_NUMBER failed: " << ERROR_INVALID_DATA;
        return connections::windowsError(ERROR_INVALID_DATA);
    }
    return core::statuses::success();
}

}  // namespace

DeviceFinder::DeviceFinder() : core::DeviceFinder(NAME) {}

DeviceFinder::~DeviceFinder() = default;

std::unique_ptr<core::DeviceFinder> DeviceFinder::clone() const
{
    auto copy = std::make_unique<DeviceFinder>();
    copy->copyFrom(*this);
    return copy;
}

void DeviceFinder::copyFrom(const core::DeviceFinder& other)
{
    core::DeviceFinder::copyFrom(other);
}

void DeviceFinder::copyFrom(const DeviceFinder& other)
{
    if (&other == this) {
        return;
    }
    core::DeviceFinder::copyFrom(other);
    logicalDeviceScan = other.logicalDeviceScan;
    acceptUSB = other.acceptUSB;
    acceptIDE = other.acceptIDE;
    acceptSCSI = other.acceptSCSI;
    acceptStorageDisk = other.acceptStorageDisk;
    storageDiskCheck = other.storageDiskCheck;
}

void DeviceFinder::scan(core::DeviceList& devices)
{
    DRAVO_FUNCTION_TRACE();
    DRAVO_LOG(debug) << "Scanning for drives";
    // Every duplicate test of this scan looks only at what this scan found, so the devices of
    // other finders never hide a disk.
    core::DeviceList found;
    scanPhysicalDevices(found);
    if (logicalDeviceScan) {
        scanLogicalDevices(found);
        findOSPartition(found);
    }
    scanControllers(found);
    devices.insert(devices.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
}

bool DeviceFinder::acceptsInstanceId(const std::string& instanceId) const
{
    const std::pair<bool, const char*> prefixes[] = {
        {acceptIDE, "IDE"}, {acceptSCSI, "SCSI"}, {acceptStorageDisk, "STORAGE\\DISK"}, {acceptUSB, "USB"}};
    for (const auto& [accepted, prefix] : prefixes) {
        if (accepted && core::strings::startsWith(instanceId, prefix, true)) {
            return true;
        }
    }
    return false;
}

void DeviceFinder::walkDeviceSet(const GUID& interfaceClass, const std::string& list, bool logEnd,
                                 const std::function<void(HDEVINFO, SP_DEVINFO_DATA&, const std::string&)>& visit)
{
    namespace failures = core::failures;
    // Every request of the walk that failed is asked once more (failures::askAgainIfFailed): a
    // list or member that failed once would hide its disks.
    HDEVINFO set = INVALID_HANDLE_VALUE;
    const core::Status had = failures::askAgainIfFailed(failures::Request::read, [&] {
        set = SetupDiGetClassDevsA(&interfaceClass, nullptr, nullptr, DIGCF_DEVICEINTERFACE | DIGCF_PRESENT);
        return set == INVALID_HANDLE_VALUE ? lastError() : core::statuses::success();
    });
    if (set == INVALID_HANDLE_VALUE) {
        const core::Status failed = had;
        DRAVO_LOG(error) << "SetupDiGetClassDevs failed: " << failed.code;
        core::addUnlessNothingHere(unreadDevices, list, failed, failures::Request::read);
        return;
    }
    SP_DEVINFO_DATA info{};
    info.cbSize = sizeof(info);
    std::uint32_t failuresInARow = 0;
    for (DWORD index = 0;; ++index) {
        const std::string member = list + ", member " + std::to_string(index);
        const core::Status enumerated = failures::askAgainIfFailed(failures::Request::listing, [&] {
            info = SP_DEVINFO_DATA{};
            info.cbSize = sizeof(info);
            return SetupDiEnumDeviceInfo(set, index, &info) ? core::statuses::success() : lastError();
        });
        if (enumerated != core::statuses::success()) {
            const core::Status failed = enumerated;
            if (logEnd) {
                DRAVO_LOG(warning) << "SetupDiEnumDeviceInfo failed. This might be expected: " << failed.code;
            }
            if (!core::addUnlessNothingHere(unreadDevices, member, failed, failures::Request::listing) ||
                ++failuresInARow >= MAX_FAILED_MEMBERS) {
                break;
            }
        } else {
            failuresInARow = 0;
            visit(set, info, member);
        }
        info = SP_DEVINFO_DATA{};
        info.cbSize = sizeof(info);
    }
    SetupDiDestroyDeviceInfoList(set);
}

void DeviceFinder::scanPhysicalDevices(core::DeviceList& devices)
{
    DRAVO_FUNCTION_TRACE();
    for (const auto& interfaceClass : constants::DISK_INTERFACE_CLASSES) {
        DRAVO_LOG(info) << "Beginning to test via the 'Di Apis: " << interfaceClass.name;
        bool storageSpaces = false;
        walkDeviceSet(interfaceClass.guid, std::string("The device list ") + interfaceClass.name, true,
                      [&](HDEVINFO set, SP_DEVINFO_DATA& info, const std::string& member) {
                          core::runGuarded("Setting up " + member, [&] {
                              if (addPhysicalDevice(devices, set, info, interfaceClass.guid, interfaceClass.name,
                                                    member)) {
                                  storageSpaces = true;
                              }
                          });
                      });
        if (storageSpaces) {
            core::runGuarded("Storage Spaces scan", [&] { scanStorageSpaces(devices); });
        }
    }
}

bool DeviceFinder::readInstanceId(HDEVINFO set, SP_DEVINFO_DATA& info, std::string& instanceId)
{
    char idBuffer[INSTANCE_ID_BUFFER] = {};
    DWORD idSize = 0;
    if (!SetupDiGetDeviceInstanceIdA(set, &info, idBuffer, sizeof(idBuffer), &idSize)) return false;
    // The size the call reports bounds the text even when the driver left no terminator.
    instanceId = core::strings::makePrintable(
        std::string(idBuffer, strnlen(idBuffer, std::min<DWORD>(idSize == 0 ? sizeof(idBuffer) : idSize, sizeof(idBuffer)))));
    return true;
}

bool DeviceFinder::addPhysicalDevice(core::DeviceList& devices, HDEVINFO set, SP_DEVINFO_DATA& info,
                                     const GUID& interfaceClass, const char* className, const std::string& member)
{
    namespace failures = core::failures;
    std::string instanceId;
    const core::Status read = failures::askAgainIfFailed(failures::Request::read, [&] {
        return readInstanceId(set, info, instanceId) ? core::statuses::success() : lastError();
    });
    if (read != core::statuses::success()) {
        const core::Status failed = read;
        DRAVO_LOG(error) << "SetupDiGetDeviceInstanceId failed: " << failed.code;
        core::addUnlessNothingHere(unreadDevices, member, failed, core::failures::Request::read);
        return false;
    }
    DRAVO_LOG(info) << "Found device: " << instanceId;
    if (!acceptsInstanceId(instanceId)) {
        DRAVO_LOG(debug) << "Device filtered out";
        return false;
    }
    DRAVO_LOG(info) << "Passed filter criteria";

    SP_DEVICE_INTERFACE_DATA interfaceData{};
    interfaceData.cbSize = sizeof(interfaceData);
    const core::Status enumerated = failures::askAgainIfFailed(failures::Request::listing, [&] {
        return SetupDiEnumDeviceInterfaces(set, &info, &interfaceClass, 0, &interfaceData) ? core::statuses::success()
                                                                                          : lastError();
    });
    if (enumerated != core::statuses::success()) {
        const core::Status failed = enumerated;
        DRAVO_LOG(error) << "SetupDiEnumDeviceInterfaces failed: " << failed.code;
        core::addUnlessNothingHere(unreadDevices, instanceId, failed, core::failures::Request::listing);
        return false;
    }
    DRAVO_LOG(debug) << "Retrieved interface data";

    // The size query fails by design (the buffer is too small); what counts is the size.
    DWORD detailSize = 0;
    const core::Status sized = failures::askAgainIfFailed(failures::Request::read, [&] {
        SetLastError(ERROR_SUCCESS);
        return SetupDiGetDeviceInterfaceDetailA(set, &interfaceData, nullptr, 0, &detailSize, nullptr) ||
                       GetLastError() == ERROR_INSUFFICIENT_BUFFER
                   ? core::statuses::success()
                   : lastError();
    });
    if (sized != core::statuses::success()) {
        const core::Status failed = sized;
        DRAVO_LOG(error) << "SetupDiGetDeviceInterfaceDetail failed to give its size: " << failed.code;
        core::addUnlessNothingHere(unreadDevices, instanceId, failed, core::failures::Request::read);
        return false;
    }
    // Four zero bytes beyond what the call asked for keep the path terminated whatever it wrote.
    DWORD bufferSize = std::max<DWORD>(detailSize, sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A)) + 4;
    std::vector<DWORD> buffer((bufferSize + sizeof(DWORD) - 1) / sizeof(DWORD), 0);
    auto* detail = reinterpret_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_A>(buffer.data());
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
    const core::Status detailed = failures::askAgainIfFailed(failures::Request::read, [&] {
        return SetupDiGetDeviceInterfaceDetailA(set, &interfaceData, detail, bufferSize - 4, nullptr, nullptr)
                   ? core::statuses::success()
                   : lastError();
    });
    if (detailed != core::statuses::success()) {
        const core::Status failed = detailed;
        DRAVO_LOG(error) << "SetupDiGetDeviceInterfaceDetail failed: " << failed.code;
        core::addUnlessNothingHere(unreadDevices, instanceId, failed, core::failures::Request::read);
        return false;
    }
    constexpr size_t pathOffset = offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath);
    std::string interfacePath(detail->DevicePath, strnlen(detail->DevicePath, bufferSize - pathOffset));

    // The disk's number names its device path; a disk whose open or number request failed once
    // would drop out of the listing, so both are asked once more, and a disk that fails twice is
    // said under the path it was found by.
    std::shared_ptr<connections::path::Connection> connection;
    STORAGE_DEVICE_NUMBER number{};
    core::failures::Request asked = core::failures::Request::open;
    // The interface path was listed by the set a moment ago, so even a name that is not found
    // is the disk still settling, and is asked again like any other failure.
    if (!succeeded(readDeviceNumber(interfacePath, connection, number, asked))) {
        const core::Status again = readDeviceNumber(interfacePath, connection, number, asked);
        if (!succeeded(again)) {
            core::addUnlessNothingHere(unreadDevices, interfacePath, again, asked);
            return false;
        }
    }
    std::string devicePath = PHYSICAL_DRIVE_PREFIX + std::to_string(number.DeviceNumber);
    DRAVO_LOG(info) << "Retrieved the physical drive number: " << devicePath;

    for (const auto& known : devices) {
        if (known->getAttributeString(attributes::DevicePath()) == devicePath) {
            DRAVO_LOG(info) << "Not adding another drive for " << devicePath << " we already seem to have added one.";
            DRAVO_LOG(info) << "GUID used to find this drive another time: " << className
                            << ". I guess Windows enumerated it twice... odd.";
            return false;
        }
    }

    DRAVO_LOG(debug) << "Creating a Drive";
    auto device = std::make_shared<core::Device>();
    device->setAttributeString(attributes::PNPString(), instanceId);
    device->setAttributeString(attributes::DevicePath(), devicePath);
    bool storageDisk = false;
    // Once made, the device is listed whatever its set-up gives: a disk that answers nothing
    // is still one the user must see.
    core::runGuarded("Setting up " + devicePath, [&] {
        DRAVO_LOG(debug) << "Intializing Generic Info";
        device->addProtocolIdentifier(protocol_identifiers::system::ProtocolIdentifier());
        device->identify();
        // The bus type and the address pair the disk with its transports and its controller; a
        // read of them that failed once would leave the drive with the storage stack's padded
        // identity, which passes for a current firmware.
        // A USB bridge gives no SCSI address of the drive.
        const bool usb = device->getAttributes().getUInt8(attributes::BusType()) == BusTypeUsb;
        if (device->getIdentificationStatus() != core::statuses::success() ||
            !device->hasAttribute(attributes::BusType()) || (!usb && !device->hasAttribute(attributes::SCSIPortNumber()))) {
            DRAVO_LOG(warning) << "The storage stack's description of " << devicePath << " was incomplete; asking again";
            device->identify();
        }
        DRAVO_LOG(debug) << "Extracting firmware revision";
        completeFirmware(*device);

        auto blockPath = std::make_shared<command_paths::block::CommandPath>(connection);
        device->addCommandPath(blockPath);
        device->setCommandSet(core::commandset::BLOCK, blockPath->getName());
        command_paths::generic_ioctl::CommandPath::addConnection(
            *device, command_paths::generic_ioctl::HandleType::Physical, connection);

        DRAVO_LOG(debug) << "Detecting command path";
        detectCommandPath(*device);
    });
    if (storageDiskCheck &&
        core::strings::contains(device->getAttributeString(attributes::PNPString()), STORAGE_DISK, true)) {
        // A Storage Spaces virtual disk: its SCSI address is the pool's, not a drive's, and
        // the drives behind it are found through the pool.
        storageDisk = true;
        device->removeAttribute(attributes::SCSIPortNumber());
    }
    devices.push_back(std::move(device));
    return storageDisk;
}

void DeviceFinder::completeFirmware(core::Device& device)
{
    std::string firmware = device.getAttributeString(attributes::Firmware());
    if (firmware.empty()) {
        return;
    }
    std::string instanceId = device.getAttributeString(attributes::PNPString());
    size_t at = instanceId.find(firmware);
    if (at != std::string::npos) {
        device.setAttributeString(attributes::Firmware(), instanceId.substr(at, 8));
    }
}

}  // namespace dravo::device_finders::disk_drives
