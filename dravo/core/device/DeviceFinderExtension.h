#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dravo/core/device/DeviceFinder.h"

namespace dravo::core {

// A named pass that runs after every finder and adds to or completes the devices found
// (RAID members, drives behind other drivers). Extensions run in ascending priority.
class DeviceFinderExtension {
public:
    static constexpr std::uint8_t DEFAULT_PRIORITY = 100;

    explicit DeviceFinderExtension(std::string name);
    virtual ~DeviceFinderExtension();

    virtual void scan(DeviceList& devices) = 0;
    virtual std::unique_ptr<DeviceFinderExtension> clone() const = 0;
    virtual void copyFrom(const DeviceFinderExtension& other);

    const std::string& getName() const { return name; }
    std::uint8_t getPriority() const { return priority; }
    void setPriority(std::uint8_t value) { priority = value; }

    // What the last scan could not read; the device manager takes it after each scan.
    UnreadDeviceList unreadDevices;

protected:
    DeviceFinderExtension(const DeviceFinderExtension&) = default;
    DeviceFinderExtension& operator=(const DeviceFinderExtension&) = default;

    std::string name;
    std::uint8_t priority = DEFAULT_PRIORITY;
};

}  // namespace dravo::core
