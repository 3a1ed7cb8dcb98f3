// The core TCG methods against the simulated TPer: StartSession's arguments and refusals, the
// MSID read and its Get, End of Session, the Level 0 tests, and the family type numbers.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "dravo/security/MethodUids.h"
#include "dravo/security/Methods_TCG.h"
#include "dravo/security/SecurityAttributes.h"
#include "platform/sim/Sim.h"
#include "tests/security/SecurityRig.h"
#include "tests/support/LogCapture.h"

namespace methods_test_file {

using nlohmann::json;
using securitytest::SecurityRig;
using securitytest::Stack;
using Bytes = std::vector<uint8_t>;
using dravo::core::Attribute;
using dravo::core::AttributeCollection;
namespace security = dravo::security;
namespace args = dravo::security::attributes;

AttributeCollection adminArguments() {
    AttributeCollection a;
    a.add(Attribute(args::SecurityProvider(), security::uids::Admin, 8));
    const uint8_t write = 1;
    a.add(Attribute(args::Write(), &write, 1));
    return a;
}

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

TEST(StartSession, MissingOrMalformedArgumentsSendNothing) {
    const Bytes seven(7, 1), nine(9, 1);
    const uint8_t write = 1;
    const struct {
        const char* what;
        AttributeCollection arguments;
        const char* message;
    } cases[] = {
        {"no SP", [&] {
             AttributeCollection a;
             a.add(Attribute(args::Write(), &write, 1));
             return a;
         }(), "SP argument not provided..."},
        {"SP of 7 bytes", [&] {
             AttributeCollection a = adminArguments();
             a.add(Attribute(args::SecurityProvider(), seven.data(), 7));
             return a;
         }(), "SP argument not correct byte count..."},
        {"SP of 9 bytes", [&] {
             AttributeCollection a = adminArguments();
             a.add(Attribute(args::SecurityProvider(), nine.data(), 9));
             return a;
         }(), "SP argument not correct byte count..."},
        {"no Write", [&] {
             AttributeCollection a;
             a.add(Attribute(args::SecurityProvider(), security::uids::Admin, 8));
             return a;
         }(), "Write argument not provided..."},
    };
    SecurityRig rig(Stack::Ata);
    ASSERT_TRUE(rig.discover());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        rig.tper().forget();
        dravo::testsupport::LogCapture log;
        security::Session session;
        EXPECT_FALSE(rig.methods->StartSession(session, c.arguments));
        EXPECT_TRUE(log.hasMessageContaining(c.message));
        EXPECT_TRUE(rig.tper().exchanges().empty());
    }
}

TEST(StartSession, MsidReadAndItsGetAreSentAsTheTperDecodesThem) {
    SecurityRig rig(Stack::Ata, {{"msid", "MSIDFACTORY00001"}});
    ASSERT_TRUE(rig.discover());
    rig.tper().forget();
    security::Credential credential;
    ASSERT_TRUE(rig.methods->ReadMSID(credential));

    const auto& calls = rig.tper().calls();
    ASSERT_EQ(calls.size(), 3u);
    const Bytes startSession{0xF8, 0xA8, 0, 0, 0, 0, 0, 0, 0x00, 0xFF, 0xA8, 0, 0, 0, 0, 0, 0, 0xFF, 0x02, 0xF0, 0x01,
                             0xA8, 0, 0, 0x02, 0x05, 0, 0, 0, 0x01, 0x01, 0xF1, 0xF9, 0xF0, 0x00, 0x00, 0x00, 0xF1};
    EXPECT_EQ(calls[0].payload, startSession);
    EXPECT_EQ(calls[0].hsn, 0u);
    EXPECT_EQ(calls[0].tsn, 0u);
    const Bytes get{0xF8, 0xA8, 0, 0, 0, 0x0B, 0, 0, 0x84, 0x02, 0xA8, 0, 0, 0, 0x06, 0, 0, 0, 0x16, 0xF0,
                    0xF0, 0xF2, 0x03, 0x03, 0xF3, 0xF2, 0x04, 0x03, 0xF3, 0xF1, 0xF1, 0xF9, 0xF0, 0x00, 0x00, 0x00, 0xF1};
    EXPECT_EQ(calls[1].payload, get);
    EXPECT_EQ(calls[1].hsn, 1u);
    EXPECT_EQ(calls[1].tsn, 0x1001u) << "the TPer's session number from SyncSession";
    EXPECT_TRUE(calls[2].endOfSession);
    for (const auto& call : calls) {
        EXPECT_EQ(call.comId, 0x07FE);
        EXPECT_EQ(call.transferBytes, 512u);
    }
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(credential.pin), credential.pinLength), "MSIDFACTORY00001");
    EXPECT_FALSE(rig.tper().sessionOpen());
}

TEST(StartSession, OptionalArgumentsGoInParameterOrder) {
    SecurityRig rig(Stack::Ata);
    ASSERT_TRUE(rig.discover());
    const Bytes challenge{0xC1}, exchangeAuthority(8, 0xE1), exchangeCert{0xE2, 0xE2}, signingAuthority(8, 0xE3),
        signingCert{0xE4}, signedHash{0xE8, 0xE8, 0xE8};
    AttributeCollection a = adminArguments();
    a.add(Attribute(args::SignedHash(), signedHash.data(), 3));
    a.add(Attribute(args::InitialCredit(), uint32_t{300}));
    a.add(Attribute(args::TransTimeout(), uint32_t{64}));
    a.add(Attribute(args::SessionTimeout(), uint32_t{0}));
    a.add(Attribute(args::HostSigningCert(), signingCert.data(), 1));
    a.add(Attribute(args::HostSigningAuthority(), signingAuthority.data(), 8));
    a.add(Attribute(args::HostExchangeCert(), exchangeCert.data(), 2));
    a.add(Attribute(args::HostExchangeAuthority(), exchangeAuthority.data(), 8));
    a.add(Attribute(args::HostChallenge(), challenge.data(), 1));
    rig.tper().forget();
    security::Session session;
    session.HostSessionID = 1;
    rig.methods->StartSession(session, a);
    ASSERT_EQ(rig.tper().calls().size(), 1u);
    const Bytes& payload = rig.tper().calls()[0].payload;
    Bytes expected{0x01, 0xA8, 0, 0, 0x02, 0x05, 0, 0, 0, 0x01, 0x01};
    auto named = [&](uint8_t number, const Bytes& value) {
        expected.insert(expected.end(), {0xF2, number});
        expected.insert(expected.end(), value.begin(), value.end());
        expected.push_back(0xF3);
    };
    auto atom = [](const Bytes& data) {
        Bytes b{static_cast<uint8_t>(0xA0 | data.size())};
        b.insert(b.end(), data.begin(), data.end());
        return b;
    };
    named(0, atom(challenge));
    named(1, atom(exchangeAuthority));
    named(2, atom(exchangeCert));
    named(3, atom(signingAuthority));
    named(4, atom(signingCert));
    named(5, {0x00});
    named(6, {0x81, 0x40});
    named(7, {0x82, 0x01, 0x2C});
    named(8, atom(signedHash));
    expected.insert(expected.end(), {0xF1, 0xF9, 0xF0, 0x00, 0x00, 0x00, 0xF1});
    EXPECT_EQ(Bytes(payload.begin() + 20, payload.end()), expected);
    EXPECT_TRUE(rig.context->sentRequest.size() == 0) << "a host challenge stays out of the copies";
}

TEST(StartSession, EmptyHostChallengeIsSentAsOneZeroByteAndEmptyOthersAreLeftOut) {
    SecurityRig rig(Stack::Ata);
    ASSERT_TRUE(rig.discover());
    AttributeCollection a = adminArguments();
    a.add(Attribute(args::HostChallenge(), nullptr, 0));
    a.add(Attribute(args::HostSigningCert(), nullptr, 0));
    rig.tper().forget();
    security::Session session;
    rig.methods->StartSession(session, a);
    ASSERT_EQ(rig.tper().calls().size(), 1u);
    const Bytes& payload = rig.tper().calls()[0].payload;
    const Bytes tail{0x01, 0xF2, 0x00, 0xA1, 0x00, 0xF3, 0xF1, 0xF9};
    EXPECT_EQ(Bytes(payload.begin() + 30, payload.begin() + 38), tail);
}

TEST(StartSession, RefusalsKeepTheirStatus) {
    const struct {
        uint8_t status;
        const char* line;
    } cases[] = {{0x01, "StartSession Response = NOT_AUTHORIZED, 0x01"},
                 {0x03, "StartSession Response = SP_BUSY, 0x03"},
                 {0x12, "StartSession Response = AUTHORITY_LOCKED_OUT, 0x12"},
                 {0x0F, "StartSession Response = TPER_MALFUNCTION, 0x0F"},
                 {0x3F, "StartSession Response = UNKNOWN_STATUS_CODE, 0x3F"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        SecurityRig rig(Stack::Ata, {{"faults", {{{"method", "StartSession"}, {"status", c.status}}}}});
        ASSERT_TRUE(rig.discover());
        dravo::testsupport::LogCapture log;
        security::Session session;
        EXPECT_FALSE(rig.methods->StartSession(session, adminArguments()));
        EXPECT_EQ(rig.context->lastMethodStatus, c.status);
        EXPECT_TRUE(log.hasMessageContaining(c.line)) << log.text();
        EXPECT_FALSE(rig.tper().sessionOpen());
    }
}

TEST(StartSession, MalformedAnswersAreFailures) {
    const struct {
        const char* answer;
        bool started;
    } cases[] = {{"noEndOfData", false},      {"noStatusList", false}, {"packetLengthZero", false},
                 {"atomPastData", false},     {"allZeros", false},
                 // Stated past what came, but every token of the answer is there.
                 {"subPacketPastData", true}, {"emptyTokens", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        SecurityRig rig(Stack::Ata, {{"faults", {{{"method", "StartSession"}, {"answer", c.answer}}}}});
        ASSERT_TRUE(rig.discover());
        security::Session session;
        session.HostSessionID = 1;
        EXPECT_EQ(rig.methods->StartSession(session, adminArguments()), c.started);
        EXPECT_EQ(session.TPerSessionID, c.started ? rig.tper().sessionTsn() : 0u);
        if (!c.started) {
            EXPECT_NE(rig.context->lastMethodStatus, 0x00);
        }
    }
}

TEST(StartSession, SuccessWithoutTheSessionNumbersLeavesTheTperSessionZero) {
    SecurityRig rig(Stack::Ata, {{"faults", {{{"method", "StartSession"}, {"answer", "shortSync"}}}}});
    ASSERT_TRUE(rig.discover());
    security::Session session;
    session.HostSessionID = 1;
    EXPECT_TRUE(rig.methods->StartSession(session, adminArguments()));
    EXPECT_EQ(session.TPerSessionID, 0u);
}

TEST(StartSession, NoHeapForTheAnswersTokensIsAFailedStart) {
    SecurityRig rig(Stack::Ata);
    ASSERT_TRUE(rig.discover());
    security::Session session;
    sim::setHeapAllocationFailure(true);
    const bool started = rig.methods->StartSession(session, adminArguments());
    sim::setHeapAllocationFailure(false);
    EXPECT_FALSE(started);
    EXPECT_EQ(session.TPerSessionID, 0u);
}

TEST(ReadMsid, PinLengthsUpToThirtyTwoAreRead) {
    const struct {
        std::size_t length;
        bool read;
    } cases[] = {{0, false}, {1, true}, {16, true}, {32, true}, {33, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        const std::string msid(c.length, 'M');
        SecurityRig rig(Stack::Ata, {{"msid", msid}, {"sidPin", "OWNER"}, {"blockSid", false}});
        ASSERT_TRUE(rig.discover());
        dravo::testsupport::LogCapture log;  // a PIN too long for the credential is a fatal copy refusal
        security::Credential credential;
        EXPECT_EQ(rig.methods->ReadMSID(credential), c.read);
        EXPECT_EQ(credential.pinLength, c.read ? c.length : 0u);
        if (c.read) {
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(credential.pin), c.length), msid);
        }
        EXPECT_FALSE(rig.tper().sessionOpen()) << "the session is ended either way";
        EXPECT_TRUE(rig.tper().calls().back().endOfSession);
    }
}

TEST(ReadMsid, EmptyTokensInEveryAnswerChangeNothing) {
    SecurityRig rig(Stack::NvmeInbox, {{"msid", "MSIDWITHEMPTIES1"}, {"faults", {{{"method", "any"}, {"answer", "emptyTokens"}}}}});
    ASSERT_TRUE(rig.discover());
    security::Credential credential;
    ASSERT_TRUE(rig.methods->ReadMSID(credential));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(credential.pin), credential.pinLength), "MSIDWITHEMPTIES1");
}

TEST(ReadMsid, OwnedDriveIsNotAsked) {
    SecurityRig rig(Stack::Ata, {{"sidPin", "OWNERPIN"}});
    ASSERT_TRUE(rig.discover());
    EXPECT_EQ(rig.methods->GetSIDValueState(), 1);
    rig.tper().forget();
    security::Credential credential;
    EXPECT_FALSE(rig.methods->ReadMSID(credential));
    EXPECT_TRUE(rig.tper().exchanges().empty());
}

TEST(ReadMsid, RefusedGetIsLoggedAndTheSessionStillEnds) {
    SecurityRig rig(Stack::Ata, {{"faults", {{{"method", "Get"}, {"status", 1}}}}});
    ASSERT_TRUE(rig.discover());
    dravo::testsupport::LogCapture log;
    security::Credential credential;
    EXPECT_FALSE(rig.methods->ReadMSID(credential));
    EXPECT_TRUE(log.hasMessageContaining("Failed to read table row(via GET).Response = NOT_AUTHORIZED, 0x01"));
    EXPECT_EQ(rig.context->lastMethodStatus, 0x01);
    EXPECT_FALSE(rig.tper().sessionOpen());
    EXPECT_TRUE(rig.tper().calls().back().endOfSession);
}

TEST(EndSession, OnlyAnEndOfSessionAnswerCloses) {
    for (bool closes : {true, false}) {
        SCOPED_TRACE(closes);
        json tcg = json::object();
        if (!closes) tcg["faults"] = {{{"method", "EndSession"}, {"answer", "notEndOfSession"}}};
        SecurityRig rig(Stack::Ata, tcg);
        ASSERT_TRUE(rig.discover());
        security::Session session;
        session.HostSessionID = 1;
        ASSERT_TRUE(rig.methods->StartSession(session, adminArguments()));
        dravo::testsupport::LogCapture log;
        EXPECT_EQ(rig.methods->EndSession(session), closes);
        EXPECT_EQ(log.hasMessageContaining("Successfully Ended Session"), closes);
        EXPECT_EQ(log.hasMessageContaining("Failed to end session"), !closes);
    }
}

TEST(Level0Features, LockingAndBlockSidStates) {
    const struct {
        const char* what;
        json tcg;
        bool locking;
        uint8_t sidState;
    } cases[] = {
        {"factory", json::object(), false, 0},
        {"locking enabled", {{"lockingEnabled", true}}, true, 0},
        {"owned", {{"sidPin", "OWNER"}}, false, 1},
        {"no Block SID", {{"blockSid", false}}, false, 255},
        // Only the TPer and SSC descriptors: no Locking descriptor to read.
        {"no Locking descriptor",
         {{"descriptors", {"0001100C110000000000000000000000", "0203101007FE0001000004000800000000000000"}}}, false,
         255},
        {"Locking descriptor of Length 0",
         {{"descriptors", {"00021000", "0203101007FE0001000004000800000000000000"}}}, false, 255},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SecurityRig rig(Stack::Ata, c.tcg);
        ASSERT_TRUE(rig.discover());
        const std::size_t stored = rig.context->level0Discovery.descriptors.size();
        EXPECT_EQ(rig.methods->IsLockingSPActivated(), c.locking);
        EXPECT_EQ(rig.methods->GetSIDValueState(), c.sidState);
        EXPECT_EQ(rig.context->level0Discovery.descriptors.size(), stored) << "the lookups add nothing";
    }
}

TEST(MethodFamilies, TypeNumbers) {
    auto context = std::make_shared<security::TCGContext>();
    EXPECT_EQ(security::Methods_TCG(nullptr, context).GetMethodsType(), 0u);
    EXPECT_EQ(security::Methods_Opal1(nullptr, context).GetMethodsType(), 1u);
    EXPECT_EQ(security::Methods_Opal2(nullptr, context).GetMethodsType(), 2u);
    EXPECT_EQ(security::Methods_Brivel(nullptr, context).GetMethodsType(), 3u);
    EXPECT_EQ(security::Methods_EnterpriseSSC(nullptr, context).GetMethodsType(), 4u);
    security::Methods_IEEE1667 ieee(nullptr, context);
    EXPECT_EQ(ieee.GetMethodsType(), 5u);
    for (const auto& buffer : ieee.buffers) {
        ASSERT_TRUE(buffer);
        EXPECT_EQ(buffer->name, "Undefined");
        EXPECT_EQ(buffer->length, 0u);
    }
}

}  // namespace methods_test_file
