#include "dravo/features/firmware_update/FirmwareSlotLog.h"

#include "dravo/core/Logging.h"
#include "dravo/core/Status.h"
#include "dravo/features/nvme_get_log/NVMeGetLog.h"

namespace dravo::features::firmware_update {

namespace {

constexpr std::uint8_t FIRMWARE_SLOT_LOG_ID = 0x03;
constexpr std::uint32_t PAGE_BYTES = 512;
constexpr std::size_t FIRST_REVISION = 8;
constexpr std::size_t REVISION_BYTES = 8;
constexpr std::size_t USED_BYTES = FIRST_REVISION + 7 * REVISION_BYTES;

// A revision is ASCII padded with spaces; an unused slot reads as zeros.
std::string revisionAt(const std::uint8_t* bytes)
{
    std::string text(reinterpret_cast<const char*>(bytes), REVISION_BYTES);
    const auto end = text.find_last_not_of(std::string(" \0", 2));
    return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

}  // namespace

std::optional<FirmwareSlots> FirmwareSlots::decode(const core::Payload& page)
{
    if (page.data() == nullptr || page.size() < USED_BYTES) {
        return std::nullopt;
    }
    FirmwareSlots slots;
    const std::uint8_t afi = page.data()[0];
    slots.activeSlot = afi & 0x07;
    slots.nextSlot = (afi >> 4) & 0x07;
    for (std::size_t i = 0; i < slots.revisions.size(); ++i) {
        slots.revisions[i] = revisionAt(page.data() + FIRST_REVISION + i * REVISION_BYTES);
    }
    return slots;
}

std::optional<FirmwareSlots> FirmwareSlots::read(const std::shared_ptr<core::Device>& device)
{
    nvme_get_log::NVMeGetLog page(device, FIRMWARE_SLOT_LOG_ID, nvme_get_log::logPageDwordCountFor(PAGE_BYTES),
                                  "FirmwareSlotInformation", {});
    const core::Status status = page.sendCommand();
    if (!(status == core::statuses::success())) {
        DRAVO_LOG(info) << "The firmware slots could not be read: " << status.toString();
        return std::nullopt;
    }
    return decode(page.getPayload());
}

std::string FirmwareSlots::waitingNotice(const std::string& imageRevision) const
{
    const auto newFirmware = [&](const char* article) { return article + std::string(" new firmware ") + imageRevision; };
    const auto stored = [&](std::size_t slot, const char* article = "The") {
        return newFirmware(article) + " is stored in slot " + std::to_string(slot);
    };
    // The first slot that holds the image's revision; 0 when none.
    const auto slotHolding = [&]() -> std::size_t {
        for (std::size_t i = 0; i < revisions.size(); ++i) {
            if (!imageRevision.empty() && revisions[i] == imageRevision) {
                return i + 1;
            }
        }
        return 0;
    };
    if (nextSlot != 0 && !revisions[nextSlot - 1].empty()) {
        const std::string& pending = revisions[nextSlot - 1];
        if (pending == imageRevision) {
            return stored(nextSlot) + " and becomes active at the next reset.";
        }
        // Another revision waits there (an earlier download's, or one whose origin the program
        // does not know): calling it the new firmware would tell the user that the next reset
        // brings the update.
        const std::string waiting = "Slot " + std::to_string(nextSlot) + ", which holds " + pending +
                                    ", becomes active at the next reset";
        if (imageRevision.empty()) {
            return waiting + ".";
        }
        if (const std::size_t slot = slotHolding(); slot != 0) {
            return waiting + "; " + stored(slot, "the") + " but is not set to become active.";
        }
        return waiting + "; " + newFirmware("the") + " was not stored.";
    }
    if (imageRevision.empty()) {
        return {};
    }
    // With no slot named for the next activation, a reset restarts the running slot: an image
    // written over it starts then, one in any other slot only when someone activates it.
    if (activeSlot != 0 && revisions[activeSlot - 1] == imageRevision) {
        return stored(activeSlot) + " and becomes active at the next reset.";
    }
    if (const std::size_t slot = slotHolding(); slot != 0) {
        return stored(slot) + "; it is not set to become active.";
    }
    return {};
}

}  // namespace dravo::features::firmware_update
