// IDENTIFY DEVICE data built word by word at the ATA/ACS offsets, for feeding the identifier.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dravo/core/Payload.h"

namespace idata {

class IdentifyData {
public:
    explicit IdentifyData(std::size_t size = 512) : bytes(size, 0) {}

    IdentifyData& word(std::size_t n, std::uint16_t value)
    {
        bytes.at(2 * n) = static_cast<std::uint8_t>(value);
        bytes.at(2 * n + 1) = static_cast<std::uint8_t>(value >> 8);
        return *this;
    }
    // A little-endian value over `words` words from `first`.
    IdentifyData& value(std::size_t first, std::size_t words, std::uint64_t v)
    {
        for (std::size_t i = 0; i < words; ++i) word(first + i, static_cast<std::uint16_t>(v >> (16 * i)));
        return *this;
    }
    // A text padded with blanks, first character of each pair in the word's high byte.
    IdentifyData& text(std::size_t first, std::size_t characters, const std::string& s)
    {
        std::string padded = s;
        padded.resize(characters, ' ');
        for (std::size_t i = 0; i < characters; i += 2)
            word(first + i / 2, static_cast<std::uint16_t>((static_cast<std::uint8_t>(padded[i]) << 8) |
                                                           static_cast<std::uint8_t>(padded[i + 1])));
        return *this;
    }
    IdentifyData& serial(const std::string& s) { return text(10, 20, s); }
    IdentifyData& firmware(const std::string& s) { return text(23, 8, s); }
    IdentifyData& model(const std::string& s) { return text(27, 40, s); }

    dravo::core::Payload payload() const
    {
        return dravo::core::Payload(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    }

    std::vector<std::uint8_t> bytes;
};

}  // namespace idata
