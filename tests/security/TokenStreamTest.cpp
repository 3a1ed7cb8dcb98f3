// The packet object's byte level: atoms and control tokens as appended, the headers of a fresh
// method call, padding, and the walks over a received answer (status, byte sequence, token
// list, End of Session), malformed answers included.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dravo/security/MethodUids.h"
#include "dravo/security/Methods_TCG.h"
#include "dravo/security/TCGContext.h"
#include "dravo/security/Token.h"
#ifndef _WIN32
#include "platform/sim/Sim.h"
#endif
#include "tests/support/LogCapture.h"

namespace token_stream_test_file {

using Bytes = std::vector<uint8_t>;
namespace security = dravo::security;

struct Packet {
    Packet() : buffer(8192) { context->workPacket = buffer.packet(); }
    security::ExtendedComPacket* operator->() const { return buffer.packet(); }
    security::ExtendedComPacket* get() const { return buffer.packet(); }
    Bytes payload() const { return Bytes(get()->payload(), get()->payload() + get()->info.PayloadLength); }
    // A fresh packet of the session with the given UIDs (or none), as the methods start one.
    void build(const uint8_t* invoking = nullptr, const uint8_t* method = nullptr) {
        security::Session session;
        session.packet = get();
        security::BuildComPacket(methods, session, invoking, method);
    }
    // The answer `payload` as a drive sends it, read back into the packet.
    void receive(const Bytes& answerPayload, uint32_t packetLength = 0xFFFFFFFF) {
        Bytes wire(56, 0);
        auto put = [&](std::size_t at, uint32_t v) {
            for (int i = 0; i < 4; ++i) wire[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
        };
        put(16, static_cast<uint32_t>(36 + answerPayload.size()));
        put(40, packetLength != 0xFFFFFFFF ? packetLength : static_cast<uint32_t>(12 + answerPayload.size()));
        put(52, static_cast<uint32_t>(answerPayload.size()));
        wire.insert(wire.end(), answerPayload.begin(), answerPayload.end());
        get()->ReadFrom(wire.data(), static_cast<uint32_t>(wire.size()), 65536);
    }

    std::shared_ptr<security::TCGContext> context = std::make_shared<security::TCGContext>();
    security::Methods_TCG methods{nullptr, context};
    security::PacketBuffer buffer;
};

Bytes counting(std::size_t n) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i);
    return b;
}

TEST(TokenEncoding, UnsignedAtomsTakeTheShortestForm) {
    const struct {
        uint64_t value;
        Bytes atom;
    } cases[] = {{0, {0x00}},
                 {63, {0x3F}},
                 {64, {0x81, 0x40}},
                 {255, {0x81, 0xFF}},
                 {256, {0x82, 0x01, 0x00}},
                 {~0ull, {0x88, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        Packet p;
        p.build();
        security::AppendUIntAtom(p.get(), c.value);
        EXPECT_EQ(p.payload(), c.atom);
    }
}

TEST(TokenEncoding, ByteAtomsChangeHeaderAtSixteenAndTwoThousandFortyEight) {
    const struct {
        std::size_t length;
        Bytes header;
    } cases[] = {{0, {0xA0}}, {15, {0xAF}}, {16, {0xD0, 0x10}}, {2047, {0xD7, 0xFF}}, {2048, {0xE2, 0x00, 0x08, 0x00}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        Packet p;
        p.build();
        // Room for the long atom: the default maximum payload is below 2048 + 4 bytes.
        p->info.MaxPayloadLength = 4096;
        const Bytes data = counting(c.length);
        security::AppendBytesAtom(p.get(), data.data(), static_cast<uint32_t>(data.size()));
        Bytes expected = c.header;
        expected.insert(expected.end(), data.begin(), data.end());
        EXPECT_EQ(p.payload(), expected);
        EXPECT_EQ(security::GetAtomLength(p->payload()), expected.size());
    }
}

TEST(TokenEncoding, FreshCallPacketHasTheCallsLengthsAndPaddingKeepsTheSubPacketLength) {
    Packet p;
    p.context->properties.SetDefaults();
    p.build(security::uids::SessionManager, security::uids::StartSession);
    EXPECT_EQ(p->comPacketHeader.length.get(), 56u);
    EXPECT_EQ(p->packetHeader.length.get(), 32u);
    EXPECT_EQ(p->subPacketHeader.length.get(), 20u);
    EXPECT_EQ(p->info.PayloadLength, 20u);
    EXPECT_EQ(p->info.MaxPayloadLength, 2048u - 103u);
    EXPECT_EQ(p->info.MaxExtendedComPacketLength, 2048u + 103u);

    const uint8_t one = 0x01;
    security::AppendToPayload(p.get(), &one, 1);  // 21 payload bytes
    security::PadToFourBytes(p.get());
    EXPECT_EQ(p->comPacketHeader.length.get(), 60u);
    EXPECT_EQ(p->packetHeader.length.get(), 36u);
    EXPECT_EQ(p->subPacketHeader.length.get(), 21u);
}

TEST(TokenEncoding, AnAppendPastTheMaximumIsRefusedWhole) {
    Packet p;
    p.context->properties.SetDefaults();
    p.build();
    const Bytes big(p->info.MaxPayloadLength, 0x11);
    security::AppendBytesAtom(p.get(), big.data(), static_cast<uint32_t>(big.size()));
    EXPECT_TRUE(p->appendRefused);
    EXPECT_EQ(p->info.PayloadLength, 0u);
    EXPECT_EQ(p->subPacketHeader.length.get(), 0u);
    EXPECT_EQ(p->payload()[0], 0x00);
}

// A typical answer: a Get result list with the three bytes 11 22 33 and status 0.
const Bytes kGetAnswer{0xF0, 0xF0, 0xF2, 0x03, 0xA3, 0x11, 0x22, 0x33, 0xF3, 0xF1, 0xF1,
                       0xF9, 0xF0, 0x00, 0x00, 0x00, 0xF1};

TEST(TokenParsing, AnswerGivesStatusBytesAndTokensWithEmptyTokensAnywhere) {
    // Token boundaries of the answer; an empty token may stand at each of them.
    std::vector<std::size_t> boundaries{0};
    for (std::size_t at = 0; at < kGetAnswer.size();) {
        at += security::GetAtomLength(&kGetAnswer[at]);
        boundaries.push_back(at);
    }
    ASSERT_EQ(boundaries.size(), 15u);
    for (int inserted = -1; inserted < static_cast<int>(boundaries.size()); ++inserted) {
        SCOPED_TRACE(inserted);
        Bytes answer = kGetAnswer;
        if (inserted >= 0) answer.insert(answer.begin() + static_cast<std::ptrdiff_t>(boundaries[inserted]), {0xFF, 0xFF});
        Packet p;
        p.receive(answer);
        EXPECT_EQ(security::GetResponseResultCode(p.get()), 0x00);
        uint32_t length = 0;
        const uint8_t* data = security::FindByteSequence(p.get(), &length);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(Bytes(data, data + length), (Bytes{0x11, 0x22, 0x33}));
        security::TokenList* tokens = security::ParseResponse(p.get());
        ASSERT_NE(tokens, nullptr);
        EXPECT_EQ(tokens->count, 14);
        EXPECT_EQ(tokens->tokens[4].kind, security::tokens::ByteSequence);
        EXPECT_EQ(tokens->tokens[4].value, 3u);
        EXPECT_EQ(tokens->tokens[3].kind, security::tokens::Integer);
        EXPECT_EQ(tokens->tokens[3].value, 3u);
        EXPECT_EQ(tokens->tokens[13].kind, security::tokens::EndList);
        security::FreeTokens(tokens);
    }
}

TEST(TokenParsing, MalformedAnswersFailTheMethodAndStayInsideThePayload) {
    const struct {
        const char* what;
        Bytes payload;
        uint32_t packetLength;
        const char* message;
    } cases[] = {
        {"no EndOfData", {0xF0, 0xF1}, 0xFFFFFFFF, "never found the End Data Token(0xF9)"},
        {"EndOfData then not StartList", {0xF0, 0xF1, 0xF9, 0xF1}, 0xFFFFFFFF, "was not Token StartList(0xF0)"},
        {"status list cut", {0xF9, 0xF0}, 0xFFFFFFFF, "ends before its status"},
        {"Packet Length 0", kGetAnswer, 0, "Empty ComPacket Found"},
        {"atom past the payload", {0xF0, 0xD1, 0x00, 0x01, 0x02, 0xF9, 0xF0, 0x00, 0xF1}, 0xFFFFFFFF,
         "ran past the end of the payload"},
        {"long atom header past the payload", {0xF0, 0xE2, 0x00}, 0xFFFFFFFF, "ran past the end of the payload"},
        {"nothing", {}, 0xFFFFFFFF, "never found the End Data Token(0xF9)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Packet p;
        p.receive(c.payload, c.packetLength);
        dravo::testsupport::LogCapture log;
        EXPECT_EQ(security::GetResponseResultCode(p.get()), 0x3F);
        EXPECT_TRUE(log.hasMessageContaining(c.message)) << log.text();
    }
    // A byte atom that runs past the payload is neither found nor counted as a token.
    Packet p;
    p.receive({0x05, 0xD1, 0x00, 0x01, 0x02});
    uint32_t length = 99;
    EXPECT_EQ(security::FindByteSequence(p.get(), &length), nullptr);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(security::CountTokens(p.get()), 1);
}

TEST(TokenParsing, SubPacketLengthPastTheReceivedBytesIsBoundByThem) {
    // The drive states 4,000 payload bytes and sends four: nothing beyond them is walked.
    Packet p;
    Bytes wire(56, 0);
    wire[43] = 16;
    wire[54] = 0x0F;
    wire[55] = 0xA0;
    wire.insert(wire.end(), {0xF9, 0xF0, 0x00, 0xF1});
    for (std::size_t i = 0; i < p->PayloadRoom(); ++i) p->payload()[i] = 0xF9;
    p->ReadFrom(wire.data(), static_cast<uint32_t>(wire.size()), 65536);
    EXPECT_EQ(p->info.PayloadLength, 4u);
    EXPECT_EQ(security::CountTokens(p.get()), 4);
}

TEST(TokenParsing, IntegerAtomsDecodeByTheirTable) {
    const struct {
        Bytes atom;
        uint64_t value;
    } cases[] = {{{0x7F}, 0xFFFFFFFFu},         {{0x5F}, 0x1Fu},          {{0x60}, 0xFFFFFFE0u},
                 {{0x84, 0x00, 0x00, 0x10, 0x01}, 0x1001u},
                 {{0x91, 0x80}, 0xFFFFFF80u},  {{0x92, 0x7F, 0xFF}, 0x7FFFu}, {{0x94, 0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFFFFFFu},
                 {{0x89, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.atom.front());
        Packet p;
        p.receive(c.atom);
        security::TokenList* tokens = security::ParseResponse(p.get());
        ASSERT_NE(tokens, nullptr);
        ASSERT_EQ(tokens->count, 1);
        EXPECT_EQ(tokens->tokens[0].kind, security::tokens::Integer);
        EXPECT_EQ(tokens->tokens[0].value, c.value);
        security::FreeTokens(tokens);
    }
}

// Only the simulated heap can be made to fail.
#ifndef _WIN32
TEST(TokenParsing, NoHeapForTheTokenListGivesNull) {
    Packet p;
    p.receive(kGetAnswer);
    dravo::testsupport::LogCapture log;
    sim::setHeapAllocationFailure(true);
    security::TokenList* tokens = security::ParseResponse(p.get());
    sim::setHeapAllocationFailure(false);
    EXPECT_EQ(tokens, nullptr);
    EXPECT_TRUE(log.hasMessageContaining("Failed to allocate space for tokens"));
}
#endif

TEST(TokenParsing, EndOfSessionIsTheFirstTokenOrAFailure) {
    Packet p;
    p.receive({0xFF, 0xFA});
    EXPECT_TRUE(security::CheckResponseForClose(p.get()));
    p.receive({0xF0, 0xFA});
    dravo::testsupport::LogCapture log;
    EXPECT_FALSE(security::CheckResponseForClose(p.get()));
    EXPECT_TRUE(log.hasMessageContaining("Payload token not End of Session token, instead Payload Token = F0"));
}

TEST(TokenParsing, StatusNames) {
    const struct {
        uint32_t code;
        const char* name;
    } cases[] = {{0x00, "SUCCESS"},          {0x01, "NOT_AUTHORIZED"},      {0x02, "OBSOLUTE"},
                 {0x0D, "OBSOLUTE"},         {0x0E, "OBSOLUTE"},            {0x03, "SP_BUSY"},
                 {0x12, "AUTHORITY_LOCKED_OUT"}, {0x13, "INCOMPATIBLE_MBR_FORMAT"}, {0x0B, "UNKNOWN_STATUS_CODE"},
                 {0x3F, "UNKNOWN_STATUS_CODE"}, {0x112, "AUTHORITY_LOCKED_OUT"}};
    for (const auto& c : cases) EXPECT_EQ(security::GetStatusCodeName(c.code), c.name) << c.code;
}

TEST(PacketDump, CredentialPacketsLeaveTheirPayloadOut) {
    Packet p;
    p.build();
    const std::string secret = "PINBYTES";
    security::AppendBytesAtom(p.get(), reinterpret_cast<const uint8_t*>(secret.data()), 8);
    const std::string plain = p->ToString();
    EXPECT_NE(plain.find("50 49 4E"), std::string::npos) << plain;
    EXPECT_NE(plain.find("PayloadLength                : 9\n"), std::string::npos);
    EXPECT_NE(plain.find("Reserved5        : 0\n"), std::string::npos);
    p->holdsCredential = true;
    const std::string marked = p->ToString();
    EXPECT_EQ(marked.find("50 49 4E"), std::string::npos) << marked;
    EXPECT_NE(marked.find("SubPacket\n"), std::string::npos);
}

}  // namespace token_stream_test_file
