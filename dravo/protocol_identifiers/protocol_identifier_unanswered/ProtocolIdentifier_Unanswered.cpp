#include "dravo/protocol_identifiers/protocol_identifier_unanswered/ProtocolIdentifier_Unanswered.h"

#include "dravo/core/Logging.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/Device.h"

namespace dravo::protocol_identifiers::unanswered {

ProtocolIdentifier::~ProtocolIdentifier() = default;

core::Status ProtocolIdentifier::identify(core::Device& device)
{
    DRAVO_FUNCTION_TRACE();
    DRAVO_LOG(warning) << "No transport answered " << device.getAttributeString(core::attributes::DevicePath())
                       << "; only the storage stack's identity is known";
    return core::statuses::driveNotIdentified();
}

std::unique_ptr<core::ProtocolIdentifier> ProtocolIdentifier::clone() const
{
    auto copy = std::make_unique<ProtocolIdentifier>();
    copy->copyFrom(*this);
    return copy;
}

void ProtocolIdentifier::copyFrom(const core::ProtocolIdentifier&) {}

void ProtocolIdentifier::copyFrom(const ProtocolIdentifier&) {}

void markUnanswered(core::Device& device)
{
    const auto& identifiers = device.getProtocolIdentifiers();
    if (!identifiers.empty() && dynamic_cast<const ProtocolIdentifier*>(identifiers.back().get()) != nullptr) {
        return;
    }
    device.addProtocolIdentifier(ProtocolIdentifier());
}

}  // namespace dravo::protocol_identifiers::unanswered
