#pragma once

// The maker's vendor features: C1h Max LBA, C2h Native Max LBA, C8h SM Bus address, CBh dynamic
// MMIO, D5h CRC error reset and D9h thermal throttling. Each keeps the base's building and
// sending and adds its own drive check, decoding and encoding; none adds state.

#include <cstdint>
#include <memory>

#include "dravo/features/nvme_features/NVMeFeature.h"

namespace dravo::features::nvme_features {

// Built with the plain constructor: C1h, DWORD11 0.
class NVMeFeature_MaxLBA : public NVMeFeature {
public:
    using NVMeFeature::NVMeFeature;
    // The new last LBA in 512-byte units; Set Features under a raised timeout.
    core::Status setMaxLBA(std::uint64_t lba);
    core::Status getProperties(core::AttributeCollection& properties) override;
};

class NVMeFeature_NativeMaxLBA : public NVMeFeature {
public:
    explicit NVMeFeature_NativeMaxLBA(std::shared_ptr<core::Device> device);
    core::Status canRun() override;
    // NativeMaxLBA in the drive's data-sector units.
    core::Status getProperties(core::AttributeCollection& properties) override;
};

// Plain constructor: C8h, DWORD11 0.
class NVMeFeature_SMBus : public NVMeFeature {
public:
    using NVMeFeature::NVMeFeature;
    // Encodes only; sends nothing.
    core::Status setSMBusAddress(std::uint16_t address);
    core::Status canRun() override;
    core::Status setProperty(const core::Attribute& property) override;
    core::Status getProperties(core::AttributeCollection& properties) override;
};

// Namespace constructor: CBh, DWORD11 0.
class NVMeFeature_DynamicMMIO : public NVMeFeature {
public:
    using NVMeFeature::NVMeFeature;
    core::Status enableMMIO(bool enable);
    core::Status canRun() override;
    core::Status setProperty(const core::Attribute& property) override;
    core::Status getProperties(core::AttributeCollection& properties) override;
};

// Plain constructor: D5h, DWORD11 2.
class NVMeFeature_ResetCRCError : public NVMeFeature {
public:
    using NVMeFeature::NVMeFeature;
    core::Status canRun() override;
    core::Status setProperty(const core::Attribute& property) override;
};

// Plain constructor: D9h, DWORD11 0.
class NVMeFeature_DisableThermalThrottle : public NVMeFeature {
public:
    using NVMeFeature::NVMeFeature;
    core::Status canRun() override;
    core::Status setProperty(const core::Attribute& property) override;
    core::Status getProperties(core::AttributeCollection& properties) override;
};

}  // namespace dravo::features::nvme_features
