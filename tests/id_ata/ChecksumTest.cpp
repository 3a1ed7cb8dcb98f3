// The integrity check of IDENTIFY DEVICE data that the ATA paths' test relies on.
#include <gtest/gtest.h>

#include "dravo/command_paths/common/ata/IdentifyChecksum.h"
#include "tests/id_ata/IdentifyData.h"
#include "tests/support/LogCapture.h"

namespace checksum_test_file {

using dravo::command_paths::support::ata::validateIdentifyChecksum;
using idata::IdentifyData;

// Data with some content, the indicator in byte 510 and the checksum byte that makes the 512
// bytes sum to zero, then shifted by `off`.
IdentifyData sealed(std::uint8_t indicator, int off = 0)
{
    IdentifyData id;
    id.model("Checksum Drive").serial("CS0001").word(0, 0x0040);
    id.bytes[510] = indicator;
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < 511; ++i) sum = static_cast<std::uint8_t>(sum + id.bytes[i]);
    id.bytes[511] = static_cast<std::uint8_t>(0x100 - sum + off);
    return id;
}

TEST(IdentifyChecksum, Table)
{
    IdentifyData zeros;
    IdentifyData unsignedData = sealed(0x00);
    unsignedData.bytes[511] = 0;
    IdentifyData zerosButLastByte;
    zerosButLastByte.bytes[511] = 0x01;  // indicator 0; the non-zero byte is the checksum byte
    struct Case {
        const char* what;
        dravo::core::Payload data;
        bool valid;
    };
    const Case cases[] = {
        {"no buffer", dravo::core::Payload(), false},
        {"511 bytes", IdentifyData(511).payload(), false},
        {"512 zero bytes", zeros.payload(), false},
        {"indicator A5h, correct checksum", sealed(0xA5).payload(), true},
        {"indicator A5h, checksum one too high", sealed(0xA5, +1).payload(), false},
        {"indicator A5h, checksum one too low", sealed(0xA5, -1).payload(), false},
        {"indicator 0 with data", unsignedData.payload(), true},
        {"indicator 0, only byte 511 set", zerosButLastByte.payload(), true},
        {"indicator 5Ah, any checksum byte", sealed(0x5A, +7).payload(), true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(validateIdentifyChecksum(c.data), c.valid) << c.what;
    }
}

TEST(IdentifyChecksum, LogsTheIndicatorAndNoTrace)
{
    dravo::testsupport::LogCapture log;
    validateIdentifyChecksum(sealed(0xA5).payload());
    validateIdentifyChecksum(sealed(0x5A).payload());
    validateIdentifyChecksum(IdentifyData(16).payload());
    EXPECT_TRUE(log.hasMessageContaining("Checksum signature matched expected...165"));
    EXPECT_TRUE(log.hasMessageContaining("Checksum signature was: 90"));
    EXPECT_TRUE(log.hasMessageContaining("Identify payload either empty or smaller than expected."));
    EXPECT_FALSE(log.hasMessageContaining("Entering"));
}

}  // namespace checksum_test_file
