#pragma once

#include <memory>
#include <string>

#include "dravo/core/Payload.h"
#include "dravo/core/device/ProtocolResult.h"

namespace dravo::protocol_results::mmio {

// The head of the miniport request the register path got back: the SRB_IO_CONTROL header
// and the nine bytes after it.
class ProtocolResult : public core::ProtocolResult {
public:
    static const std::string NAME;

    ProtocolResult();

    std::unique_ptr<core::ProtocolResult> clone() const override;
    std::string toString() const override;
    std::unique_ptr<core::xml::XmlObject> toXmlObject() const override;
    using core::ProtocolResult::copyFrom;
    virtual void copyFrom(const ProtocolResult& other);

    core::Payload payload;
};

}  // namespace dravo::protocol_results::mmio
