// Sending the images stage by stage, judging each after the drive was identified again, and
// the drive's PPID once every stage took.
#include <memory>
#include <string>

#include "dravo/core/FeatureStatuses.h"
#include "dravo/core/Logging.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/attributes/FeatureAttributes.h"
#include "dravo/core/device/Device.h"
#include "dravo/features/firmware_update/DriveIdentity.h"
#include "dravo/features/firmware_update/FirmwareUpdate.h"
#include "dravo/features/ppid/PPID.h"

namespace dravo::features::firmware_update {

namespace fw_attributes = firmware_update::attributes;

namespace {

// The drive's command paths wait this long for one image's commands: a download and its
// activation take far longer than an ordinary command.
constexpr std::int32_t imageTimeoutSeconds = 20;

// A sender may fail to see its own success (the drive resets before it answers); a revision
// that changed to another of the same shape shows the image took. A revision of another length
// is what an unreadable identity gives, not a new firmware.
bool revisionChanged(const std::string& before, const std::string& after)
{
    return before.size() == after.size() && before != after;
}

}  // namespace

core::Status FirmwareUpdate::updateFirmwareBinaries()
{
    DRAVO_FUNCTION_TRACE();
    const core::Status success = core::statuses::success();
    core::Status result = success;
    sendFirmware->callbackContext = callbackContext;
    sendFirmware->progressCallback = progressCallback;
    sendFirmware->statusCallback = statusCallback;
    sendFirmware->cancelCallback = cancelCallback;
    DRAVO_LOG(info) << "Retrieving firmware data.";

    const auto stages = static_cast<std::int32_t>(binaries.size());
    for (std::int32_t stage = 0; stage < stages; ++stage) {
        reportProgress(static_cast<std::uint8_t>((100 * stage + 5) / stages));
        sendFirmware->firmware = binaries[static_cast<std::size_t>(stage)];
        const std::int32_t savedTimeout = device->getTimeout();
        const std::string revisionBefore = device->getAttributeString(core::attributes::Firmware());
        device->setTimeout(imageTimeoutSeconds);
        result = sendFirmware->sendFirmware(stage, stages);
        device->setTimeout(savedTimeout);
        DRAVO_LOG(info) << "Finished sending data.";
        reportProgress(static_cast<std::uint8_t>((100 * stage + 90) / stages));
        DRAVO_LOG(debug) << "Re-identifying the drive.";
        // Only the last image is sure to bring a new revision (a boot package before it keeps
        // the running one), and where the drive gave no verdict on it only a revision read now
        // says anything: a read that fails leaves the attribute empty rather than stale.
        const bool verdictMissing = stage == stages - 1 && sendFirmware->imageVerdictMissing(result);
        if (verdictMissing) {
            device->setAttributeString(core::attributes::Firmware(), "");
        }
        device->identify();
        reportProgress(static_cast<std::uint8_t>((100 * stage + 93) / stages));
        const std::string revisionAfter = device->getAttributeString(core::attributes::Firmware());
        // A failed identification may leave the storage stack's copy of the old revision; only a
        // revision that changed was read from the drive.
        const bool revisionUnread =
            revisionAfter.empty() ||
            (device->getIdentificationStatus() != success && !revisionChanged(revisionBefore, revisionAfter)) ||
            (!sendFirmware->revisionTellsOutcome() && !revisionChanged(revisionBefore, revisionAfter));
        // The drive answered its identification with the revision it ran before; only then may
        // the user be told that it still runs that one.
        const bool oldRevisionRead = !revisionAfter.empty() && revisionAfter == revisionBefore &&
                                     device->getIdentificationStatus() == success;
        if (verdictMissing && revisionUnread) {
            // Neither the drive's answer nor its revision says whether the image runs: calling
            // it failed sends the user to retry a drive that may have taken it, calling it a
            // success leaves a drive on its old firmware. A commit that only stores the image
            // for the next reset leaves the old revision running either way.
            DRAVO_LOG(error) << (oldRevisionRead ? "The drive gave no verdict on the image and still runs its old revision, "
                                                   "which does not tell whether it stored the image."
                                                 : "The drive gave no verdict on the image and its revision could not be "
                                                   "read again.");
            device->setAttributeString(core::attributes::Firmware(), revisionBefore);
            result = oldRevisionRead ? core::statuses::updateOutcomeUnknownOldRevision()
                                     : core::statuses::updateOutcomeUnknown();
            break;
        }
        // The answer to the image's last command never came (rather than every command
        // succeeding on a drive that runs the image at once).
        const bool answerLost = verdictMissing && result != success;
        if (verdictMissing && result == success && revisionAfter == revisionBefore) {
            DRAVO_LOG(error) << "The drive took every chunk but still runs " << revisionAfter
                             << ": it did not take the image.";
            result = statuses::firmwareUpdateFailed();
        }

        if (result == statuses::noResetSystemLimitations()) {
            result = core::Status(0, 0, "Firmware update successful. Please reboot to apply update.");
            DRAVO_LOG(info) << "No reset performed on drive. Firmware update commands successful.";
            break;
        }
        const bool took = result == success || revisionChanged(revisionBefore, revisionAfter);
        if (!took) {
            // The module names the revision its last image brings; a file or payload of the
            // caller's says nothing of its own.
            const bool revisionKnown = mode == Modules && mappingAttributes && stage + 1 == stages;
            const std::string imageRevision =
                revisionKnown ? mappingAttributes->getString(fw_attributes::Destination()) : std::string();
            // The code says the update failed; a drive that holds the image for its next reset
            // must still be told apart from one that kept nothing, or the user retries or
            // returns a drive that is about to change.
            const std::string notice = sendFirmware->waitingFirmwareNotice(imageRevision);
            // Without the drive's answer an unchanged revision shows the image refused only when
            // the image would have brought another one: a boot package keeps the running
            // revision, and so does an image of that same revision, so the caller's own file
            // leaves the outcome open unless the drive says what waits for its next reset.
            if (answerLost && notice.empty() && revisionAfter == revisionBefore &&
                (imageRevision.empty() || imageRevision == revisionAfter)) {
                DRAVO_LOG(error) << "The drive gave no verdict on the image and still runs " << revisionAfter
                                 << ", which does not tell whether it took the image.";
                result = core::statuses::updateOutcomeUnknownOldRevision();
                break;
            }
            DRAVO_LOG(error) << "Failed to update the firmware.";
            if (device->getAttributeBoolean(core::attributes::SecurityEnabled())) {
                result = core::Status(10, 15,
                                      "The firmware cannot be updated on the selected drive because ATA security is "
                                      "enabled. Consider turning off ATA security before updating the firmware with "
                                      "the tool.");
            } else if (result != statuses::nvmeResetFailed()) {
                result = statuses::firmwareUpdateFailed();
            }
            if (!notice.empty()) {
                result.setMessage(result.getMessage() + " " + notice);
            }
            break;
        }
        reportProgress(static_cast<std::uint8_t>((100 * stage + 100) / stages));
        result = core::Status(0, 0, "Firmware updated successfully. Please reboot the system.");
    }

    if (binaries.empty()) {
        DRAVO_LOG(error) << "Failed to get the firmware data.";
        result = statuses::failedReadingFile();
    }
    if (result == success) {
        const core::Status ppidOutcome = applyPpid();
        if (ppidOutcome != success) {
            result = ppidOutcome;
        }
    }
    reportProgress(100);
    return result;
}

// The module (or the request) knows the tail of the PPID the drive should carry after the
// update; the head stays the drive's own.
core::Status FirmwareUpdate::applyPpid()
{
    const bool fromMapping = mappingAttributes->contains(fw_attributes::PPID());
    if (!fromMapping && !attributes.contains(fw_attributes::PPID())) {
        return core::statuses::success();
    }
    const core::Status success = core::statuses::success();
    core::Status result = success;
    const std::string wanted = fromMapping ? mappingAttributes->getString(fw_attributes::PPID())
                                           : attributes.getString(fw_attributes::PPID());
    ppid::PPID feature(device);
    feature.setPPIDObject();
    std::string drivePpid;
    core::Status kept = feature.getPPID(drivePpid);
    DRAVO_LOG(info) << "PPID from device = " << drivePpid;
    DRAVO_LOG(info) << "PPID from mapping = " << wanted;
    if (kept == success && drivePpid.size() >= wanted.size()) {
        drivePpid.replace(drivePpid.size() - wanted.size(), wanted.size(), wanted);
        kept = feature.setPPID(drivePpid);
    }
    if (kept != success) {
        result = core::Status(10, 170, "Failed to set PPID.");
    }
    return result;
}

core::Status FirmwareUpdate::getUpdateStatus() const
{
    DRAVO_FUNCTION_TRACE();
    const std::uint64_t mapped = mappingAttributes ? mappingAttributes->getUInt64(fw_attributes::Status()) : 0;
    const bool noModule =
        mappingAttributes && attributes.getString(fw_attributes::FirmwareFile()).empty() && mapped == 71;
    if (noModule) {
        return statuses::noFirmwareModuleFound();
    }
    // The module judged the identity that a failed identification left, not the drive's; and
    // without a judgement the drive is not current either.
    if (const core::Status failure = identificationFailure(*device); failure != core::statuses::success()) {
        return failure;
    }
    if (!mappingAttributes) {
        return statuses::firmwareIsCurrent();
    }
    switch (mapped) {
    case 65: return statuses::firmwareUpdateAvailable();
    case 67: return statuses::preProductionFirmware();
    case 66: return statuses::unsupportedFirmware();
    case 68: return statuses::contactSupport();
    case 69: return statuses::updateNotPossibleInOs();
    case 70: return statuses::noKnownUpdate();
    default: break;
    }
    return statuses::firmwareIsCurrent();
}

}  // namespace dravo::features::firmware_update
