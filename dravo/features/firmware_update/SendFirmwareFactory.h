#pragma once

#include <functional>
#include <memory>

#include "dravo/core/AttributeCollection.h"
#include "dravo/features/firmware_update/SendFirmware.h"

namespace dravo::core {
class Device;
}

namespace dravo::features::firmware_update {

enum class SenderProtocol { ATA, NVMe, SCSI };

// The sender of one protocol for the drive, built from the caller's input attributes as they
// stand. The protocol senders live in their own sources; this function is the one place that
// knows their classes.
std::shared_ptr<SendFirmware> makeSendFirmware(SenderProtocol protocol, std::shared_ptr<core::Device> device,
                                               const core::AttributeCollection& attributes);

// The sender for the drive's command sets, ATA before NVMe before SCSI (a drive answering to
// several gets the first), with the info line naming the protocol chosen. Null, and no line,
// for a drive that speaks none of the three. The firmware update and the firmware activation
// both choose through here.
std::shared_ptr<SendFirmware> makeSendFirmwareForDevice(const std::shared_ptr<core::Device>& device,
                                                        const core::AttributeCollection& attributes);

namespace testing {

// While set, makeSendFirmware asks this maker instead of building a protocol sender, so that a
// test can put a recording sender under the features. An empty function removes it.
using SenderMaker = std::function<std::shared_ptr<SendFirmware>(
    SenderProtocol, const std::shared_ptr<core::Device>&, const core::AttributeCollection&)>;
void setSenderMaker(SenderMaker maker);

}  // namespace testing

}  // namespace dravo::features::firmware_update
