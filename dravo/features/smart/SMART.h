#pragma once

#include <memory>

#include "dravo/features/Facade.h"
#include "dravo/features/smart/SMARTInterface.h"

namespace dravo::features::smart {

// The family's facade: AtaSMART where the drive has an ATA or a SMART path, else NVMeSMART.
class SMART : public Facade<SMARTInterface> {
public:
    explicit SMART(std::shared_ptr<core::Device> device);
    ~SMART() override;

    core::Status setSmartObject();
    void setIncludeNVMeSmartHealthLog(bool on) override;
    core::Status readSmart() override;
    SmartAttributeList getSmartAttributes() override;
    std::unique_ptr<SmartAttributeRecord> getSmartAttribute(const std::string& id) override;
    core::Status canRun() override;
    core::Status resetTimedWorkloadAttributes() override;
    SmartPayloads getSmartPayloads() override;
};

}  // namespace dravo::features::smart
