// The one chain of preconditions that the firmware update and the firmware activation both run,
// so that the two jobs give one status for one drive.
#pragma once

#include <functional>
#include <vector>

#include "dravo/core/AttributeCollection.h"
#include "dravo/core/Payload.h"
#include "dravo/core/Status.h"

namespace dravo::core {
class Device;
}

namespace dravo::features::firmware_update {

class SendFirmware;

struct FirmwareRequest {
    FirmwareRequest(const core::Device& device, const core::AttributeCollection& input) : device(device), input(input) {}

    const core::Device& device;
    // The request's properties.
    const core::AttributeCollection& input;
    // The drive's protocol sender; null when the drive speaks none of its command sets.
    SendFirmware* sender = nullptr;
    // A commit of an image already on the drive, with no image sent.
    bool activation = false;
    // The checks of what this request asks beyond the drive (the update's mapping, images and
    // reset); success when it asks nothing more.
    std::function<core::Status()> requestRows;
    // The images to send, each judged by the sender once its own check passed.
    const std::vector<core::Payload>* images = nullptr;
};

// First refusal wins, in this order: what the drive is (a RAID volume, a drive that is not the
// maker's or was not identified, a driver that cannot carry what is asked, a drive in a disabled
// state, an accelerated chipset-RAID member on a driver that breaks its downloads), then what
// the request asks (requestRows), then the sender's own check and its judgement of each image. A
// drive that no road able to carry firmware reaches ends as withoutFirmwarePath says. Nothing is
// sent to the drive.
core::Status firmwarePreconditions(const FirmwareRequest& request);

}  // namespace dravo::features::firmware_update
