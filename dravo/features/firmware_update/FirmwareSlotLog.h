#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "dravo/core/Payload.h"

namespace dravo::core {
class Device;
}

namespace dravo::features::firmware_update {

// The NVMe Firmware Slot Information log page: which slot runs, which one the next reset
// starts, and the revision each slot holds.
struct FirmwareSlots {
    std::uint8_t activeSlot = 0;  // AFI bits 2:0
    std::uint8_t nextSlot = 0;    // AFI bits 6:4; 0 when no slot waits for a reset
    std::array<std::string, 7> revisions;  // FRS1 to FRS7, without their padding

    // The page's bytes as the drive returned them; nothing when too short to hold the slots.
    static std::optional<FirmwareSlots> decode(const core::Payload& page);
    // Reads the page from the drive; nothing when the drive or its path cannot answer.
    static std::optional<FirmwareSlots> read(const std::shared_ptr<core::Device>& device);

    // The sentence that tells where an image that was committed but not started waits: in the
    // slot the next reset activates, else in a slot that holds `imageRevision`, which starts at
    // the next reset only when it is the running slot. Empty when neither is so. A next slot that
    // holds another revision, or any revision when `imageRevision` is empty (not known), is named
    // with the revision it holds and never as the new firmware.
    std::string waitingNotice(const std::string& imageRevision) const;
};

}  // namespace dravo::features::firmware_update
