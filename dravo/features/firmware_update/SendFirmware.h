#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dravo/core/AttributeCollection.h"
#include "dravo/core/Payload.h"
#include "dravo/core/Status.h"
#include "dravo/features/Feature.h"

namespace dravo::core {
class Device;
class System;
}  // namespace dravo::core

namespace dravo::features::firmware_update {

// The protocol-neutral firmware sender: the firmware update and the firmware activation drive
// every protocol through these operations alone, so that their sequences stay the same for ATA,
// NVMe and SCSI. The drive is the feature base's device, shared with the feature that made it.
class SendFirmware : public Feature {
public:
    SendFirmware(std::shared_ptr<core::Device> device, const core::AttributeCollection& attributes,
                 std::shared_ptr<core::System> system);
    ~SendFirmware() override;

    SendFirmware(const SendFirmware&) = delete;
    SendFirmware& operator=(const SendFirmware&) = delete;

    // Sends the image now in firmware. stage counts from 0 and stages is at least 1: a sender
    // scales its progress into the share of the whole update that this image owns.
    virtual core::Status sendFirmware(int stage, int stages) = 0;
    // The sender's own preconditions, checked before any image is looked at.
    virtual core::Status canRun() = 0;
    // 127 where the protocol has no activation of its own.
    virtual core::Status activateFirmware();
    // 127 where the protocol takes no commit action.
    virtual core::Status setCommitAction(std::uint8_t action);
    // Whether this sender can carry the image as it stands (alignment, offsets, slot and action
    // limits of its protocol). The update asks it for every image before the first drive command,
    // so a refusal leaves the drive untouched. Any image passes here.
    virtual core::Status checkImage(const core::Payload& image);
    // After a send that failed: where the drive keeps the image when it took it all the same
    // and starts it only at a later reset, as one sentence for the user (empty when it did not,
    // or when the protocol cannot tell). `imageRevision` is the image's revision when known. A
    // sender may ask the drive again here for what it could not read right after the failure.
    virtual std::string waitingFirmwareNotice(const std::string& imageRevision);
    // What the user must put right on the drive as the sends so far left it, whether they
    // changed it or found it so and left it alone, whatever the update's outcome, as one
    // sentence (empty when nothing).
    virtual std::string driveStateNotice() const;
    // Whether a drive that took the image runs it before it answers the last command, so that
    // the drive identified again shows another revision. A drive that receives an image cut
    // short waits for the rest without a word where its protocol has no way to say so; the new
    // revision is then the only sign that the image took. False here.
    virtual bool runsImageAtOnce() const;
    // Whether the drive gave no verdict on the image just sent, whose send ended with `sent`: the
    // command that completes the image (or the activation after it) got no answer from the drive,
    // so it may have run; or every command succeeded on a drive that runs the image at once, whose
    // commands never say that the image arrived whole. Only the revision read afterwards can tell.
    bool imageVerdictMissing(const core::Status& sent) const;
    // Whether an unchanged revision, read after a send without the drive's verdict, tells that
    // the image did not take. A commit that only stores the image for the next reset leaves the
    // old revision running whether or not it ran; the sender may ask the drive what else can
    // tell (its slot page). True here.
    virtual bool revisionTellsOutcome();

    // The image to send next. The owner assigns it before each sendFirmware; the assignment
    // shares the owner's buffer and the sender only reads it.
    core::Payload firmware;

protected:
    // Set by a send whose last command for the image (or the activation that follows it) failed
    // without the drive's answer; cleared at the start of each send.
    bool lastAnswerLost = false;
};

}  // namespace dravo::features::firmware_update
