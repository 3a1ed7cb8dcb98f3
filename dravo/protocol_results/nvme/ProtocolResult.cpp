#include "dravo/protocol_results/nvme/ProtocolResult.h"

#include "dravo/commands/detail/Describe.h"
#include "dravo/core/Logging.h"
#include "dravo/core/xml/XmlElement.h"

namespace dravo::protocol_results::nvme {

namespace {

constexpr uint32_t entrySize = 16;

}  // namespace

const std::string ProtocolResult::NAME = "NVME";

ProtocolResult::ProtocolResult() : core::ProtocolResult(NAME) {}

std::unique_ptr<core::ProtocolResult> ProtocolResult::clone() const {
    DRAVO_FUNCTION_TRACE();
    auto copy = std::make_unique<ProtocolResult>();
    copy->copyFrom(*this);
    return copy;
}

void ProtocolResult::copyFrom(const ProtocolResult& other) {
    DRAVO_FUNCTION_TRACE();
    completion = other.completion;
    core::ProtocolResult::copyFrom(other);
}

core::Status ProtocolResult::getStatus() const {
    DRAVO_FUNCTION_TRACE();
    // A path that stored no whole entry has no verdict from the drive, and a missing status
    // field must never read as a successful command.
    if (completion.size() < entrySize) {
        return core::Status(48, "No protocol result data was returned from the driver.");
    }
    return statusFromCompletion(completion.data());
}

std::string ProtocolResult::toString() const {
    DRAVO_FUNCTION_TRACE();
    std::string text = "Completion Queue\n";
    if (completion.size() >= entrySize) {
        text += "Completion Queue Breakdown:\n" + completionEntryToString(completion.data());
    }
    text += "\nRaw:\n" + commands::detail::dump(completion, completion.size(), completion.size()) + "\n";
    return text;
}

std::unique_ptr<core::xml::XmlObject> ProtocolResult::toXmlObject() const {
    DRAVO_FUNCTION_TRACE();
    auto object = commands::detail::protocolResultObject(name);
    commands::detail::addPayload(*object, "completionQueue", completion);
    return object;
}

}  // namespace dravo::protocol_results::nvme
