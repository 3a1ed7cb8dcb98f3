// A TPer as a drive's firmware runs it, written from the TCG Storage Architecture Core and the
// Opal, Enterprise and Pyrite SSC texts: the supported-protocol list (protocol 00h), Level 0
// Discovery (protocol 01h, ComID 0001h) and sessions on the base ComID with StartSession,
// Get of C_PIN_MSID's PIN and End of Session, the SID authority's try limit included. The
// carriers (ATA TRUSTED SEND/RECEIVE, NVMe Security Send/Receive, SCSI SECURITY PROTOCOL
// OUT/IN) hand it protocol, protocol-specific field and data.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/sim/tcg/TperSettings.h"

namespace sim::tcg {

// Refused: the protocol or its specific field is not one the TPer offers; the carrier turns
// it into its command-set's refusal.
enum class TperAnswer { Ok, Refused };

// One method call as the TPer decoded it from an IF-SEND.
struct DecodedCall {
    uint16_t comId = 0;
    uint32_t tsn = 0;
    uint32_t hsn = 0;
    uint32_t subPacketLength = 0;
    std::size_t transferBytes = 0;  // the IF-SEND's data length
    bool endOfSession = false;
    Bytes invokingUid;
    Bytes methodUid;
    std::vector<Item> arguments;  // between the StartList and the EndList of the call
    Bytes payload;                // the sub-packet payload as sent
};

// One IF-SEND or IF-RECV as the carrier handed it over.
struct Exchange {
    bool in = false;
    uint8_t protocol = 0;
    uint16_t specific = 0;
    std::size_t length = 0;  // the transfer or allocation length in bytes
    Bytes sent;              // an IF-SEND's data as it arrived
};

class Tper {
public:
    explicit Tper(TperSettings settings);

    // IF-RECV: fills `out` (the whole allocation, zero beyond the answer).
    TperAnswer securityIn(uint8_t protocol, uint16_t specific, std::span<uint8_t> out);
    // IF-SEND of `in`.
    TperAnswer securityOut(uint8_t protocol, uint16_t specific, std::span<const uint8_t> in);
    // The protocols list of protocol 00h with the carrier's own additions (EFh for ATA security).
    Bytes supportedProtocols(const std::vector<uint8_t>& extra) const;
    Bytes level0Discovery() const;

    // Power-on: sessions end; tries and the lockout go unless they persist.
    void powerCycle();

    bool sessionOpen() const { return session_.open; }
    uint32_t sessionTsn() const { return session_.tsn; }
    bool sessionIsSid() const { return session_.sid; }
    uint32_t tries() const { return tries_; }
    bool lockedOut() const { return settings_.tryLimit != 0 && tries_ >= settings_.tryLimit; }
    const std::vector<DecodedCall>& calls() const { return calls_; }
    const std::vector<Exchange>& exchanges() const { return exchanges_; }
    void forget() {
        calls_.clear();
        exchanges_.clear();
    }
    const TperSettings& settings() const { return settings_; }

private:
    struct Session {
        bool open = false;
        uint32_t tsn = 0;
        uint32_t hsn = 0;
        bool sid = false;
    };

    void answer(const DecodedCall& call);
    Bytes startSession(const DecodedCall& call, const TperFault* fault);
    Bytes get(const DecodedCall& call, const TperFault* fault);
    void queue(Bytes payload, uint32_t tsn, uint32_t hsn, const TperFault* fault);
    const TperFault* faultFor(const std::string& method);

    TperSettings settings_;
    Session session_;
    uint32_t nextTsn_ = 0x1001;
    uint32_t tries_ = 0;
    std::vector<DecodedCall> calls_;
    std::vector<Exchange> exchanges_;
    std::vector<uint32_t> faultSeen_;
    std::vector<int64_t> faultFired_;
    // The answer waiting for IF-RECV.
    Bytes pending_;
    bool pendingZeros_ = false;
    int64_t notReady_ = 0;
    std::optional<uint32_t> announceOutstanding_;
    uint32_t announceLength_ = 0;
    std::size_t partFrom_ = 0;  // after an announced partial answer: where the next read starts
};

}  // namespace sim::tcg
