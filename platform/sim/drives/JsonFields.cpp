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

std::string readRecordedFile(const std::filesystem::path& p) {
    // Only a regular file of bounded size: a name such as /dev/zero or a pipe would otherwise
    // be read for ever.
    std::error_code ec;
    const auto status = std::filesystem::status(p, ec);
    if (ec || !std::filesystem::exists(status)) throw std::invalid_argument("cannot read " + p.string());
    if (!std::filesystem::is_regular_file(status)) throw std::invalid_argument(p.string() + " is not a regular file");
    const auto size = std::filesystem::file_size(p, ec);
    if (ec || size > kMaxRecordedFileBytes)
        throw std::invalid_argument(p.string() + " is larger than " + std::to_string(kMaxRecordedFileBytes) + " bytes");
    std::ifstream in(p, std::ios::binary);
    if (!in) throw std::invalid_argument("cannot read " + p.string());
    std::string content(kMaxRecordedFileBytes + 1, '\0');
    in.read(content.data(), static_cast<std::streamsize>(content.size()));
    content.resize(static_cast<std::size_t>(in.gcount()));
    if (content.size() > kMaxRecordedFileBytes)
        throw std::invalid_argument(p.string() + " is larger than " + std::to_string(kMaxRecordedFileBytes) + " bytes");
    return content;
}

uint64_t parseUnsigned(const nlohmann::json& v, const std::string& what) {
    if (v.is_number_unsigned()) return v.get<uint64_t>();
    if (v.is_number_integer()) {
        if (v.get<int64_t>() < 0) throw std::invalid_argument(what + ": negative value");
        return static_cast<uint64_t>(v.get<int64_t>());
    }
    if (v.is_string()) {
        // Decimal digits, or "0x" and hexadecimal digits: no sign, blanks or octal, so that
        // "-1" is refused rather than read as 2^64-1.
        const std::string s = v.get<std::string>();
        const bool hexadecimal = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
        const std::size_t first = hexadecimal ? 2 : 0;
        bool digits = s.size() > first;
        for (std::size_t i = first; i < s.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(s[i]);
            digits = digits && (hexadecimal ? std::isxdigit(c) != 0 : std::isdigit(c) != 0);
        }
        if (digits) {
            try {
                return std::stoull(s.substr(first), nullptr, hexadecimal ? 16 : 10);
            } catch (const std::exception&) {
            }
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
        if (v.is_string()) return parseRecordedText(v.get<std::string>());
        if (v.is_object() && v.contains("file")) {
            std::filesystem::path p = v.at("file").get<std::string>();
            if (p.is_relative()) p = baseDir / p;
            const std::string content = readRecordedFile(p);
            if (p.extension() == ".bin") return Bytes(content.begin(), content.end());
            return parseRecordedText(content);
        }
    } catch (const std::invalid_argument& e) {
        throw std::invalid_argument(what + ": " + e.what());
    }
    throw std::invalid_argument(what + ": expected hex text or {\"file\": ...}");
}

}  // namespace sim::drives

namespace sim::drives {

namespace {

std::vector<std::string> tokensOf(std::string_view line) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        std::size_t start = i;
        while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        if (i > start) out.emplace_back(line.substr(start, i - start));
    }
    return out;
}

bool hexToken(const std::string& t, std::size_t digits) {
    if (t.size() != digits) return false;
    for (char c : t)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// A row of an sg3_utils `-H` dump: " 00     00 00 06 12 5b 00 10 02  4f 52 ...    ....[...OR".
// The address stands apart by three blanks or more; the bytes follow with one or two blanks
// between them, and the printable column after a wider gap is not data.
bool dumpRow(std::string_view line, std::size_t& address, Bytes& bytes) {
    std::size_t i = 0;
    while (i < line.size() && line[i] == ' ') ++i;
    std::size_t start = i;
    while (i < line.size() && std::isxdigit(static_cast<unsigned char>(line[i]))) ++i;
    if (i == start || i + 3 > line.size() || line.substr(i, 3) != "   ") return false;
    address = std::stoull(std::string(line.substr(start, i - start)), nullptr, 16);
    while (i < line.size() && line[i] == ' ') ++i;
    bytes.clear();
    while (bytes.size() < 16 && i + 2 <= line.size() && std::isxdigit(static_cast<unsigned char>(line[i])) &&
           std::isxdigit(static_cast<unsigned char>(line[i + 1])) &&
           (i + 2 == line.size() || line[i + 2] == ' ')) {
        bytes.push_back(static_cast<uint8_t>(std::stoi(std::string(line.substr(i, 2)), nullptr, 16)));
        i += 2;
        std::size_t gap = 0;
        while (i < line.size() && line[i] == ' ') ++i, ++gap;
        if (gap > 2) break;
    }
    return !bytes.empty();
}

}  // namespace

Bytes parseRecordedText(std::string_view text) {
    std::vector<std::string_view> lines;
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::size_t first = line.find_first_not_of(" \t");
        std::size_t last = line.find_last_not_of(" \t");
        // Blank lines, comments and the title lines the tools print ("/dev/sdb:").
        if (first != std::string_view::npos && line[first] != '#' && line[last] != ':') lines.push_back(line);
        start = end + 1;
    }
    std::size_t address = 0;
    Bytes row;
    if (!lines.empty() && dumpRow(lines.front(), address, row)) {
        Bytes out;
        for (std::string_view line : lines) {
            if (!dumpRow(line, address, row))
                throw std::invalid_argument("hex dump: a line without an address: " + std::string(line.substr(0, 40)));
            if (address != out.size())
                throw std::invalid_argument("hex dump: the line at " + std::to_string(address) + " is not the next one");
            out.insert(out.end(), row.begin(), row.end());
        }
        return out;
    }
    // An hdparm word dump: 16-bit words of four digits, each stored low byte first.
    // It has eight words a line, which tells it from hex text written in pairs of bytes.
    bool words = !lines.empty();
    std::vector<std::string> tokens;
    for (std::string_view line : lines) {
        auto lineTokens = tokensOf(line);
        words = words && lineTokens.size() == 8;
        for (auto& t : lineTokens) {
            words = words && hexToken(t, 4);
            tokens.push_back(std::move(t));
        }
    }
    if (words) {
        Bytes out;
        for (const auto& t : tokens) {
            const unsigned w = static_cast<unsigned>(std::stoul(t, nullptr, 16));
            out.push_back(static_cast<uint8_t>(w));
            out.push_back(static_cast<uint8_t>(w >> 8));
        }
        return out;
    }
    return parseHex(text);
}

}  // namespace sim::drives
