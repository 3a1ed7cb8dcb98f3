/*
 * Gathers what a scan could not read into a list without repeated paths, and gives finders and
 * extensions their shared base behaviour. A request's status is classified first, and only a real
 * failure becomes an entry. Both ways of adding one end in the same duplicate check.
 */
#include "dravo/core/device/DeviceFinder.h"

#include <algorithm>

#include "dravo/core/Strings.h"
#include "dravo/core/device/DeviceFinderExtension.h"
#include "dravo/core/device/RequestFailure.h"

namespace dravo::core {

void addUnreadDevice(UnreadDeviceList& list, std::string path, Status status)
{
    // The instance, controller and listedAs fields stay empty, so DeviceManager can later match
    // this entry to a listed device only by its path.
    UnreadDevice entry;
    entry.path = std::move(path);
    entry.status = std::move(status);
    addUnreadDevice(list, std::move(entry));
}

void addUnreadDevice(UnreadDeviceList& list, UnreadDevice entry)
{
    // The first entry wins whole: a later one for the same path is dropped with its status and
    // ids, not merged.
    const bool listed = std::any_of(list.begin(), list.end(),
                                    [&entry](const UnreadDevice& known) { return strings::equals(known.path, entry.path, true); });
    if (!listed) {
        list.push_back(std::move(entry));
    }
}

bool addUnlessNothingHere(UnreadDeviceList& list, std::string path, const Status& status, failures::Request request)
{
    const failures::Kind kind = failures::classify(status, request);
    if (kind == failures::Kind::none || kind == failures::Kind::nothingHere) {
        return false;
    }
    addUnreadDevice(list, std::move(path), status);
    return true;
}

DeviceFinder::DeviceFinder(std::string name) : name(std::move(name)) {}

DeviceFinder::~DeviceFinder() = default;

void DeviceFinder::copyFrom(const DeviceFinder& other)
{
    if (&other != this) {
        name = other.name;
    }
}

DeviceFinderExtension::DeviceFinderExtension(std::string name) : name(std::move(name)) {}

DeviceFinderExtension::~DeviceFinderExtension() = default;

void DeviceFinderExtension::copyFrom(const DeviceFinderExtension& other)
{
    // The target keeps its own unreadDevices, which belong to its last scan.
    if (&other != this) {
        name = other.name;
        priority = other.priority;
    }
}

}  // namespace dravo::core
