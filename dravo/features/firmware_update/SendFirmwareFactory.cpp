/*
 * Chooses and builds the sender that matches a drive's command sets. makeSendFirmwareForDevice
 * picks the protocol and hands over to makeSendFirmware, which asks the replaceable maker if one
 * is set and otherwise builds the protocol's class. Both paths share one process-wide maker, so a
 * replacement stays in force until it is cleared.
 */
#include "dravo/features/firmware_update/SendFirmwareFactory.h"

#include <utility>

#include "dravo/core/Logging.h"
#include "dravo/core/device/CommandSet.h"
#include "dravo/core/device/Device.h"
#include "dravo/core/device/System.win.h"
#include "dravo/features/firmware_update/SendFirmware_ATA.h"
#include "dravo/features/firmware_update/SendFirmware_NVMe.h"
#include "dravo/features/firmware_update/SendFirmware_SCSI.h"

namespace dravo::features::firmware_update {

namespace {

// Returns a reference so that setSenderMaker can assign through it. The local static is built on
// first use, so it is ready even for a caller that runs during static initialization.
testing::SenderMaker& senderMaker()
{
    static testing::SenderMaker maker;
    return maker;
}

// The protocol senders, one case each.
std::shared_ptr<SendFirmware> makeProtocolSender(SenderProtocol protocol, std::shared_ptr<core::Device> device,
                                                 const core::AttributeCollection& attributes)
{
    switch (protocol) {
    case SenderProtocol::ATA:
        return std::make_shared<SendFirmware_ATA>(std::move(device), attributes);
    case SenderProtocol::NVMe:
        // This sender is handed its System here, whereas the ATA sender creates its own in its
        // constructor.
        return std::make_shared<SendFirmware_NVMe>(std::move(device), attributes, core::System::create());
    case SenderProtocol::SCSI:
        return std::make_shared<SendFirmware_SCSI>(std::move(device), attributes);
    }
    // Reached only by a value outside the enumerators, since each of them returns above.
    return nullptr;
}

}  // namespace

std::shared_ptr<SendFirmware> makeSendFirmware(SenderProtocol protocol, std::shared_ptr<core::Device> device,
                                               const core::AttributeCollection& attributes)
{
    // An empty std::function tests false, so clearing the maker brings the protocol senders back.
    if (senderMaker()) {
        return senderMaker()(protocol, device, attributes);
    }
    return makeProtocolSender(protocol, std::move(device), attributes);
}

std::shared_ptr<SendFirmware> makeSendFirmwareForDevice(const std::shared_ptr<core::Device>& device,
                                                        const core::AttributeCollection& attributes)
{
    if (!device) {
        return nullptr;
    }
    if (device->supportsCommandSet(core::commandset::ATA)) {
        DRAVO_LOG(info) << "Drive has ATA protocol.";
        return makeSendFirmware(SenderProtocol::ATA, device, attributes);
    }
    if (device->supportsCommandSet(core::commandset::NVME)) {
        DRAVO_LOG(info) << "Drive has NVMe protocol.";
        return makeSendFirmware(SenderProtocol::NVMe, device, attributes);
    }
    if (device->supportsCommandSet(core::commandset::SCSI)) {
        DRAVO_LOG(info) << "Drive has SCSI protocol.";
        return makeSendFirmware(SenderProtocol::SCSI, device, attributes);
    }
    return nullptr;
}

namespace testing {

void setSenderMaker(SenderMaker maker)
{
    senderMaker() = std::move(maker);
}

}  // namespace testing

}  // namespace dravo::features::firmware_update
