#include "platform/sim/tcg/TokenStream.h"

namespace sim::tcg {

std::optional<std::vector<Item>> decode(std::span<const uint8_t> s) {
    std::vector<Item> items;
    std::size_t i = 0;
    while (i < s.size()) {
        const uint8_t b = s[i];
        Item item;
        std::size_t header = 1;
        std::size_t length = 0;
        bool isBytes = false;
        if (b <= 0x7F) {  // tiny atom: sign bit 6, value 5:0
            item.integer = b & 0x3F;
            items.push_back(item);
            ++i;
            continue;
        }
        if (b <= 0xBF) {  // short atom: byte bit 5, sign bit 4, length 3:0
            isBytes = (b & 0x20) != 0;
            length = b & 0x0F;
        } else if (b <= 0xDF) {  // medium atom: byte bit 4, sign bit 3, length 10:0
            if (i + 1 >= s.size()) return std::nullopt;
            isBytes = (b & 0x10) != 0;
            length = (static_cast<std::size_t>(b & 0x07) << 8) | s[i + 1];
            header = 2;
        } else if (b <= 0xE3) {  // long atom: byte bit 1, sign bit 0, length in the next three bytes
            if (i + 3 >= s.size()) return std::nullopt;
            isBytes = (b & 0x02) != 0;
            length = (static_cast<std::size_t>(s[i + 1]) << 16) | (static_cast<std::size_t>(s[i + 2]) << 8) | s[i + 3];
            header = 4;
        } else if (b >= 0xF0) {
            ++i;
            if (b == token::Empty) continue;
            item.kind = Item::Kind::Control;
            item.control = b;
            items.push_back(item);
            continue;
        } else {
            return std::nullopt;  // E4h-EFh are reserved
        }
        if (i + header + length > s.size()) return std::nullopt;
        const auto data = s.subspan(i + header, length);
        if (isBytes) {
            item.kind = Item::Kind::Bytes;
            item.bytes.assign(data.begin(), data.end());
        } else {
            if (length > 8) return std::nullopt;
            for (uint8_t d : data) item.integer = (item.integer << 8) | d;
        }
        items.push_back(item);
        i += header + length;
    }
    return items;
}

Encoder& Encoder::integer(uint64_t value) {
    if (value <= 0x3F) {
        out_.push_back(static_cast<uint8_t>(value));
        return *this;
    }
    std::size_t n = 1;
    while (n < 8 && (value >> (8 * n)) != 0) ++n;
    out_.push_back(static_cast<uint8_t>(0x80 | n));
    for (std::size_t k = n; k-- > 0;) out_.push_back(static_cast<uint8_t>(value >> (8 * k)));
    return *this;
}

Encoder& Encoder::bytes(std::span<const uint8_t> data) {
    const std::size_t n = data.size();
    if (n <= 15) {
        out_.push_back(static_cast<uint8_t>(0xA0 | n));
    } else if (n <= 2047) {
        out_.push_back(static_cast<uint8_t>(0xD0 | (n >> 8)));
        out_.push_back(static_cast<uint8_t>(n));
    } else {
        out_.push_back(0xE2);
        out_.push_back(static_cast<uint8_t>(n >> 16));
        out_.push_back(static_cast<uint8_t>(n >> 8));
        out_.push_back(static_cast<uint8_t>(n));
    }
    out_.insert(out_.end(), data.begin(), data.end());
    return *this;
}

Encoder& Encoder::control(uint8_t t) {
    out_.push_back(t);
    return *this;
}

Encoder& Encoder::raw(std::span<const uint8_t> data) {
    out_.insert(out_.end(), data.begin(), data.end());
    return *this;
}

Encoder& Encoder::statusList(uint8_t status) {
    control(token::EndOfData).control(token::StartList);
    integer(status).integer(0).integer(0);
    return control(token::EndList);
}

}  // namespace sim::tcg
