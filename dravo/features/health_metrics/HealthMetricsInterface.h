#pragma once

#include <functional>
#include <map>
#include <memory>

#include "dravo/core/Attribute.h"
#include "dravo/core/AttributeCollection.h"
#include "dravo/core/Status.h"
#include "dravo/features/Feature.h"

namespace dravo::features::health_metrics {

// Named health properties of one drive. The caller names the properties it wants; each entry is
// filled in place, and one the drive has no value for reads "Property not found".
class HealthMetricsInterface : public Feature {
public:
    explicit HealthMetricsInterface(std::shared_ptr<core::Device> device);
    ~HealthMetricsInterface() override;

    virtual core::Status canRun() = 0;
    virtual core::Status getHealthProperties(core::AttributeCollection& properties) = 0;
    // The device's own "DeviceStatus" text; the implementations add what the drive reports.
    virtual bool getDeviceStatus(core::Attribute& status);

    // The lifespan estimate in years, two decimals; false when none can be made.
    bool getEnduranceAnalyzer(core::Attribute& entry);

protected:
    using Fill = std::function<bool(core::Attribute&)>;
    // Ordered by the attributes' upper-cased names, so a key is found whatever its letter case.
    using PropertyTable = std::map<core::Attribute, Fill>;

    // An empty request asks for every key of the table.
    static void requestAll(core::AttributeCollection& properties, const PropertyTable& table);
    // Fills every entry from the table; a key the table lacks, or whose source is missing,
    // becomes a text entry reading "Property not found".
    static void fill(core::AttributeCollection& properties, const PropertyTable& table);
    // The text of a worn-out drive, when the estimate reads 0 years or less.
    bool wornOut(core::Attribute& status);
    // "0x" and the number in upper-case hex without leading zeros.
    static std::string hexCount(std::uint64_t n);
};

// The status text of a drive whose endurance estimate is used up.
const std::string& enduranceLimitReached();

}  // namespace dravo::features::health_metrics
