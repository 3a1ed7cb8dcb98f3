/*
 * Switches and queries latency tracking on NVMe drives with Get and Set Features, and fetches the
 * statistics from a read or a write log page. Each operation starts with canRun, which excludes
 * some drives without sending a command. The statistics paths then build the page object for their
 * direction, ask its own canRun, send the command and take the result as XML or as bytes. Feature
 * and page objects live for one call, so nothing carries over to the next.
 */
#include "dravo/features/latency_tracking/NVMeLatencyTracking.h"

#include <cstring>
#include <string>

#include "dravo/core/FeatureStatuses.h"
#include "dravo/core/Logging.h"
#include "dravo/core/Strings.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/attributes/FeatureAttributes.h"
#include "dravo/core/device/Device.h"
#include "dravo/core/xml/XmlElement.h"
#include "dravo/features/nvme_features/NVMeFeature.h"
#include "dravo/features/nvme_get_log/NVMeGetLog_LatencyTracking.h"
#include "dravo/features/product_identifiers/product_identifiers_orvikssd/ProductVocabulary.h"

namespace dravo::features::latency_tracking {

namespace {

// Returns the direction's page class through the common base, so parse and getBinary need no
// branch of their own. The attribute collection is empty: the only setting made later is the log
// specific field, in parse.
std::unique_ptr<nvme_get_log::NVMeGetLog_LatencyTracking> page(const std::shared_ptr<core::Device>& device, bool reads)
{
    const core::AttributeCollection none;
    if (reads) return std::make_unique<nvme_get_log::NVMeGetLog_LatencyTrackingRead>(device, none);
    return std::make_unique<nvme_get_log::NVMeGetLog_LatencyTrackingWrite>(device, none);
}

}  // namespace

NVMeLatencyTracking::NVMeLatencyTracking(std::shared_ptr<core::Device> device)
    : LatencyTrackingInterface(std::move(device))
{
}

NVMeLatencyTracking::~NVMeLatencyTracking() = default;

// A list of exclusions: a drive passes unless its product name contains WistraneRefresh or its SMI
// attribute is set. Log page support is not judged here but by the page's own canRun.
core::Status NVMeLatencyTracking::canRun()
{
    const std::string product = device->getAttributeString(core::attributes::Product());
    if (core::strings::contains(product, product_identifiers::products::WistraneRefresh, true) ||
        device->getAttributeBoolean(core::attributes::SMI())) {
        return statuses::featureNotSupportedByDrive();
    }
    return core::statuses::success();
}

core::Status NVMeLatencyTracking::isEnabled(bool& enabled)
{
    DRAVO_FUNCTION_TRACE();
    core::Status result = canRun();
    if (result != core::statuses::success()) return result;
    nvme_features::NVMeFeature feature(device, FEATURE_ID, 0);
    result = feature.sendGetFeature();
    // The state is the first four bytes of the completion, and only the value 1 means on. With a
    // shorter completion enabled keeps the caller's value although the status is success, so
    // callers should initialise it.
    if (result == core::statuses::success() && feature.completion.size() >= 4) {
        std::uint32_t dword0 = 0;
        std::memcpy(&dword0, feature.completion.data(), sizeof dword0);
        enabled = dword0 == 1;
    }
    return result;
}

core::Status NVMeLatencyTracking::setLatencyTracking(bool on)
{
    DRAVO_FUNCTION_TRACE();
    core::Status result = canRun();
    if (result == core::statuses::success()) {
        nvme_features::NVMeFeature feature(device, FEATURE_ID, 0);
        // The new state travels in dword 11 and has to be set before the command is sent.
        feature.attributes.setUInt32(nvme_features::attributes::DWORD11(), on ? 1 : 0);
        result = feature.sendSetFeature();
    }
    reportStatus(result);
    return result;
}

// Unlike the ATA version, which always hands over an object, this one leaves out as it was on any
// failure, so a caller must check the status before using it.
core::Status NVMeLatencyTracking::parse(bool reads, std::unique_ptr<core::xml::XmlObject>& out,
                                        std::uint8_t logSpecificField)
{
    DRAVO_FUNCTION_TRACE();
    core::Status result = canRun();
    if (result == core::statuses::success()) {
        auto log = page(device, reads);
        // The field is part of the request, so it has to be set before sendCommand.
        log->setLogSpecificField(logSpecificField);
        result = log->canRun();
        if (result == core::statuses::success()) result = log->sendCommand();
        if (result == core::statuses::success()) out = log->toXmlObject();
    }
    reportStatus(result);
    return result;
}

// Takes no log specific field, so the page is requested with whatever its class starts with.
// Failures are returned but not reported here, unlike in parse.
core::Status NVMeLatencyTracking::getBinary(bool reads, core::Payload& out)
{
    DRAVO_FUNCTION_TRACE();
    core::Status result = canRun();
    // Cleared before the status test, so no failure below leaves old page bytes with the caller.
    out = core::Payload();
    if (result != core::statuses::success()) return result;
    auto log = page(device, reads);
    result = log->canRun();
    if (result == core::statuses::success()) result = log->sendCommand();
    if (result == core::statuses::success()) out = log->getBinary();
    return result;
}

core::Status NVMeLatencyTracking::parseReadLatency(std::unique_ptr<core::xml::XmlObject>& out,
                                                  std::uint8_t logSpecificField)
{
    return parse(true, out, logSpecificField);
}

core::Status NVMeLatencyTracking::parseWriteLatency(std::unique_ptr<core::xml::XmlObject>& out,
                                                   std::uint8_t logSpecificField)
{
    return parse(false, out, logSpecificField);
}

core::Status NVMeLatencyTracking::getReadLatencyBinary(core::Payload& out) { return getBinary(true, out); }

core::Status NVMeLatencyTracking::getWriteLatencyBinary(core::Payload& out) { return getBinary(false, out); }

}  // namespace dravo::features::latency_tracking
