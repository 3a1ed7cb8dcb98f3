#pragma once

#include <memory>

#include "dravo/core/Status.h"
#include "dravo/core/device/ProtocolIdentifier.h"

namespace dravo::protocol_identifiers::unanswered {

void markUnanswered(core::Device& device, const core::Status& why);

// Stands where the identifier of a drive's protocol would be when none of the transports that
// its bus offers answered while it was discovered (a command that failed once is enough). The
// drive then has only what the storage stack reports (a padded revision, vendor and product
// run together), so each identification says that the drive could not be identified, unless
// an identifier attached after this one reads the drive through another transport.
class ProtocolIdentifier : public core::ProtocolIdentifier {
public:
    ProtocolIdentifier() = default;
    // `why`: the failure that left the drive without a transport, when one is known.
    explicit ProtocolIdentifier(core::Status why);
    ~ProtocolIdentifier() override;

    // Always `core::statuses::driveNotIdentified()`, its message followed by the advice to run
    // the program as an administrator when the drive was refused for want of rights; sends
    // nothing and writes nothing.
    core::Status identify(core::Device& device) override;
    std::unique_ptr<core::ProtocolIdentifier> clone() const override;
    void copyFrom(const core::ProtocolIdentifier& other) override;
    virtual void copyFrom(const ProtocolIdentifier& other);

    const core::Status& getReason() const { return reason; }

private:
    friend void markUnanswered(core::Device& device, const core::Status& why);
    core::Status reason = core::statuses::success();
};

// Attaches the identifier to a drive, unless it already stands last: a disk can be found
// without an answer more than once (by the disk finder and by each port that may be its own),
// and a second one in a row would decide nothing new, only repeat the warning. A refusal for
// want of rights is kept over another reason, since it is what the user can mend.
void markUnanswered(core::Device& device);
// The same, with the failure that left the drive without a transport.
void markUnanswered(core::Device& device, const core::Status& why);

}  // namespace dravo::protocol_identifiers::unanswered
