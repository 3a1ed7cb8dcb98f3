// What rules 065 to 113 make of drives: the test kinds they add (serial patterns, model and
// firmware prefixes), the rows that leave OEM alone, the multi-component row, and the runner's
// attribute-by-attribute overwrite, first on devices alone and then on simulated drives found
// through the device manager.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/Device.h"
#include "dravo/core/device/DeviceManager.h"
#include "dravo/features/product_identifiers/product_identifiers_orvikssd/ProductIdentifier_QuarnellSSD.h"
#include "dravo/features/product_identifiers/product_identifiers_orvikssd/ProductRules.h"
#include "tests/support/SimMachine.h"
#include "tests/support/UpdaterConfiguration.h"

namespace product_id_test {
namespace rule_identities_test_file {

namespace attributes = dravo::core::attributes;
using namespace dravo::features::product_identifiers::quarnell_ssd;

// The inputs of one case. An empty field is left off the device instead of being set to empty
// text, so a case can describe a drive that has, say, nothing but a firmware version.
struct Drive {
    std::string model{};
    std::string serial{};
    std::string firmware{};
    std::string oemBefore{};  // an OEM an earlier step left, or empty
};

// What a device must show after the rules have run. The defaults stand for no result, so {}
// describes a drive that no rule recognizes: no product, a false Quarnell flag, no OEM and no
// ConfigID.
struct Expected {
    std::string product{};  // empty: no rule names the drive
    std::string oem{};
    std::string configId{};
    std::optional<bool> multiComponent{};
};

struct Case {
    const char* name;
    Drive drive;
    Expected expected;
};

// Runs the product rules on a device built by hand, without a scan, so a failure in these cases
// lies in the rules and not in discovery.
dravo::core::Device identified(const Drive& drive)
{
    dravo::core::Device device;
    if (!drive.model.empty()) device.setAttributeString(attributes::ModelNumber(), drive.model);
    if (!drive.serial.empty()) device.setAttributeString(attributes::SerialNumber(), drive.serial);
    if (!drive.firmware.empty()) device.setAttributeString(attributes::Firmware(), drive.firmware);
    // Has to be set before the rules run, because the cases use it to see that a row without an
    // OEM leaves the earlier one in place.
    if (!drive.oemBefore.empty()) device.setAttributeString(attributes::OEM(), drive.oemBefore);
    const ProductIdentifier identifier;
    applyProductRules(identifier, device);
    return device;
}

// Serial numbers: position 3 T, position 4 S/T/U (rule 073) or R/Q/Y/X (rule 098); position 16
// decides between the A-F and G-L rows of one model number.
const Case kCases[] = {
    {"plain row, T and S", {"ORVIK RSVP0A480G", "ABTS0123456789"}, {"Ristavel", "", "27921"}},
    {"plain row keeps an earlier OEM", {"ORVIK RSVP0A480G", "ABTU0123456789XYZ", "", "Generic"},
     {"Ristavel", "Generic", "27921"}},
    {"plain row, serial one short", {"ORVIK RSVP0A480G", "ABTS012345678"}, {}},
    {"T in the wrong place", {"ORVIK RSVP0A480G", "ATSS0123456789"}, {}},
    {"lower-case serial", {"orvik rsvp0a480g", "abtu0123456789"}, {"Ristavel", "", "27921"}},
    {"A-F row", {"ORVIK RSVS0A480G", "ABTT00000000000A"}, {"Ristavel", "", "27930"}},
    {"G-L row of the same model", {"ORVIK RSVS0A480G", "ABTT00000000000g"}, {"Ristavel", "", "27931"}},
    {"neither range at 16", {"ORVIK RSVS0A480G", "ABTT00000000000Q"}, {}},
    {"A-F row, only 15 characters", {"ORVIK RSVS0A480G", "ABTT00000000000"}, {}},
    {"SED form in group B", {"ORVIK RSVP0Z480G SED", "ABTU0123456789"}, {"Ristavel", "ZK", "27921"}},
    {"SED form in group C matches nothing", {"ORVIK RSVP0P480G SED", "ABTU0123456789"}, {}},
    {"group D", {"ORVIK RSVP8V480G", "ABTS0123456789"}, {"Ristavel", "Vaskerin", "27929"}},
    {"rule 098, 16 characters", {"ORVIK RSRZ00480G", "ABTX000000000000"}, {"RistavelRefresh", "ZK", "28101"}},
    {"rule 098, 15 characters", {"ORVIK RSRZ00480G", "ABTX00000000000"}, {}},
    {"rule 098, second model of a row", {"ORVIK RSRV91480G", "abtr000000000000"},
     {"RistavelRefresh", "Vaskerin", "28110"}},
    {"model prefix of rule 080, and more", {"orvik wstx5 2t0 rev b"}, {"Wistrane", "PRUVELLE"}},
    {"rule 107 prefix", {"ORVIK VSLX2400SLC16 128"}, {"Volkett SLC", "Generic"}},
    {"one short of the prefix", {"ORVIK VSLX2400SLC1"}, {}},
    {"firmware prefix of rule 087 without a model", {"", "", "bt31"}, {"Volkett", ""}},
    {"firmware row of rule 087 keeps the earlier rule's OEM", {"ORVIK SLDZK512G", "", "BT31"},
     {"Volkett", "ZK", "B2UB_512"}},
    {"firmware row of rule 105 wins over its model rows", {"ORVIK PSQ0700128G", "", "7Q2VA1"}, {"Pasquor", ""}},
    {"the model row of rule 105", {"ORVIK PSQ0700128G", "", "ZKS2"}, {"Pasquor", "ZK"}},
    {"multi-component row of rule 074", {"ORVIK SLD02MC1T0"}, {"Saldrick", "Generic", "", true}},
    {"rule 113 Generic form of the doubled base", {"ORVIK CDV03A"}, {"Coldivar", "Generic", "30104"}},
    {"rule 113 SED form of it", {"ORVIK CDV03A SED"}, {"Coldivar", "ZK", "30104"}},
    {"rule 113 row 1 keeps another rule's ConfigID", {"ORVIK CDV0100128G"}, {"Coldivar", "Generic", ""}},
    {"trailing blank", {"ORVIK SLDZK512G "}, {}},
    {"controller string of rule 065", {"SMI2262HH"}, {"Quadrell", "Generic"}},
};

// The serial cases probe the limits of rule 073. ABTS0123456789 has T third, S fourth and ten more
// characters, 14 in all, and matches the plain pattern; ABTS012345678 has 13 and does not. ABTT,
// eleven zeros and A reach position 16 and give ConfigID 27930, while a g there gives 27931, which
// also shows that letter case does not matter.
TEST(RuleIdentities, EachTestKindAndRowShape)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // A new device for each case, so attributes written for one drive cannot reach the next.
        const dravo::core::Device device = identified(c.drive);
        EXPECT_EQ(device.getAttributeString(attributes::Product()), c.expected.product);
        // The flag has to go with the product: true for a recognized drive, false when no rule
        // names one.
        EXPECT_EQ(device.getAttributeBoolean(attributes::Quarnell()), !c.expected.product.empty());
        EXPECT_EQ(device.getAttributeString(attributes::OEM()), c.expected.oem);
        // Results of several rules can add up on one device: ORVIK SLDZK512G with firmware BT31
        // ends as Volkett but still has the ZK and B2UB_512 of an earlier rule.
        EXPECT_EQ(device.getAttributeString(attributes::ConfigID()), c.expected.configId);
        // Compares presence: a drive whose case leaves the optional empty must not carry the
        // attribute at all, not even as false.
        EXPECT_EQ(device.hasAttribute(attributes::MultiComponentDevice()), c.expected.multiComponent.has_value());
    }
}

// Rule 113 row 1 writes no ConfigID, so one an earlier step left stays; the same run twice
// leaves the same attributes.
TEST(RuleIdentities, ALaterRowLeavesWhatItDoesNotWrite)
{
    Drive drive{"ORVIK CDV0100128G"};
    dravo::core::Device device = identified(drive);
    // Planted after a first run, because identified() can seed an OEM but neither a ConfigID nor a
    // form factor. The two runs below are the ones under test.
    device.setAttributeString(attributes::ConfigID(), "30199");
    device.setAttributeString(attributes::FormFactor(), "M_2");
    const ProductIdentifier identifier;
    applyProductRules(identifier, device);
    // Starts from what the previous run wrote, so a rule that reacted to its own output would
    // change the values checked below.
    applyProductRules(identifier, device);
    EXPECT_EQ(device.getAttributeString(attributes::ConfigID()), "30199");
    EXPECT_EQ(device.getAttributeString(attributes::FormFactor()), "M_2");
    EXPECT_TRUE(device.getAttributeBoolean(attributes::LSI()));
}

// Simulated SATA drives found and identified as the updater does it.
nlohmann::json sataMachine(const std::vector<Drive>& drives)
{
    // Made with array() so that an empty list of drives still gives a JSON array and not null.
    nlohmann::json disks = nlohmann::json::array();
    for (const Drive& d : drives) {
        // nlohmann turns a braced list of pairs that begin with a string into an object, hence the
        // braces around each key and value. The name sata0 has to match the controller declared in
        // the returned value.
        disks.push_back({{"controller", "sata0"},
                         {"stack", "ahci"},
                         {"sectors", 1000215216},
                         {"drive",
                          {{"protocol", "ATA"}, {"model", d.model}, {"serial", d.serial}, {"firmware", d.firmware},
                           {"capacityBlocks", 1000215216}}}});
    }
    // The additional pair of braces makes controllers an array with one object in it.
    return {{"controllers",
             {{{"name", "sata0"}, {"pci", {{"vendor", "F1A0"}, {"device", "A352"}}}, {"service", "storahci"},
               {"mode", "ahci"}}}},
            {"disks", disks}};
}

TEST(RuleIdentities, SimulatedDrivesThroughDiscovery)
{
    // Serial numbers must differ, as they are the key by which the devices are found again. In the
    // first entry the U at position 4 needs the wide class, and the SED form of the model number
    // leads to ZK.
    const std::vector<std::pair<Drive, Expected>> drives = {
        {{"ORVIK RSVP3Z480G SED", "X1TU0000000000Q7", "RV10"}, {"Ristavel", "ZK", "27924"}},
        {{"ORVIK RSRL31480G", "X1TY0000000000Q7", "RR10"}, {"RistavelRefresh", "Pelzanor", "28104"}},
        {{"ORVIK VLKC 512", "VL0000000002", "BT10"}, {"Volkett", ""}},
        {{"ORVIK STV1P031T0       CP1037731", "SV0000000003", "SV10"}, {"Straveny", "Pollimar"}},
    };
    std::vector<Drive> list;
    for (const auto& entry : drives) list.push_back(entry.first);
    testsupport::InstalledMachine machine(sataMachine(list));
    dravo::core::DeviceManager manager;
    dravo::testsupport::configureLikeUpdater(manager);
    // The simulated machine and the configuration must both be in place by now. The test does not
    // call the rules itself; the product attributes have to come out of this scan.
    manager.scan();
    for (const auto& [drive, expected] : drives) {
        SCOPED_TRACE(drive.model);
        // clang 14 cannot capture a structured binding in a lambda.
        const std::string& serial = drive.serial;
        // Looks each drive up by serial number, so the test does not depend on the order in which
        // the scan lists the devices.
        const auto found = std::find_if(manager.devices.begin(), manager.devices.end(), [&](const auto& d) {
            return d->getAttributeString(attributes::SerialNumber()) == serial;
        });
        // Ends the test if the drive is missing, since end() must not be dereferenced below.
        ASSERT_NE(found, manager.devices.end());
        EXPECT_EQ((*found)->getAttributeString(attributes::Product()), expected.product);
        EXPECT_EQ((*found)->getAttributeString(attributes::OEM()), expected.oem);
        EXPECT_EQ((*found)->getAttributeString(attributes::ConfigID()), expected.configId);
    }
}

}  // namespace rule_identities_test_file
}  // namespace product_id_test
