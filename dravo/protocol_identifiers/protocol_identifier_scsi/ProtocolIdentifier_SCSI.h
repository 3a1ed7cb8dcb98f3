#pragma once

#include <memory>
#include <string>

#include "dravo/core/Attribute.h"
#include "dravo/core/Status.h"
#include "dravo/core/device/ProtocolIdentifier.h"

namespace dravo::protocol_identifiers::scsi {

// The INQUIRY vendor of an NVMe drive seen through a SCSI translation layer; compared exactly.
inline const std::string NVME_VENDOR = "NVMe";

// The vendor identification of the standard INQUIRY data ("Vendor", string).
core::Attribute Vendor();

// A drive's identity from SCSI commands sent through the device's "SCSI" path: standard
// INQUIRY (with the unit serial number page when it carries no serial number) and READ
// CAPACITY (10), then (16) when the capacity does not fit 32 bits.
class ProtocolIdentifier : public core::ProtocolIdentifier {
public:
    ProtocolIdentifier() = default;
    ~ProtocolIdentifier() override;

    // "Not run." without a "SCSI" path, otherwise the status of the standard INQUIRY.
    core::Status identify(core::Device& device) override;
    std::unique_ptr<core::ProtocolIdentifier> clone() const override;
    void copyFrom(const core::ProtocolIdentifier& other) override;
    virtual void copyFrom(const ProtocolIdentifier& other);
};

}  // namespace dravo::protocol_identifiers::scsi
