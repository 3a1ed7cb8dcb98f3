#include "dravo/interfaces/cli/cliframework/OutputEncoding.h"

#include <cstdint>

#include "dravo/interfaces/cli/cliframework/CliFrameworkTypes.h"
#include "dravo/interfaces/cli/cliframework/ResultBase.h"

namespace cli::framework::encoding {

namespace {

constexpr const char* replacementCharacter = "\xEF\xBF\xBD";

bool isContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

bool inRange(unsigned char c, unsigned char low, unsigned char high) {
    return c >= low && c <= high;
}

// Code point of the well-formed sequence of the given length at pos.
uint32_t decode(const std::string& text, std::size_t pos, std::size_t length) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[pos + i]); };
    switch (length) {
        case 1: return byte(0);
        case 2: return (uint32_t{byte(0)} & 0x1F) << 6 | (byte(1) & 0x3F);
        case 3: return (uint32_t{byte(0)} & 0x0F) << 12 | (uint32_t{byte(1)} & 0x3F) << 6 | (byte(2) & 0x3F);
        default:
            return (uint32_t{byte(0)} & 0x07) << 18 | (uint32_t{byte(1)} & 0x3F) << 12 |
                   (uint32_t{byte(2)} & 0x3F) << 6 | (byte(3) & 0x3F);
    }
}

bool isNameStartChar(uint32_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || (c >= 0xC0 && c <= 0xD6) ||
           (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
           (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
           (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

// A colon is a legal name character, but XML readers take it for a namespace prefix.
bool isNameChar(uint32_t c) {
    return isNameStartChar(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

std::string xmlEscape(const std::string& text, bool attribute) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t length = utf8SequenceLength(text, i);
        if (length == 0) {
            out += replacementCharacter;
            ++i;
            continue;
        }
        if (length == 1) {
            const char c = text[i];
            const auto u = static_cast<unsigned char>(c);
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
    if (inRange(b0, 0xC2, 0xDF)) {
        return left >= 2 && isContinuation(at(1)) ? 2 : 0;
    }
    if (inRange(b0, 0xE0, 0xEF)) {
        if (left < 3) {
            return 0;
        }
        const unsigned char b1 = at(1);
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

std::string xmlName(const std::string& name) {
    std::string out;
    out.reserve(name.size() + 1);
    bool first = true;
    std::size_t i = 0;
    while (i < name.size()) {
        const std::size_t length = utf8SequenceLength(name, i);
        if (length == 0) {
            if (first) {
                first = false;
            }
            out += '_';
            ++i;
            continue;
        }
        const uint32_t codePoint = decode(name, i, length);
        if (first && !isNameStartChar(codePoint)) {
            out += '_';
        }
        first = false;
        if (isNameChar(codePoint)) {
            out.append(name, i, length);
        } else {
            out += '_';
        }
        i += length;
    }
    if (out.empty()) {
        out = "_";
    }
    return out;
}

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
    if (stringIsNumeric(value) && isJsonNumber(value)) {
        return value;
    }
    if (stringsIEqual(value, "true")) {
        return "true";
    }
    if (stringsIEqual(value, "false")) {
        return "false";
    }
    return "\"" + jsonEscape(value) + "\"";
}

std::string csvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        return text;
    }
    return "\"" + replaceAll(text, '"', "\"\"") + "\"";
}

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
