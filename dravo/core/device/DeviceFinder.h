#pragma once

#include <memory>
#include <string>
#include <vector>

namespace dravo::core {

class Device;

using DeviceList = std::vector<std::shared_ptr<Device>>;

// A named scanner that creates devices; the device manager owns what it appends.
class DeviceFinder {
public:
    explicit DeviceFinder(std::string name);
    virtual ~DeviceFinder();

    virtual void scan(DeviceList& devices) = 0;
    virtual std::unique_ptr<DeviceFinder> clone() const = 0;
    virtual void copyFrom(const DeviceFinder& other);

    const std::string& getName() const { return name; }

protected:
    DeviceFinder(const DeviceFinder&) = default;
    DeviceFinder& operator=(const DeviceFinder&) = default;

    std::string name;
};

}  // namespace dravo::core
