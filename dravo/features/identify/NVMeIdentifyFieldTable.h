#pragma once

#include <cstdint>
#include <span>

#include "dravo/core/Payload.h"
#include "dravo/features/identify/NVMeIdentifyRendering.h"

namespace dravo::core::xml {
class XmlObject;
}

// Identify structures are mostly fixed fields with bit fields under them, shown or left out by
// the NVMe revision the drive reports; the decoders list them as rows and one walk renders them.
namespace dravo::features::identify::nvme::rendering {

enum class Form : std::uint8_t {
    Dec,       // unsigned decimal
    Hex,       // "0x" and the digits, padded to `digits` (0: no leading zeros)
    HexBare,   // the digits of Hex without the prefix
    Text,      // the bytes as characters, made printable
    Empty,     // nothing: reserved ranges
    Hex128,    // a 16-byte number, higher word first
    Bytes,     // "0x" and the bytes in stored order
};

// Revisions a row needs (all of `need`) and those that replace it (none of `without`).
inline constexpr std::uint8_t R11 = 1, R12 = 2, R13 = 4, R14 = 8;
struct Gate {
    std::uint8_t need = 0;
    std::uint8_t without = 0;
    bool holds(const Revision& revision) const;
};
inline constexpr Gate ALWAYS{};

struct Row {
    bool property = false;
    const char* name = "";
    const char* description = "";
    Form form = Form::Dec;
    std::uint8_t digits = 0;
    std::uint16_t offset = 0;  // field rows: first byte, and length in bytes
    std::uint16_t length = 0;
    std::uint8_t high = 0;  // property rows: bits of the field above
    std::uint8_t low = 0;
    Gate gate{};
};

constexpr Row field(const char* name, const char* description, Form form, std::uint16_t offset,
                    std::uint16_t length, Gate gate = ALWAYS, std::uint8_t digits = 0)
{
    return Row{false, name, description, form, digits, offset, length, 0, 0, gate};
}
constexpr Row bits(const char* name, const char* description, Form form, std::uint8_t high, std::uint8_t low,
                   Gate gate = ALWAYS, std::uint8_t digits = 0)
{
    return Row{true, name, description, form, digits, 0, 0, high, low, gate};
}
constexpr Row bit(const char* name, const char* description, std::uint8_t number, Gate gate = ALWAYS,
                  Form form = Form::Dec)
{
    return bits(name, description, form, number, number, gate);
}

// Renders the rows in order under parent, offsets counted from base. A property belongs to the
// last field row above it and is left out with it. Returns the last field object emitted.
core::xml::XmlObject* emitRows(core::xml::XmlObject& parent, const core::Payload& data, std::span<const Row> rows,
                               const Revision& revision, std::uint32_t base = 0);

}  // namespace dravo::features::identify::nvme::rendering
