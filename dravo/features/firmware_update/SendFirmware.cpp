/*
 * Supplies the answers a protocol sender inherits when it overrides nothing: activation and commit
 * action report not implemented, every image passes, and both notices are empty. A sender such as
 * the ATA one replaces just those its protocol can answer better.
 */
#include "dravo/features/firmware_update/SendFirmware.h"

#include <utility>

#include "dravo/core/FeatureStatuses.h"
#include "dravo/core/Logging.h"
#include "dravo/core/device/Device.h"
#include "dravo/core/device/System.win.h"

namespace dravo::features::firmware_update {

SendFirmware::SendFirmware(std::shared_ptr<core::Device> device, const core::AttributeCollection& attributes,
                           std::shared_ptr<core::System> system)
    : Feature(std::move(device), attributes, std::move(system))
{
}

// The image goes before the drive, as a sender's members were always released.
SendFirmware::~SendFirmware()
{
    firmware = core::Payload();
    device.reset();
}

core::Status SendFirmware::activateFirmware()
{
    DRAVO_FUNCTION_TRACE();
    return statuses::featureNotImplemented();
}

core::Status SendFirmware::setCommitAction(std::uint8_t)
{
    DRAVO_FUNCTION_TRACE();
    return statuses::featureNotImplemented();
}

core::Status SendFirmware::checkImage(const core::Payload&)
{
    return core::statuses::success();
}

std::string SendFirmware::waitingFirmwareNotice(const std::string&)
{
    return {};
}

std::string SendFirmware::driveStateNotice() const
{
    return {};
}

bool SendFirmware::runsImageAtOnce() const
{
    return false;
}

bool SendFirmware::revisionTellsOutcome()
{
    return true;
}

// A lost answer counts whatever the status says, while a success counts only on a drive that runs
// the image at once. With the defaults here, a plain success therefore gives false.
bool SendFirmware::imageVerdictMissing(const core::Status& sent) const
{
    return lastAnswerLost || (sent == core::statuses::success() && runsImageAtOnce());
}

}  // namespace dravo::features::firmware_update
