// Over-provisioning and the capacity text from the addressable and the native maximum LBA.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/Device.h"
#include "dravo/features/product_identifiers/product_identifiers_orvikssd/ProductIdentifier_QuarnellSSD.h"
#include "tests/support/LogCapture.h"

namespace product_id_test {
namespace capacity_test_file {

namespace attributes = dravo::core::attributes;
using dravo::core::Device;
using dravo::features::product_identifiers::quarnell_ssd::updateCapacity;

// As a maximum LBA this is the value whose sector count, maximum + 1, wraps to 0.
constexpr std::uint64_t kAllOnes = std::numeric_limits<std::uint64_t>::max();

struct Case {
    const char* name;
    std::uint32_t sectorSize;
    std::uint64_t maximumLba;
    // Empty means that the attribute is not set on the device at all, which differs from a stored
    // 0.
    std::optional<std::uint64_t> nativeMaxLba;
    const char* percent;   // "" : not written
    const char* capacity;  // "" : not written
};

TEST(Capacity, PercentAndText)
{
    // Both sizes are maximum LBA + 1. For 799 and 999 that is 800 / 1000 = 80.00 percent, and 800
    // * 512 = 409,600 bytes, shown as 0.39 MB because the units are powers of 1024. A share above
    // 100 percent is not written, but the capacity still is. In the last row (2^62 + 1) * 4096
    // exceeds 64 bits and must still print exactly.
    const Case cases[] = {
        {"all of it in use", 512, 976773167, 976773167, "100.00", "465.76 GB (500,107,862,016 bytes)"},
        {"four fifths", 512, 799, 999, "80.00", "0.39 MB (409,600 bytes)"},
        {"sector size 0 counts as 512", 0, 999, 999, "100.00", "0.49 MB (512,000 bytes)"},
        {"999 bytes", 999, 0, 0, "100.00", "0.00 MB (999 bytes)"},
        {"1,000 bytes", 1000, 0, 0, "100.00", "0.00 MB (1,000 bytes)"},
        {"more addressable than native", 512, 1999, 999, "", "0.98 MB (1,024,000 bytes)"},
        {"no native maximum", 512, 999, std::nullopt, "", "0.49 MB (512,000 bytes)"},
        {"native all ones wraps to no percentage", 512, 999, kAllOnes, "", "0.49 MB (512,000 bytes)"},
        {"addressable all ones", 512, kAllOnes, 999, "", ""},
        {"beyond 2^64 bytes", 4096, 1ull << 62, kAllOnes - 1, "25.00",
         "16777216.00 PB (18,889,465,931,478,580,858,880 bytes)"},
    };
    for (const Case& c : cases) {
        Device device;
        device.setAttributeUInt32(attributes::SectorDataSize(), c.sectorSize);
        device.setAttributeUInt64(attributes::MaximumLBA(), c.maximumLba);
        if (c.nativeMaxLba) device.setAttributeUInt64(attributes::NativeMaxLBA(), *c.nativeMaxLba);
        // Without a path the native maximum cannot be read: the failure comes back, and what
        // the device held is used.
        EXPECT_FALSE(updateCapacity(device) == dravo::core::statuses::success()) << c.name;
        // The default of 512 is stored back on the device, not just used in the calculation.
        EXPECT_EQ(device.getAttributeUInt32(attributes::SectorDataSize()), c.sectorSize ? c.sectorSize : 512u)
            << c.name;
        EXPECT_EQ(device.getAttributeString(attributes::CurrentPercent()), c.percent) << c.name;
        EXPECT_EQ(device.getAttributeString(attributes::PercentOverProvisioned()), c.percent) << c.name;
        // The string getter gives an empty text for a missing attribute, so only this check proves
        // that nothing was written.
        EXPECT_EQ(device.hasAttribute(attributes::CurrentPercent()), *c.percent != '\0') << c.name;
        EXPECT_EQ(device.getAttributeString(attributes::Capacity()), c.capacity) << c.name;
        EXPECT_EQ(device.hasAttribute(attributes::Capacity()), *c.capacity != '\0') << c.name;
    }
}

TEST(Capacity, RecordsAndAPercentageAboveAHundredKeepsTheOldOne)
{
    // The capture has to exist before updateCapacity runs, or its messages are missed.
    dravo::testsupport::LogCapture log;
    Device device;
    // No sector size is set here, so the 1,024,000 bytes expected below are 2000 sectors of the
    // default 512.
    device.setAttributeUInt64(attributes::MaximumLBA(), 1999);
    device.setAttributeUInt64(attributes::NativeMaxLBA(), 999);
    // An earlier percentage that must survive: 2000 / 1000 gives 200.00, which is logged as an
    // error and not stored.
    device.setAttributeString(attributes::CurrentPercent(), "90.00");
    updateCapacity(device);
    EXPECT_EQ(device.getAttributeString(attributes::CurrentPercent()), "90.00");
    EXPECT_FALSE(device.hasAttribute(attributes::PercentOverProvisioned()));
    EXPECT_TRUE(log.hasMessageContaining("lbaSize ..  2000"));
    EXPECT_TRUE(log.hasMessageContaining("nativeMaxSize ..  1000"));
    EXPECT_TRUE(log.hasMessageContaining(
        "Error CurrentPercent = 200.00;\nError lbaSize = 2000;\nError nativeMaxSize = 1000"));
    EXPECT_TRUE(log.hasMessageContaining("capacityS : 0.98 MB (1,024,000 bytes)"));

    // Without this, the first device's capacityS message would fail the check that the second
    // device logs none.
    log.clear();
    Device allOnes;
    allOnes.setAttributeUInt64(attributes::MaximumLBA(), kAllOnes);
    updateCapacity(allOnes);
    // All ones plus 1 wraps to 0, and with no sectors there is no capacity text.
    EXPECT_TRUE(log.hasMessageContaining("lbaSize ..  0"));
    // No native maximum was set, so it counts as 0 and the size becomes 1.
    EXPECT_TRUE(log.hasMessageContaining("nativeMaxSize ..  1"));
    EXPECT_FALSE(log.hasMessageContaining("capacityS"));
}

}  // namespace capacity_test_file
}  // namespace product_id_test
