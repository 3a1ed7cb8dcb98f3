/*
 * Activates firmware through a sender chosen for the drive's protocol. Call setSendFWObject first,
 * since canRun hands the current sender to the shared preconditions and activateFirmware works
 * through it once they pass.
 */
#include "dravo/features/firmware_update/FirmwareActivate.h"

#include "dravo/core/FeatureStatuses.h"
#include "dravo/core/Logging.h"
#include "dravo/core/attributes/FeatureAttributes.h"
#include "dravo/core/device/Device.h"
#include "dravo/features/firmware_update/FirmwarePreconditions.h"
#include "dravo/features/firmware_update/SendFirmware.h"
#include "dravo/features/firmware_update/SendFirmwareFactory.h"

namespace dravo::features::firmware_update {

namespace {

namespace update_attributes = firmware_update::attributes;

constexpr std::uint8_t DEFAULT_COMMIT_ACTION = 2;

}  // namespace

FirmwareActivate::FirmwareActivate(std::shared_ptr<core::Device> device, const core::AttributeCollection& attributes)
    : Feature(std::move(device), attributes)
{
}

FirmwareActivate::~FirmwareActivate() = default;

void FirmwareActivate::setSendFWObject()
{
    // Dropping the old sender first means this feature never holds it while the new one is being
    // made.
    sendFirmware.reset();
    sendFirmware = makeSendFirmwareForDevice(device, attributes);
}

core::Status FirmwareActivate::canRun()
{
    DRAVO_FUNCTION_TRACE();
    // The device is dereferenced here, so it must not be null.
    FirmwareRequest request{*device, attributes};
    request.sender = sendFirmware.get();
    request.activation = true;
    const core::Status result = firmwarePreconditions(request);
    reportStatus(result);
    logStatus(result);
    return result;
}

core::Status FirmwareActivate::activateFirmware()
{
    core::Status result = canRun();
    // A commit action supplied by the caller takes precedence over the default of 2. If setting
    // the default fails, activation is skipped and that failure is returned.
    if (result == core::statuses::success() && !attributes.contains(update_attributes::CommitAction())) {
        result = sendFirmware->setCommitAction(DEFAULT_COMMIT_ACTION);
    }
    if (result == core::statuses::success()) {
        result = sendFirmware->activateFirmware();
    }
    return result;
}

}  // namespace dravo::features::firmware_update
