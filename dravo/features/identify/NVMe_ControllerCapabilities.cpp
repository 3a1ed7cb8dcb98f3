// The virtualization structures: Primary Controller Capabilities (CNS 14h) and the Secondary
// Controller List (CNS 15h). Their numbers are shown as bare hexadecimal digits.
#include <array>

#include "dravo/core/xml/XmlElement.h"
#include "dravo/features/identify/NVMeIdentifyDecoders.h"
#include "dravo/features/identify/NVMeIdentifyFieldTable.h"

namespace dravo::features::identify::nvme {

namespace {

using namespace rendering;

// The rows cover the page without a gap, from byte 0 to 80 + 4016 = 4096. The field numbers have
// no prefix and no padding, so a stored 0010h shows as "10". The two resource bits of byte 4 use
// the default decimal form: 03h gives 1 for both.
constexpr std::array PRIMARY{
    field("Byte 0-1", "Controller Identifier", Form::HexBare, 0, 2),
    field("Byte 2-3", "Port Identifier", Form::HexBare, 2, 2),
    field("Byte 4", "Controller Resource Types", Form::HexBare, 4, 1),
    bits("Bit 7:2", "Reserved", Form::Hex, 7, 2),
    bit("Bit 1", "VI Resources Supported", 1),
    bit("Bit 0", "VQ Resources Supported", 0),
    field("Byte 5-31", "Reserved", Form::Empty, 5, 27),
    field("Byte 32-35", "VQ Resources Flexible Total", Form::HexBare, 32, 4),
    field("Byte 36-39", "VQ Resources Flexible Assigned", Form::HexBare, 36, 4),
    field("Byte 40-41", "VQ Resources Flexible Allocated to Primary", Form::HexBare, 40, 2),
    field("Byte 42-43", "VQ Resources Private Total", Form::HexBare, 42, 2),
    field("Byte 44-45", "VQ Resources Flexible Secondary Maximum", Form::HexBare, 44, 2),
    field("Byte 46-47", "VQ Flexible Resource Preferred Granularity", Form::HexBare, 46, 2),
    field("Byte 48-63", "Reserved", Form::Empty, 48, 16),
    field("Byte 64-67", "VI Resources Flexible Total", Form::HexBare, 64, 4),
    field("Byte 68-71", "VI Resources Flexible Assigned", Form::HexBare, 68, 4),
    field("Byte 72-73", "VI Resources Flexible Allocated to Primary", Form::HexBare, 72, 2),
    field("Byte 74-75", "VI Resources Private Total", Form::HexBare, 74, 2),
    field("Byte 76-77", "VI Resources Flexible Secondary Maximum", Form::HexBare, 76, 2),
    field("Byte 78-79", "VI Flexible Resource Preferred Granularity", Form::HexBare, 78, 2),
    field("Byte 80-4095", "Reserved", Form::Empty, 80, 4016),
};

// Kept apart from the entry rows because it is rendered once at the start of the page, while those
// repeat with a moving base.
constexpr std::array SECONDARY_HEADER{
    field("Byte 0", "Number of Identifiers", Form::HexBare, 0, 1),
    field("Byte 1-31", "Reserved", Form::Empty, 1, 31),
};

// Offsets within one 32-byte entry.
constexpr std::array SECONDARY_ENTRY{
    field("Byte 0-1", "Secondary Controller Identifier", Form::HexBare, 0, 2),
    field("Byte 2-3", "Primary Controller Identifier", Form::HexBare, 2, 2),
    field("Byte 4", "Secondary Controller State", Form::Dec, 4, 1),
    bits("Bit 7:1", "Reserved", Form::Hex, 7, 1),
    bit("Bit 0", "Online State", 0),
    field("Byte 5-7", "Reserved", Form::Empty, 5, 3),
    field("Byte 8-9", "Virtual Function Number", Form::HexBare, 8, 2),
    field("Byte 10-11", "Number of VQ Flexible Resources Assigned", Form::HexBare, 10, 2),
    field("Byte 12-13", "Number of VI Flexible Resources Assigned", Form::HexBare, 12, 2),
    field("Byte 14-31", "Reserved", Form::Empty, 14, 18),
};

// The entries start right after the 32 header bytes, so entry i begins at 32 + 32 * i.
constexpr std::uint32_t ENTRIES_OFFSET = 32;
constexpr std::uint32_t ENTRY_SIZE = 32;
// The page has room for 127 entries; a larger count names entries that are not there.
constexpr std::uint32_t MAX_ENTRIES = (IDENTIFY_SIZE - ENTRIES_OFFSET) / ENTRY_SIZE;

}  // namespace

namespace primaryControllerCapabilities {

std::unique_ptr<core::xml::XmlObject> toXmlObject(const core::Payload& data)
{
    if (!isComplete(data)) {
        return bareRoot();
    }
    auto root = titledRoot("Primary Controller Capabilities");
    // No row of this table has a gate, so a default Revision with every flag false still shows
    // them all.
    emitRows(*root, data, PRIMARY, Revision{});
    return root;
}

}  // namespace primaryControllerCapabilities

namespace secondaryControllerList {

std::unique_ptr<core::xml::XmlObject> toXmlObject(const core::Payload& data)
{
    if (!isComplete(data)) {
        return bareRoot();
    }
    auto root = titledRoot("Secondary Controller List");
    // The header shows the count exactly as the drive reports it, even when the loop below lists
    // fewer entries.
    emitRows(*root, data, SECONDARY_HEADER, Revision{});
    const std::uint64_t count = readLe(data, 0, 1);
    // The count is one byte and can reach 255, while (4096 - 32) / 32 leaves room for 127. The
    // last possible entry, 126, starts at 4064 and ends at 4095, so the second condition keeps the
    // reads inside the page.
    for (std::uint32_t i = 0; i < count && i < MAX_ENTRIES; ++i) {
        const std::uint32_t start = ENTRIES_OFFSET + ENTRY_SIZE * i;
        // The entry's name gives its place in the page, while the rows below it count from the
        // entry itself: entry 1 is "Byte 64-95" and its first field is still "Byte 0-1".
        auto& entry = addField(*root, byteRange(start, start + ENTRY_SIZE - 1), "SC Entry " + std::to_string(i), "");
        // The base moves only where the bytes are read from; the names in the table stay as
        // written.
        emitRows(entry, data, SECONDARY_ENTRY, Revision{}, start);
    }
    return root;
}

}  // namespace secondaryControllerList

}  // namespace dravo::features::identify::nvme
