#pragma once

#include <memory>
#include <string>

#include "dravo/command_paths/win/nvme/command_path_nvme_vexa/CommandPath_NVME_Vexa.h"

namespace dravo::command_paths::nvme::qurxe_raid {

// NVMe disks behind the maker's chipset RAID driver: the miniport path's requests under the
// RAID driver's signature, addressed by the driver's disk id ("QurxeDiskId") instead of the
// port address.
class CommandPath : public vexa::CommandPath {
public:
    static const std::string NAME;

    explicit CommandPath(std::shared_ptr<core::Connection> connection);

    // A clone stays a RAID path: the miniport path's clone would address the port, not the disk.
    std::unique_ptr<core::CommandPath> clone() const override;
    void modifyTransferPassthru(core::Payload& request, const core::AttributeCollection& deviceAttributes) override;
};

}  // namespace dravo::command_paths::nvme::qurxe_raid
