/*
 * Reduces enable and disable to setLatencyTracking with true or false, so an implementation
 * supplies one switching method and gets both. An override of setLatencyTracking must not call
 * them back, or the calls recurse.
 */
#include "dravo/features/latency_tracking/LatencyTrackingInterface.h"

#include "dravo/core/device/Device.h"

namespace dravo::features::latency_tracking {

LatencyTrackingInterface::LatencyTrackingInterface(std::shared_ptr<core::Device> device) : Feature(std::move(device)) {}

LatencyTrackingInterface::~LatencyTrackingInterface() = default;

core::Status LatencyTrackingInterface::enable() { return setLatencyTracking(true); }

core::Status LatencyTrackingInterface::disable() { return setLatencyTracking(false); }

}  // namespace dravo::features::latency_tracking
