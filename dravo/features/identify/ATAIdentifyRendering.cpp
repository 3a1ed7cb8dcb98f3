// The word-by-word rendering of the IDENTIFY DEVICE data: every value shown raw, as upper-case
// hexadecimal, so that what the drive reported can be read off without our interpretation.
#include <string>

#include "dravo/core/Strings.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/Device.h"
#include "dravo/core/xml/XmlElement.h"
#include "dravo/features/identify/ATAIdentify.h"
#include "dravo/features/identify/ATAIdentifyLayout.h"

namespace dravo::features::identify::ata {

namespace {

constexpr std::uint32_t kIdentifyBytes = 512;
const std::string kTitle = "ATA Identify Device";

std::uint16_t wordAt(const std::uint8_t* data, unsigned word)
{
    return static_cast<std::uint16_t>(data[2 * word] | (data[2 * word + 1] << 8));
}

std::uint64_t littleEndian(const std::uint8_t* data, unsigned firstWord, unsigned bytes)
{
    std::uint64_t value = 0;
    for (unsigned i = bytes; i-- > 0;) value = (value << 8) | data[2 * firstWord + i];
    return value;
}

std::string rowName(const layout::WordRow& row)
{
    std::string name = "Word " + std::to_string(row.first);
    if (row.last != row.first) name += "-" + std::to_string(row.last);
    return name;
}

std::string bitName(const layout::BitField& field)
{
    std::string name = "Bit " + std::to_string(field.high);
    if (field.low != field.high) name += ":" + std::to_string(field.low);
    return name;
}

std::string attributeText(const core::Device* device, const core::Attribute& descriptor)
{
    return device ? device->getAttributeString(descriptor) : std::string();
}

std::string rowValue(const layout::WordRow& row, const std::uint8_t* data, const core::Device* device)
{
    using layout::Rule;
    const unsigned words = row.last - row.first + 1u;
    std::string text;
    switch (row.rule) {
        case Rule::Word: return core::strings::toHex(wordAt(data, row.first), 4);
        case Rule::Words:
            for (unsigned w = row.first; w <= row.last; ++w) text += core::strings::toHex(wordAt(data, w), 4);
            return text;
        case Rule::WordsDescending:
            for (unsigned w = row.last + 1u; w-- > row.first;) text += core::strings::toHex(wordAt(data, w), 4);
            return text;
        case Rule::Number64: return core::strings::toHex(littleEndian(data, row.first, 8), 16);
        case Rule::Number32:
            return core::strings::toHex(static_cast<std::uint32_t>(littleEndian(data, row.first, 4)), 8);
        case Rule::Bytes: return core::strings::bytesToHex(data + 2 * row.first, 2 * words);
        case Rule::SerialNumber: return attributeText(device, core::attributes::SerialNumber());
        case Rule::Firmware: return attributeText(device, core::attributes::Firmware());
        case Rule::ModelNumber: return attributeText(device, core::attributes::ModelNumber());
    }
    return text;
}

std::string fieldValue(const layout::BitField& field, std::uint16_t word)
{
    const unsigned width = field.high - field.low + 1u;
    const unsigned value = (word >> field.low) & ((1u << width) - 1u);
    const int digits = field.digits != 0 ? field.digits : static_cast<int>((width + 3) / 4);
    return core::strings::toHex(static_cast<std::uint16_t>(value), digits);
}

}  // namespace

std::unique_ptr<core::xml::XmlObject> Identify::toXmlObject()
{
    if (identifyData.size() < kIdentifyBytes) return core::xml::createObject();
    const std::uint8_t* data = identifyData.data();
    auto top = core::xml::createObject();
    top->attribute("name") = kTitle;
    top->attribute("key") = top->getAttribute("name");

    const auto fields = layout::bitFields();
    std::size_t next = 0;
    for (const layout::WordRow& row : layout::wordRows()) {
        auto object = std::make_unique<core::xml::XmlObject>(rowName(row), row.description, rowValue(row, data, device.get()));
        for (; next < fields.size() && fields[next].word == row.first && row.first == row.last; ++next) {
            object->addProperty(bitName(fields[next]), fields[next].description,
                                fieldValue(fields[next], wordAt(data, row.first)));
        }
        top->objects.push_back(std::move(object));
    }
    return top;
}

}  // namespace dravo::features::identify::ata
