#include "platform/sim/internal/JsonReader.h"

#include <cctype>

namespace sim {

void JsonReader::fail(const std::string& expected) const {
    std::string found = value_.is_null() ? std::string("nothing") : value_.dump();
    if (found.size() > 60) found = found.substr(0, 57) + "...";
    throw MachineError(key_, expected + " (found " + found + ")");
}

JsonReader& JsonReader::requireObject() {
    if (!value_.is_object()) fail("an object");
    return *this;
}

JsonReader& JsonReader::allow(std::initializer_list<const char*> names) {
    requireObject();
    for (const auto& [name, v] : value_.items()) {
        bool known = false;
        for (const char* n : names) known = known || name == n;
        if (!known) {
            std::string list;
            for (const char* n : names) list += (list.empty() ? "" : ", ") + std::string(n);
            throw MachineError(key_ + "." + name, "no such key; known keys here are " + list);
        }
    }
    return *this;
}

bool JsonReader::has(const char* name) const { return value_.is_object() && value_.contains(name); }

JsonReader JsonReader::member(const char* name) const {
    static const nlohmann::json missing;
    std::string key = key_.empty() ? name : key_ + "." + name;
    if (!has(name)) JsonReader(missing, key).fail("a value (the key is required)");
    return JsonReader(value_.at(name), key);
}

JsonReader JsonReader::element(size_t index) const {
    return JsonReader(value_.at(index), key_ + "[" + std::to_string(index) + "]");
}

size_t JsonReader::arraySize() const {
    if (!value_.is_array()) fail("an array");
    return value_.size();
}

std::string JsonReader::text() const {
    if (!value_.is_string()) fail("a string");
    return value_.get<std::string>();
}

std::string JsonReader::textOr(const char* name, const std::string& fallback) const {
    return has(name) ? member(name).text() : fallback;
}

ULONGLONG JsonReader::number(ULONGLONG max) const {
    ULONGLONG n = 0;
    std::string expected = "an integer from 0 to " + std::to_string(max);
    if (value_.is_number_unsigned()) {
        n = value_.get<ULONGLONG>();
    } else if (value_.is_number_integer()) {
        if (value_.get<long long>() < 0) fail(expected);
        n = static_cast<ULONGLONG>(value_.get<long long>());
    } else if (value_.is_string()) {
        std::string s = value_.get<std::string>();
        if (s.size() < 3 || s.size() > 18 || s[0] != '0' || (s[1] != 'x' && s[1] != 'X')) fail(expected);
        for (size_t i = 2; i < s.size(); ++i) {
            if (!std::isxdigit(static_cast<unsigned char>(s[i]))) fail(expected);
            n = n * 16 + static_cast<ULONGLONG>(std::stoi(std::string(1, s[i]), nullptr, 16));
        }
    } else {
        fail(expected);
    }
    if (n > max) fail(expected);
    return n;
}

ULONGLONG JsonReader::numberOr(const char* name, ULONGLONG fallback, ULONGLONG max) const {
    return has(name) ? member(name).number(max) : fallback;
}

bool JsonReader::flag() const {
    if (!value_.is_boolean()) fail("true or false");
    return value_.get<bool>();
}

bool JsonReader::flagOr(const char* name, bool fallback) const {
    return has(name) ? member(name).flag() : fallback;
}

std::string JsonReader::hexOr(const char* name, size_t digits, const std::string& fallback) const {
    if (!has(name)) return fallback;
    JsonReader r = member(name);
    std::string expected = std::to_string(digits) + " hexadecimal digits as a string";
    if (!r.value().is_string()) r.fail(expected);
    std::string s = r.value().get<std::string>();
    if (s.size() != digits) r.fail(expected);
    for (char& c : s) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) r.fail(expected);
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return s;
}

std::vector<std::string> JsonReader::texts() const {
    std::vector<std::string> out;
    size_t n = arraySize();
    for (size_t i = 0; i < n; ++i) out.push_back(element(i).text());
    return out;
}

}  // namespace sim
