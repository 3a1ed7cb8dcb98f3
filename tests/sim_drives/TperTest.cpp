// The simulated TPer on its own, fed and read at the TCG Core and SSC offsets with bytes written
// out by hand: Level 0 Discovery, the supported-protocol list, a StartSession and its
// SyncSession, an answer too long for the allocation, and refusals.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/sim/drives/Wire.h"
#include "platform/sim/tcg/Tper.h"

namespace tper_test_file {

using Bytes = std::vector<uint8_t>;
using sim::drives::getBe;
using sim::tcg::Tper;
using sim::tcg::TperAnswer;
using sim::tcg::TperSettings;

// A ComPacket on ComID 07FEh with session numbers and the payload, padded to a block.
Bytes comPacket(const Bytes& payload, uint32_t tsn = 0, uint32_t hsn = 0) {
    Bytes b(512, 0);
    auto put = [&](std::size_t at, uint64_t v, std::size_t w) { sim::drives::putBe(b, at, v, w); };
    put(4, 0x07FE, 2);
    put(16, 36 + (payload.size() + 3) / 4 * 4, 4);
    put(20, tsn, 4);
    put(24, hsn, 4);
    put(40, 12 + (payload.size() + 3) / 4 * 4, 4);
    put(52, payload.size(), 4);
    std::copy(payload.begin(), payload.end(), b.begin() + 56);
    return b;
}

// StartSession of the Admin SP, host session 1, Write 1.
const Bytes kStartSession{0xF8, 0xA8, 0, 0, 0, 0, 0, 0, 0x00, 0xFF, 0xA8, 0, 0, 0, 0, 0, 0, 0xFF, 0x02, 0xF0, 0x01,
                          0xA8, 0, 0, 0x02, 0x05, 0, 0, 0, 0x01, 0x01, 0xF1, 0xF9, 0xF0, 0x00, 0x00, 0x00, 0xF1};

TEST(Tper, Level0DiscoveryAtTheStandardsOffsets) {
    TperSettings s;
    s.sidPin = "OWNED";
    s.lockingEnabled = true;
    s.brivel = true;
    Tper tper(s);
    Bytes d(1024, 0xEE);
    ASSERT_EQ(tper.securityIn(0x01, 0x0001, d), TperAnswer::Ok);
    // Header: length of the parameter data, revision 1; descriptors from byte 48.
    const std::size_t total = 48 + 16 + 16 + 20 + 16 + 16;
    EXPECT_EQ(getBe(d, 0, 4), total - 4);
    EXPECT_EQ(getBe(d, 4, 4), 1u);
    const struct {
        std::size_t at;
        uint16_t code;
        uint8_t length;
    } descriptors[] = {{48, 0x0001, 12}, {64, 0x0002, 12}, {80, 0x0203, 16}, {100, 0x0402, 12}, {116, 0xCAFE, 12}};
    for (const auto& e : descriptors) {
        EXPECT_EQ(getBe(d, e.at, 2), e.code);
        EXPECT_EQ(d[e.at + 2] >> 4, 1) << "version 1";
        EXPECT_EQ(d[e.at + 3], e.length);
    }
    EXPECT_EQ(d[64 + 4] & 0x03, 0x03) << "Locking supported and enabled";
    EXPECT_EQ(getBe(d, 80 + 4, 2), 0x07FEu) << "base ComID";
    EXPECT_EQ(getBe(d, 80 + 6, 2), 1u) << "number of ComIDs";
    EXPECT_EQ(d[80 + 13], 0xFF) << "C_PIN_SID is not the MSID";
    EXPECT_EQ(d[100 + 4] & 0x01, 0x01) << "SID Value State";
    for (std::size_t i = total; i < d.size(); ++i) ASSERT_EQ(d[i], 0) << "zero-filled to the allocation, byte " << i;
}

TEST(Tper, SupportedProtocolList) {
    TperSettings s;
    s.ieee1667 = true;
    const Bytes list = Tper(s).supportedProtocols({0xEF});
    EXPECT_EQ(getBe(list, 6, 2), 5u);
    EXPECT_EQ(Bytes(list.begin() + 8, list.end()), (Bytes{0x00, 0x01, 0x02, 0xEE, 0xEF}));
}

TEST(Tper, StartSessionIsAnsweredWithSyncSession) {
    Tper tper(TperSettings{});
    ASSERT_EQ(tper.securityOut(0x01, 0x07FE, comPacket(kStartSession)), TperAnswer::Ok);
    Bytes r(512, 0);
    ASSERT_EQ(tper.securityIn(0x01, 0x07FE, r), TperAnswer::Ok);
    EXPECT_EQ(getBe(r, 4, 2), 0x07FEu);
    EXPECT_EQ(getBe(r, 8, 4), 0u) << "nothing outstanding";
    const uint32_t subLength = static_cast<uint32_t>(getBe(r, 52, 4));
    EXPECT_EQ(getBe(r, 40, 4), 12 + (subLength + 3) / 4 * 4) << "the packet holds the padded sub-packet";
    EXPECT_EQ(getBe(r, 16, 4), 24 + getBe(r, 40, 4));
    // Call, SessionManager, SyncSession, StartList, HSN 1, TSN 82h 10h 01h, EndList, status list.
    const Bytes expected{0xF8, 0xA8, 0, 0, 0, 0, 0, 0, 0x00, 0xFF, 0xA8, 0, 0, 0, 0, 0, 0, 0xFF, 0x03, 0xF0,
                         0x01, 0x82, 0x10, 0x01, 0xF1, 0xF9, 0xF0, 0x00, 0x00, 0x00, 0xF1};
    EXPECT_EQ(Bytes(r.begin() + 56, r.begin() + 56 + subLength), expected);
    EXPECT_TRUE(tper.sessionOpen());

    // Nothing more is pending; a packet of no session is dropped.
    Bytes empty(512, 0xEE);
    tper.securityIn(0x01, 0x07FE, empty);
    EXPECT_EQ(getBe(empty, 8, 4), 0u);
    EXPECT_EQ(getBe(empty, 16, 4), 0u);
    tper.securityOut(0x01, 0x07FE, comPacket({0xFA}, 0x4444, 1));
    tper.securityIn(0x01, 0x07FE, empty);
    EXPECT_EQ(getBe(empty, 16, 4), 0u);
    EXPECT_TRUE(tper.sessionOpen());
    // End of Session in the session: FAh back with the session's numbers.
    tper.securityOut(0x01, 0x07FE, comPacket({0xFA}, 0x1001, 1));
    tper.securityIn(0x01, 0x07FE, r);
    EXPECT_EQ(getBe(r, 20, 4), 0x1001u);
    EXPECT_EQ(getBe(r, 24, 4), 1u);
    EXPECT_EQ(r[56], 0xFA);
    EXPECT_FALSE(tper.sessionOpen());
}

TEST(Tper, AnswerLongerThanTheAllocationAnnouncesItsSize) {
    TperSettings s;
    s.msid = std::string(600, 'M');
    Tper tper(s);
    tper.securityOut(0x01, 0x07FE, comPacket(kStartSession));
    Bytes r(512);
    tper.securityIn(0x01, 0x07FE, r);
    const Bytes get{0xF8, 0xA8, 0, 0, 0, 0x0B, 0, 0, 0x84, 0x02, 0xA8, 0, 0, 0, 0x06, 0, 0, 0, 0x16, 0xF0,
                    0xF0, 0xF2, 0x03, 0x03, 0xF3, 0xF2, 0x04, 0x03, 0xF3, 0xF1, 0xF1, 0xF9, 0xF0, 0x00, 0x00, 0x00, 0xF1};
    tper.securityOut(0x01, 0x07FE, comPacket(get, 0x1001, 1));
    tper.securityIn(0x01, 0x07FE, r);
    EXPECT_EQ(getBe(r, 16, 4), 0u) << "Length 0";
    const uint64_t outstanding = getBe(r, 8, 4);
    EXPECT_GT(outstanding, 600u);
    Bytes whole(1024);
    tper.securityIn(0x01, 0x07FE, whole);
    EXPECT_EQ(getBe(whole, 16, 4) + 20, outstanding);
    // Result list: StartList StartList StartName 3, the PIN as a medium atom of 600 bytes.
    EXPECT_EQ(Bytes(whole.begin() + 56, whole.begin() + 62), (Bytes{0xF0, 0xF0, 0xF2, 0x03, 0xD2, 0x58}));
}

TEST(Tper, RefusesWhatItDoesNotOffer) {
    Tper tper(TperSettings{});
    Bytes b(512);
    EXPECT_EQ(tper.securityIn(0x05, 0x0000, b), TperAnswer::Refused);
    EXPECT_EQ(tper.securityIn(0x01, 0x0002, b), TperAnswer::Refused);
    EXPECT_EQ(tper.securityOut(0x01, 0x0001, b), TperAnswer::Refused);
    EXPECT_EQ(tper.securityOut(0x02, 0x07FE, b), TperAnswer::Refused);
}

}  // namespace tper_test_file
