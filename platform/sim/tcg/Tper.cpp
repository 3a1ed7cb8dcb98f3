#include "platform/sim/tcg/Tper.h"

#include <algorithm>

#include "platform/sim/drives/Wire.h"

namespace sim::tcg {

namespace {

using drives::getBe;
using drives::putBe;

// UIDs of the Core and Opal tables the TPer answers for.
const Bytes kSessionManager{0, 0, 0, 0, 0, 0, 0x00, 0xFF};
const Bytes kStartSession{0, 0, 0, 0, 0, 0, 0xFF, 0x02};
const Bytes kSyncSession{0, 0, 0, 0, 0, 0, 0xFF, 0x03};
const Bytes kAdminSp{0, 0, 0x02, 0x05, 0, 0, 0, 0x01};
const Bytes kLockingSp{0, 0, 0x02, 0x05, 0, 0, 0, 0x02};
const Bytes kSidAuthority{0, 0, 0, 0x09, 0, 0, 0, 0x06};
const Bytes kGet{0, 0, 0, 0x06, 0, 0, 0, 0x16};
const Bytes kCPinMsid{0, 0, 0, 0x0B, 0, 0, 0x84, 0x02};
const Bytes kCPinTable{0, 0, 0, 0x0B};  // the C_PIN table's rows share their upper half

constexpr uint8_t kSuccess = 0x00, kNotAuthorized = 0x01, kSpBusy = 0x03, kInvalidParameter = 0x0C,
                  kAuthorityLockedOut = 0x12;
constexpr uint16_t kLevel0ComId = 0x0001;
constexpr std::size_t kPayloadOffset = 56;

// Feature descriptor: code, version 1 in bits 7:4 of byte 2, Length, data.
Bytes descriptor(uint16_t code, std::initializer_list<uint8_t> data, std::size_t length) {
    Bytes d(4 + length, 0);
    putBe(d, 0, code, 2);
    d[2] = 0x10;
    d[3] = static_cast<uint8_t>(length);
    std::copy(data.begin(), data.end(), d.begin() + 4);
    return d;
}

Bytes withEmptyTokens(const Bytes& payload) {
    auto items = decode(payload);
    if (!items) return payload;
    Encoder e;
    const uint8_t empty = token::Empty;
    e.raw({&empty, 1});
    for (const Item& item : *items) {
        if (item.kind == Item::Kind::Integer) e.integer(item.integer);
        else if (item.kind == Item::Kind::Bytes) e.bytes(item.bytes);
        else e.control(item.control);
        e.raw({&empty, 1}).raw({&empty, 1});
    }
    return e.stream();
}

}  // namespace

Tper::Tper(TperSettings settings)
    : settings_(std::move(settings)), faultSeen_(settings_.faults.size(), 0), faultFired_(settings_.faults.size(), 0) {}

Bytes Tper::supportedProtocols(const std::vector<uint8_t>& extra) const {
    std::vector<uint8_t> list = settings_.protocols.value_or(std::vector<uint8_t>{0x00, 0x01, 0x02});
    if (settings_.ieee1667) list.push_back(0xEE);
    list.insert(list.end(), extra.begin(), extra.end());
    Bytes b(8 + list.size(), 0);
    putBe(b, 6, list.size(), 2);
    std::copy(list.begin(), list.end(), b.begin() + 8);
    return b;
}

Bytes Tper::level0Discovery() const {
    Bytes d(48, 0);
    putBe(d, 4, 0x00000001, 4);  // data structure revision
    std::vector<Bytes> list;
    if (settings_.descriptors) {
        list = *settings_.descriptors;
    } else {
        list.push_back(descriptor(0x0001, {0x11}, 12));  // sync, streaming
        // Locking supported, media encryption; enabled once the Locking SP is activated.
        list.push_back(descriptor(0x0002, {static_cast<uint8_t>(0x09 | (settings_.lockingEnabled ? 0x02 : 0))}, 12));
        const uint8_t comHigh = static_cast<uint8_t>(settings_.baseComId >> 8);
        const uint8_t comLow = static_cast<uint8_t>(settings_.baseComId);
        const uint8_t sidIndicator = settings_.sid() == settings_.msid ? 0x00 : 0xFF;
        switch (settings_.ssc) {
            case Ssc::Opal1: list.push_back(descriptor(0x0200, {comHigh, comLow, 0x00, 0x01, 0x00}, 12)); break;
            case Ssc::Opal2:
                list.push_back(descriptor(0x0203, {comHigh, comLow, 0x00, 0x01, 0x00, 0x00, 0x04, 0x00, 0x08,
                                                   sidIndicator, 0x00},
                                          16));
                break;
            case Ssc::Enterprise: list.push_back(descriptor(0x0100, {comHigh, comLow, 0x00, 0x01, 0x01}, 12)); break;
            case Ssc::Pyrite1:
                list.push_back(descriptor(0x0302, {comHigh, comLow, 0x00, 0x01, 0, 0, 0, 0, 0, sidIndicator}, 12));
                break;
            case Ssc::Pyrite2:
                list.push_back(descriptor(0x0303, {comHigh, comLow, 0x00, 0x01, 0, 0, 0, 0, 0, sidIndicator}, 12));
                break;
        }
        if (settings_.blockSid)
            list.push_back(descriptor(0x0402, {static_cast<uint8_t>(settings_.sid() != settings_.msid ? 0x01 : 0x00)}, 12));
        if (settings_.brivel) list.push_back(descriptor(0xCAFE, {}, 12));
    }
    for (const Bytes& entry : list) d.insert(d.end(), entry.begin(), entry.end());
    putBe(d, 0, settings_.level0Length ? *settings_.level0Length : d.size() - 4, 4);
    return d;
}

TperAnswer Tper::securityIn(uint8_t protocol, uint16_t specific, std::span<uint8_t> out) {
    exchanges_.push_back({true, protocol, specific, out.size(), {}});
    std::fill(out.begin(), out.end(), 0);
    if (protocol == 0x00 && specific == 0x0000) return TperAnswer::Ok;  // the carrier fills the list
    if (protocol != 0x01) return TperAnswer::Refused;
    if (specific == kLevel0ComId) {
        drives::copyOut(out, level0Discovery());
        return TperAnswer::Ok;
    }
    if (specific != settings_.baseComId) return TperAnswer::Refused;
    if (pendingZeros_) {
        pendingZeros_ = false;
        pending_.clear();
        return TperAnswer::Ok;
    }
    putBe(out, 4, settings_.baseComId, 2);
    if (pending_.empty()) return TperAnswer::Ok;  // nothing to answer: Length 0, OutstandingData 0
    if (notReady_ != 0) {
        if (notReady_ > 0) --notReady_;
        putBe(out, 8, 1, 4);  // still working on it
        return TperAnswer::Ok;
    }
    if (announceOutstanding_) {
        drives::copyOut(out, pending_);
        putBe(out, 8, *announceOutstanding_, 4);
        putBe(out, 16, announceLength_, 4);
        partFrom_ = announceLength_ != 0 ? 512 : 0;
        announceOutstanding_.reset();
        if (partFrom_ == 0) partFrom_ = SIZE_MAX;  // the next read starts at the answer's start
        return TperAnswer::Ok;
    }
    if (partFrom_ != 0) {
        const std::size_t from = partFrom_ == SIZE_MAX ? 0 : std::min(partFrom_, pending_.size());
        drives::copyOut(out, Bytes(pending_.begin() + static_cast<std::ptrdiff_t>(from), pending_.end()));
        partFrom_ = 0;
        pending_.clear();
        return TperAnswer::Ok;
    }
    if (pending_.size() > out.size()) {
        // Too small an allocation: the header alone tells how much is waiting.
        putBe(out, 8, pending_.size(), 4);
        putBe(out, 12, pending_.size(), 4);
        return TperAnswer::Ok;
    }
    drives::copyOut(out, pending_);
    pending_.clear();
    return TperAnswer::Ok;
}

TperAnswer Tper::securityOut(uint8_t protocol, uint16_t specific, std::span<const uint8_t> in) {
    exchanges_.push_back({false, protocol, specific, in.size(), Bytes(in.begin(), in.end())});
    if (protocol != 0x01 || specific != settings_.baseComId) return TperAnswer::Refused;
    pending_.clear();
    partFrom_ = 0;
    notReady_ = 0;
    announceOutstanding_.reset();
    DecodedCall call;
    call.transferBytes = in.size();
    if (in.size() < kPayloadOffset) return TperAnswer::Ok;  // no ComPacket: nothing to answer
    call.comId = static_cast<uint16_t>(getBe(in, 4, 2));
    call.tsn = static_cast<uint32_t>(getBe(in, 20, 4));
    call.hsn = static_cast<uint32_t>(getBe(in, 24, 4));
    call.subPacketLength = static_cast<uint32_t>(getBe(in, 52, 4));
    const std::size_t held = std::min<std::size_t>(call.subPacketLength, in.size() - kPayloadOffset);
    call.payload.assign(in.begin() + kPayloadOffset, in.begin() + static_cast<std::ptrdiff_t>(kPayloadOffset + held));
    auto items = decode(call.payload);
    if (!items || items->empty()) {
        calls_.push_back(call);
        return TperAnswer::Ok;  // a stream the TPer cannot read is dropped
    }
    const auto& t = *items;
    if (t[0].is(token::EndOfSession)) {
        call.endOfSession = true;
    } else if (t.size() >= 4 && t[0].is(token::Call) && t[1].kind == Item::Kind::Bytes &&
               t[2].kind == Item::Kind::Bytes && t[3].is(token::StartList)) {
        call.invokingUid = t[1].bytes;
        call.methodUid = t[2].bytes;
        auto end = std::find_if(t.begin() + 4, t.end(), [](const Item& i) { return i.is(token::EndOfData); });
        auto argsEnd = end;
        if (argsEnd != t.begin() + 4 && (argsEnd - 1)->is(token::EndList)) --argsEnd;
        call.arguments.assign(t.begin() + 4, argsEnd);
    }
    calls_.push_back(call);
    answer(calls_.back());
    return TperAnswer::Ok;
}

const TperFault* Tper::faultFor(const std::string& method) {
    const TperFault* hit = nullptr;
    for (std::size_t i = 0; i < settings_.faults.size(); ++i) {
        const TperFault& f = settings_.faults[i];
        if (f.method != method && f.method != "any") continue;
        if (faultSeen_[i]++ < f.after) continue;
        if (f.times >= 0 && faultFired_[i] >= f.times) continue;
        ++faultFired_[i];
        if (!hit) hit = &f;
    }
    return hit;
}

void Tper::answer(const DecodedCall& call) {
    const bool inSession = session_.open && call.tsn == session_.tsn && call.hsn == session_.hsn;
    if (call.endOfSession) {
        if (!inSession) return;  // not a session of this TPer: dropped
        session_ = Session{};
        queue(Encoder().control(token::EndOfSession).stream(), call.tsn, call.hsn, faultFor("EndSession"));
        return;
    }
    if (call.invokingUid == kSessionManager && call.methodUid == kStartSession && call.tsn == 0 && call.hsn == 0) {
        const TperFault* fault = faultFor("StartSession");
        queue(startSession(call, fault), 0, 0, fault);
        return;
    }
    if (!inSession) return;
    if (call.methodUid == kGet) {
        const TperFault* fault = faultFor("Get");
        queue(get(call, fault), call.tsn, call.hsn, fault);
    } else {
        queue(Encoder().control(token::StartList).control(token::EndList).statusList(kInvalidParameter).stream(),
              call.tsn, call.hsn, faultFor("other"));
    }
}

Bytes Tper::startSession(const DecodedCall& call, const TperFault* fault) {
    auto refuse = [&](uint8_t code) {
        return Encoder()
            .control(token::Call)
            .bytes(kSessionManager)
            .bytes(kSyncSession)
            .control(token::StartList)
            .control(token::EndList)
            .statusList(code)
            .stream();
    };
    const auto& a = call.arguments;
    if (a.size() < 3 || a[0].kind != Item::Kind::Integer || a[1].kind != Item::Kind::Bytes ||
        a[2].kind != Item::Kind::Integer)
        return refuse(kInvalidParameter);
    // Optional parameters: StartName, number, value, EndName.
    std::optional<Bytes> challenge, authority;
    for (std::size_t i = 3; i < a.size(); i += 4) {
        if (i + 3 >= a.size() || !a[i].is(token::StartName) || a[i + 1].kind != Item::Kind::Integer ||
            !a[i + 3].is(token::EndName))
            return refuse(kInvalidParameter);
        if (a[i + 1].integer == 0) challenge = a[i + 2].bytes;
        if (a[i + 1].integer == 3) authority = a[i + 2].bytes;
    }
    if (fault && fault->status) return refuse(*fault->status);
    if (session_.open) return refuse(kSpBusy);
    const Bytes& sp = a[1].bytes;
    if (sp != kAdminSp && !(sp == kLockingSp && settings_.lockingEnabled)) return refuse(kInvalidParameter);
    bool sid = false;
    if (authority) {
        if (*authority != kSidAuthority) return refuse(kNotAuthorized);
        if (lockedOut()) return refuse(kAuthorityLockedOut);
        const std::string& pin = settings_.sid();
        if (!challenge || *challenge != Bytes(pin.begin(), pin.end())) {
            ++tries_;
            return refuse(kNotAuthorized);
        }
        tries_ = 0;
        sid = true;
    }
    session_.open = true;
    session_.tsn = nextTsn_++;
    session_.hsn = static_cast<uint32_t>(a[0].integer);
    session_.sid = sid;
    return Encoder()
        .control(token::Call)
        .bytes(kSessionManager)
        .bytes(kSyncSession)
        .control(token::StartList)
        .integer(session_.hsn)
        .integer(session_.tsn)
        .control(token::EndList)
        .statusList(kSuccess)
        .stream();
}

Bytes Tper::get(const DecodedCall& call, const TperFault* fault) {
    auto refuse = [&](uint8_t code) {
        return Encoder().control(token::StartList).control(token::EndList).statusList(code).stream();
    };
    if (fault && fault->status) return refuse(*fault->status);
    // The MSID's PIN is readable by Anybody; the PINs of every other credential are not.
    if (call.invokingUid != kCPinMsid) {
        const bool cpinRow = call.invokingUid.size() == 8 && std::equal(kCPinTable.begin(), kCPinTable.end(),
                                                                         call.invokingUid.begin());
        return refuse(cpinRow ? kNotAuthorized : kInvalidParameter);
    }
    const Bytes pin(settings_.msid.begin(), settings_.msid.end());
    return Encoder()
        .control(token::StartList)
        .control(token::StartList)
        .control(token::StartName)
        .integer(3)
        .bytes(pin)
        .control(token::EndName)
        .control(token::EndList)
        .control(token::EndList)
        .statusList(kSuccess)
        .stream();
}

void Tper::queue(Bytes payload, uint32_t tsn, uint32_t hsn, const TperFault* fault) {
    uint32_t packetLength = 0;
    bool zeroPacketLength = false;
    std::optional<uint32_t> subLength;
    if (fault) {
        const std::string& shape = fault->answer;
        if (shape == "noEndOfData") {
            auto items = decode(payload);
            auto eod = std::find(payload.begin(), payload.end(), token::EndOfData);
            if (items) payload.erase(eod, payload.end());
        } else if (shape == "noStatusList") {
            auto eod = std::find(payload.begin(), payload.end(), token::EndOfData);
            if (eod != payload.end()) {
                payload.erase(eod + 1, payload.end());
                payload.push_back(token::EndList);
            }
        } else if (shape == "packetLengthZero") {
            zeroPacketLength = true;
        } else if (shape == "subPacketPastData") {
            subLength = static_cast<uint32_t>(payload.size() + 4096);
        } else if (shape == "atomPastData") {
            // A medium byte atom that declares 256 bytes where far fewer follow.
            payload.insert(payload.begin() + std::min<std::ptrdiff_t>(1, static_cast<std::ptrdiff_t>(payload.size())),
                           {0xD1, 0x00});
        } else if (shape == "shortSync") {
            payload = Encoder().statusList(kSuccess).stream();
            payload.erase(payload.begin() + 3, payload.begin() + 5);  // F9 F0 00 F1
        } else if (shape == "emptyTokens") {
            payload = withEmptyTokens(payload);
        } else if (shape == "allZeros") {
            pendingZeros_ = true;
        } else if (shape == "notEndOfSession") {
            payload = Encoder().control(token::StartList).control(token::EndList).statusList(kSuccess).stream();
        }
        if (fault->notReady) notReady_ = *fault->notReady;
        if (fault->outstanding) {
            announceOutstanding_ = *fault->outstanding;
            announceLength_ = fault->length;
        }
    }
    const std::size_t padded = (payload.size() + 3) / 4 * 4;
    Bytes packet(kPayloadOffset + padded, 0);
    putBe(packet, 4, settings_.baseComId, 2);
    putBe(packet, 16, packet.size() - 20, 4);
    putBe(packet, 20, tsn, 4);
    putBe(packet, 24, hsn, 4);
    packetLength = zeroPacketLength ? 0 : static_cast<uint32_t>(12 + padded);
    putBe(packet, 40, packetLength, 4);
    putBe(packet, 52, subLength ? *subLength : payload.size(), 4);
    std::copy(payload.begin(), payload.end(), packet.begin() + kPayloadOffset);
    pending_ = std::move(packet);
}

void Tper::powerCycle() {
    session_ = Session{};
    pending_.clear();
    pendingZeros_ = false;
    notReady_ = 0;
    announceOutstanding_.reset();
    partFrom_ = 0;
    if (!settings_.persistence) tries_ = 0;
}

}  // namespace sim::tcg
