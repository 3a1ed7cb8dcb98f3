#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dravo/core/device/ProtocolResult.h"

namespace dravo::protocol_results::block {

// How many bytes a block transfer moved; block I/O has no drive status of its own.
class ProtocolResult : public core::ProtocolResult {
public:
    static const std::string NAME;

    ProtocolResult();

    std::unique_ptr<core::ProtocolResult> clone() const override;
    std::string toString() const override;
    std::unique_ptr<core::xml::XmlObject> toXmlObject() const override;
    using core::ProtocolResult::copyFrom;
    virtual void copyFrom(const ProtocolResult& other);

    uint64_t bytesTransferred = 0;
};

}  // namespace dravo::protocol_results::block
