// The driver, PHY and RAID information of one port's CSMI driver. The driver query comes first
// and doubles as the test of whether the port speaks CSMI at all.
#include <algorithm>
#include <cstring>

#include "dravo/command_paths/common/PathSupport.h"
#include "dravo/core/Logging.h"
#include "dravo/core/Payload.h"
#include "dravo/core/Strings.h"
#include "dravo/device_finder_extensions/win/device_finder_extension_csmi/CsmiRequest.h"
#include "dravo/device_finder_extensions/win/device_finder_extension_csmi/DeviceFinderExtension_CSMI.h"
#include "platform/win/csmi.h"
#include "platform/win/kernel.h"

namespace dravo::device_finder_extensions::csmi {

// Sends information requests to a port's miniport driver and checks what comes back. Each query
// method passes sendCsmiRequest a buffer sized by its caller, a signature and a control code; the
// header is filled in here and the same buffer then receives the answer. The buffer must be larger
// than SRB_IO_CONTROL, whose size is subtracted to get the payload length. Its contents count as
// an answer only if the returned status is success. getPhyInfo adds a check of its own on the PHY
// count, while the driver and RAID queries pass the status on as it is.
core::Status sendCsmiRequest(const std::shared_ptr<core::Connection>& connection, core::Payload& buffer,
                             const char* signature, std::uint32_t controlCode, const std::string& failureText)
{
    auto* header = reinterpret_cast<SRB_IO_CONTROL*>(buffer.data());
    header->HeaderLength = sizeof(SRB_IO_CONTROL);
    // The full width of the field is copied, with no regard to a terminator, so the signature
    // passed in must supply at least that many bytes.
    std::memcpy(header->Signature, signature, sizeof header->Signature);
    header->Timeout = CSMI_QUERY_TIMEOUT;
    header->ControlCode = controlCode;
    // Cleared before the call, so that a value other than zero afterwards comes from the driver.
    header->ReturnCode = 0;
    // Counts only the bytes after the header: a buffer of 128 bytes with the 28-byte header gives
    // 100.
    header->Length = buffer.size() - sizeof(SRB_IO_CONTROL);
    SetLastError(0);
    DWORD returned = 0;
    if (!DeviceIoControl(command_paths::support::handleOf(connection.get()), IOCTL_SCSI_MINIPORT, buffer.data(),
                         buffer.size(), buffer.data(), buffer.size(), &returned, nullptr)) {
        // Read before anything else, since the conversion and the logging may make system calls
        // that replace the thread's last error.
        const DWORD error = GetLastError();
        core::Status status = command_paths::support::windowsError(error);
        DRAVO_LOG(error) << failureText << error << " = " << status.message;
        return status;
    }
    // A driver that completes the call but refuses the request leaves the buffer as it was:
    // reading it on would take zeros for the driver's answer.
    if (header->ReturnCode != 0) {
        DRAVO_LOG(error) << "CSMI failure reported: " << header->ReturnCode;
        return core::Status(core::categories::CSMI_RETURN_CODE, static_cast<std::int32_t>(header->ReturnCode),
                            "CSMI failure reported.");
    }
    return core::statuses::success();
}

core::Status DeviceFinderExtension::getDriverInformation(const std::shared_ptr<core::Connection>& connection,
                                                         core::Payload& buffer)
{
    // The signature goes with the kind of request: the ALL signature here, the SAS one for PHY
    // information and the RAID one for RAID queries. A control code moved to another method has to
    // take its signature along.
    core::Status status = sendCsmiRequest(connection, buffer, CSMI_ALL_SIGNATURE, CC_CSMI_SAS_GET_DRIVER_INFO,
                                          "IOCTL_SCSI_MINIPORT for CC_CSMI_SAS_GET_DRIVER_INFO failed: ");
    if (status == core::statuses::success()) {
        DRAVO_LOG(debug) << "IOCTL_SCSI_MINIPORT passed for CC_CSMI_SAS_GET_DRIVER_INFO";
    }
    return status;
}

// The entries are only logged here; the caller keeps the raw answer in buffer. A failed status can
// also mean that the driver did answer, but with a count the structure cannot hold.
core::Status DeviceFinderExtension::getPhyInfo(const std::shared_ptr<core::Connection>& connection,
                                               core::Payload& buffer)
{
    core::Status status = sendCsmiRequest(connection, buffer, CSMI_SAS_SIGNATURE, CC_CSMI_SAS_GET_PHY_INFO,
                                          "IOCTL_SCSI_MINIPORT for CC_CSMI_SAS_GET_PHY_INFO failed: ");
    if (status != core::statuses::success()) {
        return status;
    }
    const auto* info = reinterpret_cast<const CSMI_SAS_PHY_INFO_BUFFER*>(buffer.data());
    // The buffer holds 32 entries: a driver that states more wrote no answer of this request's
    // form, and entries cut to the room would be read from bytes it never wrote.
    const unsigned phys = info->bNumberOfPhys;
    // A count of 32 passes and 33 is refused, before any entry is touched.
    if (phys > CSMI_SAS_MAX_PHYS) {
        DRAVO_LOG(error) << "The driver reports " << phys << " PHYs; the answer holds " << CSMI_SAS_MAX_PHYS;
        return core::statuses::driverInvalidAnswer();
    }
    for (unsigned i = 0; i < phys; ++i) {
        const CSMI_SAS_PHY_ENTITY& phy = info->Phy[i];
        DRAVO_LOG(info) << "Phy index: " << i;
        DRAVO_LOG(info) << "Negotiated link rate: " << static_cast<unsigned>(phy.bNegotiatedLinkRate);
        DRAVO_LOG(info) << "Port identifier: " << static_cast<unsigned>(phy.bPortIdentifier);
        DRAVO_LOG(info) << "Device type: " << static_cast<unsigned>(phy.Attached.bDeviceType);
        DRAVO_LOG(info) << "Phy identifier: " << static_cast<unsigned>(phy.Identify.bPhyIdentifier);
        DRAVO_LOG(info) << "SAS address: " << core::strings::bytesToHex(phy.Attached.bSASAddress, 8);
    }
    DRAVO_LOG(debug) << "IOCTL_SCSI_MINIPORT passed for CC_CSMI_SAS_GET_PHY_INFO.";
    return status;
}

// The two numbers are logged but not limited here. getRAIDMembers applies the limit on drives per
// set and treats zero sets as nothing to do, so another user of this answer needs such checks too.
core::Status DeviceFinderExtension::getRAIDInfo(const std::shared_ptr<core::Connection>& connection,
                                                core::Payload& buffer)
{
    core::Status status = sendCsmiRequest(connection, buffer, CSMI_RAID_SIGNATURE, CC_CSMI_SAS_GET_RAID_INFO,
                                          "IOCTL_SCSI_MINIPORT for CC_CSMI_SAS_GET_RAID_INFO failed: ");
    if (status != core::statuses::success()) {
        return status;
    }
    const auto* info = reinterpret_cast<const CSMI_SAS_RAID_INFO_BUFFER*>(buffer.data());
    DRAVO_LOG(debug) << "IOCTL_SCSI_MINIPORT passed for CC_CSMI_SAS_GET_RAID_INFO.";
    DRAVO_LOG(info) << "Number of RAID sets: " << info->uNumRaidSets;
    DRAVO_LOG(info) << "Max number of RAID members in a set: " << info->uMaxDrivesPerSet;
    return status;
}

}  // namespace dravo::device_finder_extensions::csmi
