#pragma once

#include <cstdint>

#include "dravo/core/Status.h"

// What a failed request says about the thing it asked: the one reading of every status a
// finder, a path's test or a sender meets, so that a device the scan could not read is never
// taken for one that is not there.
namespace dravo::core::failures {

enum class Kind {
    // Not a failure.
    none,
    // Nothing of that kind is here: no more items, no such file, path or device, a driver that
    // does not know the request (invalid function, not supported, invalid parameter), a CSMI
    // driver, miniport driver or the adapter library saying it does not take the request.
    nothingHere,
    // The driver refused the request: the program lacks the rights, or the driver turned a
    // firmware request away. The device is there all the same.
    refused,
    // The request failed: the device did not answer, timed out, was not ready, left the bus, the
    // system had no resources, the driver or library reported a failure, and every code not
    // named above. What it asked stays unknown.
    failed,
};

Kind classify(const Status& status);

// The status categories of the codes that classify reads (the other categories are the drive's
// or a driver's own verdicts and always count as failed requests).
inline constexpr std::int32_t WINDOWS_ERROR = 1;
inline constexpr std::int32_t CSMI_RETURN_CODE = 2;
inline constexpr std::int32_t MINIPORT_RETURN_CODE = 3;
inline constexpr std::int32_t LSI_RETURN_CODE = 6;
inline constexpr std::int32_t NVME_STATUS_FIRST = 22;
inline constexpr std::int32_t NVME_STATUS_LAST = 25;

// Whether the status is the drive's own answer to the request: success, the error its ATA
// registers or SCSI sense data report, a completion whose status fields name an error (core code
// 25), or an NVMe completion's status type (categories 22 to 25). Anything else (a
// transport that failed, a timeout, a driver that failed, a drive that left) leaves open
// whether the drive ran the command.
bool isDrivesAnswer(const Status& status);

// A configuration-manager result as the Windows error it stands for (category 1), so that it is
// classified and told like any other failed call.
Status configurationManagerError(std::uint32_t configRet);

}  // namespace dravo::core::failures
