// Byte-order helpers for building drive answers at the standards' offsets. ATA and NVMe data
// structures are little-endian, SCSI ones big-endian; answers are always assembled field by
// field into byte buffers so that no host layout or padding can leak into them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sim::drives {

using Bytes = std::vector<uint8_t>;

inline void putLe(std::span<uint8_t> b, std::size_t off, uint64_t v, std::size_t width) {
    for (std::size_t i = 0; i < width && off + i < b.size(); ++i) b[off + i] = static_cast<uint8_t>(v >> (8 * i));
}
inline uint64_t getLe(std::span<const uint8_t> b, std::size_t off, std::size_t width) {
    uint64_t v = 0;
    for (std::size_t i = 0; i < width && off + i < b.size(); ++i) v |= static_cast<uint64_t>(b[off + i]) << (8 * i);
    return v;
}
inline void putBe(std::span<uint8_t> b, std::size_t off, uint64_t v, std::size_t width) {
    for (std::size_t i = 0; i < width && off + i < b.size(); ++i)
        b[off + i] = static_cast<uint8_t>(v >> (8 * (width - 1 - i)));
}
inline uint64_t getBe(std::span<const uint8_t> b, std::size_t off, std::size_t width) {
    uint64_t v = 0;
    for (std::size_t i = 0; i < width && off + i < b.size(); ++i) v = (v << 8) | b[off + i];
    return v;
}

// Space-padded ASCII, as SCSI and NVMe identity fields hold it.
inline void putAscii(std::span<uint8_t> b, std::size_t off, std::string_view text, std::size_t width) {
    for (std::size_t i = 0; i < width && off + i < b.size(); ++i)
        b[off + i] = i < text.size() ? static_cast<uint8_t>(text[i]) : ' ';
}
inline std::string getAscii(std::span<const uint8_t> b, std::size_t off, std::size_t width) {
    std::string s;
    for (std::size_t i = 0; i < width && off + i < b.size(); ++i) s.push_back(static_cast<char>(b[off + i]));
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
    return s;
}

// ATA strings: space padded, and the two characters of each 16-bit word swapped, because the
// words travel little-endian while the text is defined with the first character in bits 15:8.
inline void putAtaString(std::span<uint8_t> b, std::size_t off, std::string_view text, std::size_t width) {
    for (std::size_t i = 0; i < width && off + i < b.size(); ++i)
        b[off + (i ^ 1u)] = i < text.size() ? static_cast<uint8_t>(text[i]) : ' ';
}
inline std::string getAtaString(std::span<const uint8_t> b, std::size_t off, std::size_t width) {
    std::string s;
    for (std::size_t i = 0; i < width && off + i < b.size(); ++i) s.push_back(static_cast<char>(b[off + (i ^ 1u)]));
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
    return s;
}

// Copies as much of an answer as the host's buffer holds; returns the bytes moved.
inline std::size_t copyOut(std::span<uint8_t> dst, std::span<const uint8_t> src) {
    std::size_t n = dst.size() < src.size() ? dst.size() : src.size();
    for (std::size_t i = 0; i < n; ++i) dst[i] = src[i];
    return n;
}

// Hex text to bytes: whitespace, commas, "0x" prefixes and ':' separators are ignored so that
// captures pasted from hex dumps load as they are. Throws std::invalid_argument on bad text.
Bytes parseHex(std::string_view text);
// Lower-case digits for machine files; the IOCTL journal writes upper case.
std::string toHex(std::span<const uint8_t> bytes, bool upperCase = false);

}  // namespace sim::drives
