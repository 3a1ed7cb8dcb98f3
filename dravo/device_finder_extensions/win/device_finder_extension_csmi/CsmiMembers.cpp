// The member devices of one port: a device per usable drive of every RAID set the driver
// reports, each with a command path through the driver.
#include <algorithm>
#include <cstring>
#include <string>

#include "dravo/command_paths/win/ata/command_path_ata_csmi/CommandPath_ATA_CSMI.h"
#include "dravo/command_paths/win/generic_ioctl/command_path_generic_ioctl/CommandPath_Generic_IOCTL.h"
#include "dravo/command_paths/win/nvme/command_path_nvme_qurx/CommandPath_NVME_Qurx.h"
#include "dravo/connections/win/connection_path/Connection_Path.h"
#include "dravo/core/Logging.h"
#include "dravo/core/Payload.h"
#include "dravo/core/Strings.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/CommandSet.h"
#include "dravo/core/device/Device.h"
#include "dravo/core/device/ScanGuard.h"
#include "dravo/device_finder_extensions/win/device_finder_extension_csmi/CsmiRequest.h"
#include "dravo/device_finder_extensions/win/device_finder_extension_csmi/DeviceFinderExtension_CSMI.h"
#include "dravo/protocol_identifiers/protocol_identifier_ata/ProtocolIdentifier_ATA.h"
#include "dravo/protocol_identifiers/protocol_identifier_nvme/ProtocolIdentifier_NVME.h"
#include "dravo/protocol_identifiers/protocol_identifier_unanswered/ProtocolIdentifier_Unanswered.h"
#include "platform/win/csmi.h"

namespace dravo::device_finder_extensions::csmi {

namespace attributes = core::attributes;

namespace {

// Turns the drive entries of a port's RAID sets into member devices. getRAIDMembers takes the set
// count and set size from an answer fetched earlier, asks the driver for the configuration of each
// set, and hands the entries that are not failed to makeMember. A member at the same SCSI address
// as a device already listed is dropped. The others get a command path from addCommandPaths or are
// marked unanswered, and are then identified and appended to members. A set that cannot be read is
// reported through noteUnreadPort, and the loop goes on with the next one.
constexpr std::uint64_t DRIVE_ENTRY_SIZE = sizeof(CSMI_SAS_RAID_DRIVES);
constexpr std::uint64_t CONFIG_HEADER_SIZE = sizeof(CSMI_SAS_RAID_CONFIG_HEADER);
// A set of more drives than this is no answer of a real driver, and would size the request
// beyond what a miniport buffer takes.
constexpr std::uint32_t MAX_DRIVES_PER_SET = 256;
// A name that fills all of these bytes has no terminating zero, so the read is bounded by this
// count.
constexpr std::size_t VOLUME_NAME_ROOM = 20;

// Drivers before these versions report the drive's port in the address byte that later ones
// use for the path.
bool needsAddressFix(const CSMI_SAS_DRIVER_INFO& driver)
{
    // The length is bounded by the field, because a description that fills it need not end in a
    // zero.
    const std::string description(reinterpret_cast<const char*>(driver.szDescription),
                                  strnlen(reinterpret_cast<const char*>(driver.szDescription),
                                          sizeof driver.szDescription));
    // Version 6.3 needs the fix only if the description contains the word; 7.6 needs it whatever
    // the description says, and 7.7 or 8.0 does not need it at all.
    const bool oldEnterprise = core::strings::contains(description, "enterprise", true) && driver.usMajorRevision < 7;
    const bool old7 = driver.usMajorRevision == 7 && driver.usMinorRevision <= 6;
    return oldEnterprise || old7;
}

// The field is taken at its full size instead of up to the first zero, so any padding goes into
// makePrintable along with the text.
std::string fieldText(const UCHAR* field, std::size_t size)
{
    return core::strings::makePrintable(std::string(reinterpret_cast<const char*>(field), size));
}

// Strips the path down to its number: \\.\SCSI2: becomes 2. A connection of another type gives an
// empty text, and makeMember then leaves out the SCSI port number.
std::string portNumberText(const core::Connection& connection)
{
    const auto* path = dynamic_cast<const connections::path::Connection*>(&connection);
    std::string text = path == nullptr ? std::string() : path->getPath();
    core::strings::replaceAll(text, "\\\\.\\SCSI", "");
    core::strings::replaceAll(text, ":", "");
    return text;
}

// Port, target, path and LUN must all agree, since the same target number can occur on another
// port or path. Model and serial number play no part.
bool sameDrive(const core::Device& a, const core::Device& b)
{
    const auto& x = a.getAttributes();
    const auto& y = b.getAttributes();
    return x.getInt32(attributes::SCSIPortNumber()) == y.getInt32(attributes::SCSIPortNumber()) &&
           x.getInt32(attributes::TargetID()) == y.getInt32(attributes::TargetID()) &&
           x.getInt32(attributes::PathID()) == y.getInt32(attributes::PathID()) &&
           x.getInt32(attributes::Lun()) == y.getInt32(attributes::Lun());
}

// The header values of one set, copied out of the driver's answer so that each member of the set
// receives the same RAID attributes.
struct SetFacts {
    // Taken from the answer and not from the loop counter; matchMembersToVolume compares it with a
    // volume's port number.
    std::uint32_t index = 0;
    std::uint32_t capacity = 0;
    std::uint32_t stripe = 0;
    std::uint8_t type = 0;
    std::uint8_t information = 0;
    std::uint8_t driveCount = 0;
    // Empty when the driver states no name; addMemberToVolume then fills the member's name from
    // the serial number of the volume it joins.
    std::string volumeName;
};

// Works from the driver's entry alone and sends nothing to the drive. The first bytes of the SAS
// address are read as a SCSI address: byte 0 is the LUN, byte 1 the target, byte 2 the port and
// byte 3 the path. Any correction of those bytes must therefore be made before the call.
std::shared_ptr<core::Device> makeMember(const CSMI_SAS_RAID_DRIVES& drive, const SetFacts& set,
                                         const std::string& port, std::uint32_t k, bool portFromTarget)
{
    const std::string model = fieldText(drive.bModel, sizeof drive.bModel);
    const std::string serial = fieldText(drive.bSerialNumber, sizeof drive.bSerialNumber);
    const std::string firmware = fieldText(drive.bFirmware, sizeof drive.bFirmware);
    DRAVO_LOG(info) << "Model: " << model;
    DRAVO_LOG(info) << "Serial: " << serial;
    DRAVO_LOG(info) << "Firmware: " << firmware;

    const UCHAR* a = drive.bSASAddress;
    // With address bytes 0, 4, 1, 0 the port is 4 when it comes from the target byte and 1
    // otherwise.
    const std::uint8_t portByte = portFromTarget ? a[1] : a[2];
    auto member = std::make_shared<core::Device>();
    auto& attrs = member->getAttributes();
    // An empty text holds no number to convert, so the attribute is left out instead of being set
    // to a made-up port.
    if (!port.empty()) {
        attrs.setUInt64(attributes::SCSIPortNumber(), core::strings::toInt<std::uint64_t>(port));
    }
    attrs.setString(attributes::Firmware(), firmware);
    attrs.setString(attributes::ModelNumber(), model);
    attrs.setUInt8(attributes::PathID(), a[3]);
    attrs.setUInt8(attributes::Lun(), a[0]);
    attrs.setUInt8(attributes::TargetID(), a[1]);
    attrs.setUInt8(attributes::PortIdentifier(), portByte);
    attrs.setUInt8(attributes::PortNumber(), portByte);
    attrs.setUInt32(attributes::RAIDCapacity(), set.capacity);
    attrs.setUInt8(attributes::RAIDDriveCount(), set.driveCount);
    attrs.setBoolean(attributes::RAIDMember(), true);
    attrs.setUInt32(attributes::RAIDSetIndex(), set.index);
    attrs.setUInt8(attributes::RAIDStatus(), set.information);
    attrs.setUInt32(attributes::RAIDStripeSize(), set.stripe);
    attrs.setUInt8(attributes::RAIDType(), set.type);
    attrs.setString(attributes::RAIDVolumeName(), set.volumeName);
    attrs.setString(attributes::SerialNumber(), serial);
    attrs.setBoolean(attributes::CSMI(), true);
    // The address is stored as it stands after the workaround for old drivers, so it can differ
    // from the bytes the driver sent.
    attrs.add(core::Attribute(attributes::SASAddress(), a, 8));
    // Port 2, set 0, port byte 1 and path 0 give CSMI_C2R0P1P0. The set number here is the loop
    // counter k, not the index in the driver's answer.
    attrs.setString(attributes::DevicePath(), "CSMI_C" + port + "R" + std::to_string(k) + "P" +
                                                  std::to_string(attrs.getInt32(attributes::PortNumber())) + "P" +
                                                  std::to_string(attrs.getInt32(attributes::PathID())));
    return member;
}

// The member's road through the driver: STP for a SATA drive; a drive that does not answer ATA
// there may be an NVMe drive, which the chipset RAID driver reaches by its SCSI address.
bool addCommandPaths(core::Device& member, std::shared_ptr<command_paths::ata::csmi::CommandPath> ataPath,
                     const std::shared_ptr<core::Connection>& connection)
{
    DRAVO_LOG(debug) << "Creating and testing ATA CSMI command path";
    // The test is given the member's attributes, so makeMember must have filled in the address
    // before a road is tried.
    if (ataPath->test(member.getAttributes())) {
        DRAVO_LOG(info) << "CSMI command path created. Adding it, a command set, and a protocol identifier to the device";
        member.addCommandPath(ataPath);
        member.setCommandSet(core::commandset::ATA, ataPath->getName());
        member.addProtocolIdentifier(protocol_identifiers::ata::ProtocolIdentifier());
        return true;
    }
    ataPath.reset();
    auto nvmePath = std::make_shared<command_paths::nvme::qurx::CommandPath>(connection);
    DRAVO_LOG(debug) << "Creating and testing NVMe QURX command path (SCSI information from CSMI)";
    if (!nvmePath->test(member.getAttributes())) {
        DRAVO_LOG(info) << "The drive " << member.getAttributeString(attributes::DevicePath())
                        << " answers neither ATA nor NVMe through the driver";
        // No path, command set or protocol identifier has been added at this point, so the caller
        // can repeat the whole attempt on the same member without leaving duplicates.
        return false;
    }
    DRAVO_LOG(info) << "QURX NVMe command path created. Adding it, a command set, and a protocol identifier to the device";
    member.addCommandPath(nvmePath);
    member.setCommandSet(core::commandset::NVME, nvmePath->getName());
    DRAVO_LOG(info) << "Generic IOCTL created for CSMI. ";
    command_paths::generic_ioctl::CommandPath::addConnection(member, command_paths::generic_ioctl::HandleType::Scsi,
                                                             connection);
    member.addProtocolIdentifier(protocol_identifiers::nvme::ProtocolIdentifier());
    return true;
}

}  // namespace

// Both raidInfo and driverInfo must hold complete, successful answers, since their bytes are read
// directly as the driver's structures. The devices list serves only for comparison; results go to
// members, which keeps what it already held.
void DeviceFinderExtension::getRAIDMembers(const std::shared_ptr<core::Connection>& connection,
                                           core::DeviceList& members, const core::DeviceList& devices,
                                           const core::Payload& /*phyInfo*/, const core::Payload& raidInfo,
                                           const core::Payload& driverInfo)
{
    DRAVO_FUNCTION_TRACE();
    const auto* raid = reinterpret_cast<const CSMI_SAS_RAID_INFO_BUFFER*>(raidInfo.data());
    const auto* driver = reinterpret_cast<const CSMI_SAS_DRIVER_INFO_BUFFER*>(driverInfo.data());
    const std::uint32_t sets = raid->uNumRaidSets;
    const std::uint32_t maxDrives = raid->uMaxDrivesPerSet;
    if (maxDrives > MAX_DRIVES_PER_SET) {
        DRAVO_LOG(error) << "The driver reports " << maxDrives << " drives per set; no set of more than "
                         << MAX_DRIVES_PER_SET << " is read";
        return;
    }
    // Computed in 64 bits, after the limit on maxDrives has been applied, so the product stays
    // small enough for the 32-bit size the buffer takes below.
    const std::uint64_t size = DRIVE_ENTRY_SIZE * maxDrives + 200;
    if (sets == 0) {
        return;
    }
    // One entry beyond the stated maximum is accepted: with 4 drives per set, a count of 5 is
    // still read and a count of 6 is refused.
    const std::uint32_t entryRoom = maxDrives + 1;
    const bool fix = needsAddressFix(driver->Information);
    // Decided once from the driver's version and applied to all sets: major version 14 takes the
    // port from address byte 2, version 15 from byte 1.
    const bool portFromTarget = driver->Information.usMajorRevision >= 15;
    const std::string port = portNumberText(*connection);

    for (std::uint32_t k = 0; k < sets; ++k) {
        DRAVO_LOG(debug) << "Investigating index " << k;
        // A fresh buffer for every set: what a failed request leaves must never be read as the
        // drives of the previous set.
        core::Payload buffer(static_cast<std::uint32_t>(size));
        auto* config = reinterpret_cast<CSMI_SAS_RAID_CONFIG_HEADER*>(buffer.data());
        const core::Status status = core::failures::askAgainIfFailed(core::failures::Request::read, [&] {
            // This runs anew on each attempt, so a repeated request does not start from what a
            // failed one left behind. The set index has to be written after the fill, which would
            // otherwise wipe it and ask for set 0 each time.
            std::fill(buffer.data(), buffer.data() + buffer.size(), std::uint8_t{0});
            config->uRaidSetIndex = k;
            return sendCsmiRequest(connection, buffer, CSMI_RAID_SIGNATURE, CC_CSMI_SAS_GET_RAID_CONFIG,
                                   "On index " + std::to_string(k) +
                                       ", IOCTL_SCSI_MINIPORT for CC_CSMI_SAS_GET_RAID_CONFIG failed: ");
        });
        if (status != core::statuses::success()) {
            // The other sets are still read; the port is said once, whichever set failed.
            noteUnreadPort(*connection, status, core::failures::Request::read);
            continue;
        }
        SetFacts set;
        set.index = config->uRaidSetIndex;
        set.capacity = config->uCapacity;
        set.stripe = config->uStripeSize;
        set.type = config->bRaidType;
        set.information = config->bInformation;
        set.driveCount = config->bDriveCount;
        // The volume name is read from the reserved bytes, up to the first zero or the full room.
        // matchMembersToVolume later compares it with a volume's serial number.
        const char* name = reinterpret_cast<const char*>(config->bReserved);
        set.volumeName.assign(name, strnlen(name, VOLUME_NAME_ROOM));

        const std::uint32_t count = config->bDriveCount;
        if (count > entryRoom) {
            // Cut to the room, the set would be read from bytes the driver never wrote.
            DRAVO_LOG(error) << "The driver reports " << count << " drives in set " << k << "; the answer holds "
                             << entryRoom;
            noteUnreadPort(*connection, core::statuses::driverInvalidAnswer(), core::failures::Request::read);
            continue;
        }
        for (std::uint32_t i = 0; i < count; ++i) {
            DRAVO_LOG(debug) << "Looking at member index: " << i;
            // Entries lie back to back after the header, so entry 2 starts two entry sizes behind
            // it. The pointer is not const because the workaround below changes the address in
            // place.
            auto* drive = reinterpret_cast<CSMI_SAS_RAID_DRIVES*>(buffer.data() + CONFIG_HEADER_SIZE + DRIVE_ENTRY_SIZE * i);
            // A failed drive gets no member device, but it still counts in RAIDDriveCount, which
            // keeps the driver's own number.
            if (drive->bDriveStatus == CSMI_SAS_DRIVE_STATUS_FAILED) {
                DRAVO_LOG(error) << "Drive status reported as failing. Member index: " << i;
                continue;
            }
            DRAVO_LOG(debug) << "Drive status is not failed. Continuing to add drive";
            if (fix) {
                DRAVO_LOG(info) << "The driver is old and needs the workaround";
                // The order matters: byte 2 takes the port out of byte 3 before byte 3 is cleared.
                // Address bytes 0, 1, 0, 5 become 0, 1, 5, 0, which means port 5 on path 0.
                drive->bSASAddress[2] = drive->bSASAddress[3];
                drive->bSASAddress[3] = 0;
            }
            std::shared_ptr<core::Device> member = makeMember(*drive, set, port, k, portFromTarget);

            // This comparison needs the corrected address, so it follows the workaround, and it
            // precedes the path tests so that a drive already listed is not tested again through
            // the CSMI driver. Null entries in the list are passed over.
            const auto same = std::find_if(devices.begin(), devices.end(), [&](const auto& device) {
                return device && sameDrive(*device, *member);
            });
            if (same != devices.end()) {
                DRAVO_LOG(info) << "This CSMI device: " << member->getAttributeString(attributes::DevicePath())
                                << " appears to be the same as: " << (*same)->getAttributeString(attributes::DevicePath())
                                << " skipping CSMI path scanning.";
                continue;
            }
            // The choice rests on one command per road: a member whose answer failed once would
            // be left without a road, so both roads are asked once more.
            const auto attach = [&] {
                // addCommandPaths lets go of the ATA path when its test fails, so each attempt is
                // given a new one; the connection is the same for both.
                return addCommandPaths(*member, std::make_shared<command_paths::ata::csmi::CommandPath>(connection),
                                       connection);
            };
            if (!attach() && !attach()) {
                // The driver still reported the drive in its set: left out, a drive of the maker
                // that needs an update would vanish from the listing and the run would end well.
                // Listed under what the driver reported, it is a drive that could not be
                // identified, and no update is sent to it.
                protocol_identifiers::unanswered::markUnanswered(*member);
            }
            core::runGuarded("Identification of " + member->getAttributeString(attributes::DevicePath()),
                             [&member] { member->identify(); });
            // The pointer is moved only here, because the identification above still works through
            // it.
            members.push_back(std::move(member));
        }
    }
}

}  // namespace dravo::device_finder_extensions::csmi
