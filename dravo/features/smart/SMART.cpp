/*
 * Puts one SMART interface in front of the ATA and NVMe implementations. The constructor runs the
 * selection, and later calls reach the chosen object through the facade's helpers, handing over a
 * lambda to run on it. Several of them also pass an empty result or a "not supported" status as
 * the value for a drive without an implementation.
 */
#include "dravo/features/smart/SMART.h"

#include "dravo/core/Logging.h"
#include "dravo/core/device/CommandSet.h"
#include "dravo/core/device/Device.h"
#include "dravo/features/smart/AtaSMART.h"
#include "dravo/features/smart/NVMeSMART.h"

namespace dravo::features::smart {

SMART::SMART(std::shared_ptr<core::Device> device) : Facade(std::move(device)) { setSmartObject(); }

SMART::~SMART() = default;

core::Status SMART::setSmartObject()
{
    DRAVO_FUNCTION_TRACE();
    // Both support flags are worked out before the call, while the lambdas postpone construction,
    // so an implementation is built only when its lambda is invoked.
    return select(
        device->supportsCommandSet(core::commandset::ATA) || device->supportsCommandSet(core::commandset::SMART),
        device->supportsCommandSet(core::commandset::NVME), [this] { return std::make_unique<AtaSMART>(device); },
        [this] { return std::make_unique<NVMeSMART>(device); });
}

void SMART::setIncludeNVMeSmartHealthLog(bool on)
{
    // Without an implementation the setting is dropped here, not remembered for a later selection.
    if (implementation()) {
        implementation()->setIncludeNVMeSmartHealthLog(on);
    }
}

core::Status SMART::readSmart()
{
    DRAVO_FUNCTION_TRACE();
    return driveOperation([](SMARTInterface& i) { return i.readSmart(); });
}

SmartAttributeList SMART::getSmartAttributes()
{
    return forward([](SMARTInterface& i) { return i.getSmartAttributes(); }, SmartAttributeList());
}

std::unique_ptr<SmartAttributeRecord> SMART::getSmartAttribute(const std::string& id)
{
    return forward([&id](SMARTInterface& i) { return i.getSmartAttribute(id); },
                   std::unique_ptr<SmartAttributeRecord>());
}

core::Status SMART::canRun()
{
    DRAVO_FUNCTION_TRACE();
    return finishCheck(implementationCanRun());
}

core::Status SMART::resetTimedWorkloadAttributes()
{
    return forward([](SMARTInterface& i) { return i.resetTimedWorkloadAttributes(); },
                   core::statuses::commandSetNotSupported());
}

SmartPayloads SMART::getSmartPayloads()
{
    return forward([](SMARTInterface& i) { return i.getSmartPayloads(); }, SmartPayloads());
}

}  // namespace dravo::features::smart
