#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "dravo/core/Status.h"
#include "dravo/core/device/DeviceFinderExtension.h"

namespace dravo::core {
class CommandPath;
class Connection;
class Device;
class Payload;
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
    void scanPortControllers(const std::vector<std::string>& portKeys, core::DeviceList& newDevices);
    // A disk whose address could not be read is given the port as its own when the controller,
    // asked through its path, names that disk alone: the disk's serial number and model (the
    // storage stack's) equal the controller's Identify Controller serial number and model, none
    // of them empty, and no other found device has that serial number. Returns that disk, now
    // with the port's SCSIPortNumber, or nothing. The names read are kept on the controller.
    std::shared_ptr<core::Device> claimUnaddressedDisk(const std::shared_ptr<core::CommandPath>& path,
                                                       core::Device& controller, std::int32_t port,
                                                       core::DeviceList& devices);
    // Disks that could not be opened or addressed and that a port made an entry for: a disk that
    // is one drive with exactly one of the new entries (by serial number and model where both
    // were read, else by the controller it hangs below and its place there) leaves the list, the
    // entry reaching the drive; one that cannot be told apart from them leaves it as an unread
    // device. Disks that are shown to be other drives stay.
    void settleUnaddressedDisks(core::DeviceList& devices, const core::DeviceList& newDevices);
    // The first candidate path that answers for the controller, with the driver-family marks.
    // When none does, lastPathFailure holds the drive's own failure on a road it was asked
    // through (success when every road was only one the driver does not have).
    std::shared_ptr<core::CommandPath> getNVMECommandPath(const std::shared_ptr<core::Connection>& connection,
                                                         core::Device& device);
    core::Status lastPathFailure;

    // The chipset RAID driver's NVMe disks behind the port, each tied to the found device at
    // its address or made a device of its own; true when the driver answered a count request.
    // Records are read in the longer size only when the driver refused the shorter one; an
    // answer that does not fit (a count no controller holds, a record whose disk id is not the
    // driver's) leaves the port unread.
    bool scanQurxeKovald(const std::shared_ptr<core::Connection>& connection, core::DeviceList& devices,
                         core::DeviceList& newDevices);
    // One disk record of an information answer: its device, found or made, with the RAID
    // path when it answers; true when it does.
    bool setUpKovaldDisk(const std::shared_ptr<core::Connection>& connection, const core::Payload& answer,
                         std::size_t record, std::uint32_t port, std::uint8_t kovaldNumber, core::DeviceList& devices,
                         core::DeviceList& newDevices);
    // Whether an information answer holds `count` records of that size, each with a disk id of
    // the driver's own form; a record that is not is no disk of the driver's.
    static bool kovaldRecordsFit(const core::Payload& answer, std::uint64_t count, std::uint32_t recordSize);
    // One request of the driver's disk interface, answered in place.
    core::Status sendKovaldDeviceIoControl(const std::shared_ptr<core::Connection>& connection,
                                           core::Payload& request);
    // The name of a disk-interface code for the log, or "Unknown IOCTL Code: 0x" and 8 digits.
    std::string getKovaldIoctlName(std::uint32_t code) const;

    // One SCSI address on the port: port, path id, target id, logical unit.
    struct RemapAddress {
        std::uint8_t port = 0, pathId = 0, targetId = 0, lun = 0;
    };
    // The addresses the chipset RAID driver remaps NVMe controllers to, by path then target id.
    std::vector<RemapAddress> getScsiAddressesOfRemappedQurxControllers(
        const std::shared_ptr<core::Connection>& connection, std::int32_t port);
    // A device for each remapped controller that a command path answers, each made from the
    // template as it came; a remap request or a controller that fails is said. True when a
    // controller was added. `registerLevelAnswered`: the register-level road answered at one of
    // the addresses (it names no controller there, but the port's own).
    bool addRemappedQurxControllers(const std::shared_ptr<core::Connection>& connection, core::Device& templateDevice,
                                    core::DeviceList& newDevices, core::DeviceList& devices,
                                    bool& registerLevelAnswered);

    bool mmioFallback = true;
    bool inboxDriverPath = false;
    bool firmwareOnlyDriverPath = false;
    // Ports whose chipset RAID driver answered a disk-count request in the current scan.
    std::set<std::string> kovaldPorts;
};

}  // namespace dravo::device_finder_extensions::nvme
