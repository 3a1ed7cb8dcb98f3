#include "dravo/core/device/DeviceFinder.h"

#include <algorithm>

#include "dravo/core/Strings.h"
#include "dravo/core/device/DeviceFinderExtension.h"
#include "dravo/core/device/RequestFailure.h"

namespace dravo::core {

void addUnreadDevice(UnreadDeviceList& list, std::string path, Status status)
{
    const bool listed = std::any_of(list.begin(), list.end(),
                                    [&path](const UnreadDevice& entry) { return strings::equals(entry.path, path, true); });
    if (!listed) {
        list.push_back(UnreadDevice{std::move(path), std::move(status)});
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
    if (&other != this) {
        name = other.name;
        priority = other.priority;
    }
}

}  // namespace dravo::core
