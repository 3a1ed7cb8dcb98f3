#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dravo/core/Status.h"
#include "dravo/core/device/DeviceFinderExtension.h"

namespace dravo::core {
class Connection;
class Device;
class DeviceIOControlUtility;
class Payload;
}  // namespace dravo::core

namespace dravo::device_finder_extensions::csmi {

// One physical device that the storage stack reports behind a volume.
struct TopologyMemberModel {
    std::string modelNumber;
    std::uint32_t deviceId = 0;
};

// The volumes that received members in one matching pass, by address, each once.
using AttachedVolumes = std::map<const core::Device*, core::Device*>;

// "CSMI": the drives of the RAID sets behind CSMI RAID drivers. Windows shows each volume as
// one disk, so the disk finder never sees the drives it is made of; this pass asks every SCSI
// port's driver for its sets, makes a device with a command path through the driver for each
// usable drive, ties the drives to their volumes and appends them after everything found.
class DeviceFinderExtension : public core::DeviceFinderExtension {
public:
    static constexpr const char* NAME = "CSMI";
    static constexpr std::uint8_t PRIORITY = 99;

    // The volume-side work of the matching, kept apart so that it can be replaced.
    class DeviceFinderHelper {
    public:
        DeviceFinderHelper();
        // The model and physical device id of each device the volume's adapter reports; empty
        // on any failure.
        virtual std::vector<TopologyMemberModel> retrieveDeviceTopologyMemberModels(const core::Device& volume);
        // Gives the volume a copy of the member and exchanges the attributes each side needs.
        void addMemberToVolume(core::Device& volume, core::Device& member, AttachedVolumes& attachedVolumes);

        std::shared_ptr<core::DeviceIOControlUtility> utility;
    };

    DeviceFinderExtension();
    ~DeviceFinderExtension() override;

    void scan(core::DeviceList& devices) override;
    std::unique_ptr<core::DeviceFinderExtension> clone() const override;
    void copyFrom(const core::DeviceFinderExtension& other) override;
    virtual void copyFrom(const DeviceFinderExtension& other);

    // The work for one opened port.
    void scanCSMI(const std::shared_ptr<core::Connection>& connection, core::DeviceList& devices);
    // Sets the chipset RAID driver services' access value to "All Access".
    void enableCSMIInRegistry();
    void enableCSMIInRegistry(const std::string& keyPath);

    core::Status getDriverInformation(const std::shared_ptr<core::Connection>& connection, core::Payload& buffer);
    core::Status getPhyInfo(const std::shared_ptr<core::Connection>& connection, core::Payload& buffer);
    core::Status getRAIDInfo(const std::shared_ptr<core::Connection>& connection, core::Payload& buffer);
    // One member device per usable drive of every set of the port.
    void getRAIDMembers(const std::shared_ptr<core::Connection>& connection, core::DeviceList& members,
                        const core::DeviceList& devices, const core::Payload& phyInfo, const core::Payload& raidInfo,
                        const core::Payload& driverInfo);
    // Attaches copies of the members to the volumes of the port they belong to, then prepares
    // those volumes.
    void matchMembersToVolume(const std::shared_ptr<core::Connection>& connection, core::DeviceList& devices,
                              core::DeviceList& members);

    DeviceFinderHelper& helper() { return helper_; }
    void setHelper(const DeviceFinderHelper& helper) { helper_ = helper; }

    // Records the port as a controller whose CSMI requests failed (unless its driver only says it
    // does not know them).
    void noteUnreadPort(const core::Connection& connection, const core::Status& status, core::failures::Request request);

private:
    // The helper's attachment, then the NVMe driver-family mark the volume's attributes give.
    void attach(core::Device& volume, core::Device& member, AttachedVolumes& attachedVolumes);

    DeviceFinderHelper helper_;
};

// The sizes of the driver's answers the scan asks for.
inline constexpr std::uint32_t CSMI_DRIVER_INFO_SIZE = 204;
inline constexpr std::uint32_t CSMI_PHY_INFO_SIZE = 2080;
inline constexpr std::uint32_t CSMI_RAID_INFO_SIZE = 128;

}  // namespace dravo::device_finder_extensions::csmi
