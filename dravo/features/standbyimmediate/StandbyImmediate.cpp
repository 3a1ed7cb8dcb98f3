/*
 * Checks that a drive qualifies for standby and then sends it the ATA command under a temporary
 * timeout. sendCommand runs canRun itself, so callers need not, and a failed check is returned
 * without touching the drive's timeout.
 */
#include "dravo/features/standbyimmediate/StandbyImmediate.h"

#include "dravo/commands/ata/Command.h"
#include "dravo/core/FeatureStatuses.h"
#include "dravo/core/Logging.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/CommandSet.h"
#include "dravo/core/device/Device.h"

namespace dravo::features::standby_immediate {

namespace {

// Spinning the media down and flushing may take the drive far longer than an ordinary command.
constexpr std::int32_t kStandbyTimeoutSeconds = 20;

}  // namespace

StandbyImmediate::StandbyImmediate(std::shared_ptr<core::Device> device) : Feature(std::move(device)) {}

StandbyImmediate::~StandbyImmediate() = default;

core::Status StandbyImmediate::canRun()
{
    DRAVO_FUNCTION_TRACE();
    // The first failing test decides the status. If none fails, the default-constructed status
    // stays, and sendCommand relies on it comparing equal to success.
    core::Status result;
    if (!device->getAttributeBoolean(core::attributes::Quarnell())) {
        result = statuses::notQuarnellSsd();
    } else if (!device->getAttributeString(core::attributes::ErrorString()).empty()) {
        result = statuses::disabledLogicalState();
    } else if (!device->supportsCommandSet(core::commandset::ATA)) {
        result = core::statuses::commandSetNotSupported();
    }
    reportStatus(result);
    logStatus(result, false);
    return result;
}

core::Status StandbyImmediate::sendCommand()
{
    DRAVO_FUNCTION_TRACE();
    core::Status result = canRun();
    if (result == core::statuses::success()) {
        commands::ata::StandbyImmediate standby;
        // The timeout belongs to the shared device object, so the old value is put back whether or
        // not the command succeeded; otherwise later commands would inherit the 20 seconds.
        const std::int32_t saved = device->getTimeout();
        device->setTimeout(kStandbyTimeoutSeconds);
        result = device->sendCommand(standby).getStatus();
        device->setTimeout(saved);
    }
    reportStatus(result);
    return result;
}

}  // namespace dravo::features::standby_immediate
