#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/Device.h"
#include "dravo/core/device/DeviceManager.h"
#include "tests/support/DiscoveryDoubles.h"
#include "tests/support/LogCapture.h"

namespace dravo::core {
namespace lookup_test_file {

using testsupport::LogCapture;
using testsupport::makeDevice;

const std::string DRIVE = "\\\\.\\PHYSICALDRIVE";
const std::string INSTANCE_ID = "SCSI\\DISK&VEN_NVME&PROD_X\\5&1234&0&000000";
const std::string INTERFACE_PATH =
    "\\\\?\\scsi#disk&ven_nvme&prod_x#5&1234&0&000000#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}";

// A machine as a scan leaves it: disks, CSMI members and one device nothing could identify.
class DeviceLookup : public ::testing::Test {
protected:
    void SetUp() override
    {
        add("disk0", {{attributes::SerialNumber(), "ABC123"}, {attributes::DevicePath(), DRIVE + "0"},
                      {attributes::PNPString(), INSTANCE_ID}},
            {"C", "_"});
        add("disk1", {{attributes::SerialNumber(), "TRAIL  "}, {attributes::DevicePath(), DRIVE + "1"}}, {"D"});
        // Its serial number is the path of disk1.
        add("disk2", {{attributes::SerialNumber(), DRIVE + "1"}, {attributes::DevicePath(), DRIVE + "2"}}, {});
        // Port and address of csmi, but no CSMI mark: an ordinary disk.
        addCsmi("unmarked", false, 2, {0x50, 0x00, 0xC5, 0x00, 0x12, 0x34, 0x56, 0x78});
        addCsmi("csmi", true, 2, {0x50, 0x00, 0xC5, 0x00, 0x12, 0x34, 0x56, 0x78});
        addCsmi("csmiOnes", true, 2, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
        // An address of 7 bytes never matches.
        addCsmi("csmiShort", true, 3, {0x50, 0x00, 0xC5, 0x00, 0x12, 0x34, 0x56});
        // Scanned but never numbered or identified: empty of every key attribute.
        auto blank = std::make_shared<Device>();
        blank->getPartitions().push_back(AttributeCollection());
        blank->setAttributeBoolean(attributes::CSMI(), true);
        byName["blank"] = blank;
        manager.devices.push_back(blank);
    }

    void add(const std::string& name, std::initializer_list<std::pair<Attribute, std::string>> strings,
             const std::vector<std::string>& letters)
    {
        auto device = makeDevice(strings);
        for (const auto& letter : letters) {
            AttributeCollection partition;
            partition.setString(attributes::Path(), letter);
            device->getPartitions().push_back(partition);
        }
        number(name, device);
    }

    void addCsmi(const std::string& name, bool csmi, std::uint32_t port, const std::vector<std::uint8_t>& address)
    {
        auto device = std::make_shared<Device>();
        device->setAttributeBoolean(attributes::CSMI(), csmi);
        device->setAttributeUInt32(attributes::SCSIPortNumber(), port);
        device->getAttributes().add(Attribute(attributes::SASAddress(), address.data(), static_cast<std::uint32_t>(address.size())));
        number(name, device);
    }

    void number(const std::string& name, const std::shared_ptr<Device>& device)
    {
        device->setAttributeUInt32(attributes::Index(), static_cast<std::uint32_t>(manager.devices.size()));
        byName[name] = device;
        manager.devices.push_back(device);
    }

    std::string nameOf(const std::shared_ptr<Device>& device) const
    {
        if (!device) {
            return "none";
        }
        for (const auto& [name, known] : byName) {
            if (known == device) {
                return name;
            }
        }
        return "a device not in the fixture";
    }

    DeviceManager manager;
    std::map<std::string, std::shared_ptr<Device>> byName;
};

struct SelectorCase {
    const char* kind;
    std::string text;
    const char* expected;
};

TEST_F(DeviceLookup, GetDeviceResolvesEachKindOfSelector)
{
    const std::vector<SelectorCase> cases = {
        // Kinds compare exactly.
        {"Index", "0", "disk0"},
        {"Index", "4", "csmi"},
        {"index", "0", "none"},
        {"Unknown", "0", "none"},
        {"BootDrive", "0", "none"},
        // Index texts: decimal digits only, within 32 bits; a wrapped number must not land on 0.
        {"Index", "", "none"},
        {"Index", "1a", "none"},
        {"Index", " 1", "none"},
        {"Index", "-1", "none"},
        {"Index", "00002", "disk2"},
        {"Index", "2147483648", "none"},
        {"Index", "4294967296", "none"},
        {"Index", "99999999999999999999999", "none"},
        {"Index", "9", "none"},
        // Serial numbers ignore case, trim nothing.
        {"SerialNumber", "abc123", "disk0"},
        {"SerialNumber", "TRAIL", "none"},
        {"SerialNumber", "trail  ", "disk1"},
        {"SerialNumber", "", "none"},
        // Paths ignore case.
        {"Path", "\\\\.\\physicaldrive1", "disk1"},
        {"Path", "", "none"},
        // Generic: the serial number first, then the path; both ignoring case.
        {"Generic", "\\\\.\\physicaldrive1", "disk2"},
        {"Generic", DRIVE + "0", "disk0"},
        {"Generic", "Abc123", "disk0"},
        {"Generic", "", "none"},
        // Drive letters are exact.
        {"DriveLetter", "C", "disk0"},
        {"DriveLetter", "D", "disk1"},
        {"DriveLetter", "c", "none"},
        {"DriveLetter", "C:", "none"},
        {"DriveLetter", "", "none"},
        // Drive ids: an interface path is rewritten to the instance id, anything else upper-cased.
        {"DriveId", INTERFACE_PATH, "disk0"},
        {"DriveId", "scsi\\disk&ven_nvme&prod_x\\5&1234&0&000000", "disk0"},
        {"DriveId", "\\\\?\\", "none"},
        {"DriveId", "ABCD", "none"},
        {"DriveId", "\\\\?\\x{guid}", "none"},
        {"DriveId", "", "none"},
        // CSMI: "port,address", the address digits in the order of the SAS address bytes.
        {"CSMIIdentifiers", "2,5000C50012345678", "csmi"},
        {"CSMIIdentifiers", "2,5000c50012345678", "csmi"},
        {"CSMIIdentifiers", "3,5000C50012345678", "none"},
        {"CSMIIdentifiers", "3,5000C500123456", "none"},
        {"CSMIIdentifiers", "2,7856341200C50050", "none"},
        {"CSMIIdentifiers", "2,FFFFFFFFFFFFFFFF", "csmiOnes"},
        {"CSMIIdentifiers", "2,XYZ", "none"},
        {"CSMIIdentifiers", "2,0x5000C50012345678", "none"},
        {"CSMIIdentifiers", "2,1FFFFFFFFFFFFFFFF", "none"},
        {"CSMIIdentifiers", "4294967298,5000C50012345678", "none"},
        {"CSMIIdentifiers", "2,", "none"},
        {"CSMIIdentifiers", ",5000C50012345678", "none"},
        {"CSMIIdentifiers", "2", "none"},
        {"CSMIIdentifiers", "2,5000C50012345678,1", "none"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(std::string(testCase.kind) + " \"" + testCase.text + "\"");
        const Attribute selector(Attribute(testCase.kind, testCase.kind, "string"), testCase.text);
        EXPECT_EQ(nameOf(manager.GetDevice(selector)), testCase.expected);
    }
}

TEST_F(DeviceLookup, ACsmiTextThatDoesNotSplitInTwoIsLogged)
{
    for (const std::string text : {"2", "2,5000C50012345678,1", "2,"}) {
        SCOPED_TRACE(text);
        LogCapture log;
        EXPECT_EQ(manager.GetDevice(Attribute(Attribute("CSMIIdentifiers", "", "string"), text)), nullptr);
        EXPECT_TRUE(log.hasMessageContaining("Failed to split passed in CSMI string into the two recognized identifiers"));
    }
    LogCapture log;
    EXPECT_EQ(nameOf(manager.GetDevice(Attribute(Attribute("CSMIIdentifiers", "", "string"), "2,5000C50012345678"))), "csmi");
    EXPECT_FALSE(log.hasMessageContaining("Failed to split"));
}

TEST_F(DeviceLookup, DirectLookupsNeverMatchADeviceWithoutTheKey)
{
    // The blank device reads Index as -1 and every text as "".
    EXPECT_EQ(manager.findDeviceByIndex(-1), nullptr);
    EXPECT_EQ(manager.findDeviceBySerialNumber(""), nullptr);
    EXPECT_EQ(manager.findDeviceByPath(""), nullptr);
    EXPECT_EQ(manager.findDeviceByDriveId(""), nullptr);
    EXPECT_EQ(manager.findDeviceByDriveLetter(""), nullptr);
    // A CSMI device without port or address, looked up with the values absence would read as.
    EXPECT_EQ(manager.findDeviceByCSMIIdentifiers(-1, 0), nullptr);
    EXPECT_EQ(nameOf(manager.findDeviceByCSMIIdentifiers(2, 0x7856341200C50050ull)), "csmi");
}

TEST_F(DeviceLookup, RemoveDeviceTakesOutThatObjectAndRenumbers)
{
    const auto count = manager.devices.size();
    // A copy has equal attributes but is another object.
    const auto copy = std::make_shared<Device>(*byName["disk1"]);
    manager.devices[0]->setAttributeUInt32(attributes::Index(), 40);
    EXPECT_FALSE(manager.removeDevice(copy));
    EXPECT_FALSE(manager.removeDevice(nullptr));
    ASSERT_EQ(manager.devices.size(), count);
    EXPECT_EQ(manager.devices[0]->getAttributeInt32(attributes::Index()), 0) << "renumbered even when absent";

    EXPECT_TRUE(manager.removeDevice(byName["disk1"]));
    ASSERT_EQ(manager.devices.size(), count - 1);
    EXPECT_EQ(manager.devices[1], byName["disk2"]);
    for (std::size_t i = 0; i < manager.devices.size(); ++i) {
        EXPECT_EQ(manager.devices[i]->getAttributeInt32(attributes::Index()), static_cast<std::int32_t>(i));
    }
    EXPECT_EQ(nameOf(manager.findDeviceByIndex(1)), "disk2");
    EXPECT_FALSE(manager.removeDevice(byName["disk1"])) << "already gone";

    while (!manager.devices.empty()) {
        EXPECT_TRUE(manager.removeDevice(manager.devices.back()));
    }
    EXPECT_FALSE(manager.removeDevice(byName["disk0"]));
}

}  // namespace lookup_test_file
}  // namespace dravo::core
