/*
 * Turns the result of a sent firmware command into one status, and sorts such a status by how far
 * the command got. The ATA and NVMe outcomes share one template that differs in the answer type
 * and the verdict method it calls. The three predicates then tell a sender whether the drive
 * answered, the request never reached it, or the matter is open.
 */
#include "dravo/features/firmware_update/SenderOutcome.h"

#include "dravo/core/Logging.h"
#include "dravo/core/device/RequestFailure.h"
#include "dravo/protocol_results/ata/ProtocolResult.h"
#include "dravo/protocol_results/nvme/ProtocolResult.h"

namespace dravo::features::firmware_update {

namespace {

// The path's own failure stands; a path's success is only as good as the drive's answer that it
// carries back, read with that protocol's verdict.
template <class Answer>
core::Status judged(const core::CommandResult& result, core::Status (Answer::*verdict)() const,
                    const char* complaint)
{
    const core::Status& status = result.getStatus();
    if (!(status == core::statuses::success())) {
        return status;
    }
    // The cast gives null for a missing protocol result and also for one of another type. In both
    // cases there is no verdict to ask for, and the path's success stands.
    const auto* answer = dynamic_cast<const Answer*>(result.protocolResult.get());
    if (answer == nullptr) {
        return status;
    }
    core::Status outcome = (answer->*verdict)();
    if (!(outcome == core::statuses::success())) {
        DRAVO_LOG(error) << complaint;
    }
    return outcome;
}

}  // namespace

core::Status ataOutcome(const core::CommandResult& result)
{
    return judged(result, &protocol_results::ata::ProtocolResult::checkErrorResult,
                  "The path reported success, but the drive's registers show an error");
}

core::Status nvmeOutcome(const core::CommandResult& result)
{
    return judged(result, &protocol_results::nvme::ProtocolResult::getStatus,
                  "The path reported success, but the completion says otherwise");
}

bool answeredByDrive(const core::Status& status)
{
    return core::failures::isDrivesAnswer(status);
}

bool driverDidNotTake(const core::Status& status)
{
    const core::failures::Kind kind = core::failures::classify(status, core::failures::Request::ioctl);
    return kind == core::failures::Kind::nothingHere || kind == core::failures::Kind::refused;
}

bool answerLost(const core::Status& status)
{
    // Defined as what the other two leave over, so a status neither of them recognises counts as
    // lost rather than as harmless.
    return !answeredByDrive(status) && !driverDidNotTake(status);
}

}  // namespace dravo::features::firmware_update
