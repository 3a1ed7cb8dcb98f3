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
#include "dravo/features/firmware_update/DriveIdentity.h"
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

void FirmwareUpdate::setSendFWObject()
{
    DRAVO_FUNCTION_TRACE();
    sendFirmware.reset();
    sendFirmware = makeSendFirmwareForDevice(device, attributes);
}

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
    const core::Status success = core::statuses::success();
    core::Status result = success;
    const bool qurxPath = device->getAttributeBoolean(core_attributes::IsCommandPathNVMeQurx());
    const std::string driverVersion = device->getAttributeString(core_attributes::DriverVersion());
    // The chipset-RAID driver's firmware download of member drives is broken up to this version.
    const bool oldQurxDriver = core::strings::isVersionSameOrNewer(driverVersion);
    if (qurxPath) {
        DRAVO_LOG(info) << "Qurx version: " << driverVersion;
        DRAVO_LOG(info) << "Qurx threshold version: " << DRIVER_VERSION_THRESHOLD;
        DRAVO_LOG(info) << "Is version lower than threshold: " << (oldQurxDriver ? 1 : 0);
    }
    const std::int32_t mappingStatus = mappingAttributes->getInt32(fw_attributes::Status());
    const bool activationOnly =
        attributes.contains(fw_attributes::CommitAction()) || attributes.contains(fw_attributes::FirmwareSlot());

    if (device->getAttributeBoolean(core_attributes::RAID())) {
        result = statuses::raidVolumeNotAllowed();
    } else if (const core::Status identity = identityPrecondition(*device); identity != success) {
        // The identity left by a failed identification is not the drive's: the module would
        // judge the storage stack's padded revision, and a drive that needs the update would
        // pass for current.
        result = identity;
    } else if ((device->getAttributeBoolean(core_attributes::IsCommandPathNVMeMSFT()) ||
                device->getAttributeBoolean(core_attributes::IsCommandPathNVMeQuarnell())) &&
               attributes.contains(fw_attributes::CommitAction())) {
        result = statuses::commitActionNotAllowed();
    } else if (!device->getAttributeString(core_attributes::ErrorString()).empty()) {
        result = statuses::disabledLogicalState();
    } else if (mappingStatus == 64 || mappingStatus == 67 || mappingStatus == 66 || mappingStatus == 68 ||
               mappingStatus == 69 || mappingStatus == 70) {
        switch (mappingStatus) {
        case 64: result = statuses::firmwareIsCurrent(); break;
        case 66: result = statuses::unsupportedFirmware(); break;
        case 67: result = statuses::preProductionFirmware(); break;
        case 68: result = statuses::contactSupport(); break;
        case 69: result = statuses::updateNotPossibleInOs(); break;
        default: result = statuses::noKnownUpdate(); break;
        }
    } else if (mode == FirmwareFile && binaries.empty() && !imageFileTooLarge) {
        result = statuses::failedToLoadFirmware();
    } else if (mode == FirmwareFile && (imageFileTooLarge || binaries.front().size() > MAX_FIRMWARE_IMAGE_BYTES)) {
        result = statuses::firmwareBinaryTooLarge();
    } else if (checkImages() != success) {
        // Whatever the source, an image that did not arrive whole or is larger than any drive
        // takes must stop the update before the first stage is sent.
        result = checkImages();
    } else if (binaries.empty() && mappingStatus == 71 && !activationOnly) {
        result = statuses::noFirmwareModuleFound();
    } else if (qurxPath && oldQurxDriver && device->getAttributeBoolean(core_attributes::RAIDMember()) &&
               device->getAttributeBoolean(core_attributes::MultiComponentDevice())) {
        result = statuses::acceleratedDriveNotSupported();
    } else if (binaries.size() >= 2 && attributes.getBoolean(fw_attributes::NoReset())) {
        result = core::Status(10, 273, "Reset cannot be skipped when doing a multistage firmware update.");
    } else if (sendFirmware) {
        result = sendFirmware->canRun();
        // The sender judges every image before any is sent, so that a stage it could not carry
        // never leaves the drive with the earlier stages applied.
        for (std::size_t i = 0; result == success && i < binaries.size(); ++i) {
            result = sendFirmware->checkImage(binaries[i]);
        }
    } else {
        result = core::statuses::commandSetNotSupported();
    }
    if (result == core::statuses::commandSetNotSupported()) {
        result = withoutFirmwarePath(*device);
    }

    reportStatus(result);
    logStatus(result);
    return result;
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
            core::KeepSystemAwake awake;
            result = updateFirmwareBinaries();
        }
    }
    if (result == success && mappingAttributes->contains(fw_attributes::CustomMessage())) {
        result.setMessage(mappingAttributes->getString(fw_attributes::CustomMessage()));
    }
    const std::string leftChanged = sendFirmware ? sendFirmware->driveLeftChangedNotice() : std::string();
    if (!leftChanged.empty()) {
        result.setMessage(result.getMessage() + " " + leftChanged);
    }
    reportStatus(result);
    return result;
}

}  // namespace dravo::features::firmware_update
