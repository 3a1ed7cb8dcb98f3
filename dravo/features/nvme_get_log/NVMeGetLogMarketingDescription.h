#pragma once

#include <memory>

#include "dravo/features/nvme_get_log/NVMeGetLog.h"

namespace dravo::features::nvme_get_log {

// The maker's vendor page DDh: the drive's marketing name as text, up to its first NUL.
class NVMeGetLogMarketingDescription : public NVMeGetLog {
public:
    static constexpr std::uint8_t LOG_ID = 0xDD;
    static constexpr std::uint16_t logPageDwordCount = logPageDwordCountFor(512);

    NVMeGetLogMarketingDescription(const std::shared_ptr<core::Device>& device,
                                   const core::AttributeCollection& attributes);
    ~NVMeGetLogMarketingDescription() override;

    std::unique_ptr<core::xml::XmlObject> toXmlObject() override;

    static std::unique_ptr<NVMeGetLog> create(const std::shared_ptr<core::Device>& device,
                                              const core::AttributeCollection& attributes);
};

}  // namespace dravo::features::nvme_get_log
