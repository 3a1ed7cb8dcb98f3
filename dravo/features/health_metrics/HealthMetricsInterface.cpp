/*
 * Holds what the ATA and NVMe health readers share: a table from property to fill function, and
 * the routines that run a request against it. An implementation first lets requestAll expand an
 * empty request, then reads its sources, then calls fill, which asks each row for its value. The
 * endurance estimate serves both as a property of its own and as the test for a worn-out drive.
 */
#include "dravo/features/health_metrics/HealthMetricsInterface.h"

#include <string>
#include <vector>

#include "dravo/core/PropertyText.h"
#include "dravo/core/Strings.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/attributes/FeatureAttributes.h"
#include "dravo/core/device/Device.h"
#include "dravo/features/endurance_analyzer/EnduranceAnalyzer.h"

namespace dravo::features::health_metrics {

const std::string& enduranceLimitReached()
{
    static const std::string text = "Endurance Limit Reached";
    return text;
}

HealthMetricsInterface::HealthMetricsInterface(std::shared_ptr<core::Device> device) : Feature(std::move(device)) {}

HealthMetricsInterface::~HealthMetricsInterface() = default;

bool HealthMetricsInterface::getDeviceStatus(core::Attribute& status)
{
    status.setString(device->getAttributeString(core::attributes::DeviceStatus()));
    return true;
}

bool HealthMetricsInterface::getEnduranceAnalyzer(core::Attribute& entry)
{
    entry = attributes::EnduranceAnalyzer();
    endurance_analyzer::EnduranceAnalyzer analyzer(device);
    double years = 0;
    if (analyzer.getLifespan(years) != core::statuses::success()) {
        return false;
    }
    entry.setString(core::strings::toString(years, 0, 2));
    return true;
}

bool HealthMetricsInterface::wornOut(core::Attribute& status)
{
    core::Attribute scratch;
    // Without an estimate the drive is not called worn out, and the status text is left as it was.
    if (!getEnduranceAnalyzer(scratch)) {
        return false;
    }
    // The test reads the two-decimal text, not the raw number, so an estimate of 0.004 years shows
    // as 0.00 and already counts as used up.
    if (core::strings::toDouble(scratch.getString()) > 0) {
        return false;
    }
    status.setString(enduranceLimitReached());
    return true;
}

void HealthMetricsInterface::requestAll(core::AttributeCollection& properties, const PropertyTable& table)
{
    if (!properties.empty()) {
        return;
    }
    for (const auto& [descriptor, fill] : table) {
        properties.add(descriptor);
    }
}

void HealthMetricsInterface::fill(core::AttributeCollection& properties, const PropertyTable& table)
{
    // Entries are removed and added during the pass, so the request is copied first to keep the
    // iteration valid.
    std::vector<core::Attribute> requested;
    for (const auto& [key, entry] : properties) {
        requested.push_back(entry);
    }
    for (core::Attribute entry : requested) {
        // Removal uses the requested name and comes before the row runs, because a fill function
        // may replace the whole attribute, name included.
        properties.remove(entry.getName());
        const auto row = table.find(entry);
        const bool filled = row != table.end() && row->second(entry);
        if (!filled) {
            // A row that failed may already have put its own typed descriptor in the entry. A new
            // string attribute is built so that the message fits whatever type the property
            // normally has.
            entry = core::Attribute(core::Attribute(entry.getName(), entry.getDisplayName(), core::attribute_types::string()),
                                    core::texts::propertyNotFound());
        }
        properties.add(entry);
    }
}

std::string HealthMetricsInterface::hexCount(std::uint64_t n) { return "0x" + core::strings::toHex(n, 0); }

}  // namespace dravo::features::health_metrics
