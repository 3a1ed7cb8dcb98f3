/*
 * Marks a drive that no transport answered and reports it as not identified whenever
 * identification runs. markUnanswered() either attaches an identifier or updates the one standing
 * last, and identify() later turns the stored reason into the message.
 */
#include "dravo/protocol_identifiers/protocol_identifier_unanswered/ProtocolIdentifier_Unanswered.h"

#include <utility>

#include "dravo/connections/win/WindowsError.h"
#include "dravo/core/Logging.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/Device.h"

namespace dravo::protocol_identifiers::unanswered {

ProtocolIdentifier::ProtocolIdentifier(core::Status why) : reason(std::move(why)) {}

ProtocolIdentifier::~ProtocolIdentifier() = default;

core::Status ProtocolIdentifier::identify(core::Device& device)
{
    DRAVO_FUNCTION_TRACE();
    DRAVO_LOG(warning) << "No transport answered " << device.getAttributeString(core::attributes::DevicePath())
                       << "; only the storage stack's identity is known";
    core::Status status = core::statuses::driveNotIdentified();
    if (connections::isAccessDenied(reason)) {
        status.setMessage(status.getMessage() + " " + connections::RUN_AS_ADMINISTRATOR);
    }
    return status;
}

// Here the copy matters: the reason must travel along, or the clone would lose the administrator
// advice.
std::unique_ptr<core::ProtocolIdentifier> ProtocolIdentifier::clone() const
{
    auto copy = std::make_unique<ProtocolIdentifier>();
    copy->copyFrom(*this);
    return copy;
}

void ProtocolIdentifier::copyFrom(const core::ProtocolIdentifier& other)
{
    // An identifier of another type has no reason to give, so this one keeps its own.
    if (const auto* same = dynamic_cast<const ProtocolIdentifier*>(&other)) {
        copyFrom(*same);
    }
}

void ProtocolIdentifier::copyFrom(const ProtocolIdentifier& other) { reason = other.reason; }

void markUnanswered(core::Device& device, const core::Status& why)
{
    const auto& identifiers = device.getProtocolIdentifiers();
    if (!identifiers.empty()) {
        // Only the last place is examined. If another identifier was attached after an earlier
        // mark, a new mark is appended behind it.
        if (auto* last = dynamic_cast<ProtocolIdentifier*>(identifiers.back().get())) {
            if (connections::isAccessDenied(why)) {
                last->reason = why;
            }
            return;
        }
    }
    device.addProtocolIdentifier(ProtocolIdentifier(why));
}

// Success stands for "no failure known", the same value a default-constructed identifier holds.
void markUnanswered(core::Device& device) { markUnanswered(device, core::statuses::success()); }

}  // namespace dravo::protocol_identifiers::unanswered
