#include "dravo/core/device/DeviceFinder.h"

#include <algorithm>

#include "dravo/core/Strings.h"
#include "dravo/core/device/DeviceFinderExtension.h"

namespace dravo::core {

void addUnreadDevice(UnreadDeviceList& list, std::string path, Status status)
{
    const bool listed = std::any_of(list.begin(), list.end(),
                                    [&path](const UnreadDevice& entry) { return strings::equals(entry.path, path, true); });
    if (!listed) {
        list.push_back(UnreadDevice{std::move(path), std::move(status)});
    }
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
    if (&other != this) {
        name = other.name;
        priority = other.priority;
    }
}

}  // namespace dravo::core
