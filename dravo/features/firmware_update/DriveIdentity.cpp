#include "dravo/features/firmware_update/DriveIdentity.h"

#include "dravo/core/FeatureStatuses.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/Device.h"

namespace dravo::features::firmware_update {

core::Status identificationFailure(const core::Device& device)
{
    const core::Status& outcome = device.getIdentificationStatus();
    if (outcome == core::statuses::success()) {
        // A road that reads no identity of its own (registers alone) succeeds without one; the
        // module would judge an empty revision, and the drive would pass for current.
        const bool unnamed = device.getAttributeString(core::attributes::SerialNumber()).empty() &&
                             device.getAttributeString(core::attributes::Firmware()).empty();
        return unnamed ? core::statuses::driveNotIdentified() : outcome;
    }
    // Another failure (a transfer cut short, an error of the system) is the drive's all the
    // same: what the user is told is that it could not be identified.
    return outcome == core::statuses::driveNotIdentified() ? outcome : core::statuses::driveNotIdentified();
}

core::Status notMakersDrive(const core::Device& device)
{
    const core::Status failure = identificationFailure(device);
    // A model is what the storage stack or the drive itself named; with none, nothing says whose
    // drive it is.
    if (failure == core::statuses::success() ||
        !device.getAttributeString(core::attributes::ModelNumber()).empty()) {
        return statuses::notQuarnellSsd();
    }
    return failure;
}

core::Status identityPrecondition(const core::Device& device)
{
    if (!device.getAttributeBoolean(core::attributes::Quarnell())) {
        return notMakersDrive(device);
    }
    return identificationFailure(device);
}

core::Status withoutFirmwarePath(const core::Device& device)
{
    return device.getAttributeBoolean(core::attributes::FirmwarePathFailed()) ? core::statuses::driveNotIdentified()
                                                                              : core::statuses::commandSetNotSupported();
}

}  // namespace dravo::features::firmware_update
