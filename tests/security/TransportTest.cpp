// The security transport against simulated drives: which command carries IF-SEND and IF-RECV
// on each stack and with what fields, the block sizes of a request, the polling of an answer
// that is not ready, the follow-up read of outstanding data, and failures on either leg.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/security/MethodUids.h"
#include "dravo/security/SecurityAttributes.h"
#include "platform/sim/Sim.h"
#include "platform/sim/inbox/Inbox.h"
#include "platform/sim/nvme_miniport/NvmeMiniport.h"
#include "tests/security/SecurityRig.h"
#include "tests/support/LogCapture.h"

namespace transport_test_file {

using nlohmann::json;
using securitytest::SecurityRig;
using securitytest::Stack;
using Bytes = std::vector<uint8_t>;
namespace security = dravo::security;

constexpr DWORD kScsiPassThroughDirect = 0x4D014, kAtaPassThroughDirect = 0x4D030;

// An End of Session packet of the rig's session: 1 payload byte, ComPacket Length 37.
void buildEndOfSession(SecurityRig& rig, security::Session& session) {
    session.packet = rig.work.packet();
    security::BuildComPacket(*rig.methods, session, nullptr, nullptr);
    const uint8_t endOfSession = 0xFA;
    security::AppendToPayload(session.packet, &endOfSession, 1);
}

std::size_t receives(const sim::tcg::Tper& tper) {
    std::size_t n = 0;
    for (const auto& e : tper.exchanges()) n += e.in && e.specific != 0x0001 ? 1 : 0;
    return n;
}

std::vector<std::size_t> receiveLengths(const sim::tcg::Tper& tper) {
    std::vector<std::size_t> lengths;
    for (const auto& e : tper.exchanges())
        if (e.in && e.specific != 0x0001) lengths.push_back(e.length);
    return lengths;
}

TEST(SecurityTransport, EachStackCarriesIfSendInItsOwnCommand) {
    for (Stack stack : {Stack::Ata, Stack::Scsi, Stack::NvmeInbox, Stack::NvmeMiniport}) {
        SCOPED_TRACE(securitytest::stackName(stack));
        SecurityRig rig(stack);
        ASSERT_TRUE(rig.discover());
        rig.machine->clearJournal();
        rig.tper().forget();
        security::Session session;
        buildEndOfSession(rig, session);
        ASSERT_TRUE(rig.transport->TrustedSendSession(session));

        // As the drive's TPer got it: protocol 1 on the base ComID, one 512-byte block.
        ASSERT_EQ(rig.tper().exchanges().size(), 1u);
        const auto& sent = rig.tper().exchanges().front();
        EXPECT_FALSE(sent.in);
        EXPECT_EQ(sent.protocol, 0x01);
        EXPECT_EQ(sent.specific, 0x07FE);
        EXPECT_EQ(sent.length, 512u);
        ASSERT_EQ(rig.tper().calls().size(), 1u);
        EXPECT_TRUE(rig.tper().calls().front().endOfSession);
        EXPECT_EQ(rig.tper().calls().front().comId, 0x07FE);

        // As the driver got it.
        const Bytes scsiCdb{0xB5, 0x01, 0x07, 0xFE, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00};
        if (stack == Stack::Ata) {
            const auto commands = securitytest::trustedCommands(*rig.machine);
            ASSERT_EQ(commands.size(), 1u);
            const auto& c = commands.front();
            EXPECT_EQ(c.command, 0x5E);
            EXPECT_EQ(c.features, 0x01);
            EXPECT_EQ(c.count, 0x01);
            EXPECT_EQ(c.lbaLow, 0x00);
            EXPECT_EQ(c.lbaMid, 0xFE);
            EXPECT_EQ(c.lbaHigh, 0x07);
            EXPECT_EQ(c.transferLength, 512u);
        } else if (stack == Stack::NvmeMiniport) {
            std::vector<sim::nvme_miniport::Request> sends;
            for (const auto& r : sim::nvme_miniport::requests(*rig.machine))
                if (r.command.size() == 64 && r.command[0] == 0x81) sends.push_back(r);
            ASSERT_EQ(sends.size(), 1u);
            EXPECT_EQ(sim::drives::getLe(sends[0].command, 40, 4), 0x0107FE00u);
            EXPECT_EQ(sim::drives::getLe(sends[0].command, 44, 4), 512u);
        } else {
            // The inbox NVMe driver takes the disk's SCSI pass-through and turns it into 81h.
            std::vector<Bytes> cdbs;
            for (const auto& r : sim::inbox::ioctls(*rig.machine, kScsiPassThroughDirect))
                cdbs.emplace_back(r.input.begin() + sim::inbox::sptd::Cdb, r.input.begin() + sim::inbox::sptd::Cdb + 12);
            ASSERT_EQ(cdbs.size(), 1u);
            EXPECT_EQ(cdbs.front(), scsiCdb);
        }
    }
}

TEST(SecurityTransport, RequestsAreZeroPaddedToWholeBlocks) {
    const struct {
        uint32_t payload;  // ComPacket Length = 36 + payload
        uint32_t sentLength;
        std::size_t bytes;
    } cases[] = {{9, 48, 512}, {456, 492, 512}, {457, 496, 1024}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.payload);
        SecurityRig rig(Stack::Ata);
        ASSERT_TRUE(rig.discover());
        rig.tper().forget();
        security::Session session;
        session.packet = rig.work.packet();
        security::BuildComPacket(*rig.methods, session, nullptr, nullptr);
        const Bytes payload(c.payload, 0xAB);
        security::AppendToPayload(session.packet, payload.data(), c.payload);
        ASSERT_TRUE(rig.transport->TrustedSendSession(session));
        const Bytes& sent = rig.tper().exchanges().back().sent;
        ASSERT_EQ(sent.size(), c.bytes);
        EXPECT_EQ(sim::drives::getBe(sent, 16, 4), c.sentLength);
        EXPECT_EQ(sim::drives::getBe(sent, 52, 4), c.payload);
        EXPECT_EQ(sent[56 + c.payload - 1], 0xAB);
        for (std::size_t i = 56 + c.payload; i < sent.size(); ++i) ASSERT_EQ(sent[i], 0) << i;
        EXPECT_EQ(securitytest::trustedCommands(*rig.machine).back().count, c.bytes / 512);
    }
}

TEST(SecurityTransport, AtaPayloadIsWholeBlocksWhateverTheSectorSize) {
    for (uint32_t sectorSize : {0u, 512u, 4096u}) {
        SCOPED_TRACE(sectorSize);
        SecurityRig rig(Stack::Ata);
        ASSERT_TRUE(rig.discover());
        rig.device->setAttributeUInt32(dravo::core::attributes::SectorSize(), sectorSize);
        rig.tper().forget();
        security::Session session;
        buildEndOfSession(rig, session);
        ASSERT_TRUE(rig.transport->TrustedSendSession(session));
        EXPECT_EQ(rig.tper().exchanges().back().sent.size(), 512u);
        EXPECT_EQ(rig.tper().exchanges().back().sent[56], 0xFA);
    }
}

TEST(SecurityTransport, DriveWithoutATcgCommandSetGetsNothing) {
    SecurityRig rig(Stack::Ata);
    dravo::core::Device bare;
    security::TCGInterface transport(&bare, rig.context, 1, 0, 0);
    uint8_t buffer[512] = {};
    EXPECT_EQ(transport.SecurityReceive(buffer, 1, 1, 1), 35);
    EXPECT_EQ(transport.LastCommandStatus().message, "Device does not support this command set.");
    security::Session session;
    buildEndOfSession(rig, session);
    dravo::testsupport::LogCapture log;
    EXPECT_FALSE(transport.TrustedCommand(session));
    EXPECT_TRUE(log.hasMessageContaining(
        "OS error executing IFSEND command, OSError = Device does not support this command set."));
    EXPECT_EQ(bare.getCommandHistory().size(), 0u);
}

TEST(SecurityTransport, WindowsErrorOnIfSendEndsTheExchange) {
    // Find how many pass-through requests discovery and Level 0 take, then fail the next one.
    std::size_t before = 0;
    {
        SecurityRig probe(Stack::Ata);
        ASSERT_TRUE(probe.discover());
        before = sim::inbox::ioctls(*probe.machine, kAtaPassThroughDirect).size();
    }
    json doc = securitytest::tcgMachine(Stack::Ata, securitytest::tcgDrive(Stack::Ata));
    doc["faults"] = {{{"operation", "ioctl"}, {"ioctl", kAtaPassThroughDirect}, {"error", 31}, {"after", before},
                      {"times", 1}}};
    SecurityRig rig(doc);
    ASSERT_TRUE(rig.discover());
    rig.tper().forget();
    security::Session session;
    buildEndOfSession(rig, session);
    dravo::testsupport::LogCapture log;
    EXPECT_FALSE(rig.transport->TrustedCommand(session));
    EXPECT_TRUE(log.hasMessageContaining(
        "OS error executing IFSEND command, OSError = A device attached to the system is not functioning."))
        << log.text();
    EXPECT_EQ(rig.transport->LastCommandStatus().category, 1);
    EXPECT_TRUE(rig.tper().exchanges().empty()) << "neither the send nor any receive reached the drive";
}

// A StartSession of the Admin SP as the methods send it; returns the transport's verdict.
bool startSession(SecurityRig& rig, security::Session& session);

TEST(SecurityTransport, WindowsErrorOnIfRecvFailsTheExchange) {
    std::size_t before = 0;
    {
        SecurityRig probe(Stack::Ata);
        ASSERT_TRUE(probe.discover());
        before = sim::inbox::ioctls(*probe.machine, kAtaPassThroughDirect).size();
    }
    // The IF-SEND of the StartSession passes, its IF-RECV fails.
    json doc = securitytest::tcgMachine(Stack::Ata, securitytest::tcgDrive(Stack::Ata));
    doc["faults"] = {{{"operation", "ioctl"}, {"ioctl", kAtaPassThroughDirect}, {"error", 31}, {"after", before + 1},
                      {"times", 1}}};
    SecurityRig rig(doc);
    ASSERT_TRUE(rig.discover());
    rig.tper().forget();
    security::Session session;
    dravo::testsupport::LogCapture log;
    EXPECT_FALSE(startSession(rig, session));
    EXPECT_TRUE(log.hasMessageContaining("TrustedReceiveSession Failed"));
    EXPECT_EQ(rig.transport->LastCommandStatus().category, 1);
    EXPECT_EQ(rig.transport->LastCommandStatus().code, 31);
    EXPECT_EQ(receives(rig.tper()), 0u) << "the failed IF-RECV never reached the drive, and none followed";
    EXPECT_EQ(session.TPerSessionID, 0u);
}

bool startSession(SecurityRig& rig, security::Session& session) {
    dravo::core::AttributeCollection arguments;
    arguments.add(dravo::core::Attribute(security::attributes::SecurityProvider(), security::uids::Admin, 8));
    const uint8_t write = 1;
    arguments.add(dravo::core::Attribute(security::attributes::Write(), &write, 1));
    session.HostSessionID = 1;
    return rig.methods->StartSession(session, arguments);
}

TEST(SecurityTransport, AnswerNotReadyIsPolledWithPauses) {
    SecurityRig rig(Stack::Ata, {{"faults", {{{"method", "StartSession"}, {"notReady", 3}}}}});
    ASSERT_TRUE(rig.discover());
    auto clock = std::make_shared<sim::ManualClock>();
    sim::setClock(clock);
    rig.tper().forget();
    security::Session session;
    const bool started = startSession(rig, session);
    sim::setClock(nullptr);
    EXPECT_TRUE(started);
    EXPECT_EQ(receives(rig.tper()), 4u);
    EXPECT_EQ(clock->slept(), 3u);
    EXPECT_EQ(session.TPerSessionID, rig.tper().sessionTsn());
}

TEST(SecurityTransport, AnswerNeverReadyGivesUpAtTheBound) {
    SecurityRig rig(Stack::Ata, {{"faults", {{{"method", "StartSession"}, {"notReady", -1}}}}});
    ASSERT_TRUE(rig.discover());
    auto clock = std::make_shared<sim::ManualClock>();
    sim::setClock(clock);
    rig.tper().forget();
    dravo::testsupport::LogCapture log(false);
    security::Session session;
    const bool started = startSession(rig, session);
    sim::setClock(nullptr);
    EXPECT_FALSE(started);
    EXPECT_EQ(receives(rig.tper()), security::TCGInterface::kMaxNotReadyPolls);
    EXPECT_EQ(clock->slept(), security::TCGInterface::kMaxNotReadyPolls - 1);
}

// The follow-up read of announced data: its size, and where it lands (a long MSID makes the
// Get answer span two blocks, so a read into the wrong place leaves the PIN unreadable).
TEST(SecurityTransport, OutstandingDataIsReadInTheBlocksItNeeds) {
    const std::string longPin(700, 'P');
    const struct {
        uint32_t outstanding, length;
        bool read;
        std::vector<std::size_t> lengths;
        const char* message;
    } cases[] = {
        {1000, 0, true, {512, 1024}, nullptr},
        {600, 100, true, {512, 1024}, nullptr},
        {70000, 0, false, {512}, "does not fit the receive buffer"},
        {0, 0, false, {512}, "Empty packet detected. Length: 0. OutstandingData: 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.outstanding);
        json fault = {{"method", "Get"}, {"outstanding", c.outstanding}, {"length", c.length}};
        if (c.outstanding == 0) fault = {{"method", "Get"}, {"answer", "allZeros"}};
        SecurityRig rig(Stack::Ata, {{"msid", longPin}, {"faults", {fault}}});
        ASSERT_TRUE(rig.discover());
        security::Session session;
        ASSERT_TRUE(startSession(rig, session));
        rig.tper().forget();
        dravo::testsupport::LogCapture log;
        EXPECT_EQ(rig.methods->ReadRowColumns(session), c.read);
        EXPECT_EQ(receiveLengths(rig.tper()), c.lengths);
        if (c.read) {
            uint32_t length = 0;
            const uint8_t* pin = security::FindByteSequence(session.packet, &length);
            ASSERT_NE(pin, nullptr);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(pin), length), longPin);
        } else {
            EXPECT_TRUE(log.hasMessageContaining(c.message)) << log.text();
            EXPECT_NE(rig.context->lastMethodStatus, 0x00);
        }
    }
}

TEST(SecurityTransport, TruncatedAnswerIsNeverSuccess) {
    // The drive sends 40 bytes of the StartSession answer (two Level 0 reads pass first).
    SecurityRig rig(Stack::Ata, json::object(),
                    {{"faults", {{{"opcode", 0x5C}, {"subcode", 1}, {"after", 2}, {"action", "short"}, {"bytes", 40}}}}});
    ASSERT_TRUE(rig.discover());
    security::Session session;
    EXPECT_FALSE(startSession(rig, session));
    EXPECT_EQ(rig.context->lastMethodStatus, 0x3F);
    EXPECT_EQ(session.TPerSessionID, 0u);
}

TEST(SecurityTransport, ReceiveBufferFollowsALargerTperPacketSize) {
    SecurityRig rig(Stack::Ata);
    ASSERT_TRUE(rig.discover());
    rig.context->properties.tperProperties["MaxComPacketSize"] = 131072;
    rig.context->properties.hostProperties["MaxComPacketSize"] = 131072;
    security::Session session;
    ASSERT_TRUE(startSession(rig, session));
    EXPECT_EQ(session.packet->info.MaxPayloadLength, 131072u - 56u);
}

}  // namespace transport_test_file

namespace transport_test_file {

TEST(SecurityTransport, UnknownProtocolIsRefusedByEveryCommandSet) {
    for (Stack stack : {Stack::Ata, Stack::Scsi, Stack::NvmeInbox, Stack::NvmeMiniport}) {
        SCOPED_TRACE(securitytest::stackName(stack));
        SecurityRig rig(stack);
        rig.tper().forget();
        uint8_t buffer[512] = {};
        EXPECT_NE(rig.transport->SecurityReceive(buffer, 0x05, 0x0000, 1), 0);
        const auto& status = rig.transport->LastCommandStatus();
        EXPECT_NE(status.category, 1) << "the drive refused it, not the driver: " << status.toString();
        ASSERT_EQ(rig.tper().exchanges().size(), 1u);
        EXPECT_EQ(rig.tper().exchanges().front().protocol, 0x05);

        uint8_t list[512] = {};
        EXPECT_EQ(rig.transport->SecurityReceive(list, 0x00, 0x0000, 1), 0);
        EXPECT_EQ(list[7], 3);
        EXPECT_EQ(list[9], 0x01);
        EXPECT_EQ(list[10], 0x02);
    }
}

}  // namespace transport_test_file
