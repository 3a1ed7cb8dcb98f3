#include "dravo/protocol_results/mmio/ProtocolResult.h"

#include "dravo/commands/detail/Describe.h"
#include "dravo/core/Logging.h"
#include "dravo/core/xml/XmlElement.h"

namespace dravo::protocol_results::mmio {

const std::string ProtocolResult::NAME = "MMIO";

ProtocolResult::ProtocolResult() : core::ProtocolResult(NAME) {}

std::unique_ptr<core::ProtocolResult> ProtocolResult::clone() const {
    DRAVO_FUNCTION_TRACE();
    auto copy = std::make_unique<ProtocolResult>();
    copy->copyFrom(*this);
    return copy;
}

void ProtocolResult::copyFrom(const ProtocolResult& other) {
    DRAVO_FUNCTION_TRACE();
    payload = other.payload;
    core::ProtocolResult::copyFrom(other);
}

std::string ProtocolResult::toString() const {
    DRAVO_FUNCTION_TRACE();
    return commands::detail::dump(payload, payload.size(), 16) + "\n";
}

std::unique_ptr<core::xml::XmlObject> ProtocolResult::toXmlObject() const {
    DRAVO_FUNCTION_TRACE();
    auto object = commands::detail::protocolResultObject(name);
    commands::detail::addPayload(*object, "payload", payload);
    return object;
}

}  // namespace dravo::protocol_results::mmio
