#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dravo/core/AttributeCollection.h"
#include "dravo/core/Payload.h"

namespace dravo::core::xml {
class XmlObject;
}

// The pieces every Identify decoder builds its tree from: range names, the value forms, the
// revision gates and the short-data rule. A decoder adds only its own labels and layouts.
namespace dravo::features::identify::nvme::rendering {

inline constexpr std::uint32_t IDENTIFY_SIZE = 4096;

// A failed or missing Identify leaves fewer bytes than a structure holds; decoders then render
// nothing, so no field of a half answer is ever shown as the drive's.
bool isComplete(const core::Payload& data);
// The untitled root that short data gets.
std::unique_ptr<core::xml::XmlObject> bareRoot();
// A root whose "name" and "key" are both the title.
std::unique_ptr<core::xml::XmlObject> titledRoot(const std::string& title);

// Little-endian unsigned value of width bytes (1 to 8) at offset; the caller has checked that
// the data is complete.
std::uint64_t readLe(const core::Payload& data, std::uint32_t offset, std::uint32_t width);
// Bits high..low of value, shifted down to bit 0.
std::uint64_t bitsOf(std::uint64_t value, unsigned high, unsigned low);

// "Byte a-b", or "Byte a" when the range is one byte.
std::string byteRange(std::uint32_t first, std::uint32_t last);
// "Bit n", or "Bit h:l".
std::string bitRange(unsigned high, unsigned low);

// Unsigned decimal.
std::string dec(std::uint64_t value);
// "0x" and upper-case digits, zero-padded to at least digits (0: no leading zeros).
std::string hex(std::uint64_t value, int digits = 0);
// The digits of hex without the prefix.
std::string plainHex(std::uint64_t value);
// "0x" and 32 digits: the 64-bit word at offset + 8 first, then the one at offset.
std::string hex128(const core::Payload& data, std::uint32_t offset);
// "0x" and two digits per byte in stored order, never shortened.
std::string storedBytes(const core::Payload& data, std::uint32_t offset, std::uint32_t length);
// The bytes of a text field, exactly length of them, made printable.
std::string text(const core::Payload& data, std::uint32_t offset, std::uint32_t length);
// The number followed by its meaning in parentheses.
std::string coded(const std::string& number, const std::string& meaning);

// Appends a field object to parent and returns it, so its properties can follow.
core::xml::XmlObject& addField(core::xml::XmlObject& parent, const std::string& name, const std::string& description,
                               const std::string& value);
// A gap between fields: "Reserved" with an empty value.
void addReserved(core::xml::XmlObject& parent, const std::string& name);

// The NVMe revisions a drive reports through its device attributes; an absent one is false.
struct Revision {
    bool v11 = false;
    bool v12 = false;
    bool v13 = false;
    bool v14 = false;

    static Revision of(const core::AttributeCollection& deviceAttributes);
};

}  // namespace dravo::features::identify::nvme::rendering
