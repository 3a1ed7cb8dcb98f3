/*
 * Decides whether a controller reset may be tried on this drive and system. canRun goes through
 * its conditions in order, and the first that fails supplies the status; if none fails, the
 * default status means success. nvmeReset asks it before sending anything.
 */
#include "dravo/features/reset/Reset.h"

#include "dravo/core/FeatureStatuses.h"
#include "dravo/core/Logging.h"
#include "dravo/core/Strings.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/CommandSet.h"
#include "dravo/core/device/Device.h"
#include "dravo/core/device/System.win.h"

namespace dravo::features::reset {

namespace {

// A controller reset there takes the system's storage stack down with it.
const std::string kRefusedOs = "Suse";

}  // namespace

Reset::Reset(std::shared_ptr<core::Device> device, const core::AttributeCollection& attributes,
             std::shared_ptr<core::System> system)
    : Feature(std::move(device), attributes, std::move(system))
{
}

Reset::~Reset() = default;

core::Status Reset::canRun()
{
    DRAVO_FUNCTION_TRACE();
    core::Status result;
    // The order settles which reason is reported: a dual-port NVMe drive without the Quarnell flag
    // gets notQuarnellSsd. The system object is not touched until the drive checks have passed,
    // and it must not be null by then.
    if (!device->supportsCommandSet(core::commandset::NVME)) {
        result = core::statuses::commandSetNotSupported();
    } else if (!device->getAttributeBoolean(core::attributes::Quarnell())) {
        result = statuses::notQuarnellSsd();
    } else if (device->getAttributeBoolean(core::attributes::IsDualPort())) {
        result = statuses::featureNotSupportedByDrive();
    } else if (core::strings::equals(system->getOSType(), kRefusedOs, true)) {
        result = core::Status(10, 107, "This feature is not supported on this operating system.");
    } else if (!device->supportsCommandSet(core::commandset::GENERIC_IOCTL)) {
        result = core::statuses::commandSetNotSupported();
    }
    logStatus(result);
    return result;
}

}  // namespace dravo::features::reset
