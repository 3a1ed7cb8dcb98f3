/*
 * Walks a table of rows once, turning each field row into an object under the parent and hanging
 * the property rows that follow on that object. Gates compare the drive's revision flags, packed
 * into one mask, with the flags a row needs or excludes. The walk has no length check of its own,
 * so decoders test for complete data before calling it.
 */
#include "dravo/features/identify/NVMeIdentifyFieldTable.h"

#include "dravo/core/xml/XmlElement.h"

namespace dravo::features::identify::nvme::rendering {

namespace {

std::uint8_t revisionBits(const Revision& revision)
{
    return static_cast<std::uint8_t>((revision.v11 ? R11 : 0) | (revision.v12 ? R12 : 0) | (revision.v13 ? R13 : 0) |
                                     (revision.v14 ? R14 : 0));
}

std::string numberText(Form form, std::uint64_t value, int digits)
{
    switch (form) {
        case Form::Hex: return hex(value, digits);
        case Form::HexBare: return hex(value, digits).substr(2);
        case Form::Empty: return "";
        default: return dec(value);
    }
}

}  // namespace

bool Gate::holds(const Revision& revision) const
{
    // With need R13 and without R14, a drive flagged 1.1 to 1.3 packs to 7 and passes; adding 1.4
    // gives 15 and fails.
    const std::uint8_t have = revisionBits(revision);
    return (have & need) == need && (have & without) == 0;
}

core::xml::XmlObject* emitRows(core::xml::XmlObject& parent, const core::Payload& data, std::span<const Row> rows,
                               const Revision& revision, std::uint32_t base)
{
    core::xml::XmlObject* current = nullptr;
    std::uint64_t currentValue = 0;
    bool shown = false;
    for (const Row& row : rows) {
        if (row.property) {
            // After a skipped field, current still points at the field emitted before it, so shown
            // keeps these bits off the wrong object.
            if (shown && current != nullptr && row.gate.holds(revision)) {
                current->addProperty(row.name, row.description,
                                     numberText(row.form, bitsOf(currentValue, row.high, row.low), row.digits));
            }
            continue;
        }
        shown = row.gate.holds(revision);
        if (!shown) {
            continue;
        }
        const std::uint32_t offset = base + row.offset;
        // readLe fits at most 8 bytes, so longer fields carry 0 here and any property under them
        // would show 0.
        currentValue = row.length <= 8 && row.form != Form::Empty ? readLe(data, offset, row.length) : 0;
        std::string value;
        switch (row.form) {
            case Form::Text: value = text(data, offset, row.length); break;
            case Form::Hex128: value = hex128(data, offset); break;
            case Form::Bytes: value = storedBytes(data, offset, row.length); break;
            default: value = numberText(row.form, currentValue, row.digits); break;
        }
        current = &addField(parent, row.name, row.description, value);
    }
    // Stays null when the gates left out every field row, which a caller can test.
    return current;
}

}  // namespace dravo::features::identify::nvme::rendering
