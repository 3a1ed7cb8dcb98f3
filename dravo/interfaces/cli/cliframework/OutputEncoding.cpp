/*
 * Makes text fit for XML, JSON and CSV output. The XML functions step through their input with
 * utf8SequenceLength, which accepts well-formed UTF-8 only, so malformed bytes are replaced
 * instead of copied. JSON values are written bare when they are numbers or booleans and as escaped
 * strings otherwise. CSV fields are quoted only when their content requires it.
 */
#include "dravo/interfaces/cli/cliframework/OutputEncoding.h"

#include <cstdint>

#include "dravo/interfaces/cli/cliframework/CliFrameworkTypes.h"
#include "dravo/interfaces/cli/cliframework/ResultBase.h"

namespace cli::framework::encoding {

namespace {

// The UTF-8 bytes of U+FFFD, the standard replacement character.
constexpr const char* replacementCharacter = "\xEF\xBF\xBD";

// Continuation bytes have 10 as their top two bits, which is the range 0x80 to 0xBF.
bool isContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

bool inRange(unsigned char c, unsigned char low, unsigned char high) {
    return c >= low && c <= high;
}

// Code point of the well-formed sequence of the given length at pos.
uint32_t decode(const std::string& text, std::size_t pos, std::size_t length) {
    // Nothing is checked here: the length must come from utf8SequenceLength for the same position,
    // or the reads may pass the end.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[pos + i]); };
    switch (length) {
        case 1: return byte(0);
        case 2: return (uint32_t{byte(0)} & 0x1F) << 6 | (byte(1) & 0x3F);
        // For the bytes E2 82 AC this gives 0x2000 | 0x80 | 0x2C, which is U+20AC.
        case 3: return (uint32_t{byte(0)} & 0x0F) << 12 | (uint32_t{byte(1)} & 0x3F) << 6 | (byte(2) & 0x3F);
        default:
            return (uint32_t{byte(0)} & 0x07) << 18 | (uint32_t{byte(1)} & 0x3F) << 12 |
                   (uint32_t{byte(2)} & 0x3F) << 6 | (byte(3) & 0x3F);
    }
}

bool isAsciiLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isNameCharacter(char c) {
    return isAsciiLetter(c) || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
}

// With the attribute flag set, double quotes are escaped, since they would end the attribute
// value, and ">" is left alone. In element text it is the other way round.
std::string xmlEscape(const std::string& text, bool attribute) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t length = utf8SequenceLength(text, i);
        if (length == 0) {
            out += replacementCharacter;
            // Moving on by one byte lets a valid sequence that starts right after the bad byte
            // survive.
            ++i;
            continue;
        }
        if (length == 1) {
            const char c = text[i];
            const auto u = static_cast<unsigned char>(c);
            // XML 1.0 permits no control characters below 0x20 except tab, line feed and carriage
            // return, not even as character references.
            if (u < 0x20 && c != '\t' && c != '\n' && c != '\r') {
                out += replacementCharacter;
            } else if (c == '&') {
                out += "&amp;";
            } else if (c == '<') {
                out += "&lt;";
            } else if (c == '>' && !attribute) {
                out += "&gt;";
            } else if (c == '"' && attribute) {
                out += "&quot;";
            } else {
                out += c;
            }
        } else {
            const uint32_t codePoint = decode(text, i, length);
            // These two are well-formed UTF-8 but not legal XML characters.
            if (codePoint == 0xFFFE || codePoint == 0xFFFF) {
                out += replacementCharacter;
            } else {
                out.append(text, i, length);
            }
        }
        i += length;
    }
    return out;
}

}  // namespace

// Returns 0 both at the end of the text and for a malformed or truncated sequence, so callers that
// loop must advance by themselves on 0.
std::size_t utf8SequenceLength(const std::string& text, std::size_t pos) {
    if (pos >= text.size()) {
        return 0;
    }
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[pos + i]); };
    const std::size_t left = text.size() - pos;
    const unsigned char b0 = at(0);
    if (b0 < 0x80) {
        return 1;
    }
    // Lead bytes start at 0xC2, because 0xC0 and 0xC1 could only encode ASCII in an overlong form.
    if (inRange(b0, 0xC2, 0xDF)) {
        return left >= 2 && isContinuation(at(1)) ? 2 : 0;
    }
    if (inRange(b0, 0xE0, 0xEF)) {
        if (left < 3) {
            return 0;
        }
        const unsigned char b1 = at(1);
        // After E0 a second byte below A0 would be an overlong form; after ED one above 9F would
        // encode a surrogate, U+D800 to U+DFFF.
        const bool secondOk = b0 == 0xE0   ? inRange(b1, 0xA0, 0xBF)
                              : b0 == 0xED ? inRange(b1, 0x80, 0x9F)
                                           : isContinuation(b1);
        return secondOk && isContinuation(at(2)) ? 3 : 0;
    }
    if (inRange(b0, 0xF0, 0xF4)) {
        if (left < 4) {
            return 0;
        }
        const unsigned char b1 = at(1);
        // After F0 a second byte below 90 would be overlong; after F4 one above 8F would exceed
        // U+10FFFF.
        const bool secondOk = b0 == 0xF0   ? inRange(b1, 0x90, 0xBF)
                              : b0 == 0xF4 ? inRange(b1, 0x80, 0x8F)
                                           : isContinuation(b1);
        return secondOk && isContinuation(at(2)) && isContinuation(at(3)) ? 4 : 0;
    }
    return 0;
}

std::string xmlText(const std::string& text) {
    return xmlEscape(text, false);
}

std::string xmlAttribute(const std::string& text) {
    return xmlEscape(text, true);
}

// Names keep ASCII letters, digits, "_", "-" and "." only. XML allows many more characters in
// a name, but readers disagree on which (several refuse U+20AC or anything beyond the Basic
// Multilingual Plane), and a colon reads as a namespace prefix. Every other character becomes
// one "_", however many UTF-8 bytes it takes, so a name keeps one mark per character and stays
// readable; a byte that starts no valid sequence counts as a character of its own.
std::string xmlName(const std::string& name) {
    std::string out;
    out.reserve(name.size() + 1);
    // A replaced first character already starts the name with "_".
    if (name.empty() || (isNameCharacter(name[0]) && !isAsciiLetter(name[0]) && name[0] != '_')) {
        out += '_';
    }
    std::size_t i = 0;
    while (i < name.size()) {
        const std::size_t length = utf8SequenceLength(name, i);
        if (length == 1 && isNameCharacter(name[i])) {
            out += name[i];
        } else {
            out += '_';
        }
        i += length == 0 ? 1 : length;
    }
    return out;
}

// Accepts an optional minus, an integer part without leading zeros and an optional fraction.
// "-0.50" passes; "007" stops after the first zero and fails, as does "1." for lack of a digit.
// Exponents are not accepted, so "1e5" fails too.
bool isJsonNumber(const std::string& text) {
    std::size_t i = 0;
    if (i < text.size() && text[i] == '-') {
        ++i;
    }
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    if (i >= text.size() || !isDigit(text[i])) {
        return false;
    }
    if (text[i] == '0') {
        ++i;
    } else {
        while (i < text.size() && isDigit(text[i])) {
            ++i;
        }
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        if (i >= text.size() || !isDigit(text[i])) {
            return false;
        }
        while (i < text.size() && isDigit(text[i])) {
            ++i;
        }
    }
    return i == text.size();
}

std::string jsonValue(const std::string& value) {
    // Both checks must agree before a value goes out bare, so "007" is written as a string and
    // keeps its zeros.
    if (stringIsNumeric(value) && isJsonNumber(value)) {
        return value;
    }
    // Matching ignores case, but JSON knows only the lower-case literals, so "TRUE" is written as
    // true.
    if (stringsIEqual(value, "true")) {
        return "true";
    }
    if (stringsIEqual(value, "false")) {
        return "false";
    }
    return "\"" + jsonEscape(value) + "\"";
}

// Quotes inside a quoted field are doubled: a"b becomes "a""b". Text without a comma, quote or
// line break is returned unchanged.
std::string csvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        return text;
    }
    return "\"" + replaceAll(text, '"', "\"\"") + "\"";
}

// Works in one pass over the input, so a replacement that contains the replaced character, as in
// csvField, is not expanded again.
std::string replaceAll(const std::string& text, char from, const std::string& to) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == from) {
            out += to;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace cli::framework::encoding
