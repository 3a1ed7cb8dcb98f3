#include "dravo/features/firmware_update/FirmwarePreconditions.h"

#include "dravo/core/FeatureStatuses.h"
#include "dravo/core/Strings.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/attributes/FeatureAttributes.h"
#include "dravo/core/device/Device.h"
#include "dravo/features/firmware_update/DriveIdentity.h"
#include "dravo/features/firmware_update/SendFirmware.h"

namespace dravo::features::firmware_update {

namespace {

namespace core_attributes = core::attributes;
namespace fw_attributes = firmware_update::attributes;

core::Status driveRows(const FirmwareRequest& request)
{
    const core::Device& drive = request.device;
    const bool makersDriver = drive.getAttributeBoolean(core_attributes::IsCommandPathNVMeQuarnell());
    // A RAID volume is refused as one whatever its identification read: a volume answers no
    // identification of a drive, and the user is to pick one of its members.
    if (drive.getAttributeBoolean(core_attributes::RAID())) {
        return statuses::raidVolumeNotAllowed();
    }
    // The identity left by a failed identification is not the drive's: the module would judge
    // the storage stack's padded revision, and a drive that needs the update would pass for
    // current.
    if (const core::Status identity = identityPrecondition(drive); identity != core::statuses::success()) {
        return identity;
    }
    // The maker's NVMe driver commits the image it downloads on its own and has no request for a
    // commit apart from a download.
    if (request.activation && makersDriver) {
        return statuses::driverNotSupported();
    }
    if ((makersDriver || drive.getAttributeBoolean(core_attributes::IsCommandPathNVMeMSFT())) &&
        request.input.contains(fw_attributes::CommitAction())) {
        return statuses::commitActionNotAllowed();
    }
    if (!drive.getAttributeString(core_attributes::ErrorString()).empty()) {
        return statuses::disabledLogicalState();
    }
    // The chipset-RAID driver's firmware requests for members of an accelerated volume are
    // broken up to this version.
    if (drive.getAttributeBoolean(core_attributes::IsCommandPathNVMeQurx()) &&
        core::strings::isVersionSameOrNewer(drive.getAttributeString(core_attributes::DriverVersion())) &&
        drive.getAttributeBoolean(core_attributes::RAIDMember()) &&
        drive.getAttributeBoolean(core_attributes::MultiComponentDevice())) {
        return statuses::acceleratedDriveNotSupported();
    }
    return core::statuses::success();
}

core::Status senderRows(const FirmwareRequest& request)
{
    if (request.sender == nullptr) {
        return core::statuses::commandSetNotSupported();
    }
    core::Status result = request.sender->canRun();
    // The sender judges every image before any is sent, so that a stage it could not carry
    // never leaves the drive with the earlier stages applied.
    if (request.images != nullptr) {
        for (const core::Payload& image : *request.images) {
            if (result != core::statuses::success()) {
                break;
            }
            result = request.sender->checkImage(image);
        }
    }
    return result;
}

}  // namespace

core::Status firmwarePreconditions(const FirmwareRequest& request)
{
    const core::Status success = core::statuses::success();
    core::Status result = driveRows(request);
    if (result == success && request.requestRows) {
        result = request.requestRows();
    }
    if (result == success) {
        result = senderRows(request);
    }
    if (result == core::statuses::commandSetNotSupported()) {
        result = withoutFirmwarePath(request.device);
    }
    return result;
}

}  // namespace dravo::features::firmware_update
