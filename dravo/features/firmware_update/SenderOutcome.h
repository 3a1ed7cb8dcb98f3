#pragma once

#include "dravo/core/Status.h"
#include "dravo/core/device/CommandResult.h"

namespace dravo::features::firmware_update {

// The status of a sender's command, judged from the drive's own answer where the path carries
// one: a path's success does not hide an ATA error or device fault in the returned registers,
// nor an NVMe completion that failed or came back short.
core::Status ataOutcome(const core::CommandResult& result);
core::Status nvmeOutcome(const core::CommandResult& result);
// Whether a command's status is the drive's own answer: success, or the error the drive returned
// in its registers or sense data. Anything else (a transport failure, a timeout, a driver that
// failed, a drive that left) leaves open whether the drive ran the command.
bool answeredByDrive(const core::Status& status);
// Whether the driver, the adapter's library or the system did not take the command, or turned it
// away, before the drive saw it (a transfer longer than the driver carries, a request it does
// not know, missing rights), as a driver request's failure reads: the drive holds nothing of it.
bool driverDidNotTake(const core::Status& status);
// Whether a failed command may have run on the drive without its answer coming back: neither the
// drive's own answer nor a request that never reached it.
bool answerLost(const core::Status& status);

}  // namespace dravo::features::firmware_update
