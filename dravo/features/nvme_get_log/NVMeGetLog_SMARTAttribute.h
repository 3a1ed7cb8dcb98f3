#pragma once

#include <memory>

#include "dravo/features/nvme_get_log/NVMeGetLog.h"
#include "dravo/features/smart/SmartAttributeRecord.h"

namespace dravo::features::nvme_get_log {

// The maker's SMART attributes in the ATA style (CAh): 43 records of 12 bytes, under the vendor
// UUID.
class NVMeGetLog_SMARTAttribute : public NVMeGetLog {
public:
    static constexpr std::uint8_t LOG_ID = 0xCA;
    static constexpr std::uint32_t PAGE_BYTES = 516;

    NVMeGetLog_SMARTAttribute(const std::shared_ptr<core::Device>& device, const core::AttributeCollection& attributes);
    ~NVMeGetLog_SMARTAttribute() override;

    // One record per non-empty slot, in page order; given an identifier, only the first record
    // of that identifier (each record carries a copy of the drive's attributes).
    smart::SmartAttributeList parseAttributes(const std::string* only = nullptr) const;
    std::unique_ptr<core::xml::XmlObject> toXmlObject() override;

    static std::unique_ptr<NVMeGetLog> create(const std::shared_ptr<core::Device>& device,
                                              const core::AttributeCollection& attributes);
};

}  // namespace dravo::features::nvme_get_log
