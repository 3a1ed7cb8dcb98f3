#include "dravo/core/device/DeviceManager.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>
#include <utility>

#include "dravo/core/AttributeCollection.h"
#include "dravo/core/Logging.h"
#include "dravo/core/Strings.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/Device.h"
#include "dravo/core/device/DrivePlace.h"
#include "dravo/core/device/ProductIdentifier.h"
#include "dravo/core/device/ScanGuard.h"

namespace dravo::core {

namespace {

// Windows interface paths start with this; the lookup by drive id turns them back into the
// device-instance id that the finders store as PNPString.
const std::string INTERFACE_PATH_PREFIX = "\\\\?\\";
// The LSI extension names its drives "LSI" and the adapter's device id.
const std::string LSI_PATH_MARK = "LSI";

bool isLsiPath(const std::string& devicePath)
{
    return strings::contains(devicePath, LSI_PATH_MARK, true);
}

bool isDiskPath(const std::string& devicePath)
{
    return strings::startsWith(devicePath, "\\\\.\\PHYSICALDRIVE", true);
}

// "\\.\SCSI<n>:" and nothing after it: the entry of a port's whole controller.
bool isBarePortPath(const std::string& devicePath)
{
    const std::string prefix = "\\\\.\\SCSI";
    if (devicePath.size() <= prefix.size() + 1 || !strings::startsWith(devicePath, prefix, true) ||
        devicePath.back() != ':') {
        return false;
    }
    return std::all_of(devicePath.begin() + static_cast<std::ptrdiff_t>(prefix.size()), devicePath.end() - 1,
                       [](char c) { return c >= '0' && c <= '9'; });
}

// Byte order of unsigned bytes, a prefix first; spelled out so the order does not rest on the
// signedness of char.
bool pathLess(const std::string& a, const std::string& b)
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    });
}

// Non-members first, then RAID members; each group by DevicePath.
bool deviceLess(const std::shared_ptr<Device>& a, const std::shared_ptr<Device>& b)
{
    const bool memberA = a->getAttributeBoolean(attributes::RAIDMember());
    const bool memberB = b->getAttributeBoolean(attributes::RAIDMember());
    if (memberA != memberB) {
        return memberB;
    }
    return pathLess(a->getAttributeString(attributes::DevicePath()), b->getAttributeString(attributes::DevicePath()));
}

template <class Entry>
bool priorityLess(const std::shared_ptr<Entry>& a, const std::shared_ptr<Entry>& b)
{
    return a->getPriority() < b->getPriority();
}

// Drops the entry of exactly the same name, then appends the clone: a re-registered name
// replaces the old one and runs last among its priority.
template <class List, class Entry>
void registerClone(List& list, const Entry& entry)
{
    const std::string& name = entry.getName();
    auto same = std::find_if(list.begin(), list.end(), [&name](const auto& stored) { return stored->getName() == name; });
    if (same != list.end()) {
        list.erase(same);
    }
    list.emplace_back(entry.clone());
}

std::string upperCased(std::string text)
{
    for (char& c : text) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

void setIndex(Device& device, std::size_t position)
{
    device.setAttributeUInt32(attributes::Index(), static_cast<std::uint32_t>(position));
}

// The first device of the list for which the test holds.
template <class Test>
std::shared_ptr<Device> firstDevice(const DeviceList& devices, Test test)
{
    auto found = std::find_if(devices.begin(), devices.end(), [&test](const auto& device) { return device && test(*device); });
    return found == devices.end() ? nullptr : *found;
}

// A device's text attribute compared with a wanted text; an absent or empty attribute, or an
// empty wanted text, never matches, so an unidentified drive is not picked by a blank selector.
std::shared_ptr<Device> findByText(const DeviceList& devices, const Attribute& key, const std::string& wanted, bool ignoreCase)
{
    if (wanted.empty()) {
        return nullptr;
    }
    return firstDevice(devices, [&](const Device& device) {
        const std::string value = device.getAttributeString(key);
        return !value.empty() && strings::equals(value, wanted, ignoreCase);
    });
}

// A decimal or hexadecimal text as a 32-bit signed number; a value that would wrap is refused,
// since a wrapped "Index" would land on device 0 and act on a drive the user never named.
bool toInt32(const std::string& text, std::int32_t& value)
{
    const auto number = strings::toInt<std::uint64_t>(text);
    if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
        return false;
    }
    value = static_cast<std::int32_t>(number);
    return true;
}

std::uint64_t reversedBytes(std::uint64_t value)
{
    std::uint64_t reversed = 0;
    for (int i = 0; i < 8; ++i) {
        reversed = (reversed << 8) | (value & 0xFF);
        value >>= 8;
    }
    return reversed;
}

// "port,address": the port a number, the address up to 16 hexadecimal digits whose order from
// left to right is the order of the SAS address bytes from first to last.
std::shared_ptr<Device> findByCsmiText(const DeviceManager& manager, const std::string& text)
{
    const auto parts = strings::split(text, ",");
    if (parts.size() != 2 || parts[0].empty() || parts[1].empty()) {
        DRAVO_LOG(debug) << "Failed to split passed in CSMI string into the two recognized identifiers";
        return nullptr;
    }
    std::int32_t port = 0;
    if (!toInt32(parts[0], port)) {
        return nullptr;
    }
    // A text beyond 16 digits or not hexadecimal would read as all ones and could meet a
    // device whose address really is all ones.
    const std::string& address = parts[1];
    const bool hexDigitsOnly = std::all_of(address.begin(), address.end(), [](char c) {
        return std::isxdigit(static_cast<unsigned char>(c)) != 0;
    });
    if (!hexDigitsOnly || address.size() > 16) {
        return nullptr;
    }
    const auto value = strings::hexToInt<std::uint64_t>("0x" + address);
    return manager.findDeviceByCSMIIdentifiers(port, reversedBytes(value));
}

}  // namespace

DeviceManager::DeviceManager() = default;

DeviceManager::~DeviceManager() = default;

void DeviceManager::addDeviceFinder(const DeviceFinder& finder)
{
    DRAVO_FUNCTION_TRACE();
    registerClone(deviceFinders, finder);
}

void DeviceManager::addDeviceFinderExtension(const DeviceFinderExtension& extension)
{
    DRAVO_FUNCTION_TRACE();
    registerClone(deviceFinderExtensions, extension);
}

std::shared_ptr<DeviceFinderExtension> DeviceManager::getDeviceFinderExtension(std::string name) const
{
    DRAVO_FUNCTION_TRACE();
    auto found = std::find_if(deviceFinderExtensions.begin(), deviceFinderExtensions.end(),
                              [&name](const auto& stored) { return stored->getName() == name; });
    return found == deviceFinderExtensions.end() ? nullptr : *found;
}

void DeviceManager::scan()
{
    DRAVO_FUNCTION_TRACE();
    devices.clear();
    unreadDevices.clear();
    readAtTheirPort.clear();
    inventory.clear();
    DeviceList found;

    for (const auto& finder : deviceFinders) {
        DRAVO_LOG(info) << "Calling device finder: " << finder->getName();
        finder->unreadDevices.clear();
        runGuarded("Device finder " + finder->getName(), [&] { finder->scan(found); });
        takeUnreadDevices(finder->unreadDevices);
    }

    std::stable_sort(deviceFinderExtensions.begin(), deviceFinderExtensions.end(),
                     priorityLess<DeviceFinderExtension>);
    for (const auto& extension : deviceFinderExtensions) {
        DRAVO_LOG(info) << "Calling device finder extension: " << extension->getName();
        extension->unreadDevices.clear();
        runGuarded("Device finder extension " + extension->getName(), [&] { extension->scan(found); });
        takeUnreadDevices(extension->unreadDevices);
    }

    // A finder that appended an empty handle gave no device; it must not reach the sort.
    for (auto& device : found) {
        if (device) {
            devices.push_back(std::move(device));
        }
    }
    found.clear();

    std::stable_sort(devices.begin(), devices.end(), deviceLess);
    std::stable_sort(productIdentifiers.begin(), productIdentifiers.end(), priorityLess<ProductIdentifier>);

    for (std::size_t n = 0; n < devices.size(); ++n) {
        Device& device = *devices[n];
        DRAVO_LOG(info) << "Device " << n;
        device.getProductIdentifiers() = productIdentifiers;
        if (identifyDevices) {
            identifyGuarded(device, n);
        }
        setIndex(device, n);
        logDevice(device);
    }

    std::vector<std::vector<std::string>> roads;
    mergeEntriesOfOneDrive(roads);
    removeDuplicateLSIDevices();
    settleInventory(roads);
}

namespace {

// The text of an attribute as two readings of one drive are compared: printable, trimmed,
// any case.
std::string comparable(const Device& device, const Attribute& attribute)
{
    const std::string text = strings::makePrintable(device.getAttributeString(attribute));
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return std::string();
    return upperCased(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

}  // namespace

void DeviceManager::mergeEntriesOfOneDrive(std::vector<std::vector<std::string>>& roads)
{
    roads.clear();
    for (const auto& device : devices) roads.push_back({device->getAttributeString(attributes::DevicePath())});
    std::vector<bool> kept(devices.size(), true);
    for (std::size_t d = 0; d < devices.size(); ++d) {
        const Device& lesser = *devices[d];
        if (lesser.getIdentificationStatus() == statuses::success() ||
            isLsiPath(lesser.getAttributeString(attributes::DevicePath()))) {
            continue;
        }
        const std::string serial = comparable(lesser, attributes::SerialNumber());
        const std::string model = comparable(lesser, attributes::ModelNumber());
        if (serial.empty() || model.empty()) continue;
        for (std::size_t x = 0; x < devices.size(); ++x) {
            const Device& other = *devices[x];
            if (x == d || !kept[x] || other.getIdentificationStatus() != statuses::success() ||
                isLsiPath(other.getAttributeString(attributes::DevicePath())) ||
                comparable(other, attributes::SerialNumber()) != serial ||
                comparable(other, attributes::ModelNumber()) != model) {
                continue;
            }
            DRAVO_LOG(info) << lesser.getAttributeString(attributes::DevicePath()) << " is the drive of "
                            << other.getAttributeString(attributes::DevicePath()) << " reached another way";
            kept[d] = false;
            roads[x].insert(roads[x].end(), roads[d].begin(), roads[d].end());
            break;
        }
    }
    if (std::find(kept.begin(), kept.end(), false) == kept.end()) return;
    DeviceList merged;
    std::vector<std::vector<std::string>> mergedRoads;
    for (std::size_t d = 0; d < devices.size(); ++d) {
        if (!kept[d]) continue;
        setIndex(*devices[d], merged.size());
        merged.push_back(devices[d]);
        mergedRoads.push_back(std::move(roads[d]));
    }
    devices = std::move(merged);
    roads = std::move(mergedRoads);
}

void DeviceManager::settleInventory(const std::vector<std::vector<std::string>>& roads)
{
    inventory.clear();
    for (const auto& device : devices) {
        InventoryRecord record;
        record.device = device;
        // removeDuplicateLSIDevices may have dropped entries since the roads were taken.
        for (const auto& entry : roads) {
            if (!entry.empty() && strings::equals(entry.front(), device->getAttributeString(attributes::DevicePath()), true)) {
                record.roads = entry;
                break;
            }
        }
        if (record.roads.empty()) record.roads.push_back(device->getAttributeString(attributes::DevicePath()));
        inventory.push_back(std::move(record));
    }
    // A device that another road read is listed, not unread.
    UnreadDeviceList stillUnread;
    for (auto& unread : unreadDevices) {
        const std::string asInstance = place::instanceIdOfInterface(unread.path);
        auto reached = std::find_if(inventory.begin(), inventory.end(), [&](const InventoryRecord& record) {
            const bool byRoad = std::any_of(record.roads.begin(), record.roads.end(), [&](const std::string& road) {
                return strings::equals(road, unread.path, true);
            });
            return byRoad || (!asInstance.empty() && record.device->getAttributeString(attributes::PNPString()) == asInstance);
        });
        if (reached == inventory.end()) {
            reached = listedAs(unread);
            if (reached == inventory.end()) reached = portEntryOfDisk(unread);
            if (reached != inventory.end()) {
                reached->roads.push_back(unread.path);
                readAtTheirPort.push_back(unread);
            }
        }
        if (reached != inventory.end()) {
            DRAVO_LOG(info) << unread.path << " was read as " << reached->roads.front();
            continue;
        }
        stillUnread.push_back(std::move(unread));
    }
    unreadDevices = std::move(stillUnread);
    for (const auto& unread : unreadDevices) inventory.push_back(InventoryRecord{nullptr, {unread.path}, unread.status});
}

Inventory::iterator DeviceManager::listedAs(const UnreadDevice& disk)
{
    if (disk.listedAs.empty()) return inventory.end();
    return std::find_if(inventory.begin(), inventory.end(), [&](const InventoryRecord& record) {
        return strings::equals(record.roads.front(), disk.listedAs, true);
    });
}

Inventory::iterator DeviceManager::portEntryOfDisk(const UnreadDevice& disk)
{
    if (disk.controllerId.empty() || disk.instanceId.empty()) return inventory.end();
    // A disk listed below the controller is a drive of its own; beside it, an entry of the whole
    // controller cannot be told to be this disk's drive rather than that one's.
    const bool listedDiskBelow = std::any_of(inventory.begin(), inventory.end(), [&](const InventoryRecord& record) {
        return isDiskPath(record.device->getAttributeString(attributes::DevicePath())) &&
               strings::equals(record.device->getAttributeString(attributes::ControllerID()), disk.controllerId, true);
    });
    auto found = inventory.end();
    std::size_t same = 0;
    for (auto record = inventory.begin(); record != inventory.end(); ++record) {
        const Device& entry = *record->device;
        const std::string path = entry.getAttributeString(attributes::DevicePath());
        // Only an identified entry that a port reached can be the drive whose disk failed; one
        // without a place of its own (not the bare port of the whole controller) could be any
        // drive behind that port.
        if (isDiskPath(path) || isLsiPath(path) || entry.getIdentificationStatus() != statuses::success() ||
            (!place::entryAddress(entry) && (!isBarePortPath(path) || listedDiskBelow))) {
            continue;
        }
        if (place::belowController(disk.controllerId, disk.instanceId, entry) == place::Verdict::Same) {
            found = record;
            ++same;
        }
    }
    if (same != 1) return inventory.end();
    DRAVO_LOG(info) << disk.path << " hangs below " << disk.controllerId << " at the place of "
                    << found->roads.front() << "; it is that drive";
    return found;
}

void DeviceManager::takeUnreadDevices(UnreadDeviceList& unread)
{
    for (auto& entry : unread) {
        DRAVO_LOG(error) << entry.path << " could not be read: " << entry.status.code << " = " << entry.status.message;
        addUnreadDevice(unreadDevices, std::move(entry));
    }
    unread.clear();
}

void DeviceManager::identifyGuarded(Device& device, std::size_t position) const
{
    runGuarded("Identification of device " + std::to_string(position), [&device] { device.identify(); });
}

void DeviceManager::logDevice(const Device& device)
{
    // Sorting every attribute of every drive of each scan costs more than the scan's requests
    // when the log writes nothing.
    if (!logging::detail::isWanted(logging::Severity::info)) {
        return;
    }
    std::vector<Attribute> sorted;
    sorted.reserve(device.getAttributes().size());
    for (const auto& entry : device.getAttributes()) {
        sorted.push_back(entry.second);
    }
    // The collection is a hash map; the log must read the same from run to run. Attributes
    // order by upper-cased name.
    std::stable_sort(sorted.begin(), sorted.end());
    for (const auto& attribute : sorted) {
        DRAVO_LOG(info) << attribute.getDisplayName() << " = " << attribute.toString();
    }
    for (const auto& partition : device.getPartitions()) {
        DRAVO_LOG(info) << "Partition: " << partition.getString(attributes::Path());
    }
    for (const auto& [commandSet, pathName] : device.getCommandSets()) {
        DRAVO_LOG(info) << "Command Set = " << commandSet << " supported by Command Path = " << pathName;
    }
    for (const auto& entry : device.getCommandPaths()) {
        DRAVO_LOG(info) << "Command Path: " << entry.first;
    }
}

void DeviceManager::removeDuplicateLSIDevices()
{
    DRAVO_FUNCTION_TRACE();
    const bool anyLsi = std::any_of(devices.begin(), devices.end(), [](const auto& device) {
        return isLsiPath(device->getAttributeString(attributes::DevicePath()));
    });
    if (!anyLsi) {
        return;
    }

    // Decisions compare against the list as it stood, so dropping one device cannot change
    // the outcome for another.
    const DeviceList snapshot = devices;
    std::vector<bool> kept(snapshot.size(), true);
    for (std::size_t d = 0; d < snapshot.size(); ++d) {
        const Device& device = *snapshot[d];
        const std::string pathB = device.getAttributeString(attributes::DevicePath());
        const std::string serialB = device.getAttributeString(attributes::SerialNumber());
        const bool lsiB = isLsiPath(pathB);
        for (std::size_t x = 0; x < snapshot.size(); ++x) {
            const Device& other = *snapshot[x];
            const std::string pathA = other.getAttributeString(attributes::DevicePath());
            if (strings::equals(pathA, pathB, true)) {
                DRAVO_LOG(info) << "DevicePath A = " << pathA;
                DRAVO_LOG(info) << "DevicePath B = " << pathB;
                continue;
            }
            const std::string serialA = other.getAttributeString(attributes::SerialNumber());
            // Drives that report no serial number are not alike for that reason alone: taking
            // two empty serials for one drive dropped a drive behind the adapter from the
            // listing. A deliberate difference from a plain serial comparison.
            if (serialB.empty() || !strings::equals(serialA, serialB, true)) {
                continue;
            }
            DRAVO_LOG(info) << "Serial Number A: " << serialA;
            DRAVO_LOG(info) << "Serial Number B: " << serialB;
            if (!lsiB) {
                continue;
            }
            // Of several LSI look-alikes without a disk of their own, the first stays: the
            // drive is still reachable through it. Dropping all of them, as a plain "LSI path
            // with a known serial goes" rule would, lost the drive from the listing entirely;
            // keeping one is a deliberate difference from that rule.
            const bool lsiA = isLsiPath(pathA);
            if (!lsiA || (x < d && kept[x])) {
                DRAVO_LOG(info) << "LSI DevicePath = " << pathB;
                DRAVO_LOG(info) << "LSI Serial Number: " << serialB;
                kept[d] = false;
                break;
            }
        }
    }

    DeviceList remaining;
    for (std::size_t d = 0; d < snapshot.size(); ++d) {
        if (kept[d]) {
            remaining.push_back(snapshot[d]);
        }
    }
    if (remaining.size() == devices.size()) {
        return;
    }
    devices = std::move(remaining);
    for (std::size_t i = 0; i < devices.size(); ++i) {
        DRAVO_LOG(info) << "Device " << i;
        if (identifyDevices) {
            identifyGuarded(*devices[i], i);
        }
        setIndex(*devices[i], i);
    }
}

std::shared_ptr<Device> DeviceManager::findDeviceByIndex(std::int32_t index) const
{
    DRAVO_FUNCTION_TRACE();
    return firstDevice(devices, [index](const Device& device) {
        return device.getAttributes().getSize(attributes::Index()) != 0 &&
               device.getAttributeInt32(attributes::Index()) == index;
    });
}

std::shared_ptr<Device> DeviceManager::findDeviceBySerialNumber(std::string serialNumber) const
{
    DRAVO_FUNCTION_TRACE();
    return findByText(devices, attributes::SerialNumber(), serialNumber, true);
}

std::shared_ptr<Device> DeviceManager::findDeviceByPath(std::string path) const
{
    DRAVO_FUNCTION_TRACE();
    return findByText(devices, attributes::DevicePath(), path, true);
}

std::shared_ptr<Device> DeviceManager::findDeviceByDriveLetter(std::string letter) const
{
    DRAVO_FUNCTION_TRACE();
    if (letter.empty()) {
        return nullptr;
    }
    return firstDevice(devices, [&letter](const Device& device) {
        const auto& partitions = device.getPartitions();
        return std::any_of(partitions.begin(), partitions.end(), [&letter](const AttributeCollection& partition) {
            return partition.getString(attributes::Path()) == letter;
        });
    });
}

std::shared_ptr<Device> DeviceManager::findDeviceByDriveId(std::string driveId) const
{
    DRAVO_FUNCTION_TRACE();
    if (driveId.size() <= 4) {
        return nullptr;
    }
    const bool interfacePath = strings::contains(driveId, INTERFACE_PATH_PREFIX);
    return findByText(devices, attributes::PNPString(), interfacePath ? place::instanceIdOfInterface(driveId) : upperCased(driveId),
                      false);
}

std::shared_ptr<Device> DeviceManager::findDeviceByCSMIIdentifiers(std::int32_t scsiPortNumber,
                                                                   std::uint64_t sasAddress) const
{
    DRAVO_FUNCTION_TRACE();
    return firstDevice(devices, [&](const Device& device) {
        const AttributeCollection& stored = device.getAttributes();
        if (!device.getAttributeBoolean(attributes::CSMI()) || stored.getSize(attributes::SCSIPortNumber()) == 0 ||
            device.getAttributeInt32(attributes::SCSIPortNumber()) != scsiPortNumber ||
            stored.getSize(attributes::SASAddress()) != 8) {
            return false;
        }
        std::uint64_t value = 0;
        const std::uint8_t* bytes = stored.getBytePointer(attributes::SASAddress());
        for (int i = 7; i >= 0; --i) {
            value = (value << 8) | bytes[i];
        }
        return value == sasAddress;
    });
}

std::shared_ptr<Device> DeviceManager::GetDevice(const Attribute& selector) const
{
    DRAVO_FUNCTION_TRACE();
    const std::string kind = selector.getName();
    const std::string text = selector.getString();
    if (text.empty()) {
        return nullptr;
    }
    if (kind == attributes::Index().getName()) {
        std::int32_t index = 0;
        if (!strings::isNumber(text) || !toInt32(text, index)) {
            return nullptr;
        }
        return findDeviceByIndex(index);
    }
    if (kind == attributes::SerialNumber().getName()) {
        return findDeviceBySerialNumber(text);
    }
    if (kind == lookup::CSMI_IDENTIFIERS) {
        return findByCsmiText(*this, text);
    }
    if (kind == lookup::DRIVE_ID) {
        return findDeviceByDriveId(text);
    }
    if (kind == lookup::DRIVE_LETTER) {
        return findDeviceByDriveLetter(text);
    }
    if (kind == attributes::Path().getName()) {
        return findDeviceByPath(text);
    }
    if (kind == lookup::GENERIC) {
        auto device = findDeviceBySerialNumber(text);
        return device ? device : findDeviceByPath(text);
    }
    return nullptr;
}

bool DeviceManager::removeDevice(const std::shared_ptr<Device>& device)
{
    DRAVO_FUNCTION_TRACE();
    auto found = std::find_if(devices.begin(), devices.end(),
                              [&device](const auto& stored) { return stored.get() == device.get(); });
    // An empty handle names no device, even if an empty entry slipped into the list.
    const bool removed = device && found != devices.end();
    if (removed) {
        devices.erase(found);
    }
    for (std::size_t i = 0; i < devices.size(); ++i) {
        if (devices[i]) {
            setIndex(*devices[i], i);
        }
    }
    return removed;
}

}  // namespace dravo::core
