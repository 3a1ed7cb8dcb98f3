// What the storage stack reports behind a volume, and the attachment of a member to a volume.
#include <algorithm>
#include <cstring>
#include <string>

#include "dravo/command_paths/CommandPathNames.h"
#include "dravo/connections/win/connection_path/Connection_Path.h"
#include "dravo/core/Logging.h"
#include "dravo/core/Payload.h"
#include "dravo/core/Strings.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/CommandPath.h"
#include "dravo/core/device/Device.h"
#include "dravo/core/device/System.win.h"
#include "dravo/device_finder_extensions/win/device_finder_extension_csmi/DeviceFinderExtension_CSMI.h"
#include "platform/win/kernel.h"
#include "platform/win/storage_topology.h"

namespace dravo::device_finder_extensions::csmi {

namespace attributes = core::attributes;

namespace {

// Asks the storage stack which physical drives lie behind a volume, and joins a member to a
// volume. retrieveDeviceTopologyMemberModels sends one property query over the connection of the
// volume's block command path and turns the nodes and device entries of the answer into pairs of
// model and device id, which matchMembersToVolume compares with its members. addMemberToVolume
// then copies controller and driver facts down to the member and RAID facts up to the volume. It
// also enters the volume in attachedVolumes, from which the volumes to prepare are taken.
constexpr DWORD REPLY_SIZE = 4096;
// The bytes before the first node, and so the least an answer must have for NodeCount to be
// readable. The full size of the structure would also count the node declared inside it.
constexpr std::uint64_t DESCRIPTOR_HEAD = offsetof(STORAGE_PHYSICAL_TOPOLOGY_DESCRIPTOR, Node);
constexpr std::uint64_t NODE_SIZE = sizeof(STORAGE_PHYSICAL_NODE_DATA);
constexpr std::uint64_t DEVICE_SIZE = sizeof(STORAGE_PHYSICAL_DEVICE_DATA);

// Reads up to the first zero or the end of the field, whichever comes first, so a field filled to
// its last byte is still read within bounds.
std::string textField(const UCHAR* field, std::size_t size)
{
    const char* text = reinterpret_cast<const char*>(field);
    return std::string(text, strnlen(text, size));
}

// The attributes a member takes from its volume: the controller and driver it is reached by.
std::vector<core::Attribute> volumeToMemberKeys()
{
    return {attributes::ControllerCompatibleIDs(), attributes::ControllerDescription(), attributes::ControllerID(),
            attributes::ControllerIDEMode(),       attributes::ControllerManufacturer(), attributes::ControllerService(),
            attributes::DriverDescription(),       attributes::DriverMajorVersion(),     attributes::DriverManufacturer(),
            attributes::DriverMinorVersion(),      attributes::DriverProvider(),         attributes::DriverVersion()};
}

// The RAID facts a volume takes from its member.
std::vector<core::Attribute> memberToVolumeKeys()
{
    return {attributes::RAIDCapacity(), attributes::RAIDDriveCount(), attributes::RAIDSetIndex(),
            attributes::RAIDStatus(),   attributes::RAIDStripeSize(), attributes::RAIDType()};
}

// Copies the attribute of each key; a key the source lacks arrives with an empty value.
void copyKeys(const core::Device& from, core::Device& to, const std::vector<core::Attribute>& keys)
{
    for (const auto& key : keys) {
        to.getAttributes().add(from.getAttributes().get(key));
    }
}

}  // namespace

// An empty list stands for a volume without a block path, a failed query and a malformed answer
// alike; the cause appears only in the log. The caller treats all of them as no match by topology.
std::vector<TopologyMemberModel> DeviceFinderExtension::DeviceFinderHelper::retrieveDeviceTopologyMemberModels(
    const core::Device& volume)
{
    std::vector<TopologyMemberModel> records;
    DRAVO_LOG(info) << "Attempting to get topology of device: " << volume.getAttributeString(attributes::DevicePath());
    const auto path = volume.getCommandPath(command_paths::names::BLOCK_MSFT);
    if (!path) {
        DRAVO_LOG(warning) << "Could not retrieve the block command path from the device";
        return records;
    }
    const auto* connection = dynamic_cast<const connections::path::Connection*>(path->getConnection().get());
    if (connection == nullptr) {
        DRAVO_LOG(warning) << "Could not retrieve the connection from the device";
        return records;
    }
    core::Payload reply(REPLY_SIZE);
    DWORD returned = 0;
    STORAGE_PROPERTY_QUERY query{};
    query.PropertyId = StorageAdapterPhysicalTopologyProperty;
    // Asks for the property's data itself, not merely whether the property is supported.
    query.QueryType = PropertyStandardQuery;
    SetLastError(0);
    if (!utility->deviceIoControl(connection->getHandle(), IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query,
                                  reply.data(), REPLY_SIZE, &returned)) {
        DRAVO_LOG(warning) << "IOCTL_STORAGE_QUERY_PROPERTY failed: " << GetLastError();
        return records;
    }
    // The checks below measure against the bytes actually returned, not against the buffer size,
    // so the unwritten rest of the buffer is not parsed as nodes or devices.
    const std::uint64_t count = returned;
    if (count > REPLY_SIZE) {
        DRAVO_LOG_FORMAT(warning, "Bytes returned is more than buffer size! Bytes returned: %i", count);
        return records;
    }
    if (count < DESCRIPTOR_HEAD) {
        DRAVO_LOG_FORMAT(warning, "Bytes returned is less than STORAGE_PHYSICAL_TOPOLOGY_DESCRIPTOR size! Bytes returned: %i",
                         count);
        return records;
    }
    const auto* descriptor = reinterpret_cast<const STORAGE_PHYSICAL_TOPOLOGY_DESCRIPTOR*>(reply.data());
    const std::uint64_t nodeCount = descriptor->NodeCount;
    // Two nodes need the head plus two node sizes. The sum is made in 64 bits, so a huge node
    // count cannot wrap around to a small number and pass.
    if (count < nodeCount * NODE_SIZE + DESCRIPTOR_HEAD) {
        DRAVO_LOG_FORMAT(warning, "Not enough bytes for Node! Bytes returned: %i, Node Count: %i", count, nodeCount);
        return records;
    }
    for (std::uint64_t i = 0; i < nodeCount; ++i) {
        DRAVO_LOG(info) << "STORAGE_PHYSICAL_NODE_DATA Count: " << i;
        const std::uint64_t nodeStart = DESCRIPTOR_HEAD + NODE_SIZE * i;
        const auto* node = reinterpret_cast<const STORAGE_PHYSICAL_NODE_DATA*>(reply.data() + nodeStart);
        // The offset counts from the start of its own node, not from the start of the descriptor.
        // A node at byte 16 with offset 100 and length 200 has its data from 116 to 316, so at
        // least 316 bytes must have been returned.
        const std::uint64_t dataStart = nodeStart + node->DeviceDataOffset;
        const std::uint64_t dataEnd = dataStart + node->DeviceDataLength;
        if (count < dataEnd) {
            DRAVO_LOG_FORMAT(warning, "Not enough bytes for Device Data! Bytes returned: %i, Count: %i, Offset: %i, Length: %i",
                             count, i, node->DeviceDataOffset, node->DeviceDataLength);
            // Data that runs past the answer discards the records of earlier nodes as well,
            // whereas a device count too large for its node's data, below, ends only that node.
            return {};
        }
        const auto devices = static_cast<std::int32_t>(node->DeviceCount);
        for (std::int32_t d = 0; d < devices; ++d) {
            // An entry is read only when it lies wholly within the node's stated device data.
            if ((static_cast<std::uint64_t>(d) + 1) * DEVICE_SIZE > node->DeviceDataLength) {
                DRAVO_LOG(warning) << "Node " << i << " states " << devices << " devices but its data holds "
                                   << node->DeviceDataLength / DEVICE_SIZE << "; the rest are not read";
                break;
            }
            DRAVO_LOG(info) << "STORAGE_PHYSICAL_DEVICE_DATA Count: " << d;
            const auto* device =
                reinterpret_cast<const STORAGE_PHYSICAL_DEVICE_DATA*>(reply.data() + dataStart + DEVICE_SIZE * d);
            const std::string model = textField(device->Model, sizeof device->Model);
            DRAVO_LOG(info) << "STORAGE_PHYSICAL_DEVICE_DATA Vendor: " << textField(device->Vendor, sizeof device->Vendor);
            DRAVO_LOG(info) << "STORAGE_PHYSICAL_DEVICE_DATA Firmware: "
                            << textField(device->FirmwareRevision, sizeof device->FirmwareRevision);
            DRAVO_LOG(info) << "STORAGE_PHYSICAL_DEVICE_DATA Device Id: " << device->DeviceId;
            DRAVO_LOG(info) << "STORAGE_PHYSICAL_DEVICE_DATA Model Number: " << model;
            // The model goes through makePrintable just as the member's own model does in
            // fieldText, because matchMembersToVolume compares the two for exact equality.
            records.push_back({core::strings::makePrintable(model), device->DeviceId});
        }
    }
    return records;
}

// Facts pass both ways: the member learns how it is reached, the volume learns which RAID set it
// is. The two key lists have no attribute in common, so neither copy undoes the other.
void DeviceFinderExtension::DeviceFinderHelper::addMemberToVolume(core::Device& volume, core::Device& member,
                                                                  AttachedVolumes& attachedVolumes)
{
    DRAVO_LOG_FORMAT(info, "Adding member device to volume. Volume model: %s, Member model: %s",
                     volume.getAttributeString(attributes::ModelNumber()),
                     member.getAttributeString(attributes::ModelNumber()));
    volume.addMemberDevice(member);
    copyKeys(volume, member, volumeToMemberKeys());
    // The volume's partitions are appended to what the member already has, so a member attached to
    // two volumes lists the partitions of both.
    for (const auto& partition : volume.getPartitions()) {
        member.getPartitions().push_back(partition);
    }
    copyKeys(member, volume, memberToVolumeKeys());
    // This must come before the name is copied to the volume, which would otherwise take over an
    // empty one. With no name on the member and the serial number VOL1 on the volume, both end up
    // with the name VOL1.
    if (member.getAttributeString(attributes::RAIDVolumeName()).empty()) {
        member.setAttributeString(attributes::RAIDVolumeName(), volume.getAttributeString(attributes::SerialNumber()));
    }
    volume.getAttributes().add(member.getAttributes().get(attributes::RAIDVolumeName()));
    // The volume is recorded by its address, so the device must stay where it is until
    // matchMembersToVolume has prepared it.
    attachedVolumes.emplace(&volume, &volume);
}

}  // namespace dravo::device_finder_extensions::csmi
