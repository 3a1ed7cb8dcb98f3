#pragma once

#include <memory>

#include "dravo/features/smart/SMARTInterface.h"

namespace dravo::features::nvme_get_log {
class NVMeGetLog_SMARTAttribute;
class NVMeGetLog_SMARTHealthLog;
}  // namespace dravo::features::nvme_get_log

namespace dravo::features::smart {

// SMART of NVMe drives: the maker's attribute page (CAh) in the ATA style, and on request the
// SMART / Health Information page with a record per field and per warning bit.
class NVMeSMART : public SMARTInterface {
public:
    explicit NVMeSMART(std::shared_ptr<core::Device> device);
    ~NVMeSMART() override;

    core::Status readSmart() override;
    SmartAttributeList getSmartAttributes() override;
    std::unique_ptr<SmartAttributeRecord> getSmartAttribute(const std::string& id) override;
    core::Status canRun() override;
    // The vendor feature D5h with 1: the timed-workload entries start over.
    core::Status resetTimedWorkloadAttributes() override;
    SmartPayloads getSmartPayloads() override;

private:
    bool includesHealthLog() const;
    void appendHealthRecords(SmartAttributeList& list) const;

    std::unique_ptr<nvme_get_log::NVMeGetLog_SMARTAttribute> vendorAttributeLog;
    std::unique_ptr<nvme_get_log::NVMeGetLog_SMARTHealthLog> healthLog;
};

}  // namespace dravo::features::smart
