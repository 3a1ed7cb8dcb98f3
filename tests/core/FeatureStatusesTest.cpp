/*
 * Pins the numeric code, category and text of the statuses that drive features report. One table
 * pairs each builder function with its expected values, and a loop calls the builder and compares.
 * A second test covers how statuses relate: they are told apart from core statuses with the same
 * code, and changing the message of one result leaves others alone.
 */
#include "dravo/core/FeatureStatuses.h"

#include <gtest/gtest.h>

#include <string>

namespace feature_statuses_test_file {

namespace statuses = dravo::features::statuses;
using dravo::core::Status;

TEST(FeatureStatuses, EveryBuilderHasItsCodeAndMessage) {
    // Built from the constant rather than a literal, so a new address needs no change here; the
    // closing full stop is part of the message.
    const std::string support = std::string(statuses::supportWebsite) + ".";
    // The sentence shared by codes 66, 67 and 68. The first two put a firmware sentence in front
    // of it, and 68 consists of it alone, each time followed by the address.
    const std::string contact = "Please contact Orvik Customer Support for further assistance at the following website: ";
    struct Row {
        // A plain function pointer, so the table holds the builders themselves and the status is
        // made in the loop, after SCOPED_TRACE has named the row.
        Status (*build)();
        int code;
        std::string message;
    };
    // The codes are literals with gaps between them, so inserting or reordering builders must not
    // renumber any listed here: 6 is followed by 11, and 254 by 272. Texts are compared whole,
    // including punctuation; the message for 169, for example, has no final full stop. A builder
    // that is not added to this table is not checked by the loop.
    const Row rows[] = {
        {statuses::notQuarnellSsd, 1, "Drive is not a Quarnell SSD."},
        {statuses::disabledLogicalState, 2, "Selected drive is in a disable logical state."},
        {statuses::featureNotSupportedByDrive, 3, "The selected drive does not support this feature."},
        {statuses::invalidLogId, 4, "Invalid log ID given."},
        {statuses::noDeviceSelected, 5, "No device selected."},
        {statuses::multipleDevicesSelected, 6, "Multiple devices selected."},
        {statuses::raidVolumeNotAllowed, 11,
         "This feature cannot run on a RAID volume. Select a specific RAID member to run this feature."},
        {statuses::raidMemberNotAllowed, 12, "This feature cannot run on a RAID member."},
        {statuses::invalidFeatureId, 17, "Invalid feature ID given."},
        {statuses::invalidPowerMode, 18, "Invalid power mode given. Valid modes are 0 1 and 2."},
        {statuses::failedToRetrieveData, 33, "Failed to retrieve data from selected device."},
        {statuses::featureNotSupported, 34, "Feature is not supported."},
        {statuses::invalidProperty, 36, "Invalid property specified."},
        {statuses::noPropertiesSpecified, 38, "No properties specified for this feature."},
        {statuses::failedToLoadFirmware, 52, "Failed to load firmware."},
        {statuses::firmwareUpdateFailed, 53, "Firmware update failed."},
        {statuses::failedReadingFile, 54, "Failed reading a file necessary for the feature."},
        {statuses::firmwareIsCurrent, 64, "The selected drive contains current firmware as of this tool release."},
        {statuses::firmwareUpdateAvailable, 65,
         "Firmware update available for the selected Orvik SSD as of this tool release."},
        {statuses::unsupportedFirmware, 66, "Your Orvik SSD has unsupported firmware. " + contact + support},
        {statuses::preProductionFirmware, 67, "Your Orvik SSD has pre-production firmware. " + contact + support},
        {statuses::contactSupport, 68, contact + support},
        {statuses::updateNotPossibleInOs, 69,
         "The firmware update process cannot be completed in Windows or Linux for this firmware. Please use the "
         "Orvik DAV Uzirovid Uradid Iviz."},
        {statuses::noKnownUpdate, 70,
         "No known update for SSD. If an update is expected, please contact your SSD Vendor representative about "
         "firmware update for this drive."},
        {statuses::noFirmwareModuleFound, 71, "No firmware module found."},
        {statuses::noNamespaceIdGiven, 76, "No namespace ID given."},
        {statuses::driveHasPartition, 94, "Selected Drive contains a partition. Remove all partitions to proceed."},
        {statuses::featureNotImplemented, 127, "Feature is not implemented."},
        {statuses::driverNotSupported, 165, "This feature cannot be run with the current driver."},
        {statuses::failedToWriteFile, 168, "Failed to write to file."},
        {statuses::invalidPpid, 169, "Invalid PPID. Max size is 24 characters"},
        {statuses::nvmeResetFailed, 176, "NVMe Reset Failed."},
        {statuses::failedToRetrieveAggregateData, 203, "Failed to retrieve Aggregate Data."},
        {statuses::noResetSystemLimitations, 211, "No reset applied due to system limitations."},
        {statuses::acceleratedDriveNotSupported, 236,
         "Cannot perform firmware update on Plexivar accelerated drive. Please disable Plexivar acceleration to "
         "enable update."},
        {statuses::maxAddressNotSupported, 237,
         "Max address command not supported on this drive, use namespace management instead."},
        {statuses::lbaResizeTooLarge, 243, "Requested LBA resize larger than maximum size of drive."},
        {statuses::ocpNotSupported, 254, "Open Compute Project NVMe Cloud SSD Specification not supported on this drive."},
        {statuses::commitActionNotAllowed, 272, "Cannot directly specify commit action on this driver."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.message);
        Status status = row.build();
        // The listed statuses share category 10, so the code is what separates them from one
        // another.
        EXPECT_EQ(status.category, 10);
        EXPECT_EQ(status.code, row.code);
        EXPECT_EQ(status.getMessage(), row.message);
    }
}

TEST(FeatureStatuses, DistinctFromCoreAndIndependentValues) {
    // Both have code 1, as the next line confirms, and the message does not count in a comparison,
    // as the last check shows. The category has to keep them apart, so comparing codes alone would
    // confuse the two.
    EXPECT_NE(statuses::notQuarnellSsd(), dravo::core::statuses::notRun());
    EXPECT_EQ(statuses::notQuarnellSsd().code, dravo::core::statuses::notRun().code);
    Status first = statuses::firmwareUpdateFailed();
    // Built before the message of the first is changed, so that a text shared between two results
    // would be noticed.
    Status second = statuses::firmwareUpdateFailed();
    // Replaces the general text with details of one run, leaving code and category as they were.
    first.setMessage("chunk 12 of 40: aborted");
    EXPECT_EQ(second.getMessage(), "Firmware update failed.");
    // A builder called after the change must still give its standard text; a status kept inside
    // the function and handed out by reference would fail here.
    EXPECT_EQ(statuses::firmwareUpdateFailed().getMessage(), "Firmware update failed.");
    // The messages now differ, yet the two are equal, so code can test for a kind of failure even
    // after details have been written into the message.
    EXPECT_EQ(first, second);
}

}  // namespace feature_statuses_test_file
