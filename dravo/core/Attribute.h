#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dravo/core/Payload.h"
#include "dravo/core/Status.h"

namespace dravo::core {

// Unsigned 128-bit number of NVMe capacities and identifiers. The native type keeps
// Boost.Multiprecision out of this widely included header; a cpp_int converts to it with
// static_cast and back by construction.
__extension__ using uint128 = unsigned __int128;

// The type names of attribute values. "double" and "sint8" have no factory: only the text
// forms know them.
namespace attribute_types {
std::string string();
std::string boolean();
std::string uint8();
std::string uint16();
std::string sint16();
std::string uint32();
std::string sint32();
std::string ulong();
std::string uint64();
std::string sint64();
std::string uint128();
std::string bytepointer();
std::string list_uint64();
std::string vectorOfStrings();
std::string hexValue();
std::string vectorOfPayloads();
}  // namespace attribute_types

// A named, typed value. The bytes live in a Payload, least significant first for numbers; the
// type name only says how the text forms read them, so the setter a caller picks decides the
// width. An Attribute with an empty value serves as a descriptor.
class Attribute {
public:
    // Everything empty, type "bytepointer".
    Attribute();
    // A descriptor: empty description and value.
    Attribute(std::string name, std::string displayName, std::string type);
    // A copy of the descriptor holding the given value. The const char* form keeps a literal
    // from choosing the bool overload; an int literal is ambiguous on purpose, callers pass
    // typed values.
    Attribute(const Attribute& descriptor, const std::string& text);
    Attribute(const Attribute& descriptor, const char* text);
    Attribute(const Attribute& descriptor, bool flag);
    Attribute(const Attribute& descriptor, uint32_t value);
    Attribute(const Attribute& descriptor, uint16_t value);
    Attribute(const Attribute& descriptor, const void* bytes, uint32_t length);

    // Copies share the value buffer; every setter gives the copy a buffer of its own.
    Attribute(const Attribute& other) = default;
    Attribute& operator=(const Attribute& other) = default;

    std::string getName() const { return name; }
    std::string getDisplayName() const { return displayName; }
    std::string getDescription() const { return description; }
    std::string getType() const { return type; }
    // The value bytes (shared, not copied).
    const Payload& getValue() const { return value; }
    uint32_t getSize() const { return value.size(); }

    // The value bytes but the terminating NUL.
    std::string getString() const;
    // The first 4 (8) bytes, least significant first, zero-extended; 0 when empty.
    uint32_t getUInt32() const;
    uint64_t getUInt64() const;
    std::vector<std::string> getVectorOfStrings() const;
    // The records of a "vectorOfPayloads" value, each a 4-byte length and that many bytes.
    std::vector<Payload> getVectorOfPayloads() const;

    // The value as text by type name; the XML writer's value text.
    std::string toString() const;

    void setDescription(std::string text) { description = std::move(text); }

    void setString(const std::string& text);
    void setBoolean(bool flag);
    void setUInt8(uint8_t n);
    void setUInt16(uint16_t n);
    void setUInt32(uint32_t n);
    void setUInt64(uint64_t n);
    void setUInt128(uint128 n);
    void setDouble(double x);
    void setBytes(const void* bytes, uint32_t length);
    // Parses the text by type name. Text that does not suit the type gives code 40 and leaves an
    // empty value; it never throws.
    Status setValueFromString(const std::string& text);

private:
    // They read the name in place: a map of attributes compares names on every lookup.
    friend bool operator<(const Attribute& a, const Attribute& b);
    friend bool operator==(const Attribute& a, const Attribute& b);

    std::string name;
    std::string displayName;
    std::string description;
    Payload value;
    std::string type;
};

// Sorts by name, upper-cased in ASCII.
bool operator<(const Attribute& a, const Attribute& b);
// Names equal ignoring ASCII case and type names equal; values are not compared.
bool operator==(const Attribute& a, const Attribute& b);

// All bytes but the last (the NUL) split at "~"; the empty text gives the empty list.
std::vector<std::string> splitStringListPayload(const Payload& value);

}  // namespace dravo::core
