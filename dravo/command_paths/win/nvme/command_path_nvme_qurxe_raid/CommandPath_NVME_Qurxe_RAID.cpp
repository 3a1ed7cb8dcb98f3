#include "dravo/command_paths/win/nvme/command_path_nvme_qurxe_raid/CommandPath_NVME_Qurxe_RAID.h"

#include <cstring>

#include "dravo/command_paths/CommandPathNames.h"
#include "dravo/core/AttributeCollection.h"
#include "dravo/core/Logging.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "platform/win/miniport.h"

namespace dravo::command_paths::nvme::qurxe_raid {

const std::string CommandPath::NAME = names::NVME_QURXE_RAID;

CommandPath::CommandPath(std::shared_ptr<core::Connection> connection) : vexa::CommandPath(std::move(connection), NAME)
{
}

std::unique_ptr<core::CommandPath> CommandPath::clone() const
{
    auto copy = std::make_unique<CommandPath>(connection);
    copy->copyFrom(*this);
    return copy;
}

void CommandPath::modifyTransferPassthru(core::Payload& request, const core::AttributeCollection& deviceAttributes)
{
    if (request.size() < sizeof(SRB_IO_CONTROL)) {
        return;
    }
    std::memcpy(request.data() + offsetof(SRB_IO_CONTROL, Signature), NVME_RAID_MINIPORT_SIGNATURE,
                sizeof(SRB_IO_CONTROL::Signature));
    DRAVO_LOG(info) << "Updated SrbIoCtrl.Signature for Qurxe RAID";
    const std::uint32_t diskId = deviceAttributes.getUInt32(core::attributes::QurxeDiskId());
    std::memcpy(request.data() + offsetof(SRB_IO_CONTROL, ReturnCode), &diskId, sizeof diskId);
    DRAVO_LOG(info) << "Set ReturnCode to the QurxeDiskId: " << diskId;
}

}  // namespace dravo::command_paths::nvme::qurxe_raid
