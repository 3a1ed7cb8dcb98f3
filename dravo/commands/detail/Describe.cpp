/*
 * Builds the text lines and XML nodes with which commands and results describe themselves, and
 * converts multi-byte integers in payloads. For XML, a caller first creates an Object, then passes
 * it to the add functions, which append one Property per call, so call order becomes Property
 * order. The helpers keep no state between calls.
 */
#include "dravo/commands/detail/Describe.h"

#include <algorithm>

#include "dravo/core/Attribute.h"
#include "dravo/core/Strings.h"
#include "dravo/core/xml/XmlConverter.h"
#include "dravo/core/xml/XmlElement.h"

namespace dravo::commands::detail {

// The opening parenthesis comes from the separator but the closing one is fixed here, so a custom
// separator has to end in "(". Value 255 at width 8 gives "000000FF (255)" after the label.
std::string valueLine(std::string_view label, uint64_t value, int width, std::string_view separator) {
    std::string line(label);
    line += core::strings::toHex(value, width);
    line += separator;
    line += std::to_string(value);
    line += ")\n";
    return line;
}

std::string flagLine(std::string_view label, bool value) {
    return std::string(label) + core::strings::boolToString(value) + "\n";
}

std::string dump(const core::Payload& payload, uint32_t count, uint32_t bytesPerLine) {
    return dump(payload.data(), std::min(count, payload.size()), bytesPerLine);
}

// A bare pointer carries no size, so the caller must guarantee count readable bytes; the payload
// overload does this by clamping first.
std::string dump(const void* data, uint32_t count, uint32_t bytesPerLine) {
    if (data == nullptr || count == 0) {
        return "";
    }
    return core::strings::hexDump(data, count, bytesPerLine);
}

namespace {

std::unique_ptr<core::xml::XmlObject> describedObject(const std::string& category, const std::string& name) {
    auto object = core::xml::createObject();
    object->attribute(core::xml::CATEGORY) = category;
    object->attribute(core::xml::NAME) = name;
    return object;
}

}  // namespace

std::unique_ptr<core::xml::XmlObject> commandObject(const std::string& name, const std::string& commandSet) {
    auto object = describedObject(core::xml::COMMAND, name);
    object->attribute(core::xml::TYPE) = commandSet;
    return object;
}

std::unique_ptr<core::xml::XmlObject> protocolResultObject(const std::string& name) {
    return describedObject(core::xml::PROTOCOL_RESULT, name);
}

void addPayload(core::xml::XmlObject& object, const std::string& name, const void* data, uint32_t size) {
    auto property = core::xml::convert::payloadToXml(data, size);
    property->attribute(core::xml::NAME) = name;
    object.properties.push_back(std::move(property));
}

void addPayload(core::xml::XmlObject& object, const std::string& name, const core::Payload& payload) {
    auto property = core::xml::convert::payloadToXml(payload);
    property->attribute(core::xml::NAME) = name;
    object.properties.push_back(std::move(property));
}

// The type string both labels the attribute and picks the setter; anything but "uint16" and
// "uint32" takes the 64-bit setter. Narrower types keep only the low bits: 0x12345 as "uint16" is
// stored as 0x2345.
void addNumber(core::xml::XmlObject& object, const std::string& name, const std::string& type, uint64_t value) {
    core::Attribute attribute(name, name, type);
    if (type == "uint16") {
        attribute.setUInt16(static_cast<uint16_t>(value));
    } else if (type == "uint32") {
        attribute.setUInt32(static_cast<uint32_t>(value));
    } else {
        attribute.setUInt64(value);
    }
    object.properties.push_back(core::xml::convert::attributeToXml(attribute));
}

void addText(core::xml::XmlObject& object, const std::string& name, const std::string& value) {
    core::Attribute attribute(name, name, core::attribute_types::string());
    attribute.setString(value);
    object.properties.push_back(core::xml::convert::attributeToXml(attribute));
}

// Each turn moves the bytes read so far up by 8 bits: 12 34 gives 0x12, then 0x1234. A count of 0
// returns 0, and past 8 the earliest bytes are shifted out.
uint64_t readBigEndian(const core::Payload& bytes, uint32_t offset, uint32_t count) {
    uint64_t value = 0;
    for (uint32_t i = 0; i < count; ++i) {
        value = (value << 8) | *bytes.at(offset + i);
    }
    return value;
}

uint32_t readLittleEndian32(const core::Payload& bytes, uint32_t offset) {
    uint32_t value = 0;
    // Runs from index 3 down to 0, most significant byte first, so 78 56 34 12 gives 0x12345678.
    // The test comes before the decrement, which keeps the unsigned index from wrapping inside the
    // body.
    for (uint32_t i = 4; i-- > 0;) {
        value = (value << 8) | *bytes.at(offset + i);
    }
    return value;
}

// The const covers the payload object, not its bytes, which are changed here. Going byte by byte
// makes the result independent of alignment and host byte order.
void writeLittleEndian32(const core::Payload& bytes, uint32_t offset, uint32_t value) {
    for (uint32_t i = 0; i < 4; ++i) {
        *bytes.at(offset + i) = static_cast<uint8_t>(value >> (8 * i));
    }
}

}  // namespace dravo::commands::detail
