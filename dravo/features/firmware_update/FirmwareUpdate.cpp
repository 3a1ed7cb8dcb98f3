/*
 * Decides whether a drive's firmware update may start, and wraps the sending of its images. The
 * constructor picks the protocol sender first and then calls initialize. canRun passes the sender,
 * the images and a callback for the request's own checks to firmwarePreconditions, and
 * updateFirmware sends nothing unless canRun returned success. The checks read the shared members
 * mode, binaries and mappingAttributes; the last is dereferenced without a null check, so it must
 * be set before canRun.
 */
#include "dravo/features/firmware_update/FirmwareUpdate.h"

#include <string>
#include <utility>

#include "dravo/core/DriverVersionThreshold.h"
#include "dravo/core/FeatureStatuses.h"
#include "dravo/core/Logging.h"
#include "dravo/core/Strings.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/attributes/FeatureAttributes.h"
#include "dravo/core/device/Device.h"
#include "dravo/core/device/System.win.h"
#include "dravo/features/firmware_update/FirmwarePreconditions.h"
#include "dravo/features/firmware_update/FirmwareUpdateConstants.h"
#include "dravo/features/firmware_update/SendFirmwareFactory.h"

namespace dravo::features::firmware_update {

namespace core_attributes = core::attributes;
namespace fw_attributes = firmware_update::attributes;

FirmwareUpdate::FirmwareUpdate(std::shared_ptr<core::Device> device, const core::AttributeCollection& attributes)
    : Feature(std::move(device), attributes, nullptr)
{
    DRAVO_FUNCTION_TRACE();
    setSendFWObject();
    initialize();
}

// Images and mapping go before the sender and the drive that the sender shares.
FirmwareUpdate::~FirmwareUpdate()
{
    binaries.clear();
    mappingAttributes.reset();
    sendFirmware.reset();
    device.reset();
}

// Drops this object's hold on the old sender before asking for a new one. The result is null for a
// drive that speaks none of the known command sets, which is why updateFirmware tests sendFirmware
// before using it.
void FirmwareUpdate::setSendFWObject()
{
    DRAVO_FUNCTION_TRACE();
    sendFirmware.reset();
    sendFirmware = makeSendFirmwareForDevice(device, attributes);
}

// The first bad image decides the status. The limit is inclusive: 10485760 bytes pass and one more
// is refused. No images at all counts as success, so callers must judge an empty list themselves.
core::Status FirmwareUpdate::checkImages() const
{
    for (const core::Payload& image : binaries) {
        if (image.size() == 0) {
            return statuses::failedToLoadFirmware();
        }
        if (image.size() > MAX_FIRMWARE_IMAGE_BYTES) {
            return statuses::firmwareBinaryTooLarge();
        }
    }
    return core::statuses::success();
}

core::Status FirmwareUpdate::canRun()
{
    DRAVO_FUNCTION_TRACE();
    if (device->getAttributeBoolean(core_attributes::IsCommandPathNVMeQurx())) {
        const std::string driverVersion = device->getAttributeString(core_attributes::DriverVersion());
        DRAVO_LOG(info) << "Qurx version: " << driverVersion;
        DRAVO_LOG(info) << "Qurx threshold version: " << DRIVER_VERSION_THRESHOLD;
        DRAVO_LOG(info) << "Is version lower than threshold: "
                        << (core::strings::isVersionSameOrNewer(driverVersion) ? 1 : 0);
    }
    FirmwareRequest request{*device, attributes};
    // The request borrows the sender and the images by raw pointer and its callback captures this,
    // so it must not be kept beyond this call.
    request.sender = sendFirmware.get();
    request.images = &binaries;
    request.requestRows = [this] { return requestPreconditions(); };
    const core::Status result = firmwarePreconditions(request);
    reportStatus(result);
    logStatus(result);
    return result;
}

core::Status FirmwareUpdate::requestPreconditions() const
{
    const core::Status success = core::statuses::success();
    const std::int32_t mappingStatus = mappingAttributes->getInt32(fw_attributes::Status());
    // Presence alone counts here, whatever the values: such a request may go on without any image
    // when the mapping status is 71.
    const bool activationOnly =
        attributes.contains(fw_attributes::CommitAction()) || attributes.contains(fw_attributes::FirmwareSlot());
    // These refusals come before any look at the images, so status 64 stops even a request with a
    // good image. A value without a case, such as 71, falls through to the checks below.
    switch (mappingStatus) {
    case 64: return statuses::firmwareIsCurrent();
    case 66: return statuses::unsupportedFirmware();
    case 67: return statuses::preProductionFirmware();
    case 68: return statuses::contactSupport();
    case 69: return statuses::updateNotPossibleInOs();
    case 70: return statuses::noKnownUpdate();
    default: break;
    }
    if (mode == FirmwareFile && binaries.empty() && !imageFileTooLarge) {
        return statuses::failedToLoadFirmware();
    }
    // The order protects front(): an empty list gets here only with imageFileTooLarge set, and
    // that flag short-circuits the test.
    if (mode == FirmwareFile && (imageFileTooLarge || binaries.front().size() > MAX_FIRMWARE_IMAGE_BYTES)) {
        return statuses::firmwareBinaryTooLarge();
    }
    // Whatever the source, an image that did not arrive whole or is larger than any drive takes
    // must stop the update before the first stage is sent.
    if (const core::Status images = checkImages(); images != success) {
        return images;
    }
    if (binaries.empty() && mappingStatus == 71 && !activationOnly) {
        return statuses::noFirmwareModuleFound();
    }
    if (binaries.size() >= 2 && attributes.getBoolean(fw_attributes::NoReset())) {
        return core::Status(10, 273, "Reset cannot be skipped when doing a multistage firmware update.");
    }
    return success;
}

core::Status FirmwareUpdate::updateFirmware()
{
    DRAVO_FUNCTION_TRACE();
    const core::Status success = core::statuses::success();
    core::Status result = canRun();
    if (result == success) {
        if (attributes.contains(fw_attributes::AllowPowerTransitions())) {
            result = updateFirmwareBinaries();
        } else {
            // Lives to the end of this block, so the system is held awake through every stage and
            // released before the messages are put together.
            core::KeepSystemAwake awake;
            result = updateFirmwareBinaries();
        }
    }
    if (result == success && mappingAttributes->contains(fw_attributes::CustomMessage())) {
        result.setMessage(mappingAttributes->getString(fw_attributes::CustomMessage()));
    }
    // Added after the custom message, which would otherwise overwrite it, and on failures too:
    // "Done." becomes "Done." followed by a space and the notice.
    const std::string driveState = sendFirmware ? sendFirmware->driveStateNotice() : std::string();
    if (!driveState.empty()) {
        result.setMessage(result.getMessage() + " " + driveState);
    }
    reportStatus(result);
    return result;
}

}  // namespace dravo::features::firmware_update
