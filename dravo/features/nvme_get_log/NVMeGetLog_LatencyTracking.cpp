#include "dravo/features/nvme_get_log/NVMeGetLog_LatencyTracking.h"

#include "dravo/core/Attribute.h"
#include "dravo/core/FeatureStatuses.h"
#include "dravo/core/Logging.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/attributes/FeatureAttributes.h"
#include "dravo/core/device/Device.h"

namespace dravo::features::nvme_get_log {

namespace latency_detail {

// Not a toolkit-wide descriptor: only this page asks about it.
const core::Attribute& ocp1Point0OrGreater()
{
    static const core::Attribute descriptor("OCP1Point0OrGreater", "OCP 1.0 or Greater", "boolean");
    return descriptor;
}

std::uint16_t headerField(const core::Payload& page, std::uint32_t offset)
{
    return static_cast<std::uint16_t>(page.data()[offset] | (page.data()[offset + 1] << 8));
}

}  // namespace latency_detail

const std::map<std::uint8_t, std::string> NVMeGetLog_LatencyTracking::latencyStatsGroupNames = {
    {0, "(Standard Latency Stats)"},
    {1, "(Core Command Latency Stats)"},
    {2, "(NAND Work Soft to Hard Latency)"},
    {3, "(NAND Work Read Latency)"},
};

std::uint32_t latencyPageLength(std::uint16_t major, std::uint16_t minor)
{
    if (major == 4 && minor >= 1 && minor <= 9) return 4876;
    if (major == 4 && minor == 0) return 392;
    if (major == 1000 && minor == 0) return 76;
    return 0;
}

NVMeGetLog_LatencyTracking::NVMeGetLog_LatencyTracking(const std::shared_ptr<core::Device>& device,
                                                       std::uint8_t logId, const std::string& pageName,
                                                       const std::string& statisticsTitle,
                                                       const core::AttributeCollection& attributes)
    : NVMeGetLog(device, logId, logPageDwordCount, pageName, attributes), statisticsTitle(statisticsTitle)
{
    uuidSelector.uuids.push_back(vendorLogPageUUID);
}

NVMeGetLog_LatencyTracking::~NVMeGetLog_LatencyTracking() = default;

core::Status NVMeGetLog_LatencyTracking::canRun()
{
    core::Status status;
    if (device && !device->getAttributeBoolean(core::attributes::UUIDSupported())) {
        if (device->getAttributeBoolean(latency_detail::ocp1Point0OrGreater()) ||
            device->getAttributeBoolean(core::attributes::SMI())) {
            status = statuses::featureNotSupportedByDrive();
        }
    }
    if (status == core::statuses::success()) {
        status = NVMeGetLog::canRun();
    }
    return status;
}

void NVMeGetLog_LatencyTracking::setLogSpecificField(std::uint8_t group)
{
    attributes.setUInt8(nvme_get_log::attributes::LogSpecificField(), group);
}

core::Payload NVMeGetLog_LatencyTracking::getBinary()
{
    DRAVO_FUNCTION_TRACE();
    if (payload.data() == nullptr || payload.size() == 0) {
        DRAVO_LOG(debug) << "Log data is empty.";
        return core::Payload();
    }
    if (payload.size() < 4) {
        DRAVO_LOG(debug) << "Log data is empty.";
        return core::Payload();
    }
    const std::uint16_t major = latency_detail::headerField(payload, 0);
    const std::uint16_t minor = latency_detail::headerField(payload, 2);
    DRAVO_LOG(info) << "Latency Log version: " << major << "." << minor;
    const std::uint32_t length = latencyPageLength(major, minor);
    if (length == 0) {
        DRAVO_LOG(debug) << "Log version does not match any known version numbers.";
        DRAVO_LOG(debug) << "Log data is empty.";
        return core::Payload();
    }
    // A page set from elsewhere may be shorter than its version says; copying the version's
    // length from it would read past its end.
    if (payload.size() < length) {
        DRAVO_LOG(debug) << "Log data is empty.";
        return core::Payload();
    }
    return core::Payload(payload.data(), length);
}

NVMeGetLog_LatencyTrackingRead::NVMeGetLog_LatencyTrackingRead(const std::shared_ptr<core::Device>& device,
                                                               const core::AttributeCollection& attributes)
    : NVMeGetLog_LatencyTracking(device, LOG_ID, "LatencyReads", "Latency Statistics For Read Commands", attributes)
{
}

NVMeGetLog_LatencyTrackingRead::~NVMeGetLog_LatencyTrackingRead() = default;

std::unique_ptr<NVMeGetLog> NVMeGetLog_LatencyTrackingRead::create(const std::shared_ptr<core::Device>& device,
                                                                   const core::AttributeCollection& attributes)
{
    return std::make_unique<NVMeGetLog_LatencyTrackingRead>(device, attributes);
}

NVMeGetLog_LatencyTrackingWrite::NVMeGetLog_LatencyTrackingWrite(const std::shared_ptr<core::Device>& device,
                                                                 const core::AttributeCollection& attributes)
    : NVMeGetLog_LatencyTracking(device, LOG_ID, "LatencyWrites", "Latency Statistics For Write Commands",
                                 attributes)
{
}

NVMeGetLog_LatencyTrackingWrite::~NVMeGetLog_LatencyTrackingWrite() = default;

std::unique_ptr<NVMeGetLog> NVMeGetLog_LatencyTrackingWrite::create(const std::shared_ptr<core::Device>& device,
                                                                    const core::AttributeCollection& attributes)
{
    return std::make_unique<NVMeGetLog_LatencyTrackingWrite>(device, attributes);
}

}  // namespace dravo::features::nvme_get_log
