#pragma once

#include <map>
#include <memory>
#include <string>

#include "dravo/core/AttributeCollection.h"
#include "dravo/core/Payload.h"
#include "dravo/core/Status.h"
#include "dravo/features/Feature.h"
#include "dravo/features/smart/SmartAttributeRecord.h"

namespace dravo::features::smart {

// Raw SMART buffers by name, as the last read kept them.
using SmartPayloads = std::map<std::string, core::Payload>;

// A drive's self-monitoring data as attribute records. readSmart reads the drive; the other
// operations decode what it kept and send nothing.
class SMARTInterface : public Feature {
public:
    explicit SMARTInterface(std::shared_ptr<core::Device> device);
    ~SMARTInterface() override;

    // Asks the NVMe implementation to read the SMART / Health log too.
    virtual void setIncludeNVMeSmartHealthLog(bool on);
    virtual core::Status readSmart() = 0;
    // New records on every call, in the drive's order; empty before a successful read.
    virtual SmartAttributeList getSmartAttributes() = 0;
    // Every record keeps only the filter's names (matched ignoring case); a name a record lacks
    // is added reading "Property not found". No filter entries: everything.
    virtual SmartAttributeList getFilteredSmartAttributes(const core::AttributeCollection& filter);
    // A copy of the first record whose "ID" is exactly `id` (case counts), or none.
    virtual std::unique_ptr<SmartAttributeRecord> getSmartAttribute(const std::string& id);
    virtual core::Status canRun() = 0;
    virtual core::Status resetTimedWorkloadAttributes() = 0;
    virtual SmartPayloads getSmartPayloads() = 0;

protected:
    // The first record of the list whose "ID" is exactly `id`, taken out of it; null when none.
    static std::unique_ptr<SmartAttributeRecord> takeFirstWithId(SmartAttributeList& list, const std::string& id);
};

}  // namespace dravo::features::smart
