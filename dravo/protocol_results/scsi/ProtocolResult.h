#pragma once

#include <memory>
#include <string>

#include "dravo/core/Payload.h"
#include "dravo/core/device/ProtocolResult.h"

namespace dravo::protocol_results::scsi {

// The sense data a drive returned for a SCSI command (or for an ATA command in ATA
// PASS-THROUGH). It only keeps and describes the bytes; callers judge them.
class ProtocolResult : public core::ProtocolResult {
public:
    static const std::string NAME;

    ProtocolResult();

    std::unique_ptr<core::ProtocolResult> clone() const override;
    std::string toString() const override;
    std::unique_ptr<core::xml::XmlObject> toXmlObject() const override;
    using core::ProtocolResult::copyFrom;
    virtual void copyFrom(const ProtocolResult& other);

    core::Payload sense;
};

// The decoded header or fields of the format the response code names, then the raw bytes.
std::string senseDataToString(const core::Payload& sense);
std::string descriptorSenseToString(const core::Payload& sense);
std::string fixedSenseToString(const core::Payload& sense);

}  // namespace dravo::protocol_results::scsi
