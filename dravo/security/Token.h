#pragma once

// The byte level of the TCG library: the packet object every method is built in and every
// answer parsed in, its wire headers, the token stream of the sub-packet payload and the text
// dumps the transport logs.

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

namespace dravo::security {

// Big-endian fields of the wire headers, kept as bytes so that the structs stay packed and
// their layout does not depend on the host's byte order.
#pragma pack(push, 1)
struct BigEndian16 {
    uint8_t bytes[2] = {0, 0};
    uint16_t get() const { return static_cast<uint16_t>((bytes[0] << 8) | bytes[1]); }
    void set(uint16_t value) {
        bytes[0] = static_cast<uint8_t>(value >> 8);
        bytes[1] = static_cast<uint8_t>(value);
    }
};

struct BigEndian32 {
    uint8_t bytes[4] = {0, 0, 0, 0};
    uint32_t get() const {
        return (static_cast<uint32_t>(bytes[0]) << 24) | (static_cast<uint32_t>(bytes[1]) << 16) |
               (static_cast<uint32_t>(bytes[2]) << 8) | bytes[3];
    }
    void set(uint32_t value) {
        for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(value >> (24 - 8 * i));
    }
};

struct ComPacketHeader {
    BigEndian32 reserved;
    BigEndian16 comId;
    BigEndian16 comIdExtension;
    BigEndian32 outstandingData;
    BigEndian32 minTransfer;
    BigEndian32 length;  // bytes that follow this header
    std::string ToString() const;
};

struct PacketHeader {
    BigEndian32 tperSessionNumber;
    BigEndian32 hostSessionNumber;
    BigEndian32 sequenceNumber;
    BigEndian16 reserved;
    BigEndian16 ackType;
    BigEndian32 acknowledgement;
    BigEndian32 length;  // bytes that follow this header
    std::string ToString() const;
};

struct SubPacketHeader {
    uint8_t reserved[6] = {0, 0, 0, 0, 0, 0};
    BigEndian16 kind;
    BigEndian32 length;  // payload bytes, without padding
    std::string ToString() const;
};

// The three headers as they lie on the wire; the token stream starts behind them.
struct WireHeaders {
    ComPacketHeader comPacket;
    PacketHeader packet;
    SubPacketHeader subPacket;
};
#pragma pack(pop)

static_assert(std::is_standard_layout_v<ComPacketHeader> && sizeof(ComPacketHeader) == 20);
static_assert(std::is_standard_layout_v<PacketHeader> && sizeof(PacketHeader) == 24);
static_assert(std::is_standard_layout_v<SubPacketHeader> && sizeof(SubPacketHeader) == 12);
static_assert(offsetof(ComPacketHeader, outstandingData) == 8 && offsetof(ComPacketHeader, length) == 16);
static_assert(offsetof(PacketHeader, hostSessionNumber) == 4 && offsetof(PacketHeader, length) == 20);
static_assert(offsetof(SubPacketHeader, kind) == 6 && offsetof(SubPacketHeader, length) == 8);
static_assert(offsetof(WireHeaders, packet) == 20 && offsetof(WireHeaders, subPacket) == 44);
static_assert(sizeof(WireHeaders) == 56, "the payload starts at byte 56");

inline constexpr uint32_t kComPacketHeaderBytes = 20;
inline constexpr uint32_t kPacketHeadersBytes = 44;  // ComPacket and Packet headers
inline constexpr uint32_t kPayloadOffset = 56;
inline constexpr uint32_t kExtendedHeaderBytes = 20;
inline constexpr uint32_t kExtendedPayloadOffset = 64;
inline constexpr uint32_t kExtendedComPacketHeaderLength = 103;

// Control tokens and the atom kinds a token list reports.
namespace tokens {
inline constexpr uint8_t StartList = 0xF0;
inline constexpr uint8_t EndList = 0xF1;
inline constexpr uint8_t StartName = 0xF2;
inline constexpr uint8_t EndName = 0xF3;
inline constexpr uint8_t Call = 0xF8;
inline constexpr uint8_t EndOfData = 0xF9;
inline constexpr uint8_t EndOfSession = 0xFA;
inline constexpr uint8_t StartTransaction = 0xFB;
inline constexpr uint8_t EndTransaction = 0xFC;
inline constexpr uint8_t Empty = 0xFF;
inline constexpr uint8_t ByteSequence = 0xA0;
inline constexpr uint8_t Integer = 0xB0;
inline constexpr uint8_t Fail = 0x3F;  // the method status FAIL
}  // namespace tokens

// Host-order bookkeeping of the packet object.
struct ComPacketInfo {
    uint32_t ComPacketType = 0;
    uint32_t ExtendedComPacketHeaderLength = kExtendedComPacketHeaderLength;
    uint32_t ExtendedComPacketLength = kExtendedComPacketHeaderLength;
    uint32_t MaxPayloadLength = 0;
    uint32_t MaxExtendedComPacketLength = kExtendedComPacketHeaderLength;
    uint32_t PayloadLength = 0;
    std::string ToString() const;
};

// The packet object. It lies at the start of a buffer of its owner (PacketBuffer), and its
// payload bytes follow it in that buffer; `payloadRoom` is how many there really are, so that
// no append and no copy from an answer can pass the buffer whatever MaxPayloadLength says.
class ExtendedComPacket {
public:
    // Places an empty packet at the start of `buffer`; null when the buffer cannot hold the
    // object itself. The buffer must be suitably aligned (a Payload's is).
    static ExtendedComPacket* create(void* buffer, uint32_t bufferSize);

    uint8_t* payload() { return reinterpret_cast<uint8_t*>(this) + sizeof(ExtendedComPacket); }
    const uint8_t* payload() const { return reinterpret_cast<const uint8_t*>(this) + sizeof(ExtendedComPacket); }
    uint32_t PayloadRoom() const { return payloadRoom; }
    // What an append may still fill: the smaller of MaxPayloadLength and the real room.
    uint32_t AppendLimit() const { return info.MaxPayloadLength < payloadRoom ? info.MaxPayloadLength : payloadRoom; }

    // Wire form into `buffer`, at most `length` bytes.
    void WriteTo(uint8_t* buffer, uint32_t length) const;
    // Wire form back from the `length` bytes received into a buffer of `bufferSize` bytes.
    void ReadFrom(const uint8_t* buffer, uint32_t length, uint32_t bufferSize);
    std::string ToString() const;

    ComPacketHeader comPacketHeader;
    PacketHeader packetHeader;
    uint8_t extendedHeader[kExtendedHeaderBytes] = {};
    SubPacketHeader subPacketHeader;
    ComPacketInfo info;
    // Set while the packet carries a PIN or a host challenge: dumps and copies leave it out.
    bool holdsCredential = false;
    // Set when an append did not fit; the transport refuses to send such a packet.
    bool appendRefused = false;

private:
    explicit ExtendedComPacket(uint32_t room) : payloadRoom(room) {}
    uint32_t payloadRoom;
};

// One session's numbers and the packet it is built in.
struct Session {
    uint32_t HostSessionID = 0;
    uint32_t TPerSessionID = 0;
    ExtendedComPacket* packet = nullptr;
};

struct Token {
    uint32_t firstByte;
    uint8_t kind;          // tokens::ByteSequence, tokens::Integer, or the control byte itself
    uint64_t value;        // the integer, or the byte sequence's length
    const uint8_t* data;   // a byte sequence's data inside the packet payload
};

// Allocated in one zero-filled block from the process heap: `count` entries follow.
struct TokenList {
    int32_t count;
    Token tokens[1];
};

void AppendToPayload(ExtendedComPacket* packet, const uint8_t* bytes, uint32_t n);
void AppendBytesAtom(ExtendedComPacket* packet, const uint8_t* bytes, uint32_t n);
void AppendUIntAtom(ExtendedComPacket* packet, uint64_t value);
void AppendMethodStatusList(ExtendedComPacket* packet);
void AppendCellBlock(ExtendedComPacket* packet);
// Raises the ComPacket and Packet Lengths to the next multiple of 4 (the SubPacket Length stays).
void PadToFourBytes(ExtendedComPacket* packet);

uint32_t GetAtomLength(const uint8_t* bytes);
int32_t CountTokens(const ExtendedComPacket* packet);
void TokenizePayload(const ExtendedComPacket* packet, int32_t count, TokenList* list);
TokenList* ParseResponse(const ExtendedComPacket* packet);
void FreeTokens(TokenList* list);
bool CheckResponseForClose(const ExtendedComPacket* packet);
uint8_t GetResponseResultCode(const ExtendedComPacket* packet);
std::string GetStatusCodeName(uint32_t code);
const uint8_t* FindByteSequence(const ExtendedComPacket* packet, uint32_t* length);

// The heap that token lists come from; set once by the TCG context (null: the process heap).
void SetTokenHeap(void* heap);

}  // namespace dravo::security
