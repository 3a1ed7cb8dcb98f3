#include "dravo/core/device/DeviceFinder.h"

#include "dravo/core/device/DeviceFinderExtension.h"

namespace dravo::core {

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
