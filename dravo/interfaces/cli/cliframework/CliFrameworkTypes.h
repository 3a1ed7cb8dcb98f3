#pragma once

#include <map>
#include <string>

namespace cli::framework {

enum class TokenType : int {
    Unknown = 0,
    Value = 1,
    Verb = 2,
    Option = 3,
    Target = 4,
    Property = 5,
    Equal = 6,
    Comma = 7,
};

struct Token {
    std::string text;
    TokenType type = TokenType::Unknown;
};

// What the parser read from one command line; every feature's validate and run receive it.
struct ParsedCommand {
    std::string name;
    std::map<std::string, std::string> options;
    std::map<std::string, std::string> targets;
    std::map<std::string, std::string> properties;
};

// "UNKNOWN", "Value", "Verb", ... ; the empty text for a value outside the enumeration.
std::string tokenTypeToString(TokenType type);

// Lower-cases A to Z only, as the C library does in its default locale.
std::string toLower(const std::string& text);
// Without leading and trailing blanks and tabs.
std::string trim(const std::string& text);
bool stringsIEqual(const std::string& a, const std::string& b);
// The command line's own notion of a number (see the definition for what it accepts).
bool stringIsNumeric(const std::string& text);

}  // namespace cli::framework
