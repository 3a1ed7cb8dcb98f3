#pragma once

#include <memory>
#include <string>

#include "dravo/commands/ata/TaskFile.h"
#include "dravo/core/device/ProtocolResult.h"

namespace dravo::protocol_results::ata {

// The registers a drive returned for one ATA command.
class ProtocolResult : public core::ProtocolResult {
public:
    static const std::string NAME;

    ProtocolResult();

    std::unique_ptr<core::ProtocolResult> clone() const override;
    std::string toString() const override;
    std::unique_ptr<core::xml::XmlObject> toXmlObject() const override;
    using core::ProtocolResult::copyFrom;
    virtual void copyFrom(const ProtocolResult& other);

    // Success unless the returned Status register reports ERR, DF or BSY.
    core::Status checkErrorResult() const;

    // features holds the Error register, command the Status register.
    commands::ata::TaskFile currentTaskFile;
    commands::ata::TaskFile previousTaskFile;
};

}  // namespace dravo::protocol_results::ata
