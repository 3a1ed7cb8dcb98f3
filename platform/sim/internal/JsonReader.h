// Reading a machine document with errors that name the element and what it should have been.
#pragma once

#include <initializer_list>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/sim/Sim.h"

namespace sim {

class JsonReader {
public:
    JsonReader(const nlohmann::json& value, std::string key) : value_(value), key_(std::move(key)) {}

    const nlohmann::json& value() const { return value_; }
    const std::string& key() const { return key_; }

    // Rejects any member not listed.
    JsonReader& allow(std::initializer_list<const char*> names);
    JsonReader& requireObject();

    bool has(const char* name) const;
    JsonReader member(const char* name) const;  // must exist
    JsonReader element(size_t index) const;
    size_t arraySize() const;                   // must be an array

    std::string text() const;
    std::string textOr(const char* name, const std::string& fallback) const;
    ULONGLONG number(ULONGLONG max) const;  // integer, or a "0x" hexadecimal string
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
