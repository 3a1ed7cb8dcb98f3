// What the firmware features may say of a drive whose identity is in doubt.
#pragma once

#include "dravo/core/Status.h"

namespace dravo::core {
class Device;
}

namespace dravo::features::firmware_update {

// The refusal of a drive that its identification did not show to be the maker's: "not a
// Quarnell SSD" when the identification read the drive, or, where it failed, when the storage
// stack's description of the drive names it (an empty card reader); otherwise the failure of its
// identification, for a drive that was not read cannot be told to be another maker's.
core::Status notMakersDrive(const core::Device& device);

// 1006 for a drive whose identification failed, with the advice its failure carries (a drive
// refused for want of rights), or that read neither a serial number nor a firmware revision;
// success when the identification succeeded and named the drive.
core::Status identificationFailure(const core::Device& device);

// What both firmware jobs, the update and the activation, first ask of a drive, so that the two
// give one status for one drive: the refusal of a drive that is not the maker's (notMakersDrive),
// then 1006 for one whose identification failed, since its listed identity is the storage
// stack's and not the drive's. Success when neither, and nothing is sent either way.
core::Status identityPrecondition(const core::Device& device);

// The refusal of a drive that no road able to carry firmware reaches: "Device does not support
// this command set." for a drive whose drivers offer none, and 1006 for one that failed such a
// road while it was found, since the road is there and the drive did not answer on it (a road
// without firmware took its place).
core::Status withoutFirmwarePath(const core::Device& device);

}  // namespace dravo::features::firmware_update
