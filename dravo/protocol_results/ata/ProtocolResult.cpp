#include "dravo/protocol_results/ata/ProtocolResult.h"

#include "dravo/commands/detail/Describe.h"
#include "dravo/core/Logging.h"
#include "dravo/core/xml/XmlElement.h"

namespace dravo::protocol_results::ata {

namespace {

// ERR (bit 0) and BSY (bit 7) are what the command reports; DF (bit 5) is a device fault that
// some drives raise without ERR, and a faulted drive must not pass as having done the command.
constexpr uint8_t errorStatusBits = 0xA1;

}  // namespace

const std::string ProtocolResult::NAME = "ATA";

ProtocolResult::ProtocolResult() : core::ProtocolResult(NAME) {}

std::unique_ptr<core::ProtocolResult> ProtocolResult::clone() const {
    DRAVO_FUNCTION_TRACE();
    auto copy = std::make_unique<ProtocolResult>();
    copy->copyFrom(*this);
    return copy;
}

void ProtocolResult::copyFrom(const ProtocolResult& other) {
    DRAVO_FUNCTION_TRACE();
    currentTaskFile = other.currentTaskFile;
    previousTaskFile = other.previousTaskFile;
    core::ProtocolResult::copyFrom(other);
}

std::string ProtocolResult::toString() const {
    DRAVO_FUNCTION_TRACE();
    return "Response\nCurrent Task File:\n" + commands::ata::taskFileToString(currentTaskFile) +
           "\nPrevious Task File:\n" + commands::ata::taskFileToString(previousTaskFile) + "\n";
}

std::unique_ptr<core::xml::XmlObject> ProtocolResult::toXmlObject() const {
    DRAVO_FUNCTION_TRACE();
    auto object = commands::detail::protocolResultObject(name);
    commands::detail::addPayload(*object, "currentTaskFile", &currentTaskFile, sizeof(currentTaskFile));
    commands::detail::addPayload(*object, "previousTaskFile", &previousTaskFile, sizeof(previousTaskFile));
    return object;
}

core::Status ProtocolResult::checkErrorResult() const {
    DRAVO_FUNCTION_TRACE();
    if ((currentTaskFile.command & errorStatusBits) != 0) {
        DRAVO_LOG(error) << "Task file reported an error (bit 0 or 7)";
        return core::Status(10, "ATA command reported a problem.");
    }
    DRAVO_LOG(debug) << "Task file did not report an error";
    return core::statuses::success();
}

}  // namespace dravo::protocol_results::ata
