#pragma once

#include <cstdint>

#include "dravo/core/Status.h"
#include "dravo/core/StatusCategories.h"

// What a failed request says about the thing it asked, read in the request's own terms: the
// same status means "nothing is here" for one request and a failure for another (error 1 is a
// driver that does not know an IOCTL, but a device list that could not be walked), so a device
// the scan could not read is never taken for one that is not there.
namespace dravo::core::failures {

enum class Kind {
    // Not a failure.
    none,
    // Nothing of that kind is here: the request's own answer for it (below).
    nothingHere,
    // Refused for want of rights (wantsAdministrator), or a driver that turned a firmware
    // request away. The device is there all the same.
    refused,
    // The request failed: what it asked stays unknown.
    failed,
};

// What was asked, which decides the one answer that means "nothing is here".
enum class Request {
    // A call that lists things (a SetupAPI or configuration-manager walk, a registry key's
    // subkeys): only its end-of-list answer (ERROR_NO_MORE_ITEMS, no further device node).
    listing,
    // An open of a device, key or library by its name: only a name that does not exist.
    open,
    // A driver request (an IOCTL, a CSMI, miniport or adapter-library request, a command
    // path's command): only a driver that does not know the request.
    ioctl,
    // Anything else asked of a thing that is there (a property, a list the driver answers in
    // one piece, a system directory): every failure is a failed request.
    read,
};

Kind classify(const Status& status, Request request);

// Sends a scan request and, when it failed (neither "nothing here" nor a refusal), once more:
// a request that failed once would hide what it reads, or call a device unread that answers.
template <class Send>
Status askAgainIfFailed(Request request, Send send)
{
    Status status = send();
    if (classify(status, request) == Kind::failed) status = send();
    return status;
}

// Refused for want of rights: access denied, or the elevation the call requires. The one
// definition behind the administrator advice.
bool wantsAdministrator(const Status& status);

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
