#pragma once

#include <cstdint>
#include <memory>

#include "dravo/core/device/CommandResult.h"
#include "dravo/features/max_address/MaxAddressInterface.h"

namespace dravo::features::max_address {

// READ NATIVE MAX ADDRESS (EXT) with SET MAX ADDRESS (EXT) of the host protected area, or the
// accessible max address commands where the drive has that feature set.
class MaxAddress_ATA : public MaxAddressInterface {
public:
    explicit MaxAddress_ATA(std::shared_ptr<core::Device> device);
    ~MaxAddress_ATA() override;

    core::Status canRun() override;
    core::Status setMaxAddress(std::uint64_t lba) override;
    core::Status readNativeMaxLBA() override;
    core::Status getProperties(core::AttributeCollection& properties) override;

    core::Status setAccessibleMaxAddress(std::uint64_t lba);
    core::Status getAccessibleNativeMaxLBA(core::CommandResult& result);

private:
    // The last read used the 48-bit (or accessible max address) commands.
    bool extendedCommands = false;
};

}  // namespace dravo::features::max_address
