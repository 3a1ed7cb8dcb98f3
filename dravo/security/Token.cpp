#include "dravo/security/Token.h"

#include <cstring>
#include <new>
#include <optional>
#include <sstream>

#include "dravo/core/Logging.h"
#include "dravo/core/Memory.h"
#include "dravo/core/Strings.h"
#include "platform/win/kernel.h"

namespace dravo::security {

namespace {

void* tokenHeap = nullptr;

const char* const dashes = "---------------------------------\n";

// The length of the token at `bytes` when all of it lies within `remaining` bytes. A drive
// that declares an atom longer than what it sent gets no further walk: the bytes behind the
// payload belong to nobody.
std::optional<uint32_t> atomWithin(const uint8_t* bytes, uint32_t remaining) {
    if (remaining == 0) return std::nullopt;
    const uint8_t b = bytes[0];
    uint32_t header = 1;
    if (b >= 0xC0 && b <= 0xDF) header = 2;
    else if (b >= 0xE0 && b <= 0xE3) header = 4;
    if (header > remaining) return std::nullopt;
    const uint32_t length = GetAtomLength(bytes);
    if (length > remaining) return std::nullopt;
    return length;
}

// Walks the received payload token by token, stepping over empty tokens.
class Walk {
public:
    explicit Walk(const ExtendedComPacket* packet)
        : data_(packet->payload()), end_(packet->info.PayloadLength) {
        skipEmpty();
    }
    bool atEnd() const { return position_ >= end_; }
    uint8_t byte() const { return data_[position_]; }
    const uint8_t* here() const { return data_ + position_; }
    uint32_t remaining() const { return end_ - position_; }
    // Steps over the current token; false (and the walk ends) when it runs past the payload.
    bool next() {
        auto length = atomWithin(here(), remaining());
        if (!length) {
            cut_ = true;
            position_ = end_;
            return false;
        }
        position_ += *length;
        skipEmpty();
        return true;
    }
    bool cut() const { return cut_; }

private:
    void skipEmpty() {
        while (position_ < end_ && data_[position_] == tokens::Empty) ++position_;
    }
    const uint8_t* data_;
    uint32_t end_;
    uint32_t position_ = 0;
    bool cut_ = false;
};

uint64_t bigEndian(const uint8_t* bytes, uint32_t count) {
    uint64_t value = 0;
    for (uint32_t i = 0; i < count; ++i) value = (value << 8) | bytes[i];
    return value;
}

void addBigEndian(BigEndian32& field, uint32_t n) { field.set(field.get() + n); }

void appendParts(ExtendedComPacket* packet, const uint8_t* head, uint32_t headLength, const uint8_t* bytes,
                 uint32_t n) {
    const uint64_t total = static_cast<uint64_t>(headLength) + n;
    const uint32_t limit = packet->AppendLimit();
    if (packet->info.PayloadLength > limit || total > limit - packet->info.PayloadLength) {
        DRAVO_LOG(error) << "Payload append of " << total << " bytes refused: " << packet->info.PayloadLength
                         << " of " << limit << " payload bytes are in use";
        packet->appendRefused = true;
        return;
    }
    uint8_t* target = packet->payload() + packet->info.PayloadLength;
    if (headLength != 0) std::memcpy(target, head, headLength);
    if (n != 0 && bytes != nullptr) std::memcpy(target + headLength, bytes, n);
    const uint32_t added = static_cast<uint32_t>(total);
    addBigEndian(packet->comPacketHeader.length, added);
    addBigEndian(packet->packetHeader.length, added);
    addBigEndian(packet->subPacketHeader.length, added);
    packet->info.PayloadLength += added;
    packet->info.ExtendedComPacketLength += added;
}

}  // namespace

void SetTokenHeap(void* heap) { tokenHeap = heap; }

ExtendedComPacket* ExtendedComPacket::create(void* buffer, uint32_t bufferSize) {
    if (buffer == nullptr || bufferSize < sizeof(ExtendedComPacket)) return nullptr;
    return new (buffer) ExtendedComPacket(static_cast<uint32_t>(bufferSize - sizeof(ExtendedComPacket)));
}

void AppendToPayload(ExtendedComPacket* packet, const uint8_t* bytes, uint32_t n) {
    appendParts(packet, nullptr, 0, bytes, n);
}

void AppendBytesAtom(ExtendedComPacket* packet, const uint8_t* bytes, uint32_t n) {
    uint8_t head[4];
    uint32_t headLength;
    if (n < 16) {
        head[0] = static_cast<uint8_t>(0xA0 | n);
        headLength = 1;
    } else if (n < 2048) {
        head[0] = static_cast<uint8_t>(0xD0 | (n >> 8));
        head[1] = static_cast<uint8_t>(n);
        headLength = 2;
    } else {
        head[0] = 0xE2;
        head[1] = static_cast<uint8_t>(n >> 16);
        head[2] = static_cast<uint8_t>(n >> 8);
        head[3] = static_cast<uint8_t>(n);
        headLength = 4;
    }
    appendParts(packet, head, headLength, bytes, n);
}

void AppendUIntAtom(ExtendedComPacket* packet, uint64_t value) {
    uint8_t atom[9];
    if (value < 64) {
        atom[0] = static_cast<uint8_t>(value);
        appendParts(packet, atom, 1, nullptr, 0);
        return;
    }
    uint32_t k = 1;
    while (k < 8 && (value >> (8 * k)) != 0) ++k;
    atom[0] = static_cast<uint8_t>(0x80 + k);
    for (uint32_t i = 0; i < k; ++i) atom[1 + i] = static_cast<uint8_t>(value >> (8 * (k - 1 - i)));
    appendParts(packet, atom, 1 + k, nullptr, 0);
}

void AppendMethodStatusList(ExtendedComPacket* packet) {
    static const uint8_t list[] = {tokens::EndList, tokens::EndOfData, tokens::StartList, 0x00, 0x00, 0x00,
                                   tokens::EndList};
    AppendToPayload(packet, list, sizeof list);
}

void AppendCellBlock(ExtendedComPacket* packet) {
    // startColumn (3) and endColumn (4) both name the PIN column, 3.
    static const uint8_t cellBlock[] = {tokens::StartList, tokens::StartName, 0x03, 0x03, tokens::EndName,
                                        tokens::StartName, 0x04, 0x03, tokens::EndName, tokens::EndList};
    AppendToPayload(packet, cellBlock, sizeof cellBlock);
}

void PadToFourBytes(ExtendedComPacket* packet) {
    const uint32_t pad = (4 - packet->comPacketHeader.length.get() % 4) % 4;
    addBigEndian(packet->comPacketHeader.length, pad);
    addBigEndian(packet->packetHeader.length, pad);
}

uint32_t GetAtomLength(const uint8_t* bytes) {
    const uint8_t b = bytes[0];
    if (b >= 0x80 && b <= 0xBF) return (b & 0x0Fu) + 1;
    if (b >= 0xC0 && b <= 0xDF) return ((static_cast<uint32_t>(b & 0x07) << 8) | bytes[1]) + 2;
    if (b >= 0xE0 && b <= 0xE3) return static_cast<uint32_t>(bigEndian(bytes + 1, 3)) + 4;
    return 1;
}

int32_t CountTokens(const ExtendedComPacket* packet) {
    int32_t count = 0;
    for (Walk walk(packet); !walk.atEnd();) {
        if (!walk.next()) break;
        ++count;
    }
    return count;
}

void TokenizePayload(const ExtendedComPacket* packet, int32_t count, TokenList* list) {
    list->count = count;
    Walk walk(packet);
    for (int32_t i = 0; i < count && !walk.atEnd(); ++i) {
        const uint8_t* p = walk.here();
        const uint8_t b = p[0];
        Token& token = list->tokens[i];
        token.firstByte = b;
        token.kind = tokens::Integer;
        token.value = 0;
        token.data = nullptr;
        if (!atomWithin(p, walk.remaining())) break;
        if (b >= 0xA0 && b <= 0xBF) {
            token.kind = tokens::ByteSequence;
            token.value = b & 0x0F;
            token.data = p + 1;
        } else if (b >= 0xD0 && b <= 0xDF) {
            token.kind = tokens::ByteSequence;
            token.value = (static_cast<uint32_t>(b & 0x07) << 8) | p[1];
            token.data = p + 2;
        } else if (b == 0xE2 || b == 0xE3) {
            token.kind = tokens::ByteSequence;
            token.value = bigEndian(p + 1, 3);
            token.data = p + 4;
        } else if (b <= 0x3F) {
            token.value = b;
        } else if (b <= 0x7F) {
            // A negative tiny atom widens to 32 bits only; callers read session numbers as 32 bits.
            uint32_t v = b & 0x3Fu;
            if ((b & 0x20) != 0) v |= 0xFFFFFFC0u;
            token.value = v;
        } else if (b >= 0x81 && b <= 0x88) {
            token.value = bigEndian(p + 1, b - 0x80u);
        } else if (b >= 0x91 && b <= 0x93) {
            const uint32_t n = b - 0x90u;
            uint32_t v = static_cast<uint32_t>(bigEndian(p + 1, n));
            if ((p[1] & 0x80) != 0) v |= 0xFFFFFFFFu << (8 * n);
            token.value = v;
        } else if (b == 0x94) {
            token.value = bigEndian(p + 1, 4);
        } else if (b >= 0xE4) {
            token.kind = b;
        }
        walk.next();
    }
}

TokenList* ParseResponse(const ExtendedComPacket* packet) {
    const int32_t count = CountTokens(packet);
    const SIZE_T bytes = offsetof(TokenList, tokens) + (static_cast<SIZE_T>(count) + 1) * sizeof(Token);
    HANDLE heap = tokenHeap != nullptr ? tokenHeap : GetProcessHeap();
    auto* list = static_cast<TokenList*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, bytes));
    if (list == nullptr) {
        DRAVO_LOG(error) << "Failed to allocate space for tokens";
        return nullptr;
    }
    TokenizePayload(packet, count, list);
    return list;
}

void FreeTokens(TokenList* list) {
    if (list == nullptr) return;
    HeapFree(tokenHeap != nullptr ? tokenHeap : GetProcessHeap(), 0, list);
}

bool CheckResponseForClose(const ExtendedComPacket* packet) {
    Walk walk(packet);
    const uint8_t b = walk.atEnd() ? 0 : walk.byte();
    if (!walk.atEnd() && b == tokens::EndOfSession) return true;
    DRAVO_LOG(error) << "Payload token not End of Session token, instead Payload Token = " << core::strings::toHex(b, 2);
    return false;
}

uint8_t GetResponseResultCode(const ExtendedComPacket* packet) {
    Walk walk(packet);
    while (!walk.atEnd() && walk.byte() != tokens::EndOfData) walk.next();
    if (packet->packetHeader.length.get() == 0) {
        DRAVO_LOG(error) << "Empty ComPacket Found";
        return tokens::Fail;
    }
    if (walk.cut()) {
        DRAVO_LOG(error) << "While parsing tokens, a token ran past the end of the payload.";
        return tokens::Fail;
    }
    if (walk.atEnd()) {
        DRAVO_LOG(error) << "While parsing tokens, never found the End Data Token(0xF9).";
        return tokens::Fail;
    }
    walk.next();
    if (walk.atEnd() || walk.byte() != tokens::StartList) {
        DRAVO_LOG(error) << "Token after End Data Token was not Token StartList(0xF0)";
        return tokens::Fail;
    }
    walk.next();
    if (walk.atEnd()) {
        DRAVO_LOG(error) << "The status list ends before its status.";
        return tokens::Fail;
    }
    return walk.byte();
}

std::string GetStatusCodeName(uint32_t code) {
    switch (code & 0xFFu) {
        case 0x00: return "SUCCESS";
        case 0x01: return "NOT_AUTHORIZED";
        case 0x02: return "OBSOLUTE";
        case 0x03: return "SP_BUSY";
        case 0x04: return "SP_FAILED";
        case 0x05: return "SP_DISABLED";
        case 0x06: return "SP_FROZEN";
        case 0x07: return "NO_SESSIONS_AVAILABLE";
        case 0x08: return "UNIQUENESS_CONFLICT";
        case 0x09: return "INSUFFICIENT_SPACE";
        case 0x0A: return "INSUFFICIENT_ROWS";
        case 0x0C: return "INVALID_PARAMETER";
        case 0x0D: return "OBSOLUTE";
        case 0x0E: return "OBSOLUTE";
        case 0x0F: return "TPER_MALFUNCTION";
        case 0x10: return "TRANSACTION_FAILURE";
        case 0x11: return "RESPONSE_OVERFLOW";
        case 0x12: return "AUTHORITY_LOCKED_OUT";
        case 0x13: return "INCOMPATIBLE_MBR_FORMAT";
        default: return "UNKNOWN_STATUS_CODE";
    }
}

const uint8_t* FindByteSequence(const ExtendedComPacket* packet, uint32_t* length) {
    *length = 0;
    for (Walk walk(packet); !walk.atEnd(); walk.next()) {
        const uint8_t b = walk.byte();
        uint32_t header = 0;
        if (b >= 0xA0 && b <= 0xBF) header = 1;
        else if (b >= 0xD0 && b <= 0xDF) header = 2;
        else if (b == 0xE2 || b == 0xE3) header = 4;
        if (header == 0) continue;
        auto atom = atomWithin(walk.here(), walk.remaining());
        if (!atom) return nullptr;
        *length = *atom - header;
        return walk.here() + header;
    }
    return nullptr;
}

void ExtendedComPacket::WriteTo(uint8_t* buffer, uint32_t length) const {
    using core::memory::memCopy;
    const uint32_t headers = length < kPacketHeadersBytes ? length : kPacketHeadersBytes;
    uint8_t wire[kPacketHeadersBytes];
    std::memcpy(wire, &comPacketHeader, sizeof comPacketHeader);
    std::memcpy(wire + sizeof comPacketHeader, &packetHeader, sizeof packetHeader);
    memCopy(buffer, length, wire, headers);
    if (length <= kPacketHeadersBytes) return;
    const uint32_t held = payloadRoom < info.PayloadLength ? payloadRoom : info.PayloadLength;
    if (info.ComPacketType == 0) {
        const uint32_t room = length - kPacketHeadersBytes;
        memCopy(buffer + kPacketHeadersBytes, room, &subPacketHeader,
                room < sizeof subPacketHeader ? room : sizeof subPacketHeader);
        if (length <= kPayloadOffset) return;
        const uint32_t space = length - kPayloadOffset;
        memCopy(buffer + kPayloadOffset, space, payload(), held < space ? held : space);
    } else if (info.ComPacketType == 1 || info.ComPacketType == 2) {
        const uint32_t room = length - kPacketHeadersBytes;
        memCopy(buffer + kPacketHeadersBytes, room, extendedHeader,
                room < kExtendedHeaderBytes ? room : kExtendedHeaderBytes);
        if (length <= kExtendedPayloadOffset) return;
        const uint32_t space = length - kExtendedPayloadOffset;
        memCopy(buffer + kExtendedPayloadOffset, space, payload(), held < space ? held : space);
    }
}

void ExtendedComPacket::ReadFrom(const uint8_t* buffer, uint32_t length, uint32_t bufferSize) {
    using core::memory::memCopy;
    if (length > bufferSize) length = bufferSize;
    // Fields the drive did not send read as zero, never as what the request held.
    comPacketHeader = ComPacketHeader{};
    packetHeader = PacketHeader{};
    uint8_t wire[kPacketHeadersBytes] = {};
    memCopy(wire, sizeof wire, buffer, length < kPacketHeadersBytes ? length : kPacketHeadersBytes);
    std::memcpy(&comPacketHeader, wire, sizeof comPacketHeader);
    std::memcpy(&packetHeader, wire + sizeof comPacketHeader, sizeof packetHeader);
    info.ExtendedComPacketHeaderLength = kExtendedComPacketHeaderLength;
    const bool extended = info.ComPacketType == 1 || info.ComPacketType == 2;
    const uint32_t payloadOffset = extended ? kExtendedPayloadOffset : kPayloadOffset;
    info.MaxPayloadLength = bufferSize > payloadOffset ? bufferSize - payloadOffset : 0;
    info.MaxExtendedComPacketLength = info.MaxPayloadLength + kExtendedComPacketHeaderLength;
    const uint32_t received = length > payloadOffset ? length - payloadOffset : 0;
    const uint32_t copied = received < payloadRoom ? received : payloadRoom;
    uint32_t stated = 0;
    if (extended) {
        std::memset(extendedHeader, 0, sizeof extendedHeader);
        if (length > kPacketHeadersBytes)
            memCopy(extendedHeader, sizeof extendedHeader, buffer + kPacketHeadersBytes,
                    length - kPacketHeadersBytes < kExtendedHeaderBytes ? length - kPacketHeadersBytes
                                                                        : kExtendedHeaderBytes);
        stated = static_cast<uint32_t>(bigEndian(extendedHeader + 16, 4));
    } else {
        subPacketHeader = SubPacketHeader{};
        if (length > kPacketHeadersBytes)
            memCopy(&subPacketHeader, sizeof subPacketHeader, buffer + kPacketHeadersBytes,
                    length - kPacketHeadersBytes < sizeof subPacketHeader ? length - kPacketHeadersBytes
                                                                         : sizeof subPacketHeader);
        stated = subPacketHeader.length.get();
    }
    if (copied != 0) memCopy(payload(), payloadRoom, buffer + payloadOffset, copied);
    info.PayloadLength = stated < copied ? stated : copied;
    info.ExtendedComPacketLength = info.PayloadLength + kExtendedComPacketHeaderLength;
}

std::string ComPacketInfo::ToString() const {
    std::ostringstream out;
    out << "ComPacket Info\n" << dashes;
    out << "ComPacketType                : " << ComPacketType << "\n";
    out << "ExtendedComPacketLength      : " << ExtendedComPacketLength << "\n";
    out << "ExtendedComPacketHeaderLength: " << ExtendedComPacketHeaderLength << "\n";
    out << "MaxPayloadLength             : " << MaxPayloadLength << "\n";
    out << "MaxExtendedComPacketLength   : " << MaxExtendedComPacketLength << "\n";
    out << "PayloadLength                : " << PayloadLength << "\n\n";
    return out.str();
}

std::string ComPacketHeader::ToString() const {
    std::ostringstream out;
    out << "ComPacket\n" << dashes;
    out << "Reserved         : " << reserved.get() << "\n";
    out << "ComID            : " << comId.get() << "\n";
    out << "ComIDExtension   : " << comIdExtension.get() << "\n";
    out << "OutstandingData  : " << outstandingData.get() << "\n";
    out << "MinTransfer      : " << minTransfer.get() << "\n";
    out << "Length           : " << length.get() << "\n\n";
    return out.str();
}

std::string PacketHeader::ToString() const {
    std::ostringstream out;
    out << "Packet\n" << dashes;
    out << "TperSessionNumber: " << tperSessionNumber.get() << "\n";
    out << "HostSessionNumber: " << hostSessionNumber.get() << "\n";
    out << "SequenceNumber   : " << sequenceNumber.get() << "\n";
    out << "Reserved         : " << reserved.get() << "\n";
    out << "AckType          : " << ackType.get() << "\n";
    out << "Acknowledgement  : " << acknowledgement.get() << "\n";
    out << "Length           : " << length.get() << "\n\n";
    return out.str();
}

std::string SubPacketHeader::ToString() const {
    std::ostringstream out;
    out << "SubPacket\n" << dashes;
    for (int i = 0; i < 6; ++i) out << "Reserved" << i << "        : " << static_cast<unsigned>(reserved[i]) << "\n";
    out << "Kind             : " << kind.get() << "\n";
    out << "Length           : " << length.get() << "\n\n";
    return out.str();
}

std::string ExtendedComPacket::ToString() const {
    std::string text = info.ToString() + comPacketHeader.ToString() + packetHeader.ToString() +
                       subPacketHeader.ToString() + dashes;
    // A PIN or host challenge never reaches the log.
    if (!holdsCredential) {
        const uint32_t held = payloadRoom < info.PayloadLength ? payloadRoom : info.PayloadLength;
        text += core::strings::hexDump(payload(), held, 16);
    }
    return text;
}

}  // namespace dravo::security
