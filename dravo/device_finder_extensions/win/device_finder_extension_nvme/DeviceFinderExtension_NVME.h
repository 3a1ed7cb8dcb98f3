#pragma once

#include <memory>
#include <set>
#include <string>

#include "dravo/core/device/DeviceFinderExtension.h"

namespace dravo::core {
class CommandPath;
class Connection;
class Device;
}  // namespace dravo::core

namespace dravo::device_finder_extensions::nvme {

// "NVME": the NVMe controllers behind the SCSI ports of the device map. Each controller is tied
// to the disks the disk-drive finder made for its port, which gain the first NVMe path that
// answers; a controller without such a disk becomes a device of its own.
class DeviceFinderExtension : public core::DeviceFinderExtension {
public:
    static constexpr const char* NAME = "NVME";

    DeviceFinderExtension();
    ~DeviceFinderExtension() override;

    void scan(core::DeviceList& devices) override;
    std::unique_ptr<core::DeviceFinderExtension> clone() const override;
    void copyFrom(const core::DeviceFinderExtension& other) override;
    virtual void copyFrom(const DeviceFinderExtension& other);

    // One SCSI port: its chipset RAID disks, else its disks of the found list, else the
    // controller itself.
    void scanNVME(const std::shared_ptr<core::Connection>& connection, core::DeviceList& devices,
                  core::DeviceList& newDevices);
    // The device's NVMe (or MMIO) command set, the port handle for generic IOCTL commands and an
    // NVMe protocol identifier.
    void identifyNVMECommandSet(core::Device& device, const std::shared_ptr<core::CommandPath>& path);
    // ControllerID and PNPString of the new devices from their ports' driver services, then their
    // controller and driver information.
    void scanPortControllers(core::DeviceList& newDevices);
    // The first candidate path that answers for the controller, with the driver-family marks.
    std::shared_ptr<core::CommandPath> getNVMECommandPath(const std::shared_ptr<core::Connection>& connection,
                                                         core::Device& device);

    // The chipset RAID driver's NVMe disks behind the port; true when the driver answered.
    // Not built yet: nothing is asked and the port takes the ordinary road.
    bool scanQurxeKovald(const std::shared_ptr<core::Connection>& connection, core::DeviceList& devices,
                         core::DeviceList& newDevices);
    // The controllers the chipset RAID driver remaps behind the port, made from the template.
    // Not built yet: nothing is added.
    void addRemappedQurxControllers(const std::shared_ptr<core::Connection>& connection, core::Device& templateDevice,
                                    core::DeviceList& newDevices, core::DeviceList& devices);

    bool mmioFallback = true;
    bool inboxDriverPath = false;
    bool firmwareOnlyDriverPath = false;
    // Ports whose chipset RAID driver answered a disk-count request in the current scan.
    std::set<std::string> kovaldPorts;
};

}  // namespace dravo::device_finder_extensions::nvme
