#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "dravo/core/AttributeCollection.h"
#include "dravo/core/Payload.h"
#include "dravo/core/Status.h"
#include "dravo/core/device/CommandResult.h"
#include "dravo/features/firmware_update/FirmwareSlotLog.h"
#include "dravo/features/firmware_update/SendFirmware.h"

namespace dravo::core {
class System;
}
namespace dravo::features::reset {
class Reset;
}

namespace dravo::features::firmware_update {

// Writes an image into an NVMe controller with Firmware Image Download, commits it with
// Firmware Commit and, unless told otherwise, resets the controller and has Windows rescan so
// that the new firmware runs.
class SendFirmware_NVMe : public SendFirmware {
public:
    SendFirmware_NVMe(std::shared_ptr<core::Device> device, const core::AttributeCollection& attributes,
                      std::shared_ptr<core::System> system);
    ~SendFirmware_NVMe() override;

    core::Status sendFirmware(int stage, int stages) override;
    core::Status canRun() override;
    core::Status activateFirmware() override;
    core::Status setCommitAction(std::uint8_t action) override;
    core::Status checkImage(const core::Payload& image) override;
    std::string waitingFirmwareNotice(const std::string& imageRevision) override;
    // After a commit whose answer was lost, which starts the image only at the next reset: true
    // only when the slot page, asked again, answers and so tells where the image is.
    bool revisionTellsOutcome() override;

    core::Status checkCommitStatus(const core::CommandResult& result);

    std::shared_ptr<reset::Reset> reset;

private:
    // The slot and action limits that both the precondition and the commit apply.
    core::Status checkSlotAndAction() const;
    void reportStage(int stage, int stages, int point);
    core::Status download(int stage, int stages);

    // Whether the last send failed after its commit was sent, and the slots as the drive
    // reported them then (nothing while the page could not be read).
    bool failedBehindCommit = false;
    std::optional<FirmwareSlots> slotsAfterFailedCommit;
    // The slot that the drive's own success answer to the last commit put the image in, to
    // start at the next reset; 0 when no commit of the current send was so answered.
    std::uint8_t slotOfAcceptedCommit = 0;
};

}  // namespace dravo::features::firmware_update
