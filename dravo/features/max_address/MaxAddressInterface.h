#pragma once

#include <cstdint>
#include <memory>

#include "dravo/core/AttributeCollection.h"
#include "dravo/core/Status.h"
#include "dravo/features/Feature.h"

namespace dravo::features::max_address {

// Reads a drive's native maximum LBA and sets the last LBA the host may use. LBAs are in the
// drive's data-sector units.
class MaxAddressInterface : public Feature {
public:
    explicit MaxAddressInterface(std::shared_ptr<core::Device> device);
    ~MaxAddressInterface() override;

    virtual core::Status canRun() = 0;
    virtual core::Status setMaxAddress(std::uint64_t lba) = 0;
    virtual core::Status readNativeMaxLBA() = 0;
    // Adds NativeMaxLBA once a read succeeded; 33 before.
    virtual core::Status getProperties(core::AttributeCollection& properties) = 0;

protected:
    // The body both implementations share.
    core::Status nativeMaxProperties(core::AttributeCollection& properties) const;

    // The last value a read gave; 0 until one succeeded.
    std::uint64_t nativeMaxLBA = 0;
};

}  // namespace dravo::features::max_address
