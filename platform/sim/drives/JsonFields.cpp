#include "platform/sim/drives/JsonFields.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>

namespace sim::drives {

namespace {

// The value of a character that std::isxdigit has passed.
unsigned hexDigit(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) ? static_cast<unsigned>(c - '0')
                                                       : static_cast<unsigned>(std::tolower(static_cast<unsigned char>(c)) - 'a' + 10);
}

}  // namespace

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
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            throw std::invalid_argument(std::string("hex: bad character '") + c + "'");
        const int v = static_cast<int>(hexDigit(c));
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
    // The journal writes every request's bytes this way, whole firmware chunks among them: a
    // plain loop over raw pointers keeps that cheap in the unoptimised, sanitized test builds,
    // where each string or span call per byte costs a function call.
    std::string s(bytes.size() * 2, '\0');
    const uint8_t* in = bytes.data();
    char* out = s.data();
    for (std::size_t i = 0, n = bytes.size(); i < n; ++i) {
        out[2 * i] = digits[in[i] >> 4];
        out[2 * i + 1] = digits[in[i] & 15];
    }
    return s;
}

std::string readBoundedFile(const std::filesystem::path& p, std::size_t maxBytes) {
    // Only a regular file of bounded size: a name such as /dev/zero or a pipe would otherwise
    // be read for ever, and opening a pipe for reading waits for a writer that may never come.
    // The name is looked at before it is opened, and what was opened is looked at again, in
    // case the name was replaced in between.
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) throw FileRefused(p, FileRefused::Unreadable, maxBytes);
    if (!S_ISREG(st.st_mode)) throw FileRefused(p, FileRefused::NotRegular, maxBytes);
    const int fd = ::open(p.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw FileRefused(p, FileRefused::Unreadable, maxBytes);
    std::string content;
    FileRefused::Reason refused = FileRefused::None;
    if (::fstat(fd, &st) != 0) refused = FileRefused::Unreadable;
    else if (!S_ISREG(st.st_mode)) refused = FileRefused::NotRegular;
    else if (static_cast<unsigned long long>(st.st_size) > maxBytes) refused = FileRefused::TooLarge;
    if (refused == FileRefused::None) content.reserve(static_cast<std::size_t>(st.st_size));
    // Read to one byte past the bound at most: a file that grows while it is read is refused too.
    char chunk[65536];
    while (refused == FileRefused::None) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) refused = FileRefused::Unreadable;
        if (n <= 0) break;
        content.append(chunk, static_cast<std::size_t>(n));
        if (content.size() > maxBytes) refused = FileRefused::TooLarge;
    }
    ::close(fd);
    if (refused != FileRefused::None) throw FileRefused(p, refused, maxBytes);
    return content;
}

namespace {

std::string refusal(const std::filesystem::path& p, FileRefused::Reason reason, std::size_t maxBytes) {
    switch (reason) {
        case FileRefused::NotRegular: return p.string() + " is not a regular file";
        case FileRefused::TooLarge: return p.string() + " is larger than " + std::to_string(maxBytes) + " bytes";
        default: return "cannot read " + p.string();
    }
}

}  // namespace

FileRefused::FileRefused(const std::filesystem::path& p, Reason reason, std::size_t maxBytes)
    : std::invalid_argument(refusal(p, reason, maxBytes)), reason_(reason) {}

std::string readRecordedFile(const std::filesystem::path& p) { return readBoundedFile(p, kMaxRecordedFileBytes); }

bool isJsonText(const std::string& text) {
    try {
        (void)nlohmann::json(text).dump();
        return true;
    } catch (const nlohmann::json::type_error&) {
        return false;
    }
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
            return readRecordedBytes(p);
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
bool dumpRow(std::string_view line, std::size_t number, std::size_t& address, Bytes& bytes) {
    std::size_t i = 0;
    while (i < line.size() && line[i] == ' ') ++i;
    std::size_t start = i;
    while (i < line.size() && std::isxdigit(static_cast<unsigned char>(line[i]))) ++i;
    if (i == start || i + 3 > line.size() || line.substr(i, 3) != "   ") return false;
    const std::string_view digits = line.substr(start, i - start);
    if (std::from_chars(digits.data(), digits.data() + digits.size(), address, 16).ec != std::errc())
        throw std::invalid_argument("line " + std::to_string(number) + ": hex dump: the address " +
                                    std::string(digits.substr(0, 40)) + " is wider than 64 bits");
    while (i < line.size() && line[i] == ' ') ++i;
    bytes.clear();
    auto byteAt = [&line](std::size_t at) {
        return at + 2 <= line.size() && std::isxdigit(static_cast<unsigned char>(line[at])) &&
               std::isxdigit(static_cast<unsigned char>(line[at + 1])) && (at + 2 == line.size() || line[at + 2] == ' ');
    };
    while (byteAt(i)) {
        // The tools print 16 bytes a row; a 17th would be lost to the next row's address check.
        if (bytes.size() == 16)
            throw std::invalid_argument("line " + std::to_string(number) +
                                        ": hex dump: more than 16 bytes in the row, which a dump row never holds");
        bytes.push_back(static_cast<uint8_t>(hexDigit(line[i]) << 4 | hexDigit(line[i + 1])));
        i += 2;
        std::size_t gap = 0;
        while (i < line.size() && line[i] == ' ') ++i, ++gap;
        if (gap > 2) break;
    }
    return !bytes.empty();
}

struct Line {
    std::size_t number;  // from 1, as an editor counts
    std::string_view text;
};

std::string at(std::size_t number) { return "line " + std::to_string(number) + ": "; }

// Every data row starts with hex digits: an address, a byte or a word ("0x" before a byte
// included). A title the tools print ("/dev/sda:", "Identify controller:", "Received 64 bytes
// of data:") never does, while a row may well end in ':' (a 3Ah byte in the printable column,
// or a byte list written with colons).
bool startsWithHexDigits(std::string_view trimmed) {
    if (trimmed.size() > 2 && trimmed[0] == '0' && (trimmed[1] == 'x' || trimmed[1] == 'X')) trimmed.remove_prefix(2);
    const std::string_view first = trimmed.substr(0, trimmed.find_first_of(" \t,:-"));
    return !first.empty() && std::all_of(first.begin(), first.end(),
                                         [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

// The length a title states ("Received 64 bytes of data:", "Identify controller (4096 bytes):").
std::optional<std::size_t> statedLength(std::string_view title) {
    const auto tokens = tokensOf(title);
    for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
        std::string_view count = tokens[i];
        if (!count.empty() && count.front() == '(') count.remove_prefix(1);
        if (count.empty() || count.size() > 12 || count.find_first_not_of("0123456789") != std::string_view::npos)
            continue;
        if (tokens[i + 1].rfind("bytes", 0) != 0 ||
            (tokens[i + 1].size() > 5 && std::isalnum(static_cast<unsigned char>(tokens[i + 1][5]))))
            continue;
        return std::stoull(std::string(count));
    }
    return std::nullopt;
}

// hdparm --Istdout prints the whole IDENTIFY DEVICE answer, 256 words, as rows of words of four
// hex digits and nothing else (a title "/dev/sda:" before them at most). A comment line
// "# hdparm --Istdout" marks such a dump too; hdparm --Istdin reads past it.
constexpr std::string_view kHdparmMark = "hdparm --Istdout";
constexpr std::size_t kHdparmWords = 256;

// The shape hdparm prints: every token of every data line four hex digits, and some line
// holding more than one of them. Plain hex written in pairs of bytes has that shape too, so
// such text is read as words only when it holds the 256 words hdparm prints.
bool wordRows(const std::vector<Line>& lines) {
    bool several = false;
    for (const Line& line : lines) {
        const auto tokens = tokensOf(line.text);
        for (const auto& t : tokens)
            if (!hexToken(t, 4)) return false;
        several = several || tokens.size() > 1;
    }
    return several;
}

Bytes hdparmWordDump(const std::vector<Line>& lines, std::size_t markLine, bool marked) {
    Bytes out;
    for (const Line& line : lines)
        for (const auto& t : tokensOf(line.text)) {
            if (!hexToken(t, 4))
                throw std::invalid_argument(at(line.number) + "hdparm word dump: \"" + t.substr(0, 40) +
                                            "\" is not a word of four hex digits");
            // Each word is stored low byte first.
            const unsigned w = hexDigit(t[0]) << 12 | hexDigit(t[1]) << 8 | hexDigit(t[2]) << 4 | hexDigit(t[3]);
            out.push_back(static_cast<uint8_t>(w));
            out.push_back(static_cast<uint8_t>(w >> 8));
        }
    if (out.size() != 2 * kHdparmWords) {
        const std::string counted = "hdparm --Istdout prints " + std::to_string(kHdparmWords) + " words, the text holds " +
                                    std::to_string(out.size() / 2);
        if (marked) throw std::invalid_argument(at(markLine) + "hdparm word dump: " + counted);
        // Words or pairs of bytes: there is no telling, and a guess would swap every byte.
        throw std::invalid_argument(at(markLine) + "rows of four-digit words, as hdparm prints them, but " + counted +
                                    "; plain hex cannot be told apart from them: write bytes as pairs of hex digits");
    }
    return out;
}

Bytes sg3Dump(const std::vector<Line>& lines) {
    Bytes out;
    std::size_t address = 0;
    Bytes row;
    for (const Line& line : lines) {
        if (!dumpRow(line.text, line.number, address, row))
            throw std::invalid_argument(at(line.number) + "hex dump: a line without an address: " +
                                        std::string(line.text.substr(0, 40)));
        if (address != out.size())
            throw std::invalid_argument(at(line.number) + "hex dump: the line at " + std::to_string(address) +
                                        " is not the next one");
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

// Plain hex, line by line: a byte never spans a line break, and an error names its line.
Bytes plainHex(const std::vector<Line>& lines) {
    Bytes out;
    for (const Line& line : lines) {
        try {
            const Bytes part = parseHex(line.text);
            out.insert(out.end(), part.begin(), part.end());
        } catch (const std::invalid_argument& e) {
            throw std::invalid_argument(at(line.number) + e.what());
        }
    }
    return out;
}

}  // namespace

Bytes parseRecordedText(std::string_view text) {
    std::vector<Line> lines;
    std::vector<std::pair<std::size_t, std::size_t>> stated;  // line, length
    std::optional<std::size_t> hdparmMark;
    std::size_t number = 0;
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        ++number;
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string_view::npos) continue;
        const std::string_view trimmed = line.substr(first, line.find_last_not_of(" \t") + 1 - first);
        if (trimmed.front() == '#') {
            std::string_view comment = trimmed.substr(1);
            comment.remove_prefix(std::min(comment.size(), comment.find_first_not_of(" \t")));
            if (comment.rfind(kHdparmMark, 0) == 0 && !hdparmMark) hdparmMark = number;
            continue;
        }
        if (trimmed.back() == ':' && !startsWithHexDigits(trimmed)) {
            if (auto length = statedLength(trimmed)) stated.emplace_back(number, *length);
            continue;
        }
        lines.push_back({number, line});
    }
    std::size_t address = 0;
    Bytes row;
    Bytes out;
    if (hdparmMark) out = hdparmWordDump(lines, *hdparmMark, true);
    else if (wordRows(lines)) out = hdparmWordDump(lines, lines.front().number, false);
    else if (!lines.empty() && dumpRow(lines.front().text, lines.front().number, address, row)) out = sg3Dump(lines);
    else out = plainHex(lines);
    for (const auto& [line, length] : stated)
        if (length != out.size())
            throw std::invalid_argument(at(line) + "the title states " + std::to_string(length) +
                                        " bytes, the text holds " + std::to_string(out.size()));
    return out;
}

Bytes readRecordedBytes(const std::filesystem::path& p) {
    const std::string content = readRecordedFile(p);
    if (p.extension() == ".bin") return Bytes(content.begin(), content.end());
    try {
        return parseRecordedText(content);
    } catch (const std::invalid_argument& e) {
        throw std::invalid_argument(p.string() + ": " + e.what());
    }
}

}  // namespace sim::drives
