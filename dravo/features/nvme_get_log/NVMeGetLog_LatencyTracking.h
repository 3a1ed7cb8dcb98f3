#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "dravo/core/Payload.h"
#include "dravo/features/nvme_get_log/NVMeGetLog.h"

namespace dravo::features::nvme_get_log {

// The maker's latency statistics of read (C1h) and write (C2h) commands, read under the vendor
// UUID. The statistics group is chosen with the Log Specific Field before the read; the page's
// version header decides its layout (4.0, 4.1 to 4.9, 1000.0).
//
// Calling order: construct; setLogSpecificField (optional, group 0 otherwise); canRun;
// sendCommand; then toXmlObject or getBinary.
class NVMeGetLog_LatencyTracking : public NVMeGetLog {
public:
    // 4876 bytes: room for the largest version.
    static constexpr std::uint32_t PAGE_BYTES = 4876;
    static constexpr std::uint16_t logPageDwordCount = logPageDwordCountFor(PAGE_BYTES);
    static_assert(logPageDwordCount == 1218);

    // Group number -> the text the decoder shows for it.
    static const std::map<std::uint8_t, std::string> latencyStatsGroupNames;

    NVMeGetLog_LatencyTracking(const std::shared_ptr<core::Device>& device, std::uint8_t logId,
                               const std::string& pageName, const std::string& statisticsTitle,
                               const core::AttributeCollection& attributes);
    ~NVMeGetLog_LatencyTracking() override;

    // Some drives without UUID support keep these pages elsewhere; they are refused unread.
    core::Status canRun() override;
    std::unique_ptr<core::xml::XmlObject> toXmlObject() override;

    // The statistics group the next read asks for (LSP), replacing an earlier one.
    void setLogSpecificField(std::uint8_t group);
    // A copy of the page cut to its version's length; empty for no page, an unknown version or
    // a page shorter than its version says.
    core::Payload getBinary();

    std::string statisticsTitle;
};

class NVMeGetLog_LatencyTrackingRead : public NVMeGetLog_LatencyTracking {
public:
    static constexpr std::uint8_t LOG_ID = 0xC1;

    NVMeGetLog_LatencyTrackingRead(const std::shared_ptr<core::Device>& device,
                                   const core::AttributeCollection& attributes);
    ~NVMeGetLog_LatencyTrackingRead() override;

    static std::unique_ptr<NVMeGetLog> create(const std::shared_ptr<core::Device>& device,
                                              const core::AttributeCollection& attributes);
};

class NVMeGetLog_LatencyTrackingWrite : public NVMeGetLog_LatencyTracking {
public:
    static constexpr std::uint8_t LOG_ID = 0xC2;

    NVMeGetLog_LatencyTrackingWrite(const std::shared_ptr<core::Device>& device,
                                    const core::AttributeCollection& attributes);
    ~NVMeGetLog_LatencyTrackingWrite() override;

    static std::unique_ptr<NVMeGetLog> create(const std::shared_ptr<core::Device>& device,
                                              const core::AttributeCollection& attributes);
};

// The bytes a page of this version holds; 0 for a version that is not known.
std::uint32_t latencyPageLength(std::uint16_t major, std::uint16_t minor);

}  // namespace dravo::features::nvme_get_log
