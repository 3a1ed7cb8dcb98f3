// The maker's product identifier inside Device::identify: simulated drives through discovery
// or their NVMe paths, and in-process devices for what no simulated drive can show.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "dravo/core/Strings.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/Device.h"
#include "dravo/features/product_identifiers/product_identifiers_orvikssd/ProductIdentifier_QuarnellSSD.h"
#include "dravo/features/product_identifiers/product_identifiers_orvikssd/ProductVocabulary.h"
#include "tests/product_id/ProductRig.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SimMachine.h"

namespace product_id_test {
namespace pipeline_test_file {

namespace attributes = dravo::core::attributes;
namespace vocabulary = dravo::features::product_identifiers;
using dravo::core::Attribute;
using dravo::core::Device;
using nlohmann::json;
using Expected = std::vector<std::pair<Attribute, std::string>>;

// A text of its own, because an attribute may be present and empty: the SMI drive below expects
// its error string to be "", not absent.
constexpr const char* kAbsent = "<absent>";

// The attribute as text: booleans "true"/"false", numbers in decimal, kAbsent when missing.
std::string valueOf(const Device& device, const Attribute& descriptor)
{
    // Checked first, so that a getter's default value for a missing attribute cannot pass for a
    // stored one.
    if (!device.hasAttribute(descriptor)) return kAbsent;
    const Attribute stored = device.getAttribute(descriptor);
    const std::string type = descriptor.getType();
    if (type == "boolean") return device.getAttributeBoolean(descriptor) ? "true" : "false";
    if (type == "string") return device.getAttributeString(descriptor);
    // A one-byte value is taken from its raw byte. std::to_string promotes it to int, so 0x31
    // comes out as 49 and not as the character 1.
    if (stored.getSize() == 1) return std::to_string(stored.getValue().data()[0]);
    return std::to_string(device.getAttributeUInt64(descriptor));
}

void expectAll(const Device& device, const Expected& expected, const std::string& name)
{
    // EXPECT keeps going after a mismatch, so one run shows each wrong attribute of the device
    // with its name.
    for (const auto& [descriptor, value] : expected)
        EXPECT_EQ(valueOf(device, descriptor), value) << name << ": " << descriptor.getName();
}

// These flags must be present and false. An identify that leaves them out fails the check, because
// a missing one reads as kAbsent.
const Expected kNoFlags = {{attributes::SMI(), "false"},
                           {attributes::QuarnellGen3SATA(), "false"},
                           {attributes::QuarnellNVMe(), "false"},
                           {attributes::IsDualPort(), "false"}};

// base with more's values, which replace base's for the same attribute.
Expected with(Expected base, const Expected& more)
{
    // Entries match by attribute name. A match keeps its place and gets the new value, and others
    // are appended, so a case can turn a single flag of kNoFlags to true without listing it twice.
    for (const auto& entry : more) {
        auto same = std::find_if(base.begin(), base.end(),
                                 [&](const auto& b) { return b.first.getName() == entry.first.getName(); });
        if (same != base.end()) same->second = entry.second; else base.push_back(entry);
    }
    return base;
}

// Vendor area of Identify Controller (bytes 3072-4095) with every field the identifier reads.
std::vector<std::uint8_t> vendorArea(std::uint8_t granularity, std::uint16_t word928 = 0x0020)
{
    // Offsets here are relative to the area, so index 0 is byte 3072 of Identify Controller. Bytes
    // that are not set stay 0.
    std::vector<std::uint8_t> area(1024, 0);
    // The control characters and blanks around the text must be stripped, leaving NO ERROR. The
    // bootloader text below is wrapped in a blank and a tab for the same purpose.
    const std::string error = "\x01NO ERROR\x7f  ";
    std::copy(error.begin(), error.end(), area.begin() + 5);
    // Link speed and width get different values, so that a swap of the two would show.
    area[24] = 4;
    area[25] = 8;
    const std::string boot = " BL0305\t";
    std::copy(boot.begin(), boot.end(), area.begin() + 28);
    area[112] = 0x03;
    // Granularity in units of 2^30 bytes: 4 is expected to give 4294967296. A 0 counts as one
    // unit, 1073741824.
    area[113] = granularity;
    // Fills bytes 864 to 869 with 0x31 to 0x36, which read back as 49 to 54. Six distinct values
    // tie each of the three speed and width pairs to its own byte.
    for (int i = 0; i < 6; ++i) area[864 + i] = static_cast<std::uint8_t>(0x31 + i);
    // Stored low byte first, as NVMe does. The eDrive flag is bit 5: 0x0020 has only that bit set,
    // and 0xFFDF has every bit except that one.
    area[928] = static_cast<std::uint8_t>(word928 & 0xFF);
    area[929] = static_cast<std::uint8_t>(word928 >> 8);
    return area;
}

// The nvme flag picks both the kind of machine and the way the device is obtained. The expected
// list is partial, so attributes it does not name go unchecked.
struct SimCase {
    const char* name;
    bool nvme;
    json drive;
    Expected expected;
};

TEST(ProductPipeline, SimulatedDrives)
{
    // On the namespace path the native maximum comes from the total capacity: 512000 / 512 = 1000
    // sectors, so the last LBA is 999. Without a total there is neither a native maximum nor a
    // percentage, yet the capacity text is still written. The two rows for SSDMD1080GA differ only
    // in the granularity byte, and the two for SSDQD1080GA only in the word with the eDrive bit.
    const SimCase cases[] = {
        {"a rule names the ATA drive", false, {{"model", "orvik ssdgv1080ga"}},
         with(kNoFlags, {{attributes::Quarnell(), "true"},
                         {attributes::Product(), "Gorvaine"},
                         {attributes::ProductFamily(), "ORVIK SSD Gorva GV5 Series"},
                         {attributes::OEM(), "TULVESK"},
                         {attributes::ProductProtocol(), "ATA"},
                         {attributes::QuarnellGen3SATA(), "true"},
                         {attributes::NativeMaxLBA(), "976773167"},
                         {attributes::CurrentPercent(), "100.00"},
                         {attributes::PercentOverProvisioned(), "100.00"},
                         {attributes::Capacity(), "465.76 GB (500,107,862,016 bytes)"}})},
        // This product resizes through namespaces: the native maximum follows the total capacity.
        {"the namespace path", true,
         {{"model", "ORVIK SSDTV1080GA"}, {"nvme", {{"oacs", "0x000E"}, {"totalCapacityBytes", 512000}}}},
         {{attributes::Product(), "Tovrin Plus DP"}, {attributes::NativeMaxLBA(), "999"}}},
        {"the namespace path without a total capacity", true, {{"model", "ORVIK SSDTV1080GA"}},
         {{attributes::Product(), "Tovrin Plus DP"}, {attributes::NativeMaxLBA(), kAbsent},
          {attributes::CurrentPercent(), kAbsent}, {attributes::Capacity(), "2.00 GB (2,147,483,648 bytes)"}}},
        {"a foreign model with the brand word", false, {{"model", "Everyday orvik SATA 256GB"}},
         with(kNoFlags, {{attributes::Quarnell(), "true"},
                         {attributes::ProductFamily(), "Orvik SSD"},
                         {attributes::Product(), kAbsent},
                         {attributes::ProductProtocol(), kAbsent}})},
        {"another maker's drive", false, {{"model", "KESTREL K2 SSD 240GB"}, {"serial", "K2X000000005"}},
         with(kNoFlags, {{attributes::Quarnell(), kAbsent},
                         {attributes::Product(), kAbsent},
                         {attributes::ProductFamily(), kAbsent},
                         {attributes::TelemetryLogSupported(), kAbsent}})},
        // The serial number comes from the storage descriptor alone: it would name the XB line,
        // but the detections stay out of drives that could not report it themselves.
        {"the identity fallback fills the serial", false,
         {{"model", "KESTREL K2 SSD 240GB"}, {"serial", ""}, {"storage", {{"serial", "K2XB0000000000A001"}}}},
         with(kNoFlags, {{attributes::SerialNumber(), "K2XB0000000000A001"},
                         {attributes::Product(), kAbsent},
                         {attributes::Quarnell(), kAbsent}})},
        {"an NVMe-list drive with granularity 4", true,
         {{"model", "ORVIK SSDMD1080GA"}, {"nvme", {{"vendorIdentify", hex(vendorArea(4))}}}},
         {{attributes::Product(), "MordaneRefresh DP"},
          {attributes::ProductProtocol(), "NVME"},
          {attributes::QuarnellNVMe(), "true"},
          {attributes::SMI(), "false"},
          {attributes::SMARTEnabled(), "true"},
          {attributes::ErrorString(), "NO ERROR"},
          {attributes::Bootloader(), "BL0305"},
          {attributes::PCILinkGenSpeed(), "4"},
          {attributes::PCILinkWidth(), "8"},
          {attributes::DynamicNamespaceSupported(), "true"},
          {attributes::DynamicNamespaceGranularity(), "4294967296"},
          {attributes::IsDualPort(), "true"},
          {attributes::PCILinkGenSpeedThis(), "49"},
          {attributes::PCILinkWidthThis(), "50"},
          {attributes::PCILinkGenSpeedOther(), "51"},
          {attributes::PCILinkWidthOther(), "52"},
          {attributes::PCILinkGenSpeedBackground(), "53"},
          {attributes::PCILinkWidthBackground(), "54"},
          {attributes::EDriveSupported(), kAbsent},
          {attributes::DeviceStatus(), "NO ERROR"}}},
        {"an NVMe-list drive with granularity 0", true,
         {{"model", "ORVIK SSDMD1080GA"}, {"nvme", {{"vendorIdentify", hex(vendorArea(0))}}}},
         {{attributes::DynamicNamespaceGranularity(), "1073741824"}, {attributes::IsDualPort(), "true"}}},
        // An SMI drive of NVMe 1.3 reports no error text and its eDrive bit.
        {"an SMI NVMe drive", true,
         {{"model", "ORVIK SSDQD1080GA"}, {"nvme", {{"vendorIdentify", hex(vendorArea(0, 0x0020))}}}},
         {{attributes::Product(), "Quadrell760"},
          {attributes::SMI(), "true"},
          {attributes::QuarnellNVMe(), "false"},
          {attributes::SMARTEnabled(), "true"},
          {attributes::ErrorString(), ""},
          {attributes::EDriveSupported(), "true"},
          {attributes::Bootloader(), kAbsent},
          {attributes::ConfigID(), "Q7MC_128"},
          {attributes::FormFactor(), "M_2"}}},
        {"an SMI NVMe drive without eDrive", true,
         {{"model", "ORVIK SSDQD1080GA"}, {"nvme", {{"vendorIdentify", hex(vendorArea(0, 0xFFDF))}}}},
         {{attributes::EDriveSupported(), "false"}}},
        // The NVMe identifier marks the brand with the legacy flag; the new one replaces it.
        {"a foreign orvik NVMe drive gets the NVME protocol", true, {{"model", "Orvik Vantage NVMe 1TB"}},
         with(kNoFlags, {{attributes::Quarnell(), "true"},
                         {attributes::ProductFamily(), "Orvik SSD"},
                         {attributes::BusType(), "17"},
                         {attributes::ProductProtocol(), "NVME"},
                         {attributes::Orvik(), kAbsent},
                         {attributes::Capacity(), "2.00 GB (2,147,483,648 bytes)"}})},
    };
    for (const SimCase& c : cases) {
        // The machine must be installed before a device is opened or scanned, and it lives until
        // the end of the row, so no drive carries over into the next.
        testsupport::InstalledMachine machine(c.nvme ? nvmeMachine(c.drive) : ataMachine(c.drive));
        // An NVMe device is opened on its path and identified here. An ATA drive comes out of
        // discovery, and the test makes no identify call of its own for it.
        if (c.nvme) {
            auto device = nvmeDevice();
            device->identify();
            expectAll(*device, c.expected, c.name);
        } else {
            auto device = scanFirst();
            // An ASSERT, because the pointer is dereferenced next. If the scan finds nothing, the
            // remaining rows do not run.
            ASSERT_NE(device, nullptr) << c.name;
            expectAll(*device, c.expected, c.name);
        }
    }
}

// Devices built in process: what no simulated drive reports (a cut vendor area, products of
// later rules, RAID volumes).
Device bare(const std::string& model, const std::string& serial = "BARE0001", const std::string& firmware = "F1")
{
    // The device gets its identity strings directly and has no path, so what identify() concludes
    // rests on the attributes set here and by the caller.
    Device device;
    device.setAttributeString(attributes::ModelNumber(), model);
    device.setAttributeString(attributes::SerialNumber(), serial);
    device.setAttributeString(attributes::Firmware(), firmware);
    // The identifier has to be attached before identify() is called, because it runs as part of
    // that call.
    device.getProductIdentifiers().push_back(
        std::make_shared<vocabulary::quarnell_ssd::ProductIdentifier>());
    return device;
}

TEST(ProductPipeline, AVendorAreaOneByteShortIsNotRead)
{
    // This model is on the NVMe list, so the product and its flags are settled by the rule without
    // the vendor area.
    Device device = bare("ORVIK SSDMD1080GA");
    const auto area = vendorArea(4);
    // Passes 1023 of the 1024 bytes. The cut byte holds no field, but the whole area is ignored:
    // even the link speed at byte 24 stays absent. SMARTEnabled and IsDualPort are still set, so
    // they do not depend on the area.
    device.getAttributes().add(
        Attribute(attributes::VendorUniqueIdentifyPayload(), area.data(), 1023));
    device.identify();
    expectAll(device, {{attributes::QuarnellNVMe(), "true"},
                       {attributes::SMARTEnabled(), "true"},
                       {attributes::ErrorString(), kAbsent},
                       {attributes::Bootloader(), kAbsent},
                       {attributes::PCILinkGenSpeed(), kAbsent},
                       {attributes::DynamicNamespaceSupported(), kAbsent},
                       {attributes::DynamicNamespaceGranularity(), kAbsent},
                       {attributes::IsDualPort(), "true"},
                       {attributes::PCILinkGenSpeedThis(), kAbsent}},
              "1023 bytes");
}

TEST(ProductPipeline, FlagsOfProductsThatLaterRulesName)
{
    // The product is a pointer to the vocabulary's own string, so the test follows a change of its
    // text. The tcg number adds a third state, absent, to false and true.
    struct Case {
        const std::string* product;
        int tcg;  // -1 absent
        Expected expected;
    };
    // The first three rows show how the family text follows TCGSupported: unchanged when absent, "
    // No Opal" appended when false, " Opal Ready" when true. Remote secure erase is withheld only
    // in the row where TCG is false. The last two rows check flags that follow from the product
    // name alone.
    const Case cases[] = {
        {&vocabulary::products::PellworthE, -1,
         {{attributes::ProductFamily(), "ORVIK SSD Family"},
          {attributes::DigitalFenceSupported(), "true"},
          {attributes::RemoteSecureEraseSupported(), "true"},
          {attributes::SMI(), "true"}}},
        {&vocabulary::products::Coldivar, 0,
         {{attributes::ProductFamily(), "ORVIK SSD Family No Opal"},
          {attributes::DigitalFenceSupported(), "true"},
          {attributes::RemoteSecureEraseSupported(), kAbsent},
          {attributes::SMI(), "false"}}},
        {&vocabulary::products::Ristavel, 1,
         {{attributes::ProductFamily(), "ORVIK SSD Family Opal Ready"},
          {attributes::DigitalFenceSupported(), "true"},
          {attributes::RemoteSecureEraseSupported(), "true"}}},
        {&vocabulary::products::StravenyRefresh, -1,
         {{attributes::QuarnellGen3SATA(), "true"}, {attributes::TelemetryLogSupported(), "true"}}},
        {&vocabulary::products::Buvrane, -1,
         {{attributes::QuarnellNVMe(), "true"}, {attributes::IsDualPort(), "true"}, {attributes::SMI(), "false"}}},
    };
    for (const Case& c : cases) {
        // The model has no brand word and matches no rule, so the product, family and brand flag
        // preset below are what identify() works from.
        Device device = bare("KESTREL PLAIN");
        device.setAttributeBoolean(attributes::Quarnell(), true);
        device.setAttributeString(attributes::Product(), *c.product);
        device.setAttributeString(attributes::ProductFamily(), "ORVIK SSD Family");
        // Left unset for -1, because a stored false leads to another family text than a missing
        // attribute.
        if (c.tcg >= 0) device.setAttributeBoolean(attributes::TCGSupported(), c.tcg == 1);
        device.identify();
        expectAll(device, c.expected, *c.product);
    }
}

TEST(ProductPipeline, RaidVolumes)
{
    struct Case {
        const char* name;
        std::vector<std::string> members;  // model numbers
        Expected expected;
    };
    // The two flags combine the members differently: QuarnellRAID needs every member to be the
    // maker's, Quarnell needs just one. With one foreign and one maker's member that gives false
    // and true. An empty list must give false for both, although a plain test over all members
    // would be true for none.
    const Case cases[] = {
        {"a foreign and a maker's member", {"KESTREL K2", "ORVIK SSDGV1080GA"},
         {{attributes::QuarnellRAID(), "false"}, {attributes::Quarnell(), "true"}}},
        {"only maker's members", {"ORVIK SSDGV1080GA", "Orvik Everyday"},
         {{attributes::QuarnellRAID(), "true"}, {attributes::Quarnell(), "true"}}},
        {"only foreign members", {"KESTREL K2"}, {{attributes::QuarnellRAID(), "false"}, {attributes::Quarnell(), "false"}}},
        // Nothing is known of the members, so nothing vouches for the volume.
        {"no members", {}, {{attributes::QuarnellRAID(), "false"}, {attributes::Quarnell(), "false"}}},
    };
    for (const Case& c : cases) {
        // The volume's own model carries the brand word: a volume is never marked by it.
        Device volume = bare("ORVIK RAID VOLUME");
        // This flag is what makes the device a volume, and it has to be set before identify() is
        // called.
        volume.setAttributeBoolean(attributes::RAID(), true);
        // Product, family and the legacy RAID flag are filled in beforehand to prove that
        // identify() removes them from a volume.
        volume.setAttributeString(attributes::Product(), "Gorvaine");
        volume.setAttributeString(attributes::ProductFamily(), "ORVIK SSD Family");
        volume.setAttributeBoolean(attributes::OrvikRAID(), true);
        // The test does not identify the members itself. They go in with nothing but their
        // identity strings and the identifier attached.
        for (const std::string& model : c.members) volume.addMemberDevice(bare(model));
        volume.identify();
        // Adds the three removals to each row's own flags, so they are checked for every mix of
        // members.
        expectAll(volume, with(c.expected, {{attributes::Product(), kAbsent},
                                            {attributes::ProductFamily(), kAbsent},
                                            {attributes::OrvikRAID(), kAbsent}}),
                  c.name);
    }
}

TEST(ProductPipeline, ProtocolDefaultAndLegacyFlags)
{
    Device kept = bare("Orvik Vantage");
    // Bus type 17 is NVMe on Windows. It would bring the default text NVME, but the device already
    // has a protocol.
    kept.setAttributeUInt32(attributes::BusType(), 17);
    kept.setAttributeString(attributes::ProductProtocol(), "NVMe");
    kept.identify();
    // The spelling tells the two apart: NVMe is the preset value, NVME would be the default
    // written over it.
    EXPECT_EQ(kept.getAttributeString(attributes::ProductProtocol()), "NVMe");

    // The same bus type on a drive that is not the maker's: no default protocol is added, and the
    // legacy flag, which is replaced on the maker's drives, is left alone.
    Device foreign = bare("KESTREL K2");
    foreign.setAttributeUInt32(attributes::BusType(), 17);
    foreign.setAttributeBoolean(attributes::Orvik(), true);
    foreign.identify();
    EXPECT_FALSE(foreign.hasAttribute(attributes::ProductProtocol()));
    EXPECT_TRUE(foreign.hasAttribute(attributes::Orvik()));
}

TEST(ProductPipeline, TheLogNamesTheProductAndSerialAndTheFamilyIsCutAtItsNul)
{
    // Has to be in place before identify(), which writes the messages checked below.
    dravo::testsupport::LogCapture log;
    Device device = bare("ORVIK SSDGV1080GA", "GVSERIAL01");
    device.identify();
    EXPECT_TRUE(log.hasMessageContaining("Product = Gorvaine"));
    EXPECT_TRUE(log.hasMessageContaining("Serial Number = GVSERIAL01"));
    EXPECT_TRUE(log.hasMessageContaining("Re-SKU Command not supported on Windows"));

    Device family = bare("Orvik Vantage");
    family.setAttributeBoolean(attributes::Quarnell(), true);
    // The explicit length of 14 is needed: 9 characters, the NUL and 4 more. Built from the
    // literal alone, the string would end at the NUL and there would be nothing to cut.
    family.setAttributeString(attributes::ProductFamily(), std::string("ORVIK SSD\0junk", 14));
    family.identify();
    // 9 characters and the closing NUL. The size is checked as well as the text, because a getter
    // that stops at the first NUL would hide leftover bytes.
    EXPECT_EQ(family.getAttribute(attributes::ProductFamily()).getSize(), 10u);
    EXPECT_EQ(family.getAttributeString(attributes::ProductFamily()), "ORVIK SSD");
}

}  // namespace pipeline_test_file
}  // namespace product_id_test
