#pragma once

#include <cstdint>
#include <memory>

#include "dravo/features/latency_tracking/LatencyTrackingInterface.h"

namespace dravo::features::latency_tracking {

// Latency tracking of the maker's Gen3 SATA product lines that keep it: the on/off state is
// SCT feature D804h, the statistics are SCT data tables C005h (reads) and C006h (writes).
class ATALatencyTracking : public LatencyTrackingInterface {
public:
    static constexpr std::uint16_t FEATURE_CODE = 0xD804;
    static constexpr std::uint16_t READ_TABLE = 0xC005;
    static constexpr std::uint16_t WRITE_TABLE = 0xC006;
    static constexpr std::uint32_t STATISTICS_BYTES = 480;

    explicit ATALatencyTracking(std::shared_ptr<core::Device> device);
    ~ATALatencyTracking() override;

    core::Status canRun() override;
    core::Status isEnabled(bool& enabled) override;
    // The byte selects nothing here: each direction has one table.
    core::Status parseReadLatency(std::unique_ptr<core::xml::XmlObject>& out, std::uint8_t logSpecificField) override;
    core::Status parseWriteLatency(std::unique_ptr<core::xml::XmlObject>& out, std::uint8_t logSpecificField) override;
    core::Status getReadLatencyBinary(core::Payload& out) override;
    core::Status getWriteLatencyBinary(core::Payload& out) override;
    core::Status setLatencyTracking(bool on) override;

    // `out` always receives the statistics object, empty unless the table was read.
    core::Status parse(bool reads, std::unique_ptr<core::xml::XmlObject>& out);
    // `out` is emptied first and holds the table's statistics bytes after a read.
    core::Status getBinary(bool reads, core::Payload& out);

private:
    // The table's statistics bytes; empty when the read left none. A table too short to hold
    // them is a short transfer, never a table of zeros.
    core::Status readTable(bool reads, core::Payload& statistics);
};

}  // namespace dravo::features::latency_tracking
