#pragma once

// Shared pieces of the text and XML self-descriptions of commands and protocol results: every
// family prints its fields as "label, hexadecimal value, decimal value" lines and renders its
// buffers and counters as the converter's payload and attribute Properties.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "dravo/core/Payload.h"

namespace dravo::core::xml {
class XmlObject;
}

namespace dravo::commands::detail {

// label, the value in upper-case hexadecimal padded with zeros to width digits, separator,
// the value in decimal, ")\n". The separator ends in "(".
std::string valueLine(std::string_view label, uint64_t value, int width, std::string_view separator = " (");

// label, "True" or "False", "\n".
std::string flagLine(std::string_view label, bool value);

// hexDump of count bytes of a payload, never more than the payload holds.
std::string dump(const core::Payload& payload, uint32_t count, uint32_t bytesPerLine);
std::string dump(const void* data, uint32_t count, uint32_t bytesPerLine);

// The Object in which a command or a protocol result describes itself.
std::unique_ptr<core::xml::XmlObject> commandObject(const std::string& name, const std::string& commandSet);
std::unique_ptr<core::xml::XmlObject> protocolResultObject(const std::string& name);

// A payload Property renamed to name.
void addPayload(core::xml::XmlObject& object, const std::string& name, const void* data, uint32_t size);
void addPayload(core::xml::XmlObject& object, const std::string& name, const core::Payload& payload);

// An attribute Property whose name and display name are both name; type is one of "uint16",
// "uint32", "uint64" and the value is stored with the setter of that width.
void addNumber(core::xml::XmlObject& object, const std::string& name, const std::string& type, uint64_t value);
void addText(core::xml::XmlObject& object, const std::string& name, const std::string& value);

// Big-endian reads of CDB and sense fields, bounded by the payload.
uint64_t readBigEndian(const core::Payload& bytes, uint32_t offset, uint32_t count);
uint32_t readLittleEndian32(const core::Payload& bytes, uint32_t offset);
void writeLittleEndian32(const core::Payload& bytes, uint32_t offset, uint32_t value);

}  // namespace dravo::commands::detail
