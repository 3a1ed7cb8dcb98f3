#include "dravo/core/xml/DocumentScan.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <string_view>
#include <vector>

namespace dravo::core::xml::scan {

namespace {

// The scan follows the XML 1.0 productions of a document (prolog, element, Misc) and ends each
// construct where the reader ends it, so the reader reads what the scan passed as the scan saw
// it: it never counts fewer open elements than the reader would, so the reader's recursion
// stays bounded, and everything the reader would fail on it refuses as well.

using Problem = std::optional<std::string>;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The characters a document may hold, also through a character reference.
bool isDocumentCharacter(uint32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

bool isNameStart(uint32_t c) {
    return c == ':' || c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0xD6) ||
           (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
           (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
           (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool isNamePart(uint32_t c) {
    return isNameStart(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

bool isPublicIdCharacter(char c) {
    return c == ' ' || c == '\r' || c == '\n' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           (c >= '0' && c <= '9') || (c != '\0' && std::strchr("-'()+,./:=?;!*#@$_%", c) != nullptr);
}

// Whether a text is `lower` with any of its ASCII letters in either case.
bool equalsIgnoringCase(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
        if (c != lower[i]) {
            return false;
        }
    }
    return true;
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

// The length of the UTF-8 sequence at s (shortest form, no surrogate, at most U+10FFFF) with
// its code point, or 0 when the bytes are no such sequence.
std::size_t decodeUtf8(const unsigned char* s, std::size_t available, uint32_t& c) {
    std::size_t length = 1;
    uint32_t least = 0;
    if (s[0] < 0x80) {
        c = s[0];
        return 1;
    }
    if ((s[0] & 0xE0) == 0xC0) {
        length = 2;
        least = 0x80;
    } else if ((s[0] & 0xF0) == 0xE0) {
        length = 3;
        least = 0x800;
    } else if ((s[0] & 0xF8) == 0xF0) {
        length = 4;
        least = 0x10000;
    } else {
        return 0;
    }
    if (available < length) {
        return 0;
    }
    // The lead byte keeps the bits below its length marker.
    c = s[0] & (0x7Fu >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((s[i] & 0xC0) != 0x80) {
            return 0;
        }
        c = (c << 6) | (s[i] & 0x3Fu);
    }
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        return 0;
    }
    return length;
}

// Texts cross as UTF-8 and every character of a document, markup or not, must be one XML
// allows; a NUL among them would also end the reader's text early.
Problem characterProblem(const std::string& text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t at = 0; at < text.size();) {
        uint32_t c = 0;
        const std::size_t length = decodeUtf8(bytes + at, text.size() - at, c);
        char where[128];
        if (length == 0) {
            std::snprintf(where, sizeof where, "bytes that are not UTF-8 at offset %zu", at);
            return where;
        }
        if (!isDocumentCharacter(c)) {
            std::snprintf(where, sizeof where, "a character that XML does not allow (U+%04X) at offset %zu",
                          static_cast<unsigned>(c), at);
            return where;
        }
        at += length;
    }
    return std::nullopt;
}

class DocumentScan {
public:
    explicit DocumentScan(const std::string& text) : p(text.c_str()), end(text.c_str() + text.size()) {}

    // Run only over a text that holds nothing but document characters in UTF-8.
    Problem refusal(int depthLimit) {
        limit = depthLimit;
        if (std::strncmp(p, "\xEF\xBB\xBF", 3) == 0) {
            p += 3;
        }
        if (std::strncmp(p, "<?xml", 5) == 0 && isBlank(p[5]) && !skipDeclaration()) {
            return "a malformed XML declaration";
        }
        while (*p != '\0') {
            if (auto problem = *p == '<' ? skipMarkup() : skipText()) {
                return problem;
            }
        }
        if (!open.empty()) {
            return "an element that is not closed";
        }
        return std::nullopt;
    }

private:
    // Character data inside an element; outside one, only blanks.
    Problem skipText() {
        if (!open.empty()) {
            return skipCharacterData();
        }
        if (!isBlank(*p++)) {
            return "text outside the root element";
        }
        return std::nullopt;
    }

    // At a '<': one tag, comment, processing instruction, CDATA section or document type.
    Problem skipMarkup() {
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
            return std::nullopt;
        }
        if (*p == '?') {
            return skipProcessingInstruction();
        }
        if (std::strncmp(p, "!--", 3) == 0) {
            return skipComment();
        }
        if (std::strncmp(p, "![CDATA[", 8) == 0) {
            if (open.empty()) {
                return "text outside the root element";
            }
            return skipPast("]]>") ? std::nullopt : Problem("an unterminated CDATA section");
        }
        if (std::strncmp(p, "!DOCTYPE", 8) == 0 && isBlank(p[8])) {
            if (rootSeen || doctypeSeen) {
                return "a document type that does not precede the root element";
            }
            doctypeSeen = true;
            return skipDoctype();
        }
        if (*p == '!') {
            return "a markup declaration outside a document type";
        }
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
        return std::nullopt;
    }

    bool skipBlanks() {
        const char* const begin = p;
        while (isBlank(*p)) {
            ++p;
        }
        return p != begin;
    }

    bool skip(const char* literal) {
        const std::size_t length = std::strlen(literal);
        if (std::strncmp(p, literal, length) != 0) {
            return false;
        }
        p += length;
        return true;
    }

    bool skipPast(const char* terminator) {
        const char* end = std::strstr(p, terminator);
        if (end == nullptr) {
            return false;
        }
        p = end + std::strlen(terminator);
        return true;
    }

    // An XML name, or an empty view when none starts here.
    std::string_view skipName() {
        const char* const begin = p;
        auto next = [this](uint32_t& c) {
            return decodeUtf8(reinterpret_cast<const unsigned char*>(p), static_cast<std::size_t>(end - p), c);
        };
        uint32_t c = 0;
        for (std::size_t length = next(c); length > 0 && (p == begin ? isNameStart(c) : isNamePart(c));
             length = next(c)) {
            p += length;
        }
        return std::string_view(begin, static_cast<std::size_t>(p - begin));
    }

    // A quoted literal whose characters all pass the test; the closing quote is not one of them.
    bool skipQuoted(bool (*allowed)(char)) {
        const char quote = *p;
        if (quote != '"' && quote != '\'') {
            return false;
        }
        ++p;
        while (*p != quote) {
            if (*p == '\0' || !allowed(*p)) {
                return false;
            }
            ++p;
        }
        ++p;
        return true;
    }

    bool skipEquals() {
        skipBlanks();
        const bool equals = skip("=");
        skipBlanks();
        return equals;
    }

    // One pseudo-attribute of the declaration (blank, name, equals sign, quoted value) when
    // it comes next; false when another one or none does.
    bool skipPseudoAttribute(const char* name, std::string_view& value) {
        const char* const start = p;
        if (!skipBlanks() || !skip(name) || !skipEquals() || (*p != '"' && *p != '\'')) {
            p = start;
            return false;
        }
        const char quote = *p++;
        const char* const begin = p;
        while (*p != quote && *p != '\0') {
            ++p;
        }
        value = std::string_view(begin, static_cast<std::size_t>(p - begin));
        if (*p == quote) {
            ++p;
        }
        return true;
    }

    // After "<?xml" and a blank at the start: version, optional encoding and standalone, "?>".
    // Texts are read as UTF-8 alone, so a declaration of any other encoding is refused.
    bool skipDeclaration() {
        p += 5;
        std::string_view value;
        if (!skipPseudoAttribute("version", value) || value.size() < 3 || value.substr(0, 2) != "1.") {
            return false;
        }
        for (const char c : value.substr(2)) {
            if (digitValue(c, false) < 0) {
                return false;
            }
        }
        if (skipPseudoAttribute("encoding", value) && !equalsIgnoringCase(value, "utf-8")) {
            return false;
        }
        if (skipPseudoAttribute("standalone", value) && value != "yes" && value != "no") {
            return false;
        }
        skipBlanks();
        return skip("?>");
    }

    // At a '&': the five predefined entities and references to a document character. The reader
    // expands no entity that a document type declares, so those are undefined to it as well.
    Problem skipReference() {
        static const Problem undefined = "an undefined entity or a reference to no character";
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
            if (digits == 0 || !skip(";") || !isDocumentCharacter(value)) {
                return undefined;
            }
            return std::nullopt;
        }
        const std::string_view name = skipName();
        const bool predefined = name == "lt" || name == "gt" || name == "amp" || name == "quot" || name == "apos";
        return skip(";") && predefined ? std::nullopt : undefined;
    }

    // Inside an element, up to the next markup.
    Problem skipCharacterData() {
        while (*p != '\0' && *p != '<') {
            if (*p == '&') {
                if (auto problem = skipReference()) {
                    return problem;
                }
            } else if (std::strncmp(p, "]]>", 3) == 0) {
                return "\"]]>\" in character data";
            } else {
                ++p;
            }
        }
        return std::nullopt;
    }

    bool skipClosingTag(std::string_view& name) {
        ++p;
        name = skipName();
        skipBlanks();
        return !name.empty() && skip(">");
    }

    // After "<?": a target that is a name other than "xml" in any case, then the end or a blank
    // and any text up to the end.
    Problem skipProcessingInstruction() {
        ++p;
        const std::string_view target = skipName();
        if (target.empty()) {
            return "a processing instruction without a target";
        }
        if (equalsIgnoringCase(target, "xml")) {
            return "an XML declaration that does not start the text";
        }
        if (!skip("?>") && !(skipBlanks() && skipPast("?>"))) {
            return "a malformed or unterminated processing instruction";
        }
        return std::nullopt;
    }

    // After "<": "!--", text without "--", "-->".
    Problem skipComment() {
        p += 3;
        const char* end = std::strstr(p, "--");
        if (end == nullptr) {
            return "an unterminated comment";
        }
        if (end[2] != '>') {
            return "\"--\" inside a comment";
        }
        p = end + 3;
        return std::nullopt;
    }

    // After "<": "!DOCTYPE", the root's name and an optional external identifier. The reader
    // declares nothing from an internal subset (it skips it by counting brackets, even inside
    // quotes), so a subset is refused whatever it declares; for the same reason a system
    // literal may hold neither '[' nor '>'.
    Problem skipDoctype() {
        static const Problem malformed = "a malformed document type declaration";
        p += 8;
        skipBlanks();
        if (skipName().empty()) {
            return malformed;
        }
        const bool blank = skipBlanks();
        auto systemCharacter = [](char c) { return c != '[' && c != '>'; };
        if (blank && skip("SYSTEM")) {
            if (!skipBlanks() || !skipQuoted(systemCharacter)) {
                return malformed;
            }
        } else if (blank && skip("PUBLIC")) {
            if (!skipBlanks() || !skipQuoted(isPublicIdCharacter) || !skipBlanks() || !skipQuoted(systemCharacter)) {
                return malformed;
            }
        }
        skipBlanks();
        if (*p == '[') {
            return "an internal document type subset";
        }
        return skip(">") ? std::nullopt : malformed;
    }

    Problem skipStartTag(std::string_view& name, bool& opened) {
        static const Problem malformed = "a malformed start tag";
        name = skipName();
        if (name.empty()) {
            return "an element name that is not an XML name";
        }
        std::set<std::string_view> attributes;
        while (true) {
            const bool blank = skipBlanks();
            if (skip(">")) {
                opened = true;
                return std::nullopt;
            }
            if (skip("/>")) {
                return std::nullopt;
            }
            const std::string_view attribute = skipName();
            if (!blank || attribute.empty() || !skipEquals()) {
                return malformed;
            }
            if (!attributes.insert(attribute).second) {
                return "an attribute given twice";
            }
            if (auto problem = skipAttributeValue()) {
                return problem;
            }
        }
    }

    Problem skipAttributeValue() {
        const char quote = *p;
        if (quote != '"' && quote != '\'') {
            return "a malformed start tag";
        }
        ++p;
        while (*p != quote) {
            if (*p == '\0') {
                return "an unterminated attribute value";
            }
            if (*p == '<') {
                return "a '<' inside an attribute value";
            }
            if (*p == '&') {
                if (auto problem = skipReference()) {
                    return problem;
                }
            } else {
                ++p;
            }
        }
        ++p;
        return std::nullopt;
    }

    const char* p;
    const char* const end;
    std::vector<std::string_view> open;  // the names of the elements open here, outermost first
    int limit = 0;
    bool rootSeen = false;
    bool doctypeSeen = false;
};

}  // namespace

std::optional<std::string> refusal(const std::string& text, int depthLimit) {
    if (auto problem = characterProblem(text)) {
        return problem;
    }
    return DocumentScan(text).refusal(depthLimit);
}

}  // namespace dravo::core::xml::scan
