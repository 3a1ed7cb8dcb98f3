// Which security subsystem class a Level 0 Discovery selects, how far its walk goes, and the
// maximum ComPacket size of the properties.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "dravo/core/Status.h"
#include "dravo/security/Level0Discovery.h"
#include "dravo/security/Properties.h"
#include "tests/support/LogCapture.h"

namespace level0_discovery_test_file {

using Bytes = std::vector<uint8_t>;
namespace security = dravo::security;

Bytes descriptor(uint16_t code, uint8_t length = 12, uint16_t comId = 0x07FE) {
    Bytes d(4 + length, 0);
    d[0] = static_cast<uint8_t>(code >> 8);
    d[1] = static_cast<uint8_t>(code);
    d[2] = 0x10;
    d[3] = length;
    if (length >= 2) {
        d[4] = static_cast<uint8_t>(comId >> 8);
        d[5] = static_cast<uint8_t>(comId);
    }
    return d;
}

// A response of `size` bytes (0: just big enough) with the descriptors after the header; the
// header's length of parameter data covers them unless `stated` says otherwise.
Bytes response(const std::vector<Bytes>& descriptors, std::size_t size = 0, int64_t stated = -1) {
    Bytes r(48, 0);
    for (const Bytes& d : descriptors) r.insert(r.end(), d.begin(), d.end());
    const uint32_t length = stated >= 0 ? static_cast<uint32_t>(stated) : static_cast<uint32_t>(r.size() - 4);
    for (int i = 0; i < 4; ++i) r[i] = static_cast<uint8_t>(length >> (24 - 8 * i));
    if (size != 0) r.resize(size, 0);
    return r;
}

uint16_t selectedCode(const security::Level0Discovery& d) {
    if (d.sscDescriptor.size() < 2) return 0;
    return static_cast<uint16_t>((*d.sscDescriptor.at(0) << 8) | *d.sscDescriptor.at(1));
}

TEST(Level0Discovery, SelectsTheSecuritySubsystemClass) {
    const struct {
        std::vector<uint16_t> codes;
        std::vector<uint32_t> types;
        uint16_t selected;
    } cases[] = {
        {{0x0001, 0x0002, 0x0203}, {2}, 0x0203},
        {{0x0200, 0x0203}, {2}, 0x0203},
        {{0x0203, 0x0200}, {2}, 0x0203},
        {{0x0100, 0x0203}, {4, 2}, 0x0100},
        {{0x0302, 0x0303}, {2, 2}, 0x0302},
        {{0x0200, 0xCAFE}, {1, 3}, 0x0200},
        {{0x0203, 0x0203}, {2, 2}, 0x0203},
        {{0xCAFE}, {3}, 0},
        {{}, {}, 0},
    };
    for (const auto& c : cases) {
        std::vector<Bytes> descriptors;
        for (uint16_t code : c.codes) descriptors.push_back(descriptor(code, 12, static_cast<uint16_t>(0x1000 + code)));
        const Bytes data = response(descriptors, 512);
        security::Level0Discovery discovery(static_cast<uint32_t>(data.size()));
        dravo::testsupport::LogCapture log;
        const bool found = discovery.Initialize(data.data());
        SCOPED_TRACE(c.codes.empty() ? 0 : c.codes.front());
        EXPECT_EQ(found, c.selected != 0);
        EXPECT_EQ(discovery.sscTypes, c.types);
        EXPECT_EQ(selectedCode(discovery), c.selected);
        if (c.selected != 0) {
            EXPECT_EQ(*discovery.sscDescriptor.at(5), static_cast<uint8_t>(c.selected));
        }
        EXPECT_EQ(log.hasMessageContaining("No SSC Found in Level 0 Discovery"), c.selected == 0);
        for (uint16_t code : c.codes) EXPECT_NE(discovery.FindDescriptor(code), nullptr);
    }
}

TEST(Level0Discovery, WalkEndsWhereADescriptorWouldPassTheData) {
    const struct {
        const char* what;
        Bytes data;
        std::vector<uint32_t> stored;
    } cases[] = {
        // The descriptors fill the data to its last byte: nothing behind them is read.
        {"filled to the end", response({descriptor(0x0001), descriptor(0x0203)}), {0x0001, 0x0203}},
        // The last Length points past the data: that descriptor is not kept.
        {"length past the data", [] {
             Bytes r = response({descriptor(0x0203), descriptor(0x0002)});
             r[48 + 16 + 3] = 200;
             return r;
         }(), {0x0203}},
        // The header states less than was read: descriptors past the stated data do not count.
        {"past the stated length", response({descriptor(0x0203), descriptor(0x0402)}, 512, 44 + 16), {0x0203}},
        // Only a header's worth of bytes is left: no descriptor is there.
        {"cut header", [] {
             Bytes r = response({descriptor(0x0203)});
             r.insert(r.end(), {0x00, 0x02});
             return r;
         }(), {0x0203}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        security::Level0Discovery discovery(static_cast<uint32_t>(c.data.size()));
        EXPECT_TRUE(discovery.Initialize(c.data.data()));
        std::vector<uint32_t> stored;
        for (const auto& [code, payload] : discovery.descriptors) stored.push_back(code);
        EXPECT_EQ(stored, c.stored);
    }
}

TEST(Level0Discovery, ResponseNoLongerThanItsHeaderThrows) {
    const Bytes data = response({}, 48);
    security::Level0Discovery discovery(48);
    EXPECT_THROW(discovery.Initialize(data.data()), dravo::core::Status);
}

TEST(Level0Discovery, CopiesShareTheResponse) {
    const Bytes data = response({descriptor(0x0203)}, 512);
    security::Level0Discovery original(512);
    ASSERT_TRUE(original.Initialize(data.data()));
    security::Level0Discovery copy = original;
    EXPECT_EQ(copy.data.data(), original.data.data());
    EXPECT_EQ(copy.sscDescriptor.data(), original.sscDescriptor.data());
    EXPECT_EQ(copy.sscTypes, original.sscTypes);
    EXPECT_EQ(copy.descriptors.size(), 1u);
}

TEST(Properties, MaxComPacketSizeFollowsTheTables) {
    security::Properties properties;
    EXPECT_EQ(properties.GetMaxComPacketSize(), 65536u);
    properties.SetDefaults();
    EXPECT_EQ(properties.GetMaxComPacketSize(), 2048u);
    EXPECT_EQ(properties.tperProperties.at("MaxPacketSize"), 2028u);
    EXPECT_EQ(properties.hostProperties.at("MaxIndTokenSize"), 1992u);
    properties.tperProperties.erase("MaxComPacketSize");
    dravo::testsupport::LogCapture log;
    EXPECT_EQ(properties.GetMaxComPacketSize(), 65536u);
    EXPECT_TRUE(log.hasMessageContaining("Size was 0, setting to a default size."));
}

}  // namespace level0_discovery_test_file
