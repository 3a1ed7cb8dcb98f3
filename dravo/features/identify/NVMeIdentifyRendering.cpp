/*
 * Turns raw Identify bytes into the strings and tree nodes that the decoders assemble. Numbers
 * pass through readLe and, for part of a field, bitsOf before a formatter makes text of them,
 * while text and byte fields are taken straight from the payload. The readers do not test offsets
 * themselves, so isComplete has to pass first.
 */
#include "dravo/features/identify/NVMeIdentifyRendering.h"

#include "dravo/core/Strings.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/xml/XmlElement.h"
#include "dravo/features/nvme_get_log/LogPageXml.h"

namespace dravo::features::identify::nvme::rendering {

bool isComplete(const core::Payload& data) { return data.data() != nullptr && data.size() >= IDENTIFY_SIZE; }

std::unique_ptr<core::xml::XmlObject> bareRoot() { return core::xml::createObject(); }

std::unique_ptr<core::xml::XmlObject> titledRoot(const std::string& title)
{
    return nvme_get_log::namedObject(title);
}

std::uint64_t readLe(const core::Payload& data, std::uint32_t offset, std::uint32_t width)
{
    std::uint64_t value = 0;
    // Goes from the last byte down, so the lowest address ends in the low bits: bytes 34h 12h give
    // 12h, then 1234h.
    for (std::uint32_t i = width; i > 0; --i) {
        value = (value << 8) | *data.at(offset + i - 1);
    }
    return value;
}

std::uint64_t bitsOf(std::uint64_t value, unsigned high, unsigned low)
{
    const unsigned count = high - low + 1;
    // A full 64-bit range gets the all-ones mask because shifting a 64-bit value by 64 is
    // undefined. Bits 3..1 of 16h give count 3, mask 7 and result 3.
    const std::uint64_t mask = count >= 64 ? ~std::uint64_t{0} : ((std::uint64_t{1} << count) - 1);
    return (value >> low) & mask;
}

std::string byteRange(std::uint32_t first, std::uint32_t last)
{
    std::string name = "Byte " + std::to_string(first);
    if (last != first) {
        name += "-" + std::to_string(last);
    }
    return name;
}

std::string bitRange(unsigned high, unsigned low)
{
    std::string name = "Bit " + std::to_string(high);
    if (low != high) {
        name += ":" + std::to_string(low);
    }
    return name;
}

std::string dec(std::uint64_t value) { return core::strings::toString(value); }

std::string hex(std::uint64_t value, int digits) { return "0x" + core::strings::toHex(value, digits); }

std::string plainHex(std::uint64_t value) { return core::strings::toHex(value, 0); }

std::string hex128(const core::Payload& data, std::uint32_t offset)
{
    // Both words are padded to 16 digits; otherwise leading zeros of the lower word would vanish
    // and the upper digits would lose their place.
    return "0x" + core::strings::toHex(readLe(data, offset + 8, 8), 16) +
           core::strings::toHex(readLe(data, offset, 8), 16);
}

std::string storedBytes(const core::Payload& data, std::uint32_t offset, std::uint32_t length)
{
    return "0x" + core::strings::bytesToHex(data.at(offset), length);
}

std::string text(const core::Payload& data, std::uint32_t offset, std::uint32_t length)
{
    const auto* first = reinterpret_cast<const char*>(data.at(offset));
    // The length is passed explicitly because a field filled to its last byte has no terminator,
    // and a zero byte inside it must not end the copy.
    return core::strings::makePrintable(std::string(first, length));
}

std::string coded(const std::string& number, const std::string& meaning) { return number + " (" + meaning + ")"; }

core::xml::XmlObject& addField(core::xml::XmlObject& parent, const std::string& name, const std::string& description,
                               const std::string& value)
{
    // The object has its own heap allocation, so the returned reference stays valid while siblings
    // are appended.
    parent.objects.push_back(std::make_unique<core::xml::XmlObject>(name, description, value));
    return *parent.objects.back();
}

void addReserved(core::xml::XmlObject& parent, const std::string& name) { addField(parent, name, "Reserved", ""); }

Revision Revision::of(const core::AttributeCollection& deviceAttributes)
{
    namespace attrs = core::attributes;
    Revision revision;
    // The flags are read independently: a set 1.4 flag does not switch on the older ones.
    revision.v11 = deviceAttributes.getBoolean(attrs::NVMe1Point1OrGreater());
    revision.v12 = deviceAttributes.getBoolean(attrs::NVMe1Point2OrGreater());
    revision.v13 = deviceAttributes.getBoolean(attrs::NVMe1Point3OrGreater());
    revision.v14 = deviceAttributes.getBoolean(attrs::NVMe1Point4OrGreater());
    return revision;
}

}  // namespace dravo::features::identify::nvme::rendering
