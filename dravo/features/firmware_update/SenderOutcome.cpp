#include "dravo/features/firmware_update/SenderOutcome.h"

#include "dravo/core/Logging.h"
#include "dravo/protocol_results/ata/ProtocolResult.h"
#include "dravo/protocol_results/nvme/ProtocolResult.h"

namespace dravo::features::firmware_update {

core::Status ataOutcome(const core::CommandResult& result)
{
    const core::Status& status = result.getStatus();
    if (!(status == core::statuses::success())) {
        return status;
    }
    const auto* registers = dynamic_cast<const protocol_results::ata::ProtocolResult*>(result.protocolResult.get());
    if (registers == nullptr) {
        return status;
    }
    core::Status answer = registers->checkErrorResult();
    if (!(answer == core::statuses::success())) {
        DRAVO_LOG(error) << "The path reported success, but the drive's registers show an error";
    }
    return answer;
}

core::Status nvmeOutcome(const core::CommandResult& result)
{
    const core::Status& status = result.getStatus();
    if (!(status == core::statuses::success())) {
        return status;
    }
    const auto* completion = dynamic_cast<const protocol_results::nvme::ProtocolResult*>(result.protocolResult.get());
    if (completion == nullptr) {
        return status;
    }
    core::Status answer = completion->getStatus();
    if (!(answer == core::statuses::success())) {
        DRAVO_LOG(error) << "The path reported success, but the completion says otherwise";
    }
    return answer;
}

}  // namespace dravo::features::firmware_update
