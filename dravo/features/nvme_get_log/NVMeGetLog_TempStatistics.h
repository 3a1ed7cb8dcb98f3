#pragma once

#include <memory>

#include "dravo/features/nvme_get_log/NVMeGetLog.h"

namespace dravo::features::nvme_get_log {

// The maker's temperature statistics (C5h), 112 bytes of 64-bit fields, under the vendor UUID.
class NVMeGetLog_TempStatistics : public NVMeGetLog {
public:
    static constexpr std::uint8_t LOG_ID = 0xC5;
    static constexpr std::uint32_t PAGE_BYTES = 112;
    static constexpr std::uint16_t logPageDwordCount = logPageDwordCountFor(PAGE_BYTES);

    NVMeGetLog_TempStatistics(const std::shared_ptr<core::Device>& device, const core::AttributeCollection& attributes);
    ~NVMeGetLog_TempStatistics() override;

    // Drives without UUID support that keep the page elsewhere are refused before any read.
    core::Status canRun() override;
    std::unique_ptr<core::xml::XmlObject> toXmlObject() override;

    static std::unique_ptr<NVMeGetLog> create(const std::shared_ptr<core::Device>& device,
                                              const core::AttributeCollection& attributes);
};

}  // namespace dravo::features::nvme_get_log
