/*
 * Probes whether a path really reaches an ATA drive, by running two commands through the
 * sendCommand that the derived path supplies. The first answer is thrown away and the second is
 * judged by its status and then by its data. The verdict is returned, and the reason for a failure
 * stays in testFailure.
 */
#include "dravo/command_paths/common/ata/command_path_ata/CommandPath_ATA.h"

#include "dravo/command_paths/common/PathSupport.h"
#include "dravo/command_paths/common/ata/IdentifyChecksum.h"
#include "dravo/commands/ata/Command.h"
#include "dravo/core/Logging.h"
#include "dravo/core/Strings.h"

namespace dravo::command_paths::ata::common {

bool CommandPath::test(const core::AttributeCollection& deviceAttributes)
{
    return testWith(commands::ata::CheckPowerMode(), commands::ata::IdentifyDevice(), deviceAttributes);
}

bool CommandPath::testWith(const core::Command& checkPowerMode, const core::Command& identify,
                           const core::AttributeCollection& deviceAttributes)
{
    DRAVO_FUNCTION_TRACE();
    DRAVO_LOG(debug) << "Sending check power mode to clear potential sticky aborts";
    // Whatever CHECK POWER MODE answers, it has cleared an abort the drive was holding.
    sendCommand(checkPowerMode, core::Payload(), deviceAttributes);
    const core::CommandResult identified = sendCommand(identify, core::Payload(), deviceAttributes);
    bool answer = identifyIsValid(identified);
    // The checksum is worked out again because identifyIsValid folds two failures into one false.
    // A successful status with bad data becomes the "drive not identified" status, while for a
    // failed status drivesOwnFailure ignores the checksum and decides whether the drive or the
    // driver was at fault.
    testFailure = answer ? core::statuses::success()
                         : support::drivesOwnFailure(
                               identified, support::ata::validateIdentifyChecksum(identified.outputPayload));
    DRAVO_LOG(debug) << "Test result: " << core::strings::boolToString(answer);
    return answer;
}

bool CommandPath::identifyIsValid(const core::CommandResult& identifyResult)
{
    if (!(identifyResult.status == core::statuses::success())) {
        DRAVO_LOG(debug) << "Identify command failed.";
        return false;
    }
    if (!support::ata::validateIdentifyChecksum(identifyResult.outputPayload)) {
        DRAVO_LOG(warning) << "Failed to validate the identify checksum.";
        return false;
    }
    return true;
}

}  // namespace dravo::command_paths::ata::common
