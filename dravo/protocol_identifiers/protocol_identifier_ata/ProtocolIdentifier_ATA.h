#pragma once

#include <memory>

#include "dravo/core/Status.h"
#include "dravo/core/device/CommandResult.h"
#include "dravo/core/device/ProtocolIdentifier.h"

namespace dravo::protocol_identifiers::ata {

// Reads an ATA drive's identity from its IDENTIFY DEVICE data, sent through the device's
// "ATA" path or, without one, its "SMART" path. Holds no state: copies do nothing.
class ProtocolIdentifier : public core::ProtocolIdentifier {
public:
    ProtocolIdentifier() = default;
    ~ProtocolIdentifier() override;

    core::Status identify(core::Device& device) override;
    std::unique_ptr<core::ProtocolIdentifier> clone() const override;
    void copyFrom(const core::ProtocolIdentifier& other) override;
    virtual void copyFrom(const ProtocolIdentifier& other);

    // IDENTIFY DEVICE through the device's "ATA" set, after the CHECK POWER MODE that clears an
    // abort some drivers hold from an earlier PIO command (not behind a CSMI RAID driver).
    static core::CommandResult probeIdentifyDevice(core::Device& device);
};

}  // namespace dravo::protocol_identifiers::ata
