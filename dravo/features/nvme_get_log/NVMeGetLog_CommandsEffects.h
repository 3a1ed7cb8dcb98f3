#pragma once

#include <memory>

#include "dravo/features/nvme_get_log/NVMeGetLog.h"

namespace dravo::features::nvme_get_log {

// Commands Supported and Effects (05h): one entry per admin and per I/O opcode.
class NVMeGetLog_CommandsEffects : public NVMeGetLog {
public:
    static constexpr std::uint8_t LOG_ID = 0x05;
    static constexpr std::uint16_t logPageDwordCount = logPageDwordCountFor(4096);

    NVMeGetLog_CommandsEffects(const std::shared_ptr<core::Device>& device, const core::AttributeCollection& attributes);
    ~NVMeGetLog_CommandsEffects() override;

    // One object per supported opcode, admin first, with the effect bits the drive's NVMe
    // revision and its effects-log enhancements define.
    std::unique_ptr<core::xml::XmlObject> toXmlObject() override;

    static std::unique_ptr<NVMeGetLog> create(const std::shared_ptr<core::Device>& device,
                                              const core::AttributeCollection& attributes);
};

}  // namespace dravo::features::nvme_get_log
