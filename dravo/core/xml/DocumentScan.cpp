#include "dravo/core/xml/DocumentScan.h"

#include <cstdint>
#include <cstring>
#include <set>
#include <string_view>
#include <vector>

namespace dravo::core::xml::scan {

namespace {

// The scan follows the reader's own grammar (element tags with quoted attribute values,
// closing tags, comments, CDATA, processing instructions, the document type and other "<!"
// constructs): it never counts fewer open elements than the reader would, so the reader's
// recursion stays bounded, and everything the reader would fail on it refuses as well.

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool isNameCharacter(char c) {
    return c != '\0' && !isBlank(c) && c != '/' && c != '>' && c != '?';
}

bool isAttributeNameCharacter(char c) {
    return isNameCharacter(c) && c != '<' && c != '=' && c != '!';
}

bool isAsciiAlphanumeric(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

int digitValue(char c, bool hex) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (hex && c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (hex && c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// The characters a document may hold, also through a character reference.
bool isDocumentCharacter(uint32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

class DocumentScan {
public:
    explicit DocumentScan(const std::string& text) : p(text.c_str()) {}

    std::optional<std::string> refusal(int limit) {
        if (std::strncmp(p, "\xEF\xBB\xBF", 3) == 0) {
            p += 3;
        }
        const char* const start = p;
        std::vector<std::string_view> open;
        bool rootSeen = false;
        bool doctypeSeen = false;
        while (*p != '\0') {
            if (*p != '<') {
                if (open.empty()) {
                    if (!isBlank(*p)) {
                        return "text outside the root element";
                    }
                    ++p;
                } else if (*p == '&') {
                    if (!skipReference()) {
                        return "an undefined entity or a reference to no character";
                    }
                } else {
                    ++p;
                }
                continue;
            }
            const char* const markup = p;
            ++p;
            if (*p == '/') {
                std::string_view name;
                if (open.empty() || !skipClosingTag(name)) {
                    return "a malformed or unopened closing tag";
                }
                if (name != open.back()) {
                    return "a closing tag that does not match its element";
                }
                open.pop_back();
            } else if (*p == '?') {
                // The reader looks for the end behind the '?', so "<?>" does not end itself.
                ++p;
                if (isXmlTarget() && markup != start) {
                    return "an XML declaration that does not start the text";
                }
                if (!skipPast("?>")) {
                    return "an unterminated processing instruction";
                }
            } else if (*p == '!') {
                if (std::strncmp(p, "![CDATA[", 8) == 0 && open.empty()) {
                    return "text outside the root element";
                }
                if (isDoctype()) {
                    if (rootSeen || doctypeSeen) {
                        return "a document type that does not precede the root element";
                    }
                    doctypeSeen = true;
                }
                if (!skipMarkupDeclaration()) {
                    return "an unterminated comment, CDATA section or declaration";
                }
            } else {
                if (open.empty() && rootSeen) {
                    return "a second root element";
                }
                rootSeen = true;
                std::string_view name;
                bool opened = false;
                if (auto problem = skipStartTag(name, opened)) {
                    return problem;
                }
                if (opened) {
                    open.push_back(name);
                    if (open.size() > static_cast<std::size_t>(limit)) {
                        return "nesting deeper than " + std::to_string(limit) + " levels";
                    }
                }
            }
        }
        if (!open.empty()) {
            return "an element that is not closed";
        }
        return std::nullopt;
    }

private:
    void skipBlanks() {
        while (isBlank(*p)) {
            ++p;
        }
    }

    bool skipPast(const char* terminator) {
        const char* end = std::strstr(p, terminator);
        if (end == nullptr) {
            return false;
        }
        p = end + std::strlen(terminator);
        return true;
    }

    std::string_view skipName(bool (*isPart)(char)) {
        const char* const begin = p;
        while (isPart(*p)) {
            ++p;
        }
        return std::string_view(begin, static_cast<std::size_t>(p - begin));
    }

    // At the target of a processing instruction: whether it is the reserved "xml" (any case),
    // the target of the declaration.
    bool isXmlTarget() const {
        return (p[0] == 'x' || p[0] == 'X') && (p[1] == 'm' || p[1] == 'M') && (p[2] == 'l' || p[2] == 'L') &&
               (isBlank(p[3]) || p[3] == '?');
    }

    bool isDoctype() const { return std::strncmp(p, "!DOCTYPE", 8) == 0 && isBlank(p[8]); }

    // At a '&': the five predefined entities and references to a document character. The reader
    // expands no entity that a document type declares, so those are undefined to it as well.
    bool skipReference() {
        ++p;
        if (*p == '#') {
            ++p;
            const bool hex = *p == 'x';
            if (hex) {
                ++p;
            }
            uint32_t value = 0;
            int digits = 0;
            for (int digit = digitValue(*p, hex); digit >= 0; digit = digitValue(*++p, hex)) {
                // Past U+10FFFF the value only has to stay out of range.
                value = value > 0x10FFFF ? value : value * (hex ? 16 : 10) + static_cast<uint32_t>(digit);
                ++digits;
            }
            if (digits == 0 || *p != ';') {
                return false;
            }
            ++p;
            return isDocumentCharacter(value);
        }
        const std::string_view name = skipName(isAsciiAlphanumeric);
        if (*p != ';') {
            return false;
        }
        ++p;
        return name == "lt" || name == "gt" || name == "amp" || name == "quot" || name == "apos";
    }

    bool skipClosingTag(std::string_view& name) {
        ++p;
        name = skipName(isNameCharacter);
        skipBlanks();
        if (*p != '>') {
            return false;
        }
        ++p;
        return true;
    }

    bool skipMarkupDeclaration() {
        if (std::strncmp(p, "!--", 3) == 0) {
            p += 3;
            return skipPast("-->");
        }
        if (std::strncmp(p, "![CDATA[", 8) == 0) {
            p += 8;
            return skipPast("]]>");
        }
        if (isDoctype()) {
            p += 9;
            while (*p != '>') {
                if (*p == '\0') {
                    return false;
                }
                if (*p == '[') {
                    ++p;
                    int brackets = 1;
                    while (brackets > 0) {
                        if (*p == '\0') {
                            return false;
                        }
                        brackets += (*p == '[') ? 1 : (*p == ']') ? -1 : 0;
                        ++p;
                    }
                } else {
                    ++p;
                }
            }
            ++p;
            return true;
        }
        return skipPast(">");
    }

    std::optional<std::string> skipStartTag(std::string_view& name, bool& opened) {
        static const std::optional<std::string> malformed = "a malformed start tag";
        name = skipName(isNameCharacter);
        if (name.empty()) {
            return malformed;
        }
        skipBlanks();
        std::set<std::string_view> attributes;
        while (isAttributeNameCharacter(*p)) {
            if (!attributes.insert(skipName(isAttributeNameCharacter)).second) {
                return "an attribute given twice";
            }
            skipBlanks();
            if (*p != '=') {
                return malformed;
            }
            ++p;
            skipBlanks();
            const char quote = *p;
            if (quote != '"' && quote != '\'') {
                return malformed;
            }
            ++p;
            while (*p != quote) {
                if (*p == '\0') {
                    return malformed;
                }
                if (*p == '&') {
                    if (!skipReference()) {
                        return "an undefined entity or a reference to no character";
                    }
                } else {
                    ++p;
                }
            }
            ++p;
            skipBlanks();
        }
        if (*p == '>') {
            ++p;
            opened = true;
            return std::nullopt;
        }
        if (p[0] == '/' && p[1] == '>') {
            p += 2;
            return std::nullopt;
        }
        return malformed;
    }

    const char* p;
};

}  // namespace

std::optional<std::string> refusal(const std::string& text, int depthLimit) {
    return DocumentScan(text).refusal(depthLimit);
}

}  // namespace dravo::core::xml::scan
