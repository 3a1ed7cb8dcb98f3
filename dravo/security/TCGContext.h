#pragma once

#include <cstdint>

#include "dravo/core/Payload.h"
#include "dravo/security/Level0Discovery.h"
#include "dravo/security/Properties.h"
#include "dravo/security/Token.h"

namespace dravo::security {

// The session state that the TCG feature, its transport and its method families share.
struct TCGContext {
    // Also hands the process heap to the token parser, as every token list comes from it.
    TCGContext();

    Level0Discovery level0Discovery;
    Properties properties;
    uint8_t lastMethodStatus = 0;
    // Copies of the last exchange; a packet that carries a credential leaves them empty.
    core::Payload sentRequest;
    core::Payload lastRequest;
    core::Payload lastResponse;
    int32_t level0DiscoveryBlocks = 1;
    ExtendedComPacket* workPacket = nullptr;  // not owned
    int32_t comId = -1;
};

// A zero-filled buffer with a packet object at its start. The buffer is a Payload, so its bytes
// (PINs included) are wiped when it is released.
class PacketBuffer {
public:
    explicit PacketBuffer(uint32_t size);
    PacketBuffer(const PacketBuffer&) = delete;
    PacketBuffer& operator=(const PacketBuffer&) = delete;

    // Null when the buffer could not be had or is too small for the packet object.
    ExtendedComPacket* packet() const { return packet_; }

private:
    core::Payload buffer_;
    ExtendedComPacket* packet_;
};

// The base ComID of the sessions: the cached value, else bytes 4-5 of the selected SSC
// descriptor (then cached); -1 when no SSC descriptor is there to read it from.
int32_t SessionComId(TCGContext& context);

}  // namespace dravo::security
