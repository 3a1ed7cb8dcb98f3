#pragma once

#include <memory>

#include "dravo/features/nvme_get_log/NVMeGetLog.h"

namespace dravo::features::nvme_get_log {

// SMART / Health Information (02h), 512 bytes, read for all namespaces.
class NVMeGetLog_SMARTHealthLog : public NVMeGetLog {
public:
    static constexpr std::uint8_t LOG_ID = 0x02;
    static constexpr std::uint32_t PAGE_BYTES = 512;
    static constexpr std::uint16_t logPageDwordCount = logPageDwordCountFor(PAGE_BYTES);

    NVMeGetLog_SMARTHealthLog(const std::shared_ptr<core::Device>& device, const core::AttributeCollection& attributes);
    ~NVMeGetLog_SMARTHealthLog() override;

    // The decoded fields; empty without a whole page.
    core::AttributeCollection parseFields() const;
    std::unique_ptr<core::xml::XmlObject> toXmlObject() override;

    static std::unique_ptr<NVMeGetLog> create(const std::shared_ptr<core::Device>& device,
                                              const core::AttributeCollection& attributes);
};

}  // namespace dravo::features::nvme_get_log
