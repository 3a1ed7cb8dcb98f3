/*
 * Compares, checks, converts and formats text for the toolkit. The comparisons share one
 * dispatcher that picks a character predicate, and the integer formatters share two stream
 * helpers. Parsing builds on the checks: toInt hands text that is hexadecimal but not plain
 * decimal to hexToInt, hexToPayload decodes each pair of characters with hexToInt, and the version
 * test splits both versions and reads their fields with toInt. replaceAll and swapAtaString change
 * the caller's data in place; the others return new values.
 */
#include "dravo/core/Strings.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <iomanip>
#include <limits>
#include <sstream>

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/predicate.hpp>
#include <boost/algorithm/string/replace.hpp>
#include <boost/algorithm/string/split.hpp>
#include <boost/algorithm/string/trim.hpp>
#include <boost/regex.hpp>

#include "dravo/core/DriverVersionThreshold.h"
#include "dravo/core/Logging.h"
#include "dravo/core/Memory.h"

namespace dravo::core::strings {

namespace {

char foldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Passed to the Boost algorithms in place of their own case-insensitive variants, which fold by
// locale.
struct AsciiCaseEqual {
    bool operator()(char a, char b) const { return foldAscii(a) == foldAscii(b); }
};

struct ExactEqual {
    bool operator()(char a, char b) const { return a == b; }
};

// The comparisons differ only in the character predicate.
template <typename Compare>
bool compare(std::string_view a, std::string_view b, bool ignoreCase, Compare operation) {
    return ignoreCase ? operation(a, b, AsciiCaseEqual{}) : operation(a, b, ExactEqual{});
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The width is a minimum, so nothing is cut off: 0x12345 at width 4 gives "12345".
std::string hexText(uint64_t value, int width) {
    std::ostringstream text;
    text << std::uppercase << std::hex << std::setfill('0') << std::setw(width) << value;
    return text.str();
}

template <typename T>
std::string decimalText(T value) {
    std::ostringstream text;
    text << value;
    return text.str();
}

}  // namespace

bool contains(std::string_view text, std::string_view part, bool ignoreCase) {
    return compare(text, part, ignoreCase, [](std::string_view t, std::string_view p, auto predicate) {
        return boost::algorithm::contains(t, p, predicate);
    });
}

bool equals(std::string_view a, std::string_view b, bool ignoreCase) {
    return compare(a, b, ignoreCase, [](std::string_view x, std::string_view y, auto predicate) {
        return boost::algorithm::equals(x, y, predicate);
    });
}

bool startsWith(std::string_view text, std::string_view prefix, bool ignoreCase) {
    return compare(text, prefix, ignoreCase, [](std::string_view t, std::string_view p, auto predicate) {
        return boost::algorithm::starts_with(t, p, predicate);
    });
}

bool endsWith(std::string_view text, std::string_view suffix, bool ignoreCase) {
    return compare(text, suffix, ignoreCase, [](std::string_view t, std::string_view s, auto predicate) {
        return boost::algorithm::ends_with(t, s, predicate);
    });
}

// The Boost.Regex constructor throws on a malformed pattern, and regex_match may throw when a
// match grows too complex. Both end as false, so a caller cannot tell them from a plain mismatch.
bool matchesRegex(std::string text, std::string pattern) {
    try {
        return boost::regex_match(text, boost::regex(pattern));
    } catch (...) {
        return false;
    }
}

// The number of digits is not limited, so a text that passes may still be too large for the
// integer it is read into.
bool isHex(std::string text) {
    std::size_t start = 0;
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        start = 2;
    }
    for (std::size_t i = start; i < text.size(); ++i) {
        if (!isHexDigit(text[i])) {
            return false;
        }
    }
    return true;
}

bool isNumber(std::string text) {
    if (text.empty()) {
        return false;
    }
    for (char c : text) {
        if (!isDigit(c)) {
            return false;
        }
    }
    return true;
}

bool isDecimalNumber(std::string text) {
    std::size_t start = (!text.empty() && text[0] == '-') ? 1 : 0;
    bool seenPoint = false;
    for (std::size_t i = start; i < text.size(); ++i) {
        if (text[i] == '.' && !seenPoint) {
            seenPoint = true;
        } else if (!isDigit(text[i])) {
            return false;
        }
    }
    return true;
}

// Widened to unsigned because a stream prints uint8_t as a character: 65 would come out as "A".
std::string toString(uint8_t value) { return decimalText(unsigned{value}); }
std::string toString(uint16_t value) { return decimalText(value); }
std::string toString(uint32_t value) { return decimalText(value); }
std::string toString(uint64_t value) { return decimalText(value); }
std::string toString(int32_t value) { return decimalText(value); }
std::string toString(int64_t value) { return decimalText(value); }

// The width counts the point and the decimals too: 3.14159 with width 6 and precision 2 gives
// "003.14".
std::string toString(double value, int width, int precision) {
    std::ostringstream text;
    text << std::fixed << std::setprecision(precision) << std::setfill('0') << std::setw(width) << value;
    return text.str();
}

std::string toHex(uint8_t value, int width) { return hexText(value, width); }
std::string toHex(uint16_t value, int width) { return hexText(value, width); }
std::string toHex(uint32_t value, int width) { return hexText(value, width); }
// Going through int64_t extends the sign, so -1 gives sixteen F digits whatever smaller width is
// asked for.
std::string toHex(int32_t value, int width) { return hexText(static_cast<uint64_t>(int64_t{value}), width); }
std::string toHex(uint64_t value, int width) { return hexText(value, width); }
std::string toHex(int64_t value, int width) { return hexText(static_cast<uint64_t>(value), width); }

std::string bytesToHex(const void* data, uint32_t count) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    if (data == nullptr) {
        return text;
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    text.reserve(std::size_t{count} * 2);
    for (uint32_t i = 0; i < count; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0F];
    }
    return text;
}

std::string bytesToHex(const Payload& payload) { return bytesToHex(payload.data(), payload.size()); }

// With reverse set, the little-endian bytes 34 12 give "0x1234". Null data leaves the byte list
// empty, which counts as all zero: the result is "0x0" for a length above 8 and a bare "0x"
// otherwise.
std::string toHexValue(const void* data, uint32_t length, bool reverse) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    std::vector<uint8_t> ordered;
    if (bytes != nullptr) {
        ordered.assign(bytes, bytes + length);
    }
    bool allZero = true;
    for (uint8_t byte : ordered) {
        allZero = allZero && byte == 0;
    }
    // Wide counters (128-bit NVMe values) that are zero print as a plain zero.
    if (length > 8 && allZero) {
        return "0x0";
    }
    if (reverse) {
        std::reverse(ordered.begin(), ordered.end());
    }
    return "0x" + bytesToHex(ordered.data(), static_cast<uint32_t>(ordered.size()));
}

// The two divisions up front make MB the smallest unit, and the loop stops at PB however large the
// value is. In decimal units 500107862016 bytes become 500107.86 MB, then 500.11 GB; wholeNumber
// cuts the fraction off instead of rounding, giving "500 GB".
std::string formatCapacity(uint64_t bytes, bool decimalUnits, bool wholeNumber) {
    const double step = decimalUnits ? 1000.0 : 1024.0;
    double value = static_cast<double>(bytes) / step / step;
    static const char* const units[] = {"MB", "GB", "TB", "PB"};
    std::size_t unit = 0;
    while (unit + 1 < std::size(units) && value >= step) {
        value /= step;
        ++unit;
    }
    std::string number = wholeNumber ? toString(static_cast<uint64_t>(value)) : toString(value, 0, 2);
    return number + " " + units[unit];
}

std::string boolToString(bool value) { return value ? "True" : "False"; }

// The value is read as uint64_t and then narrowed, because a stream would read a uint8_t as one
// character. Narrowing keeps the low bits, so "1FF" read as uint8_t gives 0xFF. An empty text
// passes isHex and gives 0. The error result equals a valid all-ones value, so a caller that must
// tell them apart has to call isHex first.
template <typename T>
T hexToInt(std::string text) {
    if (!isHex(text)) {
        DRAVO_LOG(error) << "ERROR!!! String is not a valid hexadecimal number";
        return std::numeric_limits<T>::max();
    }
    std::stringstream stream;
    stream << std::hex << text;
    uint64_t value = 0;
    stream >> value;
    return static_cast<T>(value);
}

// The order of the checks decides the base: "10" is ten, while "1F" and "0x10" go to hexToInt and
// give 31 and 16. A decimal number too large for T gives the largest T, as stream extraction does:
// "70000" read as uint16_t gives 65535.
template <typename T>
T toInt(std::string text) {
    if (!isNumber(text) && isHex(text)) {
        return hexToInt<T>(text);
    }
    std::istringstream stream(text);
    T value = 0;
    stream >> value;
    return value;
}

// The template bodies stand in this source, so other sources link against these instantiations. A
// further type needs a line here and its extern counterpart in the header.
template uint8_t hexToInt<uint8_t>(std::string);
template uint16_t hexToInt<uint16_t>(std::string);
template uint32_t hexToInt<uint32_t>(std::string);
template uint64_t hexToInt<uint64_t>(std::string);
template uint16_t toInt<uint16_t>(std::string);
template int64_t toInt<int64_t>(std::string);
template uint64_t toInt<uint64_t>(std::string);

double toDouble(std::string text) {
    std::istringstream stream(text);
    double value = 0;
    stream >> value;
    return value;
}

// Separators go first, so the even-length test and the pairs see digits only: "AB:CD" with ":"
// gives the two bytes AB CD. A pair that is not hexadecimal becomes FF, the error value of
// hexToInt, and does not stop the conversion.
Payload hexToPayload(std::string text, std::string separator) {
    if (!separator.empty()) {
        replaceAll(text, separator, "");
    }
    if (text.size() % 2 != 0) {
        return Payload();
    }
    Payload payload(static_cast<uint32_t>(text.size() / 2));
    for (uint32_t i = 0; i < payload.size(); ++i) {
        payload.data()[i] = hexToInt<uint8_t>(text.substr(std::size_t{i} * 2, 2));
    }
    return payload;
}

void replaceAll(std::string& text, std::string from, std::string to) {
    if (from.empty()) {
        return;  // nothing to look for; an empty pattern would match everywhere forever
    }
    boost::algorithm::replace_all(text, from, to);
}

std::vector<std::string> split(std::string text, std::string delimiters) {
    std::vector<std::string> pieces;
    // With compression off, neighbouring delimiters yield an empty piece: "1..2" cut at "." gives
    // "1", "" and "2". Positions therefore keep their meaning for callers that read pieces by
    // index.
    boost::algorithm::split(pieces, text, boost::algorithm::is_any_of(delimiters),
                            boost::algorithm::token_compress_off);
    return pieces;
}

std::string makePrintable(std::string text) {
    std::string printable;
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (byte >= 32 && byte <= 126) {
            printable += c;
        }
    }
    // Trimming comes after the filter, because dropping a control character at an end can expose
    // blanks behind it.
    boost::algorithm::trim_if(printable, [](char c) { return c == ' '; });
    return printable;
}

// Characters above 0xFF lose their high byte and turn into unrelated ones: U+0141 becomes "A".
std::string narrow(WideString wideText) {
    std::string text;
    text.reserve(wideText.size());
    for (WideChar c : wideText) {
        text += static_cast<char>(c & 0xFF);
    }
    return text;
}

std::string fromBuffer(const void* data, uint32_t length) {
    if (data == nullptr) {
        return "";
    }
    // The extra zero byte ends the text even when the field is filled to its last byte without a
    // NUL.
    std::vector<char> buffer(std::size_t{length} + 1, '\0');
    memory::memCopy(buffer.data(), buffer.size(), data, length);
    return std::string(buffer.data());
}

std::string groupDigits(std::string text, char separator, int groupSize) {
    if (groupSize <= 0) {
        return text;
    }
    std::string grouped;
    const std::size_t count = text.size();
    // A separator goes in wherever the number of characters still to come is a multiple of
    // groupSize, so groups count from the right: in 1234567 that is before the 2 (six left) and
    // before the 5 (three left).
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0 && (count - i) % static_cast<std::size_t>(groupSize) == 0) {
            grouped += separator;
        }
        grouped += text[i];
    }
    return grouped;
}

std::string hexDump(const void* data, uint32_t count, uint32_t bytesPerLine) {
    std::string dump;
    if (data == nullptr || bytesPerLine == 0) {
        return dump;
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    // The offset is 64 bits wide so that adding bytesPerLine cannot wrap around when count is near
    // the 32-bit limit. With 20 bytes at 16 a line, the second line starts at 0010 and holds 4
    // bytes.
    for (uint64_t offset = 0; offset < count; offset += bytesPerLine) {
        std::string hex = toHex(static_cast<uint64_t>(offset), 4) + ": ";
        std::string characters;
        for (uint64_t i = 0; i < bytesPerLine && offset + i < count; ++i) {
            uint8_t byte = bytes[offset + i];
            if (i > 0 && i % 8 == 0) {
                hex += ' ';
            }
            hex += toHex(byte, 2) + " ";
            characters += (byte >= 33 && byte <= 126) ? static_cast<char>(byte) : '.';
        }
        // Only lines with another one after them get a line feed, so the dump does not end in one.
        if (offset + bytesPerLine < count) {
            characters += '\n';
        }
        dump += hex + " " + characters;
    }
    return dump;
}

void swapAtaString(void* buffer, uint32_t length) {
    if (buffer == nullptr) {
        return;
    }
    auto* bytes = static_cast<uint8_t*>(buffer);
    auto blankUnprintable = [](uint8_t byte) -> uint8_t { return (byte >= 0x21 && byte <= 0x7A) ? byte : 0x20; };
    // Each step handles a whole word, so an odd length still touches the byte after it. The stored
    // bytes "BA" become "AB".
    for (uint64_t i = 0; i < length; i += 2) {
        uint8_t first = bytes[i];
        bytes[i] = blankUnprintable(bytes[i + 1]);
        bytes[i + 1] = blankUnprintable(first);
    }
}

// The first field that differs decides, compared as a number: against a threshold of 5.9, version
// 5.10 gives false because 10 is above 9. Equal versions give true; an empty version or threshold
// gives false.
bool isVersionSameOrNewer(std::string version) {
    std::string threshold = features::firmware_update::DRIVER_VERSION_THRESHOLD;
    if (version.empty() || threshold.empty()) {
        return false;
    }
    auto given = split(version, ".");
    auto limit = split(threshold, ".");
    // The shorter version is filled up with "0" fields, so 1.2 equals 1.2.0 and the loop can index
    // both lists alike.
    given.resize(std::max(given.size(), limit.size()), "0");
    limit.resize(given.size(), "0");
    for (std::size_t i = 0; i < given.size(); ++i) {
        auto field = toInt<uint16_t>(given[i]);
        auto limitField = toInt<uint16_t>(limit[i]);
        if (field != limitField) {
            return field < limitField;
        }
    }
    return true;
}

}  // namespace dravo::core::strings
