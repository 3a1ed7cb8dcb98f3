// The rule engine on small tables of its own: test kinds, row conditions, the first matching
// row and what it writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/Device.h"
#include "dravo/features/product_identifiers/product_identifiers_orvikssd/ProductRuleEngine.h"
#include "dravo/features/product_identifiers/product_identifiers_orvikssd/ProductVocabulary.h"

namespace product_id_test {
namespace rule_engine_test_file {

namespace attributes = dravo::core::attributes;
namespace vocabulary = dravo::features::product_identifiers;
using namespace dravo::features::product_identifiers::quarnell_ssd;
using dravo::core::Device;

// Each test lays out one or two small tables of rows, builds a Device with drive(), passes both to
// applyRule() and reads back the attributes. A row joins a list of alternative tests with the
// values to write and, if given, a TCG condition; the first row that meets both is the only one to
// write. The Quarnell flag and the product name therefore show whether a row matched, and the
// family text shows which one. drive() always stores three attributes, even when empty, and the
// tests that count attributes rely on that.
Device drive(const std::string& model, const std::string& firmware = "", const std::string& serial = "")
{
    Device device;
    device.setAttributeString(attributes::ModelNumber(), model);
    device.setAttributeString(attributes::Firmware(), firmware);
    device.setAttributeString(attributes::SerialNumber(), serial);
    return device;
}

// These are the least values a row here carries: product, family and protocol. With the Quarnell
// flag, which the engine adds itself, a match on this row writes four attributes.
const RuleWrites kPlain{.product = &vocabulary::products::Nostrel,
                        .productFamily = "ORVIK SSD TEST Series",
                        .protocol = &vocabulary::protocols::ATA};

// One test tried on one drive. All three texts are given in every case, so a case can show that a
// test looks at its own attribute and not at another.
struct KindCase {
    const char* name;
    RuleTest test;
    const char* model;
    const char* firmware;
    const char* serial;
    bool matches;
};

TEST(RuleEngine, TestKinds)
{
    // The pattern "..T[ST].*" is tried on the upper-cased serial number: "abts0001" becomes
    // "ABTS0001", where "AB" fills the dots, then come 'T' and 'S', and ".*" takes the rest. "abt
    // s0001" fails because a blank stands where S or T must be. Without ".*" the pattern covers
    // four of eight characters and fails, as the whole serial has to match. An unclosed bracket
    // makes the test match nothing; no exception leaves applyRule().
    const KindCase cases[] = {
        {"exact, other case", exactModel("ORVIK QX 240G"), "orvik Qx 240g", "", "", true},
        {"exact, trailing blank", exactModel("ORVIK QX 240G"), "ORVIK QX 240G ", "", "", false},
        {"exact, leading blank", exactModel("ORVIK QX 240G"), " ORVIK QX 240G", "", "", false},
        {"exact, inner double blank kept", exactModel("ORVIK  QX 240G"), "ORVIK QX 240G", "", "", false},
        {"exact, empty model", exactModel("ORVIK QX 240G"), "", "", "", false},
        {"prefix, longer model in lower case", modelPrefix("ORVIK QXP-"), "orvik qxp-480 ", "", "", true},
        {"prefix, leading blank", modelPrefix("ORVIK QXP-"), " ORVIK QXP-480", "", "", false},
        {"prefix, model shorter than prefix", modelPrefix("ORVIK QXP-"), "ORVIK QXP", "", "", false},
        {"prefix, exactly the prefix", modelPrefix("ORVIK QXP-"), "ORVIK QXP-", "", "", true},
        {"firmware prefix", firmwarePrefix("QXF1"), "ANY", "qxf1b7", "", true},
        {"firmware prefix tests no model", firmwarePrefix("QXF1"), "QXF1", "QXF", "", false},
        {"serial prefix", serialPrefix("QXS"), "ANY", "", "qxs00042", true},
        {"serial prefix shorter serial", serialPrefix("QXS0"), "ANY", "", "QXS", false},
        {"model and pattern", modelAndSerial("ORVIK QXR", "..T[ST].*"), "orvik qxr", "", "abt s0001", false},
        {"model and pattern, upper-cased serial", modelAndSerial("ORVIK QXR", "..T[ST].*"), "orvik qxr", "",
         "abts0001", true},
        {"pattern is case-sensitive on the upper-cased serial", modelAndSerial("ORVIK QXR", "..t[st].*"), "ORVIK QXR",
         "", "ABTS0001", false},
        {"pattern matches the whole serial", modelAndSerial("ORVIK QXR", "..T[ST]"), "ORVIK QXR", "", "ABTS0001",
         false},
        {"pattern, other model", modelAndSerial("ORVIK QXR", "..T[ST].*"), "ORVIK QXR2", "", "ABTS0001", false},
        {"bad pattern matches nothing", modelAndSerial("ORVIK QXR", "..T[ST"), "ORVIK QXR", "", "ABTS0001", false},
    };
    for (const KindCase& c : cases) {
        // The table has a single row with a single test, so the outcome depends on that test
        // alone.
        const RuleTest tests[] = {c.test};
        const RuleRow rows[] = {{tests, kPlain}};
        Device device = drive(c.model, c.firmware, c.serial);
        applyRule(rows, device);
        // An absent flag reads as false, so the same line serves matching and non-matching cases.
        EXPECT_EQ(device.getAttributeBoolean(attributes::Quarnell()), c.matches) << c.name;
        EXPECT_EQ(device.getAttributeString(attributes::Product()), c.matches ? "Nostrel" : "") << c.name;
        // The drive's own texts are never upper-cased in place.
        EXPECT_EQ(device.getAttributeString(attributes::ModelNumber()), c.model) << c.name;
        // The comparison ignores case, yet a serial such as "abts0001" must still read back in
        // lower case afterwards.
        EXPECT_EQ(device.getAttributeString(attributes::SerialNumber()), c.serial) << c.name;
    }
}

TEST(RuleEngine, TcgCondition)
{
    struct Case {
        TcgCondition condition;
        // Absent and false are separate cases because the engine has to treat them alike: both
        // satisfy mustNotBeSupported and neither satisfies mustBeSupported.
        int tcg;  // -1 absent, 0 false, 1 true
        bool matches;
    };
    const Case cases[] = {
        {TcgCondition::any, -1, true},
        {TcgCondition::any, 1, true},
        {TcgCondition::mustNotBeSupported, -1, true},
        {TcgCondition::mustNotBeSupported, 0, true},
        {TcgCondition::mustNotBeSupported, 1, false},
        {TcgCondition::mustBeSupported, -1, false},
        {TcgCondition::mustBeSupported, 0, false},
        {TcgCondition::mustBeSupported, 1, true},
    };
    // The model matches in every case, so only the row's condition can decide the result.
    const RuleTest tests[] = {exactModel("ORVIK QX 240G")};
    for (const Case& c : cases) {
        const RuleRow rows[] = {{tests, kPlain, c.condition}};
        Device device = drive("ORVIK QX 240G");
        // For -1 the attribute is not created at all, which is the state of a drive whose TCG
        // support was never read.
        if (c.tcg >= 0) {
            device.setAttributeBoolean(attributes::TCGSupported(), c.tcg == 1);
        }
        applyRule(rows, device);
        EXPECT_EQ(device.hasAttribute(attributes::Product()), c.matches)
            << static_cast<int>(c.condition) << " with TCG " << c.tcg;
    }
}

TEST(RuleEngine, AlternativesAndTheFirstMatchingRow)
{
    // "ORVIK QX B" stands in both rows, and the first one has to win. "ORVIK QX C7" is reached
    // through the third alternative, a prefix, which shows that the tests of a row may differ in
    // kind and that any one of them is enough.
    const RuleTest first[] = {exactModel("ORVIK QX A"), exactModel("ORVIK QX B"), modelPrefix("ORVIK QX C")};
    const RuleTest second[] = {exactModel("ORVIK QX B"), exactModel("ORVIK QX D")};
    // Both rows write the same product, so the family text is what tells them apart.
    const RuleWrites firstWrites{.product = &vocabulary::products::Nostrel, .productFamily = "FIRST",
                                 .protocol = &vocabulary::protocols::ATA};
    const RuleWrites secondWrites{.product = &vocabulary::products::Nostrel, .productFamily = "SECOND",
                                  .protocol = &vocabulary::protocols::ATA};
    const RuleRow rows[] = {{first, firstWrites}, {second, secondWrites}};
    const std::pair<const char*, const char*> cases[] = {
        {"ORVIK QX A", "FIRST"}, {"ORVIK QX B", "FIRST"}, {"ORVIK QX C7", "FIRST"},
        {"ORVIK QX D", "SECOND"}, {"ORVIK QX E", ""}};
    for (const auto& [model, family] : cases) {
        Device device = drive(model);
        applyRule(rows, device);
        EXPECT_EQ(device.getAttributeString(attributes::ProductFamily()), family) << model;
    }
}

TEST(RuleEngine, WritesEveryValueOfTheRowAndOnlyThose)
{
    const RuleTest tests[] = {exactModel("ORVIK QX 240G")};
    // Every optional value is filled in, and each is checked below by the text it becomes: the OEM
    // reads "ZK" and the form factor "M_2".
    const RuleWrites full{.product = &vocabulary::products::Quadrell760,
                          .productFamily = "ORVIK SSD QX Series",
                          .oem = &vocabulary::oems::Zk,
                          .configId = "Q7MC_256",
                          .lsi = true,
                          .multiComponentDevice = true,
                          .protocol = &vocabulary::protocols::NVME,
                          .formFactor = &vocabulary::form_factors::M_2};
    const RuleRow fullRows[] = {{tests, full}};
    Device device = drive("ORVIK QX 240G");
    applyRule(fullRows, device);
    EXPECT_TRUE(device.getAttributeBoolean(attributes::Quarnell()));
    EXPECT_EQ(device.getAttributeString(attributes::Product()), "Quadrell760");
    EXPECT_EQ(device.getAttributeString(attributes::ProductFamily()), "ORVIK SSD QX Series");
    EXPECT_EQ(device.getAttributeString(attributes::OEM()), "ZK");
    EXPECT_EQ(device.getAttributeString(attributes::ConfigID()), "Q7MC_256");
    EXPECT_TRUE(device.getAttributeBoolean(attributes::LSI()));
    EXPECT_TRUE(device.getAttributeBoolean(attributes::MultiComponentDevice()));
    EXPECT_EQ(device.getAttributeString(attributes::ProductProtocol()), "NVME");
    EXPECT_EQ(device.getAttributeString(attributes::FormFactor()), "M_2");
    // The flag has to be stored under the type its attribute definition declares; reading it as a
    // boolean alone would not show that.
    EXPECT_EQ(device.getAttribute(attributes::Quarnell()).getType(), attributes::Quarnell().getType());

    // The bare row writes the four it must and leaves the optional ones absent.
    const RuleRow plainRows[] = {{tests, kPlain}};
    Device bare = drive("ORVIK QX 240G");
    applyRule(plainRows, bare);
    // These are the model, firmware and serial number that drive() has set. With the four values
    // of the bare row the total is seven, so an unexpected extra attribute fails the count even if
    // it is not in the list below.
    const std::size_t identity = 3;
    EXPECT_EQ(bare.getAttributes().size(), identity + 4);
    for (const auto& optional : {attributes::OEM(), attributes::ConfigID(), attributes::LSI(),
                                 attributes::MultiComponentDevice(), attributes::FormFactor()})
        EXPECT_FALSE(bare.hasAttribute(optional)) << optional.getName();
}

TEST(RuleEngine, NoMatchWritesNothing)
{
    const RuleTest tests[] = {exactModel("ORVIK QX 240G")};
    const RuleRow rows[] = {{tests, kPlain}};
    Device device = drive("ORVIK QX 480G");
    // An OEM that is already there shows that a rule without a match neither clears nor replaces
    // earlier values.
    device.setAttributeString(attributes::OEM(), "Generic");
    const dravo::core::AttributeCollection before = device.getAttributes();
    applyRule(rows, device);
    // A table with no rows is valid input and counts as no match.
    applyRule({}, device);
    EXPECT_EQ(device.getAttributes().size(), before.size());
    EXPECT_FALSE(device.hasAttribute(attributes::Quarnell()));
    EXPECT_EQ(device.getAttributeString(attributes::OEM()), "Generic");
}

TEST(RuleEngine, LaterRuleOverwritesOnlyWhatItWrites)
{
    const RuleTest tests[] = {exactModel("ORVIK QX 240G")};
    // The earlier row fills everything but multiComponentDevice, while the later one has only the
    // three basic values. What remains of OEM, ConfigID, LSI and form factor can therefore only
    // come from the earlier row.
    const RuleWrites earlier{.product = &vocabulary::products::Lostravo,
                             .productFamily = "EARLIER",
                             .oem = &vocabulary::oems::Pollimar,
                             .configId = "10214",
                             .lsi = true,
                             .protocol = &vocabulary::protocols::ATA,
                             .formFactor = &vocabulary::form_factors::FF_2_5};
    const RuleWrites later{.product = &vocabulary::products::Selvatch,
                           .productFamily = "LATER",
                           .protocol = &vocabulary::protocols::SCSI};
    const RuleRow earlierRows[] = {{tests, earlier}};
    const RuleRow laterRows[] = {{tests, later}};
    Device device = drive("orvik qx 240g");
    // The second run starts from a device that already carries the later rule's values. The
    // earlier rule writes over them and the later rule again has the last word, so repeating the
    // rules in the same order gives the same result.
    for (int run = 0; run < 2; ++run) {
        applyRule(earlierRows, device);
        applyRule(laterRows, device);
        EXPECT_EQ(device.getAttributeString(attributes::Product()), "Selvatch");
        EXPECT_EQ(device.getAttributeString(attributes::ProductFamily()), "LATER");
        EXPECT_EQ(device.getAttributeString(attributes::ProductProtocol()), "SCSI");
        EXPECT_EQ(device.getAttributeString(attributes::OEM()), "Pollimar");
        EXPECT_EQ(device.getAttributeString(attributes::ConfigID()), "10214");
        EXPECT_TRUE(device.getAttributeBoolean(attributes::LSI()));
        EXPECT_EQ(device.getAttributeString(attributes::FormFactor()), "_2_5");
        // The eight are the Quarnell flag, product, family, protocol, OEM, ConfigID, LSI and form
        // factor, on top of the three from drive(). The count must stay at eleven in the second
        // run, which shows that values are replaced and not added again, and that a
        // multiComponentDevice left unset creates no attribute.
        EXPECT_EQ(device.getAttributes().size(), 3u + 8u) << "run " << run;
    }
}

}  // namespace rule_engine_test_file
}  // namespace product_id_test
