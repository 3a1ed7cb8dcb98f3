#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dravo/core/Status.h"
#include "dravo/core/device/RequestFailure.h"

namespace dravo::core {

class Device;

using DeviceList = std::vector<std::shared_ptr<Device>>;

// A disk or controller that the scan knew of and could not read: left out of the devices, it
// must still be said, or a drive that needs firmware drops out of a run that ends well.
struct UnreadDevice {
    std::string path;
    Status status;
    // A disk's device instance and the controller the configuration manager hangs it below, when
    // the controller walk knows them: a disk whose own requests failed may still be told to be
    // the drive that its controller's port lists.
    std::string instanceId;
    std::string controllerId;
    // The path of the entry that a finder or extension told to be this device's drive; empty
    // when none did.
    std::string listedAs;
};
using UnreadDeviceList = std::vector<UnreadDevice>;
// Appends the entry unless its path (any case) is listed already: one entry per disk or port,
// whichever of its requests failed first.
void addUnreadDevice(UnreadDeviceList& list, std::string path, Status status);
void addUnreadDevice(UnreadDeviceList& list, UnreadDevice entry);
// A scan request that failed: appended as above unless it only found that nothing of that kind is
// there, as the request's own terms read it (core::failures::classify). Returns whether it was
// appended.
bool addUnlessNothingHere(UnreadDeviceList& list, std::string path, const Status& status, failures::Request request);

// A named scanner that creates devices; the device manager owns what it appends.
class DeviceFinder {
public:
    explicit DeviceFinder(std::string name);
    virtual ~DeviceFinder();

    virtual void scan(DeviceList& devices) = 0;
    virtual std::unique_ptr<DeviceFinder> clone() const = 0;
    virtual void copyFrom(const DeviceFinder& other);

    const std::string& getName() const { return name; }

    // What the last scan could not read; the device manager takes it after each scan.
    UnreadDeviceList unreadDevices;

protected:
    DeviceFinder(const DeviceFinder&) = default;
    DeviceFinder& operator=(const DeviceFinder&) = default;

    std::string name;
};

}  // namespace dravo::core
