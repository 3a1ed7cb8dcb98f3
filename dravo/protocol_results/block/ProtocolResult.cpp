#include "dravo/protocol_results/block/ProtocolResult.h"

#include "dravo/commands/detail/Describe.h"
#include "dravo/core/Logging.h"
#include "dravo/core/xml/XmlElement.h"

namespace dravo::protocol_results::block {

const std::string ProtocolResult::NAME = "Block";

ProtocolResult::ProtocolResult() : core::ProtocolResult(NAME) {}

std::unique_ptr<core::ProtocolResult> ProtocolResult::clone() const {
    DRAVO_FUNCTION_TRACE();
    auto copy = std::make_unique<ProtocolResult>();
    copy->copyFrom(*this);
    return copy;
}

void ProtocolResult::copyFrom(const ProtocolResult& other) {
    DRAVO_FUNCTION_TRACE();
    bytesTransferred = other.bytesTransferred;
    core::ProtocolResult::copyFrom(other);
}

std::string ProtocolResult::toString() const {
    DRAVO_FUNCTION_TRACE();
    return "Response\nBytes Transferred: " + std::to_string(bytesTransferred) + "\n";
}

std::unique_ptr<core::xml::XmlObject> ProtocolResult::toXmlObject() const {
    DRAVO_FUNCTION_TRACE();
    auto object = commands::detail::protocolResultObject(name);
    commands::detail::addNumber(*object, "bytesTransferred", "uint64", bytesTransferred);
    return object;
}

}  // namespace dravo::protocol_results::block
