#include "dravo/features/firmware_update/SendFirmwareFactory.h"

#include <utility>

#include "dravo/core/Logging.h"
#include "dravo/core/device/CommandSet.h"
#include "dravo/core/device/Device.h"

namespace dravo::features::firmware_update {

namespace {

testing::SenderMaker& senderMaker()
{
    static testing::SenderMaker maker;
    return maker;
}

// The protocol senders, one case each; null until a protocol has its sender.
std::shared_ptr<SendFirmware> makeProtocolSender(SenderProtocol protocol, std::shared_ptr<core::Device> device,
                                                 const core::AttributeCollection& attributes)
{
    (void)device;
    (void)attributes;
    switch (protocol) {
    case SenderProtocol::ATA:
        return nullptr;
    case SenderProtocol::NVMe:
        return nullptr;
    case SenderProtocol::SCSI:
        return nullptr;
    }
    return nullptr;
}

}  // namespace

std::shared_ptr<SendFirmware> makeSendFirmware(SenderProtocol protocol, std::shared_ptr<core::Device> device,
                                               const core::AttributeCollection& attributes)
{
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
