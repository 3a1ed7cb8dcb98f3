/*
 * Picks the ATA or NVMe health implementation for a drive and puts the common admission checks in
 * front of it. The choice is made once in the constructor; each request then runs canRun, hands
 * the collection to the implementation and reports the final status. On failure the requested
 * entries are kept but rewritten as text, so a caller finds the names it asked for.
 */
#include "dravo/features/health_metrics/HealthMetrics.h"

#include <vector>

#include "dravo/core/FeatureStatuses.h"
#include "dravo/core/Logging.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/CommandSet.h"
#include "dravo/core/device/Device.h"
#include "dravo/features/health_metrics/HealthMetrics_ATA.h"
#include "dravo/features/health_metrics/HealthMetrics_NVMe.h"

namespace dravo::features::health_metrics {

const std::string& unknownValue()
{
    static const std::string text = "Unknown";
    return text;
}

const std::string& smartOffValue()
{
    // Built on unknownValue, so the text reads "Unknown: SMART is not enabled." and follows a
    // change of that word.
    static const std::string text = unknownValue() + ": SMART is not enabled.";
    return text;
}

HealthMetrics::HealthMetrics(std::shared_ptr<core::Device> device) : Facade(std::move(device)) { setHealthObject(); }

HealthMetrics::~HealthMetrics() = default;

core::Status HealthMetrics::setHealthObject()
{
    DRAVO_FUNCTION_TRACE();
    // The lambdas only describe how to build each implementation; they capture this because the
    // device is read when one of them runs.
    return select(
        device->supportsCommandSet(core::commandset::ATA), device->supportsCommandSet(core::commandset::NVME),
        [this] { return std::make_unique<HealthMetrics_ATA>(device); },
        [this] { return std::make_unique<HealthMetrics_NVMe>(device); });
}

core::Status HealthMetrics::canRun()
{
    DRAVO_FUNCTION_TRACE();
    core::Status result;
    // The order decides the reason given: a RAID volume that also lacks the Quarnell attribute is
    // reported as notQuarnellSsd.
    if (!device->getAttributeBoolean(core::attributes::Quarnell())) {
        result = statuses::notQuarnellSsd();
    } else if (device->getAttributeBoolean(core::attributes::RAID())) {
        result = statuses::raidVolumeNotAllowed();
    } else {
        result = implementationCanRun();
    }
    return finishCheck(result);
}

core::Status HealthMetrics::getHealthProperties(core::AttributeCollection& properties)
{
    DRAVO_FUNCTION_TRACE();
    core::Status result = canRun();
    if (result == core::statuses::success() && implementation()) {
        result = implementation()->getHealthProperties(properties);
    }
    if (result != core::statuses::success()) {
        // The loop below removes and adds entries, so it walks a copy instead of the collection it
        // changes. An empty request stays empty when canRun refuses, because expanding it is the
        // implementation's work.
        std::vector<core::Attribute> requested;
        for (const auto& [key, entry] : properties) requested.push_back(entry);
        for (const core::Attribute& entry : requested) {
            properties.remove(entry.getName());
            properties.add(core::Attribute(
                core::Attribute(entry.getName(), entry.getDisplayName(), core::attribute_types::string()),
                unknownValue()));
        }
    }
    reportStatus(result);
    return result;
}

}  // namespace dravo::features::health_metrics
