#include "platform/sim/drives/JsonFields.h"

#include <cctype>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace sim::drives {

Bytes parseHex(std::string_view text) {
    Bytes out;
    int high = -1;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (std::isspace(static_cast<unsigned char>(c)) || c == ',' || c == ':' || c == '-') {
            if (high >= 0) throw std::invalid_argument("hex: odd digit before a separator");
            continue;
        }
        if (c == '0' && i + 1 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X') && high < 0) {
            ++i;
            continue;
        }
        int v;
        if (c >= '0' && c <= '9') v = c - '0';
        else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
        else throw std::invalid_argument(std::string("hex: bad character '") + c + "'");
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<uint8_t>(high * 16 + v));
            high = -1;
        }
    }
    if (high >= 0) throw std::invalid_argument("hex: odd number of digits");
    return out;
}

std::string toHex(std::span<const uint8_t> bytes, bool upperCase) {
    const char* digits = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string s;
    s.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
        s.push_back(digits[b >> 4]);
        s.push_back(digits[b & 15]);
    }
    return s;
}

uint64_t parseUnsigned(const nlohmann::json& v, const std::string& what) {
    if (v.is_number_unsigned()) return v.get<uint64_t>();
    if (v.is_number_integer()) {
        if (v.get<int64_t>() < 0) throw std::invalid_argument(what + ": negative value");
        return static_cast<uint64_t>(v.get<int64_t>());
    }
    if (v.is_string()) {
        const std::string s = v.get<std::string>();
        try {
            std::size_t used = 0;
            uint64_t n = std::stoull(s, &used, 0);
            if (used == s.size()) return n;
        } catch (const std::exception&) {
        }
    }
    throw std::invalid_argument(what + ": not an unsigned number");
}

uint64_t jsonUnsigned(const nlohmann::json& j, const char* key, uint64_t fallback) {
    if (!j.is_object() || !j.contains(key)) return fallback;
    return parseUnsigned(j.at(key), key);
}

bool jsonBool(const nlohmann::json& j, const char* key, bool fallback) {
    if (!j.is_object() || !j.contains(key)) return fallback;
    if (!j.at(key).is_boolean()) throw std::invalid_argument(std::string(key) + ": not a boolean");
    return j.at(key).get<bool>();
}

std::string jsonString(const nlohmann::json& j, const char* key, const std::string& fallback) {
    if (!j.is_object() || !j.contains(key)) return fallback;
    if (!j.at(key).is_string()) throw std::invalid_argument(std::string(key) + ": not a string");
    return j.at(key).get<std::string>();
}

Bytes jsonBytes(const nlohmann::json& v, const std::filesystem::path& baseDir, const std::string& what) {
    try {
        if (v.is_string()) return parseHex(v.get<std::string>());
        if (v.is_object() && v.contains("file")) {
            std::filesystem::path p = v.at("file").get<std::string>();
            if (p.is_relative()) p = baseDir / p;
            std::ifstream in(p, std::ios::binary);
            if (!in) throw std::invalid_argument("cannot read " + p.string());
            std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (p.extension() == ".bin") return Bytes(content.begin(), content.end());
            return parseHex(content);
        }
    } catch (const std::invalid_argument& e) {
        throw std::invalid_argument(what + ": " + e.what());
    }
    throw std::invalid_argument(what + ": expected hex text or {\"file\": ...}");
}

}  // namespace sim::drives
