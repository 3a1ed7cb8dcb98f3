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
    const auto stored = [](const std::string& revision, std::size_t slot) {
        return "The new firmware " + revision + " is stored in slot " + std::to_string(slot);
    };
    if (nextSlot != 0 && !revisions[nextSlot - 1].empty()) {
        return stored(revisions[nextSlot - 1], nextSlot) + " and becomes active at the next reset.";
    }
    if (imageRevision.empty()) {
        return {};
    }
    // With no slot named for the next activation, a reset restarts the running slot: an image
    // written over it starts then, one in any other slot only when someone activates it.
    if (activeSlot != 0 && revisions[activeSlot - 1] == imageRevision) {
        return stored(imageRevision, activeSlot) + " and becomes active at the next reset.";
    }
    for (std::size_t i = 0; i < revisions.size(); ++i) {
        if (revisions[i] == imageRevision) {
            return stored(imageRevision, i + 1) + "; it is not set to become active.";
        }
    }
    return {};
}

}  // namespace dravo::features::firmware_update
