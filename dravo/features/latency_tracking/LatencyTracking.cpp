/*
 * Picks the ATA or the NVMe implementation once, at construction, and forwards every request to
 * it. Switching and the on/off query go through driveOperation, while the four statistics reads
 * share the statistics helper, which runs canRun first. The object may end up without an
 * implementation, so that helper tests for one before calling it.
 */
#include "dravo/features/latency_tracking/LatencyTracking.h"

#include "dravo/core/Logging.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/CommandSet.h"
#include "dravo/core/device/Device.h"
#include "dravo/core/xml/XmlElement.h"
#include "dravo/features/latency_tracking/ATALatencyTracking.h"
#include "dravo/features/latency_tracking/NVMeLatencyTracking.h"

namespace dravo::features::latency_tracking {

// The status of setObject is dropped here; a drive that got no implementation shows up later, when
// canRun is called.
LatencyTracking::LatencyTracking(std::shared_ptr<core::Device> device) : Facade(std::move(device)) { setObject(); }

LatencyTracking::~LatencyTracking() = default;

// Flags and factories are passed in the same order, ATA then NVMe. The NVMe flag is the
// QuarnellNVMe attribute, not the NVMe command set, so NVMe support alone does not set it. A
// factory builds its object only when called.
core::Status LatencyTracking::setObject()
{
    DRAVO_FUNCTION_TRACE();
    return select(
        device->supportsCommandSet(core::commandset::ATA), device->getAttributeBoolean(core::attributes::QuarnellNVMe()),
        [this] { return std::make_unique<ATALatencyTracking>(device); },
        [this] { return std::make_unique<NVMeLatencyTracking>(device); });
}

core::Status LatencyTracking::canRun()
{
    DRAVO_FUNCTION_TRACE();
    return finishCheck(implementationCanRun());
}

core::Status LatencyTracking::isEnabled(bool& enabled)
{
    DRAVO_FUNCTION_TRACE();
    return driveOperation([&](LatencyTrackingInterface& i) { return i.isEnabled(enabled); });
}

core::Status LatencyTracking::enable()
{
    DRAVO_FUNCTION_TRACE();
    return driveOperation([](LatencyTrackingInterface& i) { return i.enable(); });
}

core::Status LatencyTracking::disable()
{
    DRAVO_FUNCTION_TRACE();
    return driveOperation([](LatencyTrackingInterface& i) { return i.disable(); });
}

core::Status LatencyTracking::setLatencyTracking(bool on)
{
    DRAVO_FUNCTION_TRACE();
    return driveOperation([on](LatencyTrackingInterface& i) { return i.setLatencyTracking(on); });
}

// If the check fails, the operation is not called and the caller's out argument stays untouched.
// The operation's status is returned as it is, without another report.
template <class Operation>
core::Status LatencyTracking::statistics(Operation&& operation)
{
    core::Status result = canRun();
    if (result == core::statuses::success() && implementation()) result = operation(*implementation());
    return result;
}

core::Status LatencyTracking::parseReadLatency(std::unique_ptr<core::xml::XmlObject>& out, std::uint8_t logSpecificField)
{
    return statistics([&](LatencyTrackingInterface& i) { return i.parseReadLatency(out, logSpecificField); });
}

core::Status LatencyTracking::parseWriteLatency(std::unique_ptr<core::xml::XmlObject>& out, std::uint8_t logSpecificField)
{
    return statistics([&](LatencyTrackingInterface& i) { return i.parseWriteLatency(out, logSpecificField); });
}

core::Status LatencyTracking::getReadLatencyBinary(core::Payload& out)
{
    return statistics([&](LatencyTrackingInterface& i) { return i.getReadLatencyBinary(out); });
}

core::Status LatencyTracking::getWriteLatencyBinary(core::Payload& out)
{
    return statistics([&](LatencyTrackingInterface& i) { return i.getWriteLatencyBinary(out); });
}

}  // namespace dravo::features::latency_tracking
