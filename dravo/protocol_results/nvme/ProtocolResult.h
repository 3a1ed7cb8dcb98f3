#pragma once

#include <memory>
#include <string>

#include "dravo/core/Payload.h"
#include "dravo/core/device/ProtocolResult.h"

namespace dravo::protocol_results::nvme {

// The completion queue entry a controller posted for one command.
class ProtocolResult : public core::ProtocolResult {
public:
    static const std::string NAME;

    ProtocolResult();

    std::unique_ptr<core::ProtocolResult> clone() const override;
    std::string toString() const override;
    std::unique_ptr<core::xml::XmlObject> toXmlObject() const override;
    // The status of the completion; code 48 when no whole completion was stored.
    core::Status getStatus() const override;
    using core::ProtocolResult::copyFrom;
    virtual void copyFrom(const ProtocolResult& other);

    // The 16 entry bytes as the driver returned them.
    core::Payload completion;
};

// Decodes the status field (bytes 14 and 15) of a 16-byte completion entry. The status code
// types have their own categories: 22 command specific, 23 generic, 24 media, 25 path.
core::Status statusFromCompletion(const uint8_t* entry);
// One line per completion field, with the status message of a failed command.
std::string completionEntryToString(const uint8_t* entry);

// Fixed statuses that other parts compare against.
core::Status invalidFieldStatus();
core::Status accessDeniedStatus();
core::Status deallocatedBlockStatus();
core::Status internalPathErrorStatus();
core::Status asymmetricAccessPersistentLossStatus();
core::Status asymmetricAccessInaccessibleStatus();
core::Status asymmetricAccessTransitionStatus();
core::Status controllerPathingErrorStatus();
core::Status hostPathingErrorStatus();
core::Status commandAbortedByHostStatus();

}  // namespace dravo::protocol_results::nvme
