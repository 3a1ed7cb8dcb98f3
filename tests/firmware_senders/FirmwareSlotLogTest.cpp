// The Firmware Slot Information page as the drive returns it, and the sentence that names where
// a committed image waits.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dravo/features/firmware_update/FirmwareSlotLog.h"

namespace firmware_slot_log_test_file {

using dravo::features::firmware_update::FirmwareSlots;

// A 512-byte page: AFI, then each slot's revision at byte 8 + 8 * (slot - 1), as given (an
// eight-byte text with its own padding, or shorter and zero-filled).
dravo::core::Payload page(std::uint8_t afi, const std::vector<std::string>& revisions, std::size_t size = 512)
{
    // Bytes that no revision covers stay zero, so slots beyond the given list read as empty. The
    // size can be lowered to build a page that is too short, but it must still hold the revisions
    // copied in.
    std::vector<std::uint8_t> bytes(size, 0);
    bytes[0] = afi;
    for (std::size_t i = 0; i < revisions.size(); ++i)
        std::memcpy(bytes.data() + 8 + 8 * i, revisions[i].data(), revisions[i].size());
    return dravo::core::Payload(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

TEST(FirmwareSlotLog, TheNoticeNamesTheNextActiveSlotElseTheSlotHoldingTheImageAndWhetherItStarts)
{
    // The page carries revisions padded with spaces to eight bytes, while the image revision comes
    // without padding, so "ZKS3    " has to match "ZKS3" but "ZKS3A   " must not. When several
    // slots hold the image and no next slot is set, the running slot is named first: with AFI 0x02
    // and ZKS3 in slots 1 and 2, the notice says slot 2. An empty notice means there is nothing
    // certain to tell.
    struct Case {
        const char* what;
        std::uint8_t afi;
        std::vector<std::string> revisions;
        std::string imageRevision;
        std::string notice;
    } cases[] = {
        {"next slot 2 holds the image", 0x21, {"ZKS1    ", "ZKS3    "}, "ZKS3",
         "The new firmware ZKS3 is stored in slot 2 and becomes active at the next reset."},
        // What waits for the next reset is named for what it is unless it is this run's image.
        {"next slot named without a known image revision", 0x21, {"ZKS1    ", "ZKS3    "}, "",
         "Slot 2, which holds ZKS3, becomes active at the next reset."},
        {"next slot holds another revision, nothing holds the image", 0x21, {"ZKS1    ", "ZKS2    "}, "ZKS3",
         "Slot 2, which holds ZKS2, becomes active at the next reset; the new firmware ZKS3 was not stored."},
        {"next slot holds another revision, another slot the image", 0x31, {"ZKS1    ", "ZKS3    ", "ZKS2    "},
         "ZKS3",
         "Slot 3, which holds ZKS2, becomes active at the next reset; the new firmware ZKS3 is stored in slot 2 but "
         "is not set to become active."},
        {"no next slot, the running slot was overwritten", 0x01, {"ZKS3    ", "ZKS1    "}, "ZKS3",
         "The new firmware ZKS3 is stored in slot 1 and becomes active at the next reset."},
        {"an eight-character revision in slot 7", 0x01,
         {"ZKS1    ", "", "", "", "", "", "ZKS30001"}, "ZKS30001",
         "The new firmware ZKS30001 is stored in slot 7; it is not set to become active."},
        {"no next slot, another slot than the running one holds the image", 0x01, {"ZKS1    ", "ZKS3    "}, "ZKS3",
         "The new firmware ZKS3 is stored in slot 2; it is not set to become active."},
        {"no next slot, the running slot and another hold the image", 0x02, {"ZKS3    ", "ZKS3    "}, "ZKS3",
         "The new firmware ZKS3 is stored in slot 2 and becomes active at the next reset."},
        {"no next slot and no slot holds the image", 0x01, {"ZKS1    ", "ZKS2    "}, "ZKS3", ""},
        {"no next slot and no image revision", 0x01, {"ZKS1    ", "ZKS3    "}, "", ""},
        {"a longer revision is not the image's", 0x01, {"ZKS3A   "}, "ZKS3", ""},
        {"next slot names an empty slot", 0x31, {"ZKS1    "}, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto slots = FirmwareSlots::decode(page(c.afi, c.revisions));
        // The test has to stop here when decoding fails, because the lines below dereference the
        // optional.
        ASSERT_TRUE(slots.has_value());
        // The low three bits of AFI give the running slot and bits 4 to 6 the next one, so 0x31
        // means slot 1 runs and slot 3 follows. With 0x01 the next slot is 0, which stands for
        // none.
        EXPECT_EQ(slots->activeSlot, c.afi & 7);
        EXPECT_EQ(slots->nextSlot, (c.afi >> 4) & 7);
        EXPECT_EQ(slots->waitingNotice(c.imageRevision), c.notice);
    }
}

TEST(FirmwareSlotLog, APageTooShortForTheSlotsDecodesToNothing)
{
    // Seven slots of eight bytes after the first eight end at 8 + 7 * 8 = 64, so 63 bytes cut into
    // slot 7 and 64 are just enough. The whole area is required even though just two slots are
    // filled here.
    EXPECT_FALSE(FirmwareSlots::decode(page(0x21, {"ZKS1", "ZKS3"}, 63)).has_value());
    EXPECT_FALSE(FirmwareSlots::decode(dravo::core::Payload()).has_value());
    EXPECT_TRUE(FirmwareSlots::decode(page(0x21, {"ZKS1", "ZKS3"}, 64)).has_value());
}

}  // namespace firmware_slot_log_test_file
