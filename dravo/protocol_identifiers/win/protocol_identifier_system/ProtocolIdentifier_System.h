#pragma once

#include <memory>

#include "dravo/core/Status.h"
#include "dravo/core/device/ProtocolIdentifier.h"
#include "platform/win/storage_disk.h"

namespace dravo::connections::path {
class Connection;
}

namespace dravo::protocol_identifiers::system {

// What Windows reports about a disk, whatever its protocol: the device descriptor (model,
// serial number, revision, bus type), the size, the SCSI address and the revision of the
// active firmware slot. It runs first on every disk, so that the bus type is known before any
// transport is chosen; the protocol identifiers after it replace most of what it writes.
class ProtocolIdentifier : public core::ProtocolIdentifier {
public:
    ProtocolIdentifier() = default;
    ~ProtocolIdentifier() override;

    // The status of opening the device path: success whenever it opened, whatever the
    // requests after it gave.
    core::Status identify(core::Device& device) override;
    std::unique_ptr<core::ProtocolIdentifier> clone() const override;
    void copyFrom(const core::ProtocolIdentifier& other) override;
    virtual void copyFrom(const ProtocolIdentifier& other);
};

// IOCTL_SCSI_GET_ADDRESS; the address is meaningful only when true is returned.
bool getSCSIAddress(const connections::path::Connection& connection, SCSI_ADDRESS& address);
// SectorSize and MaximumLBA from the geometry (extended, then classic), else MaximumLBA from
// the length and the SectorSize already recorded.
void getDriveSize(core::Device& device, const connections::path::Connection& connection);
// Firmware from the active slot that the miniport's firmware GET_INFO reports.
void getRevisionFromFirmwareGetInfo(core::Device& device, const connections::path::Connection& connection);

}  // namespace dravo::protocol_identifiers::system
