#pragma once

#include <memory>

#include "dravo/features/Facade.h"
#include "dravo/features/latency_tracking/LatencyTrackingInterface.h"

namespace dravo::features::latency_tracking {

// The family's facade: ATA drives through SCT, the maker's NVMe drives through their vendor
// feature and log pages.
class LatencyTracking : public Facade<LatencyTrackingInterface> {
public:
    explicit LatencyTracking(std::shared_ptr<core::Device> device);
    ~LatencyTracking() override;

    core::Status setObject();
    core::Status canRun() override;
    core::Status isEnabled(bool& enabled) override;
    core::Status enable() override;
    core::Status disable() override;
    core::Status parseReadLatency(std::unique_ptr<core::xml::XmlObject>& out, std::uint8_t logSpecificField) override;
    core::Status parseWriteLatency(std::unique_ptr<core::xml::XmlObject>& out, std::uint8_t logSpecificField) override;
    core::Status getReadLatencyBinary(core::Payload& out) override;
    core::Status getWriteLatencyBinary(core::Payload& out) override;
    // A drive operation like enable and disable: switching is never reported done unsent.
    core::Status setLatencyTracking(bool on) override;

private:
    // The statistics reads: the facade's check, then the implementation; the implementation
    // has reported its own outcome already.
    template <class Operation>
    core::Status statistics(Operation&& operation);
};

}  // namespace dravo::features::latency_tracking
