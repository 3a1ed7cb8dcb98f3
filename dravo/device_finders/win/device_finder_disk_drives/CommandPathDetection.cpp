// Which transport of the disk stack answers a drive. The bus type only orders the candidates:
// the inbox drivers accept or refuse ATA pass-through, SAT translation and SMART depending on
// the controller and the bridge, so every candidate proves itself with a real command before
// it is kept.
#include <memory>
#include <vector>

#include "dravo/command_paths/win/ata/command_path_ata_msft/CommandPath_ATA_MSFT.h"
#include "dravo/command_paths/win/ata/command_path_ata_scsi_msft/CommandPath_ATA_SCSI_MSFT.h"
#include "dravo/command_paths/win/ata/command_path_smart_msft/CommandPath_SMART_MSFT.h"
#include "dravo/command_paths/win/scsi/command_path_scsi_msft/CommandPath_SCSI_MSFT.h"
#include "dravo/connections/win/connection_path/Connection_Path.h"
#include "dravo/core/Logging.h"
#include "dravo/core/Strings.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/CommandSet.h"
#include "dravo/core/device/Device.h"
#include "dravo/core/device/RequestFailure.h"
#include "dravo/device_finders/win/device_finder_disk_drives/DeviceFinder_DiskDrives.h"
#include "dravo/protocol_identifiers/protocol_identifier_ata/ProtocolIdentifier_ATA.h"
#include "dravo/protocol_identifiers/protocol_identifier_scsi/ProtocolIdentifier_SCSI.h"
#include "dravo/protocol_identifiers/protocol_identifier_unanswered/ProtocolIdentifier_Unanswered.h"

namespace dravo::device_finders::disk_drives {

namespace {

// STORAGE_BUS_TYPE values that choose a candidate list.
enum BusType : std::int32_t {
    BusTypeScsi = 1,
    BusTypeAtapi = 2,
    BusTypeAta = 3,
    BusTypeUsb = 7,
    BusTypeRAID = 8,
    BusTypeiScsi = 9,
    BusTypeSas = 10,
    BusTypeSata = 11,
    BusTypeSpaces = 16,
};

}  // namespace

bool DeviceFinder::detectCommandPath(core::Device& device)
{
    DRAVO_FUNCTION_TRACE();
    bool result = false;
    auto connection =
        std::make_shared<connections::path::Connection>(device.getAttributeString(core::attributes::DevicePath()));
    // A disk whose open failed once would be listed as one that could not be identified.
    core::Status opened =
        core::failures::askAgainIfFailed(core::failures::Request::open, [&] { return connection->open(); });
    if (opened.code != 0 || opened.category != 0) {
        DRAVO_LOG(error) << "Unable to open the connection: " << opened.code;
        // No transport could be tried: what is known of the drive is the storage stack's.
        protocol_identifiers::unanswered::markUnanswered(device, opened);
    } else {
        std::int32_t busType = device.hasAttribute(core::attributes::BusType())
                                   ? device.getAttributeInt32(core::attributes::BusType())
                                   : -1;
        DRAVO_LOG(info) << "Bus type: " << busType;
        switch (busType) {
            case BusTypeAtapi:
            case BusTypeAta:
            case BusTypeSata:
                result = detectATACommandPath(device, connection);
                break;
            case BusTypeRAID:
                result = detectRAIDCommandPath(device, connection);
                break;
            case BusTypeScsi:
            case BusTypeiScsi:
            case BusTypeSas:
                result = detectSCSICommandPath(device, connection);
                break;
            case BusTypeUsb:
                result = detectUSBCommandPath(device, connection);
                break;
            case BusTypeSpaces:
                // A Storage Spaces virtual disk has no drive of its own to send commands to.
                break;
            default:
                result = detectDefaultCommandPath(device, connection);
                break;
        }
    }
    DRAVO_LOG(debug) << "Detect command path result: " << core::strings::boolToString(result);
    return result;
}

bool DeviceFinder::detectATACommandPath(core::Device& device, const std::shared_ptr<core::Connection>& connection)
{
    return tryCandidates(device, connection, {Candidate::AtaMsft, Candidate::AtaScsiMsft, Candidate::SmartMsft});
}

bool DeviceFinder::detectRAIDCommandPath(core::Device& device, const std::shared_ptr<core::Connection>& connection)
{
    return tryCandidates(device, connection, {Candidate::AtaMsft, Candidate::AtaScsiMsft, Candidate::ScsiMsft});
}

bool DeviceFinder::detectSCSICommandPath(core::Device& device, const std::shared_ptr<core::Connection>& connection)
{
    return tryCandidates(device, connection, {Candidate::AtaScsiMsft, Candidate::ScsiMsft, Candidate::SmartMsft});
}

bool DeviceFinder::detectUSBCommandPath(core::Device& device, const std::shared_ptr<core::Connection>& connection)
{
    return tryCandidates(device, connection, {Candidate::ScsiMsft});
}

bool DeviceFinder::detectDefaultCommandPath(core::Device& device, const std::shared_ptr<core::Connection>& connection)
{
    return tryCandidates(device, connection,
                         {Candidate::AtaMsft, Candidate::AtaScsiMsft, Candidate::ScsiMsft, Candidate::SmartMsft});
}

bool DeviceFinder::tryCandidates(core::Device& device, const std::shared_ptr<core::Connection>& connection,
                                 const std::vector<Candidate>& candidates)
{
    // The drive's own failure on a road that carries firmware, when one came before the road
    // that answered.
    core::Status firmwarePathFailure = core::statuses::success();
    for (Candidate candidate : candidates) {
        std::shared_ptr<core::CommandPath> path;
        const std::string* commandSet = &core::commandset::ATA;
        switch (candidate) {
            case Candidate::AtaMsft:
                path = std::make_shared<command_paths::ata::msft::CommandPath>(connection);
                break;
            case Candidate::AtaScsiMsft:
                path = std::make_shared<command_paths::ata::scsi_msft::CommandPath>(connection);
                break;
            case Candidate::ScsiMsft:
                path = std::make_shared<command_paths::scsi::msft::CommandPath>(connection);
                commandSet = &core::commandset::SCSI;
                break;
            case Candidate::SmartMsft:
                path = std::make_shared<command_paths::smart::msft::CommandPath>(connection);
                commandSet = &core::commandset::SMART;
                break;
        }
        if (!path->test(device.getAttributes())) {
            if (candidate != Candidate::SmartMsft && path->getTestFailure() != core::statuses::success()) {
                firmwarePathFailure = path->getTestFailure();
            }
            continue;
        }
        if (candidate == Candidate::SmartMsft && firmwarePathFailure != core::statuses::success()) {
            DRAVO_LOG(warning) << "The drive failed a transport that carries firmware (" << firmwarePathFailure.code
                               << ": " << firmwarePathFailure.message << "); only SMART answered";
            device.setAttributeBoolean(core::attributes::FirmwarePathFailed(), true);
        }
        device.addCommandPath(path);
        device.setCommandSet(*commandSet, path->getName());
        if (candidate == Candidate::ScsiMsft) {
            device.addProtocolIdentifier(protocol_identifiers::scsi::ProtocolIdentifier());
        } else {
            device.addProtocolIdentifier(protocol_identifiers::ata::ProtocolIdentifier());
        }
        return true;
    }
    // Every transport that the bus offers refused the drive, if only once: its identity is the
    // storage stack's and must not pass for the drive's own.
    protocol_identifiers::unanswered::markUnanswered(device);
    return false;
}

}  // namespace dravo::device_finders::disk_drives
