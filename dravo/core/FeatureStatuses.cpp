/*
 * Builds the shared outcomes of the drive features as Status values that pair one common category
 * with a code and a user-readable text. A macro turns each table row into a function, and each
 * call returns a new Status by value, so callers share no mutable state. Most texts are plain
 * literals; the support messages are put together at call time from a lead sentence and the
 * support address.
 */
#include "dravo/core/FeatureStatuses.h"
#include "dravo/core/StatusCategories.h"

#include <string>

namespace dravo::features::statuses {

// A const at namespace scope would be private to this file; the extern declaration in the included
// header gives it external linkage. Being a constant-initialized pointer, it is ready even if a
// status is built during another file's static initialization.
const char* const supportWebsite = "https://www.orvik.com/support/ssd";

namespace {

// Shared by every row below, so that a row differs from the others just in code and text.
constexpr int32_t featureCategory = core::categories::FEATURE;

// The lead must not be null and has to bring its own trailing space, since nothing is put between
// it and "Please". An empty lead gives a message that starts directly at "Please", as code 68 uses
// it.
std::string supportMessage(const char* lead) {
    // The first operand has to be a std::string, because two character pointers cannot be added.
    // The closing full stop follows the address without a space, so code that extracts the address
    // from the message must drop it.
    return std::string(lead) + "Please contact Orvik Customer Support for further assistance at the following website: " +
           supportWebsite + ".";
}

}  // namespace

// The row for code 5 becomes Status noDeviceSelected() { return Status(featureCategory, 5, "No
// device selected."); }. The text is an expression evaluated on each call, which is why a
// supportMessage call fits there as well as a literal. Each name must match a declaration in the
// header: a declared function without a row shows up as a link error once something calls it.
#define DRAVO_FEATURE_STATUS(name, code, text) \
    Status name() { return Status(featureCategory, code, text); }

// Rows run in ascending order of code and no code occurs twice. A gap need not be a free number,
// as single features build further outcomes of their own. Adjacent literals in a row join into one
// argument with nothing added, so each piece but the last ends in a space. Codes 64 and 65 report
// what was found about the firmware rather than a failure, yet are built like the rest.
DRAVO_FEATURE_STATUS(notQuarnellSsd, 1, "Drive is not a Quarnell SSD.")
DRAVO_FEATURE_STATUS(disabledLogicalState, 2, "Selected drive is in a disable logical state.")
DRAVO_FEATURE_STATUS(featureNotSupportedByDrive, 3, "The selected drive does not support this feature.")
DRAVO_FEATURE_STATUS(invalidLogId, 4, "Invalid log ID given.")
DRAVO_FEATURE_STATUS(noDeviceSelected, 5, "No device selected.")
DRAVO_FEATURE_STATUS(multipleDevicesSelected, 6, "Multiple devices selected.")
DRAVO_FEATURE_STATUS(raidVolumeNotAllowed, 11,
                     "This feature cannot run on a RAID volume. Select a specific RAID member to run this feature.")
DRAVO_FEATURE_STATUS(raidMemberNotAllowed, 12, "This feature cannot run on a RAID member.")
DRAVO_FEATURE_STATUS(invalidFeatureId, 17, "Invalid feature ID given.")
DRAVO_FEATURE_STATUS(invalidPowerMode, 18, "Invalid power mode given. Valid modes are 0 1 and 2.")
DRAVO_FEATURE_STATUS(failedToRetrieveData, 33, "Failed to retrieve data from selected device.")
DRAVO_FEATURE_STATUS(featureNotSupported, 34, "Feature is not supported.")
DRAVO_FEATURE_STATUS(invalidProperty, 36, "Invalid property specified.")
DRAVO_FEATURE_STATUS(noPropertiesSpecified, 38, "No properties specified for this feature.")
DRAVO_FEATURE_STATUS(failedToLoadFirmware, 52, "Failed to load firmware.")
DRAVO_FEATURE_STATUS(firmwareUpdateFailed, 53, "Firmware update failed.")
DRAVO_FEATURE_STATUS(failedReadingFile, 54, "Failed reading a file necessary for the feature.")
DRAVO_FEATURE_STATUS(firmwareIsCurrent, 64, "The selected drive contains current firmware as of this tool release.")
DRAVO_FEATURE_STATUS(firmwareUpdateAvailable, 65,
                     "Firmware update available for the selected Orvik SSD as of this tool release.")
DRAVO_FEATURE_STATUS(unsupportedFirmware, 66, supportMessage("Your Orvik SSD has unsupported firmware. "))
DRAVO_FEATURE_STATUS(preProductionFirmware, 67, supportMessage("Your Orvik SSD has pre-production firmware. "))
DRAVO_FEATURE_STATUS(contactSupport, 68, supportMessage(""))
DRAVO_FEATURE_STATUS(updateNotPossibleInOs, 69,
                     "The firmware update process cannot be completed in Windows or Linux for this firmware. Please "
                     "use the Orvik DAV Uzirovid Uradid Iviz.")
DRAVO_FEATURE_STATUS(noKnownUpdate, 70,
                     "No known update for SSD. If an update is expected, please contact your SSD Vendor "
                     "representative about firmware update for this drive.")
DRAVO_FEATURE_STATUS(noFirmwareModuleFound, 71, "No firmware module found.")
DRAVO_FEATURE_STATUS(noNamespaceIdGiven, 76, "No namespace ID given.")
DRAVO_FEATURE_STATUS(driveHasPartition, 94, "Selected Drive contains a partition. Remove all partitions to proceed.")
DRAVO_FEATURE_STATUS(featureNotImplemented, 127, "Feature is not implemented.")
DRAVO_FEATURE_STATUS(driverNotSupported, 165, "This feature cannot be run with the current driver.")
DRAVO_FEATURE_STATUS(failedToWriteFile, 168, "Failed to write to file.")
DRAVO_FEATURE_STATUS(invalidPpid, 169, "Invalid PPID. Max size is 24 characters")
DRAVO_FEATURE_STATUS(invalidCommitAction, 174, "Invalid firmware commit action value.")
DRAVO_FEATURE_STATUS(invalidFirmwareSlot, 175, "Invalid firmware slot value.")
DRAVO_FEATURE_STATUS(nvmeResetFailed, 176, "NVMe Reset Failed.")
DRAVO_FEATURE_STATUS(failedToRetrieveAggregateData, 203, "Failed to retrieve Aggregate Data.")
DRAVO_FEATURE_STATUS(noResetSystemLimitations, 211, "No reset applied due to system limitations.")
DRAVO_FEATURE_STATUS(firmwareBinaryTooLarge, 223, "Provided firmware binary is too large.")
DRAVO_FEATURE_STATUS(acceleratedDriveNotSupported, 236,
                     "Cannot perform firmware update on Plexivar accelerated drive. Please disable Plexivar "
                     "acceleration to enable update.")
DRAVO_FEATURE_STATUS(maxAddressNotSupported, 237,
                     "Max address command not supported on this drive, use namespace management instead.")
DRAVO_FEATURE_STATUS(lbaResizeTooLarge, 243, "Requested LBA resize larger than maximum size of drive.")
DRAVO_FEATURE_STATUS(ocpNotSupported, 254,
                     "Open Compute Project NVMe Cloud SSD Specification not supported on this drive.")
DRAVO_FEATURE_STATUS(commitActionNotAllowed, 272, "Cannot directly specify commit action on this driver.")

#undef DRAVO_FEATURE_STATUS

}  // namespace dravo::features::statuses
