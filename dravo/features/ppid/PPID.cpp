#include "dravo/features/ppid/PPID.h"

#include <utility>

#include "dravo/core/FeatureStatuses.h"
#include "dravo/core/Logging.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/CommandSet.h"
#include "dravo/core/device/Device.h"
#include "dravo/features/ppid/PPID_ATA.h"
#include "dravo/features/ppid/PPID_NVMe.h"

namespace dravo::features::ppid {

PPID::PPID(std::shared_ptr<core::Device> device) : PPIDInterface(std::move(device)) {}

PPID::~PPID() = default;

void PPID::setPPIDObject()
{
    DRAVO_FUNCTION_TRACE();
    implementation.reset();
    if (device->supportsCommandSet(core::commandset::ATA)) {
        DRAVO_LOG(info) << "Drive has ATA protocol.";
        implementation = std::make_unique<PPID_ATA>(device);
    } else if (device->supportsCommandSet(core::commandset::NVME)) {
        DRAVO_LOG(info) << "Drive has NVMe protocol.";
        implementation = std::make_unique<PPID_NVMe>(device);
    } else {
        DRAVO_LOG(info) << "Drive has an unsupported protocol.";
    }
}

core::Status PPID::canRun()
{
    DRAVO_FUNCTION_TRACE();
    if (!device->getAttributeBoolean(core::attributes::Quarnell())) {
        return statuses::notQuarnellSsd();
    }
    if (device->getAttributeBoolean(core::attributes::RAID())) {
        return statuses::raidVolumeNotAllowed();
    }
    if (!device->getAttributeString(core::attributes::ErrorString()).empty()) {
        return statuses::disabledLogicalState();
    }
    return implementation ? implementation->canRun() : core::statuses::commandSetNotSupported();
}

core::Status PPID::getPPID(std::string& ppid)
{
    DRAVO_FUNCTION_TRACE();
    core::Status result = canRun();
    return result == core::statuses::success() ? implementation->getPPID(ppid) : result;
}

core::Status PPID::setPPID(std::string ppid)
{
    DRAVO_FUNCTION_TRACE();
    core::Status result = canRun();
    return result == core::statuses::success() ? implementation->setPPID(std::move(ppid)) : result;
}

}  // namespace dravo::features::ppid
