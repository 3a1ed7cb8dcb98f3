#pragma once

#include <cstdint>
#include <memory>

#include "dravo/features/max_address/MaxAddressInterface.h"

namespace dravo::features::max_address {

// The maker's vendor features: Native Max LBA (C2h) to read, Max LBA (C1h) to set.
class MaxAddress_NVMe : public MaxAddressInterface {
public:
    explicit MaxAddress_NVMe(std::shared_ptr<core::Device> device);
    ~MaxAddress_NVMe() override;

    core::Status canRun() override;
    core::Status setMaxAddress(std::uint64_t lba) override;
    core::Status readNativeMaxLBA() override;
    core::Status getProperties(core::AttributeCollection& properties) override;
};

}  // namespace dravo::features::max_address
