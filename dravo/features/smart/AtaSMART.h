#pragma once

#include <memory>

#include "dravo/core/Payload.h"
#include "dravo/features/smart/SMARTInterface.h"

namespace dravo::features::smart {

// SMART of ATA drives: the READ DATA and READ THRESHOLDS sectors, decoded into named records
// and judged against their thresholds.
class AtaSMART : public SMARTInterface {
public:
    explicit AtaSMART(std::shared_ptr<core::Device> device);
    ~AtaSMART() override;

    core::Status readSmart() override;
    SmartAttributeList getSmartAttributes() override;
    std::unique_ptr<SmartAttributeRecord> getSmartAttribute(const std::string& id) override;
    core::Status canRun() override;
    // The vendor off-line subcommand that restarts the timed-workload measurement, then standby.
    core::Status resetTimedWorkloadAttributes() override;
    SmartPayloads getSmartPayloads() override;

private:
    SmartAttributeList decode(const std::string* only);

    core::Payload attributeData;
    core::Payload thresholdData;
};

}  // namespace dravo::features::smart
