// The layout of the firmware images that the module ships and the simulated drives accept.
// One definition, shared by the image generator and the simulated drives; the toolkit
// never includes it (it treats images as opaque bytes, as it must with real firmware).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace fwimage {

inline constexpr std::array<char, 8> kMagic{'V', 'T', 'R', 'L', 'F', 'W', 'I', 'M'};
inline constexpr uint16_t kFormatVersion = 1;
inline constexpr std::size_t kHeaderSize = 64;

enum class Kind : uint16_t { Firmware = 1, BootPackage = 2 };

// Byte offsets of the 64-byte little-endian header.
inline constexpr std::size_t kOffMagic = 0;          // 8 bytes
inline constexpr std::size_t kOffFormatVersion = 8;  // u16
inline constexpr std::size_t kOffKind = 10;          // u16
inline constexpr std::size_t kOffTotalLength = 12;   // u32, the whole file
inline constexpr std::size_t kOffCrc32 = 16;         // u32, CRC-32 of the bytes after the header
inline constexpr std::size_t kOffFamily = 20;        // 16 bytes, NUL-padded
inline constexpr std::size_t kOffRevision = 36;      // 8 bytes, NUL-padded
inline constexpr std::size_t kOffVariant = 44;       // 16 bytes, NUL-padded
inline constexpr std::size_t kFamilySize = 16;
inline constexpr std::size_t kRevisionSize = 8;
inline constexpr std::size_t kVariantSize = 16;
static_assert(kOffVariant + kVariantSize <= kHeaderSize);

struct Header {
    Kind kind = Kind::Firmware;
    uint32_t totalLength = 0;
    uint32_t crc32 = 0;
    std::string family;
    std::string revision;
    std::string variant;
};

// The CRC-32 of each byte value, so that the sum takes one step a byte: the simulated drives
// check every image they take, in the unoptimised sanitizer build too, where eight steps a byte
// were an eighth of an end-to-end update's time.
inline constexpr std::array<uint32_t, 256> kCrc32Table = [] {
    std::array<uint32_t, 256> table{};
    for (uint32_t value = 0; value < 256; ++value) {
        uint32_t crc = value;
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        table[value] = crc;
    }
    return table;
}();

// CRC-32 (IEEE 802.3, reflected, polynomial EDB88320h), as zlib computes it.
inline uint32_t crc32(const uint8_t* data, std::size_t size, uint32_t crc = 0) {
    // The bare table: the unoptimised build does not inline the array's element access.
    const uint32_t* const table = kCrc32Table.data();
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i) crc = (crc >> 8) ^ table[(crc ^ data[i]) & 0xFFu];
    return ~crc;
}

inline uint16_t readLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t readLe32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void writeLe16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void writeLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

inline std::string readField(const uint8_t* p, std::size_t size) {
    std::size_t n = 0;
    while (n < size && p[n] != 0) ++n;
    return std::string(reinterpret_cast<const char*>(p), n);
}
inline void writeField(uint8_t* p, std::size_t size, std::string_view text) {
    std::memset(p, 0, size);
    std::memcpy(p, text.data(), text.size() < size ? text.size() : size);
}

// Writes the header into the first kHeaderSize bytes of an image whose body is already in
// place; the CRC and length are computed from the image itself.
inline void writeHeader(uint8_t* image, std::size_t size, Kind kind, std::string_view family,
                        std::string_view revision, std::string_view variant) {
    std::memset(image, 0, kHeaderSize);
    std::memcpy(image + kOffMagic, kMagic.data(), kMagic.size());
    writeLe16(image + kOffFormatVersion, kFormatVersion);
    writeLe16(image + kOffKind, static_cast<uint16_t>(kind));
    writeLe32(image + kOffTotalLength, static_cast<uint32_t>(size));
    writeLe32(image + kOffCrc32, crc32(image + kHeaderSize, size - kHeaderSize));
    writeField(image + kOffFamily, kFamilySize, family);
    writeField(image + kOffRevision, kRevisionSize, revision);
    writeField(image + kOffVariant, kVariantSize, variant);
}

// Parses and checks a complete image: magic, format version, kind, the length against the
// bytes given, and the CRC. Anything else (truncated, padded, corrupt, foreign) is nullopt.
inline std::optional<Header> parseImage(const uint8_t* image, std::size_t size) {
    if (image == nullptr || size < kHeaderSize) return std::nullopt;
    if (std::memcmp(image + kOffMagic, kMagic.data(), kMagic.size()) != 0) return std::nullopt;
    if (readLe16(image + kOffFormatVersion) != kFormatVersion) return std::nullopt;
    uint16_t kind = readLe16(image + kOffKind);
    if (kind != static_cast<uint16_t>(Kind::Firmware) && kind != static_cast<uint16_t>(Kind::BootPackage))
        return std::nullopt;
    Header h;
    h.kind = static_cast<Kind>(kind);
    h.totalLength = readLe32(image + kOffTotalLength);
    if (h.totalLength != size) return std::nullopt;
    h.crc32 = readLe32(image + kOffCrc32);
    if (crc32(image + kHeaderSize, size - kHeaderSize) != h.crc32) return std::nullopt;
    h.family = readField(image + kOffFamily, kFamilySize);
    h.revision = readField(image + kOffRevision, kRevisionSize);
    h.variant = readField(image + kOffVariant, kVariantSize);
    return h;
}

}  // namespace fwimage
