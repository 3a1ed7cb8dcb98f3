// Reading a machine document with errors that name the element and what it should have been.
#pragma once

#include <initializer_list>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/sim/Sim.h"

namespace sim {

// Parses the text of a machine file. Refused, with `origin` and the key in the message: text
// that is not JSON, a key given twice in one object (which would silently keep the last
// value) and nesting deeper than kMaxMachineNesting (checked while parsing, before anything
// copies the document recursively).
inline constexpr size_t kMaxMachineNesting = 64;
// A machine file is a regular file of at most this size, read whole (a machine of a thousand
// drives with recorded answers is a few megabytes).
inline constexpr size_t kMaxMachineFileBytes = 32u << 20;
nlohmann::json parseMachineText(const std::string& text, const std::string& origin);

class JsonReader {
public:
    JsonReader(const nlohmann::json& value, std::string key) : value_(value), key_(std::move(key)) {}

    // The key of a member of this element: "name" at the top, "parent.name" below it.
    std::string keyOf(const std::string& name) const { return key_.empty() ? name : key_ + "." + name; }

    const nlohmann::json& value() const { return value_; }
    const std::string& key() const { return key_; }

    // Rejects any member not listed.
    JsonReader& allow(std::initializer_list<const char*> names);
    JsonReader& allow(const std::vector<std::string>& names);
    JsonReader& requireObject();

    bool has(const char* name) const;
    JsonReader member(const char* name) const;  // must exist
    JsonReader element(size_t index) const;
    size_t arraySize() const;                   // must be an array

    std::string text() const;
    std::string textOr(const char* name, const std::string& fallback) const;
    // An integer, or a string of decimal digits or of "0x" and hexadecimal digits; anything
    // else, a sign included, is refused with the range.
    ULONGLONG number(ULONGLONG max) const;
    ULONGLONG number(ULONGLONG min, ULONGLONG max) const;
    long long signedNumber(long long min, long long max) const;
    ULONGLONG numberOr(const char* name, ULONGLONG fallback, ULONGLONG max) const;
    bool flag() const;
    bool flagOr(const char* name, bool fallback) const;
    // Hexadecimal digits of an exact width, upper-cased ("F1A0").
    std::string hexOr(const char* name, size_t digits, const std::string& fallback) const;
    std::vector<std::string> texts() const;

    [[noreturn]] void fail(const std::string& expected) const;

private:
    const nlohmann::json& value_;
    std::string key_;
};

}  // namespace sim
