// The TPer's side of the TCG Core token stream: atoms and control tokens as the Core
// specification's token table defines them (tiny, short, medium and long atoms, each either an
// integer or a byte sequence; control tokens F0h-FFh, FFh being the empty token).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace sim::tcg {

using Bytes = std::vector<uint8_t>;

struct Item {
    enum class Kind { Integer, Bytes, Control };
    Kind kind = Kind::Integer;
    uint64_t integer = 0;  // unsigned value (signed atoms are not used by the host here)
    Bytes bytes;
    uint8_t control = 0;

    bool is(uint8_t token) const { return kind == Kind::Control && control == token; }
};

namespace token {
inline constexpr uint8_t StartList = 0xF0, EndList = 0xF1, StartName = 0xF2, EndName = 0xF3, Call = 0xF8,
                         EndOfData = 0xF9, EndOfSession = 0xFA, Empty = 0xFF;
}

// Reads a token stream; empty tokens are dropped. Nullopt when an atom runs past the data or
// a reserved token byte appears.
std::optional<std::vector<Item>> decode(std::span<const uint8_t> stream);

// Builds a token stream, each atom in its shortest form.
class Encoder {
public:
    Encoder& integer(uint64_t value);
    Encoder& bytes(std::span<const uint8_t> data);
    Encoder& control(uint8_t token);
    Encoder& raw(std::span<const uint8_t> data);
    // EndOfData and the status list: F9 F0 status 00 00 F1.
    Encoder& statusList(uint8_t status);
    const Bytes& stream() const { return out_; }

private:
    Bytes out_;
};

}  // namespace sim::tcg
