/*
 * Stores a typed value as raw bytes and converts it to and from text and numbers. The type is a
 * plain name: toString and setValueFromString pick the conversion by comparing it, while the typed
 * setters and getters do not look at it. Integers are kept least significant byte first whatever
 * the host's order, and strings with one extra byte at the end that the readers drop again. Text
 * that does not fit the type yields status 40 and an empty value.
 */
#include "dravo/core/Attribute.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <boost/multiprecision/cpp_int.hpp>

#include "dravo/core/Memory.h"
#include "dravo/core/Strings.h"

namespace dravo::core {

namespace attribute_types {
// Types are compared by these spellings, so a changed name must change in toString and
// setValueFromString as well.
std::string string() { return "string"; }
std::string boolean() { return "boolean"; }
std::string uint8() { return "uint8"; }
std::string uint16() { return "uint16"; }
std::string sint16() { return "sint16"; }
std::string uint32() { return "uint32"; }
std::string sint32() { return "sint32"; }
std::string ulong() { return "ulong"; }
std::string uint64() { return "uint64"; }
std::string sint64() { return "sint64"; }
std::string uint128() { return "uint128"; }
std::string bytepointer() { return "bytepointer"; }
std::string list_uint64() { return "list_uint64"; }
std::string vectorOfStrings() { return "vectorOfStrings"; }
std::string hexValue() { return "hexValue"; }
std::string vectorOfPayloads() { return "vectorOfPayloads"; }
}  // namespace attribute_types

namespace {

Status invalidValueType() { return Status(40, "Invalid value type provided for the attribute."); }

// The first bytes of a value, least significant first, zero-extended to the width of T.
template <typename T>
T readLittleEndian(const Payload& value) {
    T result{};
    if (value.size() == 0 || value.data() == nullptr) {
        return result;
    }
    uint8_t bytes[sizeof(T)] = {};
    memory::memCopy(bytes, sizeof(bytes), value.data(), std::min<uint64_t>(value.size(), sizeof(T)));
    // Starts at the highest byte and shifts it up: for bytes 34 12 in a 16-bit T, the result goes
    // from 0x12 to 0x1234, on a host of either byte order.
    for (std::size_t i = sizeof(T); i-- > 0;) {
        result = static_cast<T>((result << 8) | bytes[i]);
    }
    return result;
}

template <typename T>
Payload littleEndianPayload(T n) {
    uint8_t bytes[sizeof(T)];
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        bytes[i] = static_cast<uint8_t>(n >> (8 * i));
    }
    return Payload(bytes, sizeof(T));
}

// Reads at the unsigned width and turns to the signed type of that width before widening, so the
// sign is kept: FF FF as sint16 is 0xFFFF, then -1. An empty value gives -1 too, whereas the
// unsigned types give 0.
template <typename Signed, typename Unsigned>
std::string signedText(const Payload& value) {
    if (value.size() == 0) {
        return "-1";
    }
    return strings::toString(static_cast<int64_t>(static_cast<Signed>(readLittleEndian<Unsigned>(value))));
}

std::string uint128Text(const Payload& value) {
    boost::multiprecision::uint128_t n = readLittleEndian<uint128>(value);
    return n.str();
}

// Drops leading zero bytes in stored order, so the first byte is the most significant here, unlike
// in the integer types: 00 00 12 34 becomes 0x1234. All zeros give 0x0, and an empty value gives
// empty text.
std::string hexValueText(const Payload& value) {
    if (value.size() == 0 || value.data() == nullptr) {
        return "";
    }
    const uint8_t* begin = value.data();
    const uint8_t* end = begin + value.size();
    const uint8_t* first = std::find_if(begin, end, [](uint8_t b) { return b != 0; });
    if (first == end) {
        return "0x0";
    }
    return "0x" + strings::bytesToHex(first, static_cast<uint32_t>(end - first));
}

bool isNumericText(const std::string& text) { return strings::isNumber(text) || strings::isHex(text); }

std::size_t hexPrefixLength(const std::string& text) {
    return (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) ? 2 : 0;
}

// False for empty text and for a bare 0x, whose two characters are all prefix.
bool hasDigits(const std::string& text) { return text.size() > hexPrefixLength(text); }

bool isBooleanText(const std::string& text) {
    return text == "0" || text == "1" || strings::equals(text, "true", true) || strings::equals(text, "false", true);
}

// The number of a decimal or hexadecimal text, as the toolkit's toInt reads it, but with texts
// beyond 64 bits refused: the stream extraction behind toInt clamps them, and a clamped number
// must not reach a drive as if it had been asked for.
bool readUnsigned64(const std::string& text, uint64_t& result) {
    if (strings::isNumber(text)) {
        // from_chars reports a number beyond 64 bits as an error and takes no minus sign for an
        // unsigned result; the end check refuses text with anything left over.
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), result);
        return error == std::errc() && end == text.data() + text.size();
    }
    // Sixteen hexadecimal digits fill 64 bits, and leading zeros do not count: 0x, 20 zeros and FF
    // pass, while 0x1 followed by 16 zeros has 17 significant digits and is refused.
    std::size_t firstSignificant = text.find_first_not_of('0', hexPrefixLength(text));
    if (firstSignificant != std::string::npos && text.size() - firstSignificant > 16) {
        return false;
    }
    result = static_cast<uint64_t>(strings::toInt<int64_t>(text));
    return true;
}

bool readUInt128(const std::string& text, uint128& result) {
    try {
        result = static_cast<uint128>(boost::multiprecision::uint128_t(text));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool readDouble(const std::string& text, double& result) {
    const char* begin = text.c_str();
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so an old ERANGE would
    // otherwise refuse a good number.
    errno = 0;
    result = std::strtod(begin, &end);
    return end != begin && errno != ERANGE;
}

}  // namespace

Attribute::Attribute() : type(attribute_types::bytepointer()) {}

Attribute::Attribute(std::string name, std::string displayName, std::string type)
    : name(std::move(name)), displayName(std::move(displayName)), type(std::move(type)) {}

// The descriptor gives the name, display name and type; the overload alone decides how the value
// is stored, and the type is not checked against it.
Attribute::Attribute(const Attribute& descriptor, const std::string& text) : Attribute(descriptor) {
    setString(text);
}

// Without this overload a string literal would convert to bool, which C++ prefers to building a
// std::string. Null counts as empty text.
Attribute::Attribute(const Attribute& descriptor, const char* text)
    : Attribute(descriptor, std::string(text == nullptr ? "" : text)) {}

Attribute::Attribute(const Attribute& descriptor, bool flag) : Attribute(descriptor) { setBoolean(flag); }

Attribute::Attribute(const Attribute& descriptor, uint32_t value) : Attribute(descriptor) { setUInt32(value); }

Attribute::Attribute(const Attribute& descriptor, uint16_t value) : Attribute(descriptor) { setUInt16(value); }

Attribute::Attribute(const Attribute& descriptor, const void* bytes, uint32_t length) : Attribute(descriptor) {
    setBytes(bytes, length);
}

std::string Attribute::getString() const {
    if (value.size() == 0 || value.data() == nullptr) {
        return "";
    }
    // The last byte is taken for the terminator that setString leaves room for: abc is held in 4
    // bytes and read back as 3. A value stored by other means needs such a byte too, or its last
    // character is lost.
    return std::string(reinterpret_cast<const char*>(value.data()), value.size() - 1);
}

uint32_t Attribute::getUInt32() const { return readLittleEndian<uint32_t>(value); }

uint64_t Attribute::getUInt64() const { return readLittleEndian<uint64_t>(value); }

std::vector<std::string> Attribute::getVectorOfStrings() const {
    if (value.size() == 0) {
        return {};
    }
    return splitStringListPayload(value);
}

// Each record is a 4-byte length in the host's byte order, then that many bytes: on a
// little-endian host 02 00 00 00 AA BB 01 00 00 00 CC gives AA BB and CC. A length that runs past
// the end stops the split, and the records found before it are kept.
std::vector<Payload> Attribute::getVectorOfPayloads() const {
    std::vector<Payload> records;
    const uint8_t* bytes = value.data();
    const uint64_t size = value.size();
    uint64_t position = 0;
    // A trailing piece too short for a length is dropped rather than read as an empty record.
    while (bytes != nullptr && position + 4 <= size) {
        uint32_t length = 0;
        memory::memCopy(&length, sizeof(length), bytes + position, 4);
        position += 4;
        // 64-bit positions: a huge length ends the split instead of wrapping round.
        if (size - position < length) {
            break;
        }
        records.emplace_back(bytes + position, length);
        position += length;
    }
    return records;
}

std::string Attribute::toString() const {
    if (type == "boolean") {
        // Only a first byte of exactly 1 is true; 2 reads as False.
        return (value.size() > 0 && value.data()[0] == 1) ? "True" : "False";
    }
    if (type == "bytepointer" || type == "list_uint64") {
        return value.size() == 0 ? std::string() : strings::bytesToHex(value.data(), value.size());
    }
    if (type == "sint8") {
        return signedText<int8_t, uint8_t>(value);
    }
    if (type == "sint16") {
        return signedText<int16_t, uint16_t>(value);
    }
    if (type == "sint32") {
        return signedText<int32_t, uint32_t>(value);
    }
    if (type == "sint64") {
        return signedText<int64_t, uint64_t>(value);
    }
    if (type == "uint8" || type == "uint16" || type == "uint32" || type == "uint64" || type == "ulong") {
        return strings::toString(getUInt64());
    }
    if (type == "uint128") {
        return uint128Text(value);
    }
    if (type == "string") {
        return getString();
    }
    if (type == "vectorOfStrings") {
        const auto items = getVectorOfStrings();
        std::string joined;
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (i > 0) {
                joined += '~';
            }
            joined += items[i];
        }
        return joined;
    }
    if (type == "hexValue") {
        return hexValueText(value);
    }
    return "";
}

void Attribute::setString(const std::string& text) {
    Payload fresh(static_cast<uint32_t>(text.size() + 1));
    memory::memCopy(fresh.data(), fresh.size(), text.data(), text.size());
    value = fresh;
}

void Attribute::setBoolean(bool flag) { setUInt8(flag ? 1 : 0); }

void Attribute::setUInt8(uint8_t n) { value = Payload(&n, 1); }

void Attribute::setUInt16(uint16_t n) { value = littleEndianPayload(n); }

void Attribute::setUInt32(uint32_t n) { value = littleEndianPayload(n); }

void Attribute::setUInt64(uint64_t n) { value = littleEndianPayload(n); }

void Attribute::setUInt128(uint128 n) { value = littleEndianPayload(n); }

// Stores the IEEE 754 bit pattern, so 1.0 becomes 0x3FF0000000000000, kept as 00 00 00 00 00 00 F0
// 3F.
void Attribute::setDouble(double x) {
    static_assert(sizeof(double) == 8 && std::numeric_limits<double>::is_iec559);
    uint64_t bits = 0;
    std::memcpy(&bits, &x, sizeof(bits));
    setUInt64(bits);
}

void Attribute::setBytes(const void* bytes, uint32_t length) { value = Payload(bytes, length); }

// Checks come before conversions: an integer type needs numeric text with digits, and types held
// as raw bytes or lists are refused outright.
Status Attribute::setValueFromString(const std::string& text) {
    Status result;
    const bool numeric = isNumericText(text);
    const bool isInteger = type == "sint16" || type == "sint32" || type == "sint64" || type == "uint16" ||
                           type == "uint32" || type == "uint64" || type == "uint128" || type == "uint8" ||
                           type == "ulong";
    const bool neverFromText =
        type == "list_uint64" || type == "vectorOfStrings" || type == "bytepointer" || type == "vectorOfPayloads";

    // An empty request value counts as hexadecimal for isHex, but it must not turn into a 0
    // that is then sent to a drive.
    if (isInteger && (!numeric || !hasDigits(text))) {
        result = invalidValueType();
    } else if ((type == "boolean" && !isBooleanText(text)) || neverFromText) {
        result = invalidValueType();
    } else if (type == "string") {
        setString(text);
    } else if (type == "boolean") {
        setBoolean(!(text == "0" || strings::equals(text, "false", true)));
    } else if (type == "uint128") {
        uint128 n = 0;
        if (readUInt128(text, n)) {
            setUInt128(n);
        } else {
            result = invalidValueType();
        }
    } else if (type == "double") {
        double x = 0;
        if (readDouble(text, x)) {
            setDouble(x);
        } else {
            result = invalidValueType();
        }
    } else if (isInteger) {
        uint64_t n = 0;
        // The limit bounds the number and then selects the stored width. For uint16, 70000 exceeds
        // 65535 and is refused, while 0x1F is stored as 1F 00. Signed types use the same unsigned
        // bound, so 65535 for sint16 is stored as FF FF and toString shows it as -1.
        uint64_t limit = std::numeric_limits<uint64_t>::max();
        if (type == "uint16" || type == "sint16") {
            limit = 0xFFFF;
        } else if (type == "uint32" || type == "ulong" || type == "sint32") {
            limit = 0xFFFFFFFF;
        } else if (type == "uint8") {
            limit = 0xFF;
        }
        if (!readUnsigned64(text, n) || n > limit) {
            result = invalidValueType();
        } else if (limit == 0xFF) {
            setUInt8(static_cast<uint8_t>(n));
        } else if (limit == 0xFFFF) {
            setUInt16(static_cast<uint16_t>(n));
        } else if (limit == 0xFFFFFFFF) {
            setUInt32(static_cast<uint32_t>(n));
        } else {
            setUInt64(n);
        }
    } else {
        result = invalidValueType();
    }

    // A refused text must not leave an earlier value behind that could be taken for the new one.
    if (result == invalidValueType()) {
        value = Payload();
    }
    return result;
}

bool operator<(const Attribute& a, const Attribute& b) {
    // Byte by byte as unsigned, as std::string orders its bytes, after upper-casing ASCII.
    const auto upper = [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 'a' && byte <= 'z' ? static_cast<unsigned char>(byte - 'a' + 'A') : byte;
    };
    return std::lexicographical_compare(a.name.begin(), a.name.end(), b.name.begin(), b.name.end(),
                                        [&](char x, char y) { return upper(x) < upper(y); });
}

// Equality also compares the type, which the ordering ignores: two attributes with the same name
// and different types are unequal, yet an ordered container takes them for one key.
bool operator==(const Attribute& a, const Attribute& b) {
    return strings::equals(a.name, b.name, true) && a.type == b.type;
}

std::vector<std::string> splitStringListPayload(const Payload& value) {
    if (value.size() == 0 || value.data() == nullptr) {
        return {};
    }
    // The final byte is dropped as the terminator: a~b with its terminator, 4 bytes, gives a and
    // b. An item that itself contains ~ comes back as two.
    std::string text(reinterpret_cast<const char*>(value.data()), value.size() - 1);
    if (text.empty()) {
        return {};
    }
    return strings::split(text, "~");
}

}  // namespace dravo::core
