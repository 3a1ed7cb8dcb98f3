#include "dravo/features/security_state/SecurityInformation.h"

#include "dravo/core/FeatureStatuses.h"
#include "dravo/core/Logging.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/Device.h"
#include "dravo/security/SecurityStatuses.h"
#include "dravo/security/TCGFeature.h"

namespace dravo::features::security_information {

using core::Status;
namespace attrs = core::attributes;

SecurityInformation::SecurityInformation(const core::AttributeCollection& input, std::shared_ptr<core::Device> drive)
    : Feature(input), device(std::move(drive)) {}

SecurityInformation::~SecurityInformation() { device.reset(); }

Status SecurityInformation::finish(const Status& outcome) {
    reportStatus(outcome);
    return outcome;
}

Status SecurityInformation::canRun() {
    DRAVO_FUNCTION_TRACE();
    Status outcome = core::statuses::success();
    if (!device || !device->getAttributeBoolean(attrs::Quarnell())) {
        outcome = statuses::notQuarnellSsd();
    } else if (device->getAttributeBoolean(attrs::RAID())) {
        outcome = statuses::raidVolumeNotAllowed();
    } else if (!device->getAttributeString(attrs::ErrorString()).empty()) {
        outcome = statuses::disabledLogicalState();
    }
    reportStatus(outcome);
    logStatus(outcome, false);
    return outcome;
}

Status SecurityInformation::getFlag(const core::Attribute& descriptor, bool& out) {
    Status outcome = canRun();
    if (outcome == core::statuses::success()) {
        if (device->getAttributes().contains(descriptor)) {
            out = device->getAttributeBoolean(descriptor);
        } else {
            outcome = statuses::invalidProperty();
        }
    }
    return finish(outcome);
}

Status SecurityInformation::getSecuritySupported(bool& out) {
    DRAVO_FUNCTION_TRACE();
    return getFlag(attrs::SecuritySupported(), out);
}

Status SecurityInformation::getSecurityEnabled(bool& out) {
    DRAVO_FUNCTION_TRACE();
    return getFlag(attrs::SecurityEnabled(), out);
}

Status SecurityInformation::getSecurityFrozen(bool& out) {
    DRAVO_FUNCTION_TRACE();
    return getFlag(attrs::SecurityFrozen(), out);
}

Status SecurityInformation::getSecurityLocked(bool& out) {
    DRAVO_FUNCTION_TRACE();
    return getFlag(attrs::SecurityLocked(), out);
}

Status SecurityInformation::getEdriveState(bool& out) {
    DRAVO_FUNCTION_TRACE();
    Status outcome = canRun();
    if (outcome != core::statuses::success()) return finish(outcome);
    if (device->getAttributes().contains(attrs::EDriveSupported())) {
        out = device->getAttributeBoolean(attrs::EDriveSupported());
    } else if (device->getAttributeBoolean(attrs::TCGSupported())) {
        // A malformed answer surfaces as a thrown status from a bounds-checked read; for the
        // caller it is a TCG set-up that failed, not a fault of the job.
        try {
            security::TCGFeature tcg(device.get());
            if (tcg.Initialize()) {
                out = tcg.IsIEEE1667Supported();
            } else {
                outcome = security::statuses::genericTcgSecurityFailure();
            }
        } catch (const Status& thrown) {
            DRAVO_LOG(error) << "TCG set-up failed: " << thrown.toString();
            outcome = security::statuses::genericTcgSecurityFailure();
        }
    } else {
        outcome = statuses::invalidProperty();
    }
    return finish(outcome);
}

Status SecurityInformation::getTCGSecurityState(std::string& out) {
    DRAVO_FUNCTION_TRACE();
    out = "Unknown";
    const Status outcome = canRun();
    if (outcome != core::statuses::success()) return finish(outcome);
    out = "Unsupported";
    if (device->getAttributeBoolean(attrs::TCGSupported())) {
        try {
            security::TCGFeature tcg(device.get());
            if (tcg.Initialize()) out = tcg.GetSecurityState();
        } catch (const Status& thrown) {
            DRAVO_LOG(error) << "TCG set-up failed: " << thrown.toString();
            out = "Unsupported";
        }
    }
    return finish(outcome);
}

}  // namespace dravo::features::security_information
