#pragma once

#include <memory>

#include "dravo/core/AttributeCollection.h"
#include "dravo/core/Status.h"
#include "dravo/features/Feature.h"

namespace dravo::core {
class Device;
}

namespace dravo::features::firmware_update {

class SendFirmware;

// Activates firmware already on a drive, through its protocol's sender; only NVMe drives have
// an activation of their own, the others refuse before any command.
class FirmwareActivate : public Feature {
public:
    FirmwareActivate(std::shared_ptr<core::Device> device, const core::AttributeCollection& attributes);
    ~FirmwareActivate() override;

    virtual core::Status canRun();
    void setSendFWObject();
    core::Status activateFirmware();

    // The protocol's sender; empty until setSendFWObject finds a command set. Nothing else
    // holds it, so it goes with the feature or with the next setSendFWObject.
    std::shared_ptr<SendFirmware> sendFirmware;
};

}  // namespace dravo::features::firmware_update
