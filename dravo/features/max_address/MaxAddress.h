#pragma once

#include <memory>

#include "dravo/features/Facade.h"
#include "dravo/features/max_address/MaxAddressInterface.h"

namespace dravo::features::max_address {

// The family's facade: ATA or NVMe by the drive's command sets, and the facade's own ladder in
// front of both (the maker's drive, a usable logical state, no RAID, no partitions).
class MaxAddress : public Facade<MaxAddressInterface> {
public:
    explicit MaxAddress(std::shared_ptr<core::Device> device);
    ~MaxAddress() override;

    core::Status setMaxAddressObject();
    core::Status canRun() override;
    core::Status setMaxAddress(std::uint64_t lba) override;
    // Also runs on partitioned drives and RAID members: reading changes nothing.
    core::Status readNativeMaxLBA() override;
    core::Status getProperties(core::AttributeCollection& properties) override;
};

}  // namespace dravo::features::max_address
