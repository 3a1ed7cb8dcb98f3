// The logical drives of one controller, tied to the disks Windows shows for them.
#include <cstring>

#include "dravo/connections/common/connection_lsi/AdapterRequest.h"
#include "dravo/core/Attribute.h"
#include "dravo/core/Logging.h"
#include "dravo/core/Strings.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/Device.h"
#include "dravo/device_finder_extensions/common/device_finder_extension_lsi/DeviceFinderExtension_LSI.h"

namespace dravo::device_finder_extensions::common::lsi {

namespace {

namespace adapter = connections::common::lsi;
namespace attributes = core::attributes;

// Offsets need not be aligned for a 32-bit value, hence memcpy; the caller must make sure that
// four bytes lie at `offset`.
std::uint32_t read32(const core::Payload& answer, std::uint32_t offset)
{
    std::uint32_t value = 0;
    std::memcpy(&value, answer.data() + offset, sizeof value);
    return value;
}

// Copied from the operating-system disk onto each of its LSI members, in this order.
core::Attribute (*const COPIED[])() = {
    attributes::ControllerCompatibleIDs, attributes::ControllerDescription, attributes::ControllerID,
    attributes::ControllerIDEMode,       attributes::ControllerManufacturer, attributes::ControllerService,
    attributes::DriverDescription,       attributes::DriverMajorVersion,    attributes::DriverManufacturer,
    attributes::DriverMinorVersion,      attributes::DriverProvider,        attributes::DriverVersion,
};

}  // namespace

// The caller supplies `answer` at LOGICAL_LIST_SIZE, since the request passes on the buffer's own
// size. After false the failure is already recorded and the content must not be read.
bool DeviceFinderExtension::getLogicalList(const std::shared_ptr<core::Connection>& connection,
                                           std::uint32_t controllerId, core::Payload& answer)
{
    const std::int32_t code = request(connection, adapter::SL_CTRL_CMD_TYPE, adapter::SL_GET_LD_LIST, controllerId, answer);
    if (code != 0) {
        DRAVO_LOG(error) << "Failed to get logical drive list: " << codeText(code);
        core::addUnlessNothingHere(unreadDevices, controllerName(controllerId), libraryFailure(code),
                                   core::failures::Request::read);
        return false;
    }
    DRAVO_LOG(debug) << "Retrieved list of logical drives";
    return true;
}

// Works like getLogicalList, with a buffer of DISTRIBUTION_SIZE; its records are later paired with
// the logical drives by index.
bool DeviceFinderExtension::getDriveDistribution(const std::shared_ptr<core::Connection>& connection,
                                                 std::uint32_t controllerId, core::Payload& answer)
{
    const std::int32_t code = request(connection, adapter::SL_CTRL_CMD_TYPE, adapter::SL_GET_LD_DIST, controllerId, answer);
    if (code != 0) {
        DRAVO_LOG(error) << "Failed to get drive distribution: " << codeText(code);
        core::addUnlessNothingHere(unreadDevices, controllerName(controllerId), libraryFailure(code),
                                   core::failures::Request::read);
        return false;
    }
    DRAVO_LOG(debug) << "Successfully retrieved drive distribution";
    return true;
}

bool DeviceFinderExtension::getLogicalToPhysicalMapping(const std::shared_ptr<core::Connection>& connection,
                                                        std::uint32_t controllerId, std::uint8_t targetId,
                                                        core::Payload& answer)
{
    // The caller reuses one buffer for all logical drives. Without the clearing, the previous
    // drive's count and ids would go out with this request and could remain wherever the library
    // writes nothing.
    std::memset(answer.data(), 0, answer.size());
    const std::int32_t code =
        request(connection, adapter::SL_LD_CMD_TYPE, adapter::SL_GET_LD_PD_MAP, controllerId, answer, targetId);
    if (code != 0) {
        DRAVO_LOG(error) << "Failed to get list of physical drives in logical drive " << static_cast<unsigned>(targetId);
        DRAVO_LOG(error) << "Error received: " << codeText(code);
        // The library has just listed the controller and this logical drive: an "unknown"
        // answer now is a request that failed, not a drive that is not there.
        core::addUnlessNothingHere(unreadDevices, controllerName(controllerId), libraryFailure(code),
                                   core::failures::Request::read);
        return false;
    }
    DRAVO_LOG(debug) << "Retrieved list of physical drives in logical drive " << static_cast<unsigned>(targetId);
    DRAVO_LOG(debug) << "The answer is " << read32(answer, 0);
    return true;
}

// Joins three answers: the logical list gives a target id, the mapping for that id gives the
// member disks, and the distribution record at the same index gives the Windows disk number and
// name. Members found in `controllerDevices` are marked with both. If either list fails or states
// an impossible count, the method leaves before matchLogicalDevices is called.
void DeviceFinderExtension::scanLogicalDevices(const std::shared_ptr<core::Connection>& connection,
                                               std::uint32_t controllerId, core::DeviceList& devices,
                                               core::DeviceList& controllerDevices)
{
    core::Payload logical(answer::LOGICAL_LIST_SIZE);
    if (!getLogicalList(connection, controllerId, logical)) {
        DRAVO_LOG(error) << "Failed to get logical list";
        return;
    }
    core::Payload distribution(answer::DISTRIBUTION_SIZE);
    if (!getDriveDistribution(connection, controllerId, distribution)) {
        DRAVO_LOG(error) << "Failed to get drive distribution";
        return;
    }
    // Cut to the answer's room, a list would tie drives to records the library never wrote; the
    // controller's logical drives are not read at all, and said.
    const std::int64_t logicalCount = read32(logical, 0);
    // Read as signed, so a count with all bits set becomes -1, while the logical count above would
    // become 4294967295; countFits refuses both.
    const std::int64_t distributionCount = static_cast<std::int32_t>(read32(distribution, 0));
    if (!countFits(logicalCount, answer::MAX_LOGICAL, "logical drives") ||
        !countFits(distributionCount, answer::MAX_DISTRIBUTION, "distribution records")) {
        core::addUnreadDevice(unreadDevices, controllerName(controllerId), core::statuses::driverInvalidAnswer());
        return;
    }
    core::Payload mapping(answer::MAPPING_SIZE);
    for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(logicalCount); ++i) {
        // The target id is the first byte of a 16-byte record: for i = 1 it is byte 8 + 16 = 24.
        const std::uint8_t targetId = logical.data()[answer::LOGICAL_RECORDS + answer::LOGICAL_RECORD_SIZE * i];
        if (!getLogicalToPhysicalMapping(connection, controllerId, targetId, mapping)) {
            DRAVO_LOG(error) << "Failed to get logical to physical mapping";
            continue;
        }
        // Without a distribution record there is no Windows disk to tie to. With three logical
        // drives and two records, index 2 is skipped here, before the record's offset is worked
        // out.
        if (i >= static_cast<std::uint32_t>(distributionCount)) {
            DRAVO_LOG(error) << "Logical index is greater than the total mapped devices count";
            continue;
        }
        // For i = 1 the record starts at 8 + 36 = 44: the disk number is in bytes 44 to 47 and the
        // name in bytes 56 to 71. The name is taken at its full width, as it may lack a
        // terminator.
        const std::uint32_t record = answer::DISTRIBUTION_RECORDS + answer::DISTRIBUTION_RECORD_SIZE * i;
        const std::uint32_t diskNumber = read32(distribution, record);
        const std::string diskName = core::strings::makePrintable(
            std::string(reinterpret_cast<const char*>(distribution.data()) + record + answer::DISTRIBUTION_NAME,
                        answer::DISTRIBUTION_NAME_SIZE));
        const std::uint32_t members = read32(mapping, 0);
        // Unlike a wrong count in the two lists, a wrong member count costs only this logical
        // drive; the others are still tied. 256 members fit exactly: 4 + 2 * 256 = 516 bytes.
        if (!countFits(members, answer::MAX_MAPPING, "member drives")) {
            core::addUnreadDevice(unreadDevices, controllerName(controllerId), core::statuses::driverInvalidAnswer());
            continue;
        }
        for (std::uint32_t j = 0; j < members; ++j) {
            std::uint16_t id = 0;
            // Ids are two bytes each, so member j = 3 is read from offset 4 + 2 * 3 = 10.
            std::memcpy(&id, mapping.data() + answer::MAPPING_IDS + 2 * j, sizeof id);
            for (const auto& device : controllerDevices) {
                // An id without a device, such as one the physical scan passed over for its type,
                // simply matches nothing.
                if (device->getAttributes().getUInt16(attributes::LSIDeviceId()) != id) {
                    continue;
                }
                DRAVO_LOG(debug) << "Matching " << id << " to OS number " << diskNumber << " with OS disk name "
                                 << diskName;
                // A disk listed in two logical drives comes through here twice, with the later
                // disk number written last.
                device->getAttributes().setUInt32(attributes::LSILogicalNumber(), diskNumber);
                device->getAttributes().add(
                    core::Attribute(core::Attribute("LSIOSDiskName", "LSI OS Disk Name", "string"), diskName));
                break;
            }
        }
    }
    // Runs once per controller, after all members are marked, and also when no member was found.
    matchLogicalDevices(devices, controllerDevices);
}

// Ties one LSI disk to the Windows disk of its volume and changes both: the LSI disk takes over
// attributes and partitions, the Windows disk gains a member and its RAID marks. Call it once per
// pair, since a second call would append the partitions again.
void DeviceFinderExtension::mergeLogicalDevice(core::Device& osDisk, core::Device& lsiDevice)
{
    for (const auto& descriptor : COPIED) {
        lsiDevice.getAttributes().add(osDisk.getAttributes().get(descriptor()));
    }
    lsiDevice.setAttributeBoolean(attributes::RAIDMember(), true);
    for (const auto& partition : osDisk.getPartitions()) {
        lsiDevice.getPartitions().push_back(partition);
    }
    // The member must be added before the loop below, so that its own mark counts in the result.
    osDisk.addMemberDevice(lsiDevice);
    // Worked out afresh over all members at each call, because a later member can undo it: with
    // marks true, true and false, OrvikRAID is set to true twice and then to false.
    bool allOrvik = true;
    for (const auto& member : osDisk.getMemberDevices()) {
        if (!member->getAttributeBoolean(attributes::Orvik())) {
            allOrvik = false;
            break;
        }
    }
    osDisk.setAttributeBoolean(attributes::OrvikRAID(), allOrvik);
    osDisk.setAttributeBoolean(attributes::RAID(), true);
    // A volume made of the maker's drives is a volume of SSDs; whether any other volume is one
    // is not known here, so its mark stays as it was.
    if (allOrvik) {
        osDisk.setAttributeBoolean(attributes::HDD(), false);
    }
}

}  // namespace dravo::device_finder_extensions::common::lsi
