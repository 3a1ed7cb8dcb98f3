#pragma once

#include <cstdint>
#include <memory>

#include "dravo/features/latency_tracking/LatencyTrackingInterface.h"

namespace dravo::features::latency_tracking {

// Latency tracking of the maker's NVMe drives: vendor feature E2h switches it, log pages C1h
// (reads) and C2h (writes) hold the statistics, decoded by their page classes.
class NVMeLatencyTracking : public LatencyTrackingInterface {
public:
    static constexpr std::uint8_t FEATURE_ID = 0xE2;

    explicit NVMeLatencyTracking(std::shared_ptr<core::Device> device);
    ~NVMeLatencyTracking() override;

    core::Status canRun() override;
    core::Status isEnabled(bool& enabled) override;
    core::Status parseReadLatency(std::unique_ptr<core::xml::XmlObject>& out, std::uint8_t logSpecificField) override;
    core::Status parseWriteLatency(std::unique_ptr<core::xml::XmlObject>& out, std::uint8_t logSpecificField) override;
    core::Status getReadLatencyBinary(core::Payload& out) override;
    core::Status getWriteLatencyBinary(core::Payload& out) override;
    core::Status setLatencyTracking(bool on) override;

    // `out` changes only when the page was read.
    core::Status parse(bool reads, std::unique_ptr<core::xml::XmlObject>& out, std::uint8_t logSpecificField);
    // `out` is emptied first; the page as its version lays it out after a read.
    core::Status getBinary(bool reads, core::Payload& out);
};

}  // namespace dravo::features::latency_tracking
