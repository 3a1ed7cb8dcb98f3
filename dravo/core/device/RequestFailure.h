#pragma once

#include <cstdint>
#include <type_traits>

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

// Whether a scan request that answered `status` is asked once more: every failure, a refusal
// and a driver that does not know an IOCTL among them, save a listing's own end and an open's
// name that does not exist. Drivers and the system turn a request away once while they are
// busy (a port resetting, a key being rewritten, a handle still closing, the library starting
// up), so a failure that stood after one answer would hide what it reads; the end of a list and
// a missing name are the answer to the question itself.
bool asksAgain(const Status& status, Request request);

// Sends a scan request and, when asksAgain says so, once more; the second answer is the one
// that counts. Only for requests that read: never for one that changes a drive. `send` answers
// a Status, or the Windows error code a registry call returns itself (0 for success; never a
// configuration-manager result, which is another code: see configurationManagerError).
template <class Send>
auto askAgainIfFailed(Request request, Send send) -> decltype(send())
{
    auto answer = send();
    if constexpr (std::is_integral_v<decltype(answer)>) {
        if (answer != 0 && asksAgain(Status(categories::WINDOWS_ERROR, static_cast<std::int32_t>(answer), ""), request))
            answer = send();
    } else {
        if (asksAgain(answer, request)) answer = send();
    }
    return answer;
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
