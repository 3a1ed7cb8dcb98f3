#pragma once

#include <cstdint>
#include <memory>

#include "dravo/core/Payload.h"
#include "dravo/core/Status.h"
#include "dravo/features/Feature.h"

namespace dravo::core::xml {
class XmlObject;
}

namespace dravo::features::latency_tracking {

// A drive's own latency tracking: switched on and off, asked whether it is on, and its bucket
// counters for read and for write commands, rendered or raw.
class LatencyTrackingInterface : public Feature {
public:
    explicit LatencyTrackingInterface(std::shared_ptr<core::Device> device);
    ~LatencyTrackingInterface() override;

    virtual core::Status canRun() = 0;
    // `enabled` is written only when the drive answered.
    virtual core::Status isEnabled(bool& enabled) = 0;
    virtual core::Status enable();
    virtual core::Status disable();
    // The extra byte selects what an NVMe drive reports; ATA drives have one table each.
    virtual core::Status parseReadLatency(std::unique_ptr<core::xml::XmlObject>& out, std::uint8_t logSpecificField) = 0;
    virtual core::Status parseWriteLatency(std::unique_ptr<core::xml::XmlObject>& out, std::uint8_t logSpecificField) = 0;
    virtual core::Status getReadLatencyBinary(core::Payload& out) = 0;
    virtual core::Status getWriteLatencyBinary(core::Payload& out) = 0;
    virtual core::Status setLatencyTracking(bool on) = 0;
};

}  // namespace dravo::features::latency_tracking
