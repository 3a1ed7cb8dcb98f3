/*
 * Supplies the command line's small text helpers: token names, case folding, trimming and a number
 * test. toLower and stringsIEqual share lowerChar, so they agree on which letters count as equal,
 * whatever the locale.
 */
#include "dravo/interfaces/cli/cliframework/CliFrameworkTypes.h"

namespace cli::framework {

std::string tokenTypeToString(TokenType type) {
    switch (type) {
        case TokenType::Unknown: return "UNKNOWN";
        case TokenType::Value: return "Value";
        case TokenType::Verb: return "Verb";
        case TokenType::Option: return "Option";
        case TokenType::Target: return "Target";
        case TokenType::Property: return "Property";
        case TokenType::Equal: return "Equal";
        case TokenType::Comma: return "Comma";
    }
    return std::string();
}

namespace {
char lowerChar(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
}  // namespace

std::string toLower(const std::string& text) {
    std::string lowered(text);
    for (char& c : lowered) {
        c = lowerChar(c);
    }
    return lowered;
}

std::string trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    // For empty or all-blank text first is npos, and substr would throw on it.
    if (first == std::string::npos) {
        return std::string();
    }
    const auto last = text.find_last_not_of(" \t");
    // For two blanks, "ab" and a tab, first is 2 and last is 3, giving a length of 2.
    return text.substr(first, last - first + 1);
}

bool stringsIEqual(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lowerChar(a[i]) != lowerChar(b[i])) {
            return false;
        }
    }
    return true;
}

bool stringIsNumeric(const std::string& text) {
    if (text.empty()) {
        return false;
    }
    // "0" is a number, but "007" and "0.5" are not. The test looks at the first character only, so
    // "-0.5" passes.
    if (text.size() >= 2 && text[0] == '0') {
        return false;
    }
    // One leading minus is skipped, and the loop then takes digits and at most one point. No digit
    // is demanded, so "-" and "." also return true.
    std::size_t i = text[0] == '-' ? 1 : 0;
    bool point = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.') {
            if (point) {
                return false;
            }
            point = true;
        } else if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

}  // namespace cli::framework
