#include "dravo/features/firmware_update/FirmwareActivate.h"

#include "dravo/core/FeatureStatuses.h"
#include "dravo/core/Logging.h"
#include "dravo/core/Strings.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/attributes/FeatureAttributes.h"
#include "dravo/core/device/Device.h"
#include "dravo/features/firmware_update/DriveIdentity.h"
#include "dravo/features/firmware_update/SendFirmware.h"
#include "dravo/features/firmware_update/SendFirmwareFactory.h"

namespace dravo::features::firmware_update {

namespace {

namespace core_attributes = core::attributes;
namespace update_attributes = firmware_update::attributes;

constexpr std::uint8_t DEFAULT_COMMIT_ACTION = 2;

}  // namespace

FirmwareActivate::FirmwareActivate(std::shared_ptr<core::Device> device, const core::AttributeCollection& attributes)
    : Feature(std::move(device), attributes)
{
}

FirmwareActivate::~FirmwareActivate() = default;

void FirmwareActivate::setSendFWObject()
{
    sendFirmware.reset();
    sendFirmware = makeSendFirmwareForDevice(device, attributes);
}

core::Status FirmwareActivate::canRun()
{
    DRAVO_FUNCTION_TRACE();
    const core::Device& drive = *device;
    // A drive that could not be identified is refused as the update refuses it, before the
    // activation looks for a road that would carry its commit.
    const core::Status identity = identityPrecondition(drive);
    core::Status result;
    if (identity != core::statuses::success()) {
        result = identity;
    } else if (drive.getAttributeBoolean(core_attributes::IsCommandPathNVMeQuarnell())) {
        result = statuses::driverNotSupported();
    } else if (drive.getAttributeBoolean(core_attributes::IsCommandPathNVMeMSFT()) &&
               attributes.contains(update_attributes::CommitAction())) {
        result = statuses::commitActionNotAllowed();
    } else if (!drive.getAttributeString(core_attributes::ErrorString()).empty()) {
        result = statuses::disabledLogicalState();
    } else if (drive.getAttributeBoolean(core_attributes::RAID())) {
        result = statuses::raidVolumeNotAllowed();
    } else if (drive.getAttributeBoolean(core_attributes::IsCommandPathNVMeQurx()) &&
               core::strings::isVersionSameOrNewer(drive.getAttributeString(core_attributes::DriverVersion())) &&
               drive.getAttributeBoolean(core_attributes::RAIDMember()) &&
               drive.getAttributeBoolean(core_attributes::MultiComponentDevice())) {
        result = statuses::acceleratedDriveNotSupported();
    } else if (!sendFirmware) {
        result = core::statuses::commandSetNotSupported();
    } else {
        result = sendFirmware->canRun();
    }
    if (result == core::statuses::commandSetNotSupported()) {
        result = withoutFirmwarePath(drive);
    }
    reportStatus(result);
    logStatus(result);
    return result;
}

core::Status FirmwareActivate::activateFirmware()
{
    core::Status result = canRun();
    if (result == core::statuses::success() && !attributes.contains(update_attributes::CommitAction())) {
        result = sendFirmware->setCommitAction(DEFAULT_COMMIT_ACTION);
    }
    if (result == core::statuses::success()) {
        result = sendFirmware->activateFirmware();
    }
    return result;
}

}  // namespace dravo::features::firmware_update
