#pragma once

#include "dravo/core/Status.h"

// The common outcomes of the drive features, their jobs and the tool feature (category 10).
// Outcomes that only one feature reports are built by that feature.
namespace dravo::features::statuses {

// The customer-support address that the support messages (codes 66 to 68) point the user to.
extern const char* const supportWebsite;

using dravo::core::Status;

Status notQuarnellSsd();
Status disabledLogicalState();
Status featureNotSupportedByDrive();
Status invalidLogId();
Status noDeviceSelected();
Status multipleDevicesSelected();
Status raidVolumeNotAllowed();
Status raidMemberNotAllowed();
Status invalidFeatureId();
Status invalidPowerMode();
Status failedToRetrieveData();
Status featureNotSupported();
Status invalidProperty();
Status noPropertiesSpecified();
Status failedToLoadFirmware();
Status firmwareUpdateFailed();
Status failedReadingFile();
Status firmwareIsCurrent();
Status firmwareUpdateAvailable();
Status unsupportedFirmware();
Status preProductionFirmware();
Status contactSupport();
Status updateNotPossibleInOs();
Status noKnownUpdate();
Status noFirmwareModuleFound();
Status noNamespaceIdGiven();
Status driveHasPartition();
Status featureNotImplemented();
Status driverNotSupported();
Status failedToWriteFile();
Status invalidPpid();
Status invalidCommitAction();
Status invalidFirmwareSlot();
Status nvmeResetFailed();
Status failedToRetrieveAggregateData();
Status noResetSystemLimitations();
Status firmwareBinaryTooLarge();
Status acceleratedDriveNotSupported();
Status maxAddressNotSupported();
Status lbaResizeTooLarge();
Status ocpNotSupported();
Status commitActionNotAllowed();

}  // namespace dravo::features::statuses
