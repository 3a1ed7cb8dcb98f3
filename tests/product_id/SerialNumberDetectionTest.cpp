// Product lines read from 18-character serial numbers.
#include <gtest/gtest.h>

#include <string>

#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/Device.h"
#include "dravo/features/product_identifiers/product_identifiers_orvikssd/ProductIdentifier_QuarnellSSD.h"
#include "tests/support/LogCapture.h"

namespace product_id_test {
namespace serial_number_detection_test_file {

namespace attributes = dravo::core::attributes;
using dravo::core::Device;

struct Case {
    const char* serial;
    const char* product;  // "" : not written
    bool lsi;
    bool family;          // ProductFamily replaced
    bool quarnell;
};

constexpr const char* kOldFamily = "OLD FAMILY";

TEST(SerialNumberDetection, ProductLines)
{
    //                    0123456789012345 67
    const Case cases[] = {
        {"00XA00000000480K01", "Volkett SLC", false, true, true},
        {"00XA00000000480B01", "Volkett", false, false, true},
        {"00XA00000000480T01", "Volkett SLC", false, true, true},
        {"00XB00000000240A01", "Enbrick", false, false, true},
        {"00XC00000000240A01", "Enbrick Refresh", false, true, true},
        {"00XH00000000800A01", "Lostravo", true, true, true},
        {"00XM00000000800A01", "Ferrowin", true, true, true},
        {"00XN00000000800A01", "", true, false, true},
        {"00XR00000000120A01", "Gorvaine", false, true, true},
        {"00XZ00000000120A01", "", false, false, false},
        {"00xc00000000240A01", "", false, false, false},
        {"00XC0000000024A01", "", false, false, false},
        {"00XC000000002400A01", "", false, false, false},
    };
    for (const Case& c : cases) {
        Device device;
        device.setAttributeString(attributes::SerialNumber(), c.serial);
        device.setAttributeString(attributes::ProductFamily(), kOldFamily);
        dravo::features::product_identifiers::quarnell_ssd::ProductIdentifier().detectSerialNumber(device);
        EXPECT_EQ(device.getAttributeString(attributes::Product()), c.product) << c.serial;
        EXPECT_EQ(device.hasAttribute(attributes::Product()), *c.product != '\0') << c.serial;
        EXPECT_EQ(device.hasAttribute(attributes::LSI()), c.lsi) << c.serial;
        EXPECT_EQ(device.getAttributeBoolean(attributes::LSI()), c.lsi) << c.serial;
        EXPECT_EQ(device.getAttributeString(attributes::ProductFamily()) != kOldFamily, c.family) << c.serial;
        EXPECT_EQ(device.hasAttribute(attributes::Quarnell()), c.quarnell) << c.serial;
        for (const auto& untouched : {attributes::OEM(), attributes::ProductProtocol(), attributes::FormFactor(),
                                      attributes::Capacity()})
            EXPECT_FALSE(device.hasAttribute(untouched)) << c.serial;
    }
}

TEST(SerialNumberDetection, InfoRecordsOnlyForEighteenCharacters)
{
    dravo::features::product_identifiers::quarnell_ssd::ProductIdentifier identifier;
    {
        dravo::testsupport::LogCapture log;
        Device device;
        device.setAttributeString(attributes::SerialNumber(), "00xc00000000240A01");
        identifier.detectSerialNumber(device);
        std::vector<std::string> info;
        for (const auto& record : log.records())
            if (record.severity == "info") info.push_back(record.message.substr(record.message.find(": ") + 2));
        EXPECT_EQ(info, (std::vector<std::string>{"Product ID = xc", "Capacity = 240", "Form Factor = A"}));
    }
    for (const char* serial : {"00XC0000000024A01", "00XC000000002400A01", ""}) {
        dravo::testsupport::LogCapture log;
        Device device;
        device.setAttributeString(attributes::SerialNumber(), serial);
        identifier.detectSerialNumber(device);
        EXPECT_FALSE(log.hasMessageContaining("Product ID = ")) << serial;
    }
}

// Serial-number detection runs only when nothing else named the drive, and the flags that
// follow it still look at the product as it was before.
TEST(SerialNumberDetection, ThroughIdentifyTheLaterStepsDoNotSeeItsProduct)
{
    dravo::testsupport::LogCapture log;
    Device device;
    device.setAttributeString(attributes::ModelNumber(), "KESTREL PLAIN");
    device.setAttributeString(attributes::SerialNumber(), "00XR00000000120A01");
    device.setAttributeString(attributes::Firmware(), "K1");
    device.getProductIdentifiers().push_back(
        std::make_shared<dravo::features::product_identifiers::quarnell_ssd::ProductIdentifier>());
    device.identify();
    EXPECT_EQ(device.getAttributeString(attributes::Product()), "Gorvaine");
    EXPECT_FALSE(device.getAttributeBoolean(attributes::QuarnellGen3SATA()));
    EXPECT_TRUE(log.hasMessageContaining("Product = "));
    EXPECT_FALSE(log.hasMessageContaining("Product = Gorvaine"));
}

}  // namespace serial_number_detection_test_file
}  // namespace product_id_test
