// Ties the members of one port to the volumes the disk finder made for it, then prepares the
// volumes that received members.
#include <string>

#include "dravo/command_paths/win/scsi/command_path_scsi_msft/CommandPath_SCSI_MSFT.h"
#include "dravo/connections/win/connection_path/Connection_Path.h"
#include "dravo/core/Logging.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/CommandSet.h"
#include "dravo/core/device/Device.h"
#include "dravo/device_finder_extensions/win/device_finder_extension_csmi/DeviceFinderExtension_CSMI.h"
#include "dravo/device_finders/common/NvmeDriverFamily.h"

namespace dravo::device_finder_extensions::csmi {

namespace attributes = core::attributes;

namespace {

// Works through the members of one port and compares each with the devices on that port that have
// neither an ATA nor an NVMe command set. RAID set index and volume name are tried first, then the
// drive models the storage stack reports behind the volume. A hit goes through attach, which has
// the helper exchange attributes and record the volume in attachedVolumes. The recorded volumes
// are prepared only after the last member is placed, because prepareVolume draws its conclusions
// from the whole member list. The topology device id written to a member keeps two drives of equal
// model from claiming the same physical device.
std::string pathOf(const core::Connection& connection)
{
    const auto* path = dynamic_cast<const connections::path::Connection*>(&connection);
    return path == nullptr ? std::string() : path->getPath();
}

// A volume already holding a member of this physical device; a member attached by the legacy
// rule carries no device id and counts as device 0.
bool deviceIdTaken(const core::Device& volume, std::uint32_t deviceId)
{
    for (const auto& copy : volume.getMemberDevices()) {
        if (copy && copy->getAttributeUInt32(attributes::TopologyDeviceId()) == deviceId) {
            DRAVO_LOG(info) << "Found a match in the existing member device collection!";
            return true;
        }
    }
    return false;
}

// Both flags start true and are combined over the members, so one drive without the attribute
// turns the flag off for the whole volume. An empty member list would leave both true, so this is
// meant for volumes that addMemberToVolume has recorded.
void prepareVolume(core::Device& volume)
{
    bool allOrvik = true;
    bool allTrim = true;
    for (const auto& copy : volume.getMemberDevices()) {
        allOrvik = allOrvik && copy->getAttributeBoolean(attributes::Orvik());
        allTrim = allTrim && copy->getAttributeBoolean(attributes::TrimSupported());
    }
    DRAVO_LOG(info) << (allTrim ? "Trim is supported by all drives in the volume"
                                : "Trim is not supported by all drives in the volume");
    // A mixed volume is still marked as RAID, but it gets no command path here and its
    // TrimSupported attribute is left as it was.
    if (!allOrvik) {
        DRAVO_LOG(info) << "Volume is not Orvik SSDs only.";
        volume.setAttributeBoolean(attributes::OrvikRAID(), false);
        volume.setAttributeBoolean(attributes::RAID(), true);
        return;
    }
    DRAVO_LOG(info) << "Volume is Orvik SSDs only. Setting up drive for basic SCSI communication";
    volume.setAttributeBoolean(attributes::TrimSupported(), allTrim);
    volume.setAttributeBoolean(attributes::OrvikRAID(), true);
    volume.setAttributeBoolean(attributes::RAID(), true);
    volume.setAttributeBoolean(attributes::HDD(), false);
    auto connection =
        std::make_shared<connections::path::Connection>(volume.getAttributeString(attributes::DevicePath()));
    // The attributes above are set before the open, so a volume that cannot be opened keeps its
    // marks and only goes without the SCSI command path added below.
    if (core::failures::askAgainIfFailed(core::failures::Request::open, [&] { return connection->open(); }) !=
        core::statuses::success()) {
        DRAVO_LOG(error) << "Unable to connect to volume.";
        return;
    }
    DRAVO_LOG(info) << "Connected to volume. Adding SCSI command path to it";
    auto path = std::make_shared<command_paths::scsi::msft::CommandPath>(connection);
    volume.addCommandPath(path);
    volume.setCommandSet(core::commandset::SCSI, path->getName());
}

}  // namespace

// An NVMe member learns its controller's service only from its volume; the family of the
// driver that reaches it is known from then on.
void DeviceFinderExtension::attach(core::Device& volume, core::Device& member, AttachedVolumes& attachedVolumes)
{
    helper_.addMemberToVolume(volume, member, attachedVolumes);
    if (member.supportsCommandSet(core::commandset::NVME)) {
        device_finders::markNVMeDriverFamily(member);
    }
}

// A match does not end the walk over the candidates, so a member is attached to each volume that
// fits it.
void DeviceFinderExtension::matchMembersToVolume(const std::shared_ptr<core::Connection>& connection,
                                                 core::DeviceList& devices, core::DeviceList& members)
{
    DRAVO_FUNCTION_TRACE();
    const std::string portPath = pathOf(*connection);
    AttachedVolumes attachedVolumes;
    for (auto& member : members) {
        const auto raidIndex = static_cast<std::uint16_t>(member->getAttributes().getUInt16(attributes::RAIDSetIndex()));
        const std::string volumeName = member->getAttributeString(attributes::RAIDVolumeName());
        DRAVO_LOG(debug) << "RAID Index: " << raidIndex;
        DRAVO_LOG(debug) << "Possible Volume Name: " << volumeName;
        for (auto& candidate : devices) {
            if (!candidate || candidate->supportsCommandSet(core::commandset::ATA) ||
                candidate->supportsCommandSet(core::commandset::NVME)) {
                continue;
            }
            const std::int32_t scsiPort = candidate->getAttributeInt32(attributes::SCSIPortNumber());
            // The port must agree before any other rule is tried: a candidate on SCSI port 2
            // yields \\.\SCSI2: and has to equal the connection's path exactly. If the connection
            // is not a path connection, portPath is empty and no candidate passes.
            if ("\\\\.\\SCSI" + std::to_string(scsiPort) + ":" != portPath) {
                continue;
            }
            const std::int32_t portNumber = candidate->getAttributeInt32(attributes::PortNumber());
            const std::string serial = candidate->getAttributeString(attributes::SerialNumber());
            DRAVO_LOG(debug) << "Port number: " << portNumber;
            DRAVO_LOG(debug) << "Comparing to raidIndex: " << raidIndex;
            DRAVO_LOG(debug) << "Serial number: " << serial;
            DRAVO_LOG(debug) << "Comparing to volumeName: " << volumeName;
            // Either half is enough: set index 1 matches port number 1 whatever the names say. The
            // test for an empty name is needed because a member without a volume name would
            // otherwise match a volume without a serial number.
            if (static_cast<std::int32_t>(raidIndex) == portNumber || (!volumeName.empty() && volumeName == serial)) {
                DRAVO_LOG(info) << "Found match via legacy implementation";
                attach(*candidate, *member, attachedVolumes);
                continue;
            }
            const std::string model = member->getAttributeString(attributes::ModelNumber());
            for (const TopologyMemberModel& record : helper_.retrieveDeviceTopologyMemberModels(*candidate)) {
                if (record.modelNumber != model) {
                    continue;
                }
                DRAVO_LOG(info) << "Found possible match via topology method.";
                if (!candidate->getMemberDevices().empty()) {
                    DRAVO_LOG(info) << "Searching for duplicates in the existing member device collection.";
                    // With two records of the same model and device ids 1 and 2, the first member
                    // takes 1; the second finds 1 taken, moves on to the next record and takes 2.
                    if (deviceIdTaken(*candidate, record.deviceId)) {
                        continue;
                    }
                }
                DRAVO_LOG(info) << "Found match via topology method!";
                // Written before attach, so that the member joins the volume already carrying the
                // id that deviceIdTaken looks for when the next member is compared.
                member->setAttributeUInt32(attributes::TopologyDeviceId(), record.deviceId);
                attach(*candidate, *member, attachedVolumes);
                // One record per candidate is enough. This leaves the record loop only; the
                // remaining candidates are still tried.
                break;
            }
        }
    }
    for (auto& [address, volume] : attachedVolumes) {
        prepareVolume(*volume);
    }
}

}  // namespace dravo::device_finder_extensions::csmi
