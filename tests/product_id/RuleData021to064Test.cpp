// The row data of rules 021 to 064 beyond the shape table: configuration identifiers, the model
// numbers that stand in two rows or two rules on purpose, the prefix and serial-number rows, and
// identities end to end.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "dravo/command_paths/win/ata/command_path_ata_msft/CommandPath_ATA_MSFT.h"
#include "dravo/connections/win/connection_path/Connection_Path.h"
#include "dravo/core/Strings.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/Device.h"
#include "dravo/features/product_identifiers/product_identifiers_orvikssd/ProductIdentifier_QuarnellSSD.h"
#include "dravo/features/product_identifiers/product_identifiers_orvikssd/ProductRuleTables.h"
#include "dravo/features/product_identifiers/product_identifiers_orvikssd/ProductRules.h"
#include "dravo/features/product_identifiers/product_identifiers_orvikssd/ProductVocabulary.h"
#include "dravo/protocol_identifiers/protocol_identifier_ata/ProtocolIdentifier_ATA.h"
#include "dravo/protocol_identifiers/win/protocol_identifier_system/ProtocolIdentifier_System.h"
#include "tests/support/SimMachine.h"

namespace product_id_test {
namespace rule_data021to064_test_file {

namespace attributes = dravo::core::attributes;
namespace vocabulary = dravo::features::product_identifiers;
using namespace dravo::features::product_identifiers::quarnell_ssd;
using dravo::core::Device;

// The tests here check rule data in two ways: some read the tables straight from
// productRuleTable() and compare identifiers, literals and texts, others run a drive through the
// rules and compare the attributes it ends up with. For the second kind, drive() builds a Device
// from a model and serial number, and identify() or applyRule() then writes the product attributes
// into it. The last tests go through Device::identify() instead, two of its three identifiers
// being protocol identifiers that read a simulated SATA drive before the product rules run. Rows
// are numbered from 1 in names and messages, so row() subtracts one to index the table and n must
// lie between 1 and the table's size.
const RuleRow& row(int rule, int n) { return productRuleTable(rule)[static_cast<std::size_t>(n - 1)]; }

// The order of the table is kept, and a row without an identifier gives an empty string instead of
// being left out, so entry n - 1 is row n. The expected list of rule 063 starts with such an empty
// entry.
std::vector<std::string> configIds(int rule)
{
    std::vector<std::string> ids;
    for (const RuleRow& r : productRuleTable(rule)) ids.emplace_back(r.writes.configId);
    return ids;
}

// The kind of each test is ignored, so model numbers, model prefixes and serial-number prefixes
// all come out as plain text.
std::vector<std::string> literals(const RuleRow& r)
{
    std::vector<std::string> texts;
    for (const RuleTest& t : r.tests) texts.emplace_back(t.text);
    return texts;
}

// TCGSupported is deliberately left absent, which a row condition treats differently from true; a
// test that needs the attribute sets it afterwards. An empty serial number is still stored as an
// attribute.
Device drive(const std::string& model, const std::string& serial = "")
{
    Device device;
    device.setAttributeString(attributes::ModelNumber(), model);
    device.setAttributeString(attributes::SerialNumber(), serial);
    device.setAttributeString(attributes::Firmware(), "FW01");
    return device;
}

// This applies the product rules directly, without Device::identify(), so no protocol identifier
// runs first. Whatever a test has put on the device beforehand is the starting state the rules
// see.
void identify(Device& device)
{
    const ProductIdentifier identifier;
    applyProductRules(identifier, device);
}

// The OEM digit of the maker's configuration identifiers.
char oemDigit(const std::string* oem)
{
    // Addresses are compared, not texts: a row points at the shared vocabulary string, so a
    // private copy with the same text would not be recognised. A null pointer or an OEM outside
    // this list ends in '?', which fails the check of any composed identifier.
    if (oem == &vocabulary::oems::Generic) return '1';
    if (oem == &vocabulary::oems::Zk) return '2';
    if (oem == &vocabulary::oems::Pollimar) return '3';
    if (oem == &vocabulary::oems::Vaskerin) return '7';
    if (oem == &vocabulary::oems::Halbrecht) return 'A';
    return '?';
}

std::string formCode(const std::string* formFactor)
{
    if (formFactor == &vocabulary::form_factors::FF_2_5) return "UA";
    if (formFactor == &vocabulary::form_factors::M_2) return "UB";
    if (formFactor == &vocabulary::form_factors::SiP) return "UC";
    return "??";
}

TEST(RuleData021to064, FixedConfigurationIdentifiersInRowOrder)
{
    // The lists are compared whole, so a row added, removed or moved in one of these rules fails
    // the test as surely as a changed identifier. Repeats are meant: rule 042 alternates between
    // two values over eight rows.
    const std::map<int, std::vector<std::string>> expected = {
        {28, {"N1UA_512", "N1UB_256", "N1UB_512", "N1UA_256"}},
        {32, {"29723", "29725", "29724", "29727", "29726"}},
        {34, {"M1UB_48", "M1UB_80", "M1UA_120", "M1UB_180", "M1UA_80", "M1UA_180", "M1UB_120"}},
        {42, {"29704", "29703", "29704", "29703", "29704", "29703", "29704", "29703"}},
        {43, {"d1UB_128", "d1UB_256", "d1UB_512", "d1UA_128", "d1UA_180", "d1UA_256", "d1UA_512", "d1UA_1024",
              "d1UA_2048"}},
        {46, {"P1UB_128", "P1UB_256", "P1UB_360", "P1UB_512", "P1UB_1024"}},
        {61, {"29723", "29725", "29724", "29727", "29726"}},
        {63, {"", "a1UB_1024", "a1UB_512", "a1UB_2048", "a1UB_1024", "a1UB_512", "a1UB_2048", "a1UB_1024",
              "a1UB_512", "a1UB_2048", "a1UB_1024", "a1UB_512", "a1UB_2048"}},
    };
    for (const auto& [rule, ids] : expected) EXPECT_EQ(configIds(rule), ids) << "rule " << rule;
}

// Rules 041, 045, 057 and 064 build their identifiers from the row: a letter, the OEM digit, the
// form-factor code and the capacity; no two rows share one.
TEST(RuleData021to064, ComposedConfigurationIdentifiers)
{
    // The set is new for each rule, so the same identifier may occur in two of the four rules but
    // not twice in one.
    for (int rule : {41, 45, 57, 64}) {
        std::set<std::string> seen;
        for (const RuleRow& r : productRuleTable(rule)) {
            const std::string id(r.writes.configId);
            // A row without an identifier has nothing to take apart, and two such rows would
            // otherwise count as a duplicate.
            if (id.empty()) continue;
            const std::string where = "rule " + std::to_string(rule) + " " + id;
            EXPECT_TRUE(seen.insert(id).second) << where;
            // Six characters are the least a composed identifier can have: letter, OEM digit,
            // two-character form code, underscore and one character of capacity. The assertion
            // stops the test before the fixed positions below are read from a shorter text.
            // "O1UA_240" splits into 'O', '1' for Generic, "UA" for FF_2_5, '_' and "240".
            ASSERT_GE(id.size(), 6u) << where;
            EXPECT_EQ(id[1], oemDigit(r.writes.oem)) << where;
            EXPECT_EQ(id.substr(2, 2), formCode(r.writes.formFactor)) << where;
            EXPECT_EQ(id[4], '_') << where;
        }
    }
    // Rule 041: "O" for a row that needs TCG or a self-encrypting model, "F" otherwise; the
    // capacity is the one in the model code.
    for (const RuleRow& r : productRuleTable(41)) {
        const std::string model(r.tests.front().text);
        const std::string id(r.writes.configId);
        const bool sed = model.ends_with(" SED");
        // The comparison and the || are evaluated before the ?:, so either reason alone gives 'O'.
        // A self-encrypting model gets 'O' even if its row has no TCG condition.
        EXPECT_EQ(id[0], r.tcg == TcgCondition::mustBeSupported || sed ? 'O' : 'F') << model;
        const std::string capacity = id.substr(5);
        // Model codes write the capacity with at least three digits, so "80" becomes "080" before
        // the search, while "480" and "1000" stay as they are. Searching for the bare "80" would
        // also accept a model with 180 or 480 in it. The size test keeps the unsigned subtraction
        // from wrapping for four digits.
        const std::string padded = std::string(capacity.size() < 3 ? 3 - capacity.size() : 0, '0') + capacity;
        EXPECT_NE(model.find(padded), std::string::npos) << model << " " << id;
    }
    // Rule 045: "F" on the ZK row and on rows 11 to 14.
    for (int n = 1; n <= 15; ++n) {
        // Row 5 is the ZK row; the line after the loop pins its whole identifier, "F2UB_256", at
        // index 4.
        const bool f = n == 5 || (n >= 11 && n <= 14);
        EXPECT_EQ(row(45, n).writes.configId[0], f ? 'F' : 'O') << "rule 45 row " << n;
    }
    EXPECT_EQ(configIds(45)[4], "F2UB_256");
}

TEST(RuleData021to064, Rule048IdentifiersFollowTheBaseModel)
{
    // Two passes are needed: the first collects the Generic rows, and only then can each row be
    // compared with the Generic row whose model number it extends, wherever that row stands in the
    // table.
    const RuleTable table = productRuleTable(48);
    std::map<std::string, std::string> byBase;  // Generic model -> ConfigID
    std::set<std::string> values;
    int ulvana27499 = 0;
    for (const RuleRow& r : table) {
        const std::string id(r.writes.configId);
        values.insert(id);
        // This is a comparison of texts, which orders five-digit identifiers as it would numbers.
        // It does not check the length itself.
        EXPECT_TRUE(id >= "27496" && id <= "29154") << id;
        if (r.writes.oem == &vocabulary::oems::Generic) byBase[std::string(r.tests.front().text)] = id;
    }
    for (const RuleRow& r : table) {
        const std::string model(r.tests.front().text);
        const std::string id(r.writes.configId);
        // This identifier belongs to one Ulvana row and does not follow the base model, so it has
        // to be taken out before the lookup below. "ORVIK QVLT48A1240GAU" is the model that gets
        // it.
        if (id == "27499") {
            ++ulvana27499;
            EXPECT_EQ(r.writes.oem, &vocabulary::oems::Ulvana);
            continue;
        }
        // The base model number is the generic row's: the longest generic model that begins it.
        std::string base;
        // One Generic model number may itself begin another, so the first hit is not enough and
        // the longest one wins. A Generic row finds itself here, as no longer text can begin it.
        for (const auto& [generic, _] : byBase)
            if (model.starts_with(generic) && generic.size() > base.size()) base = generic;
        // Stopping here also keeps operator[] on the next line from adding an entry under an empty
        // key.
        ASSERT_FALSE(base.empty()) << model;
        EXPECT_EQ(id, byBase[base]) << model;
    }
    EXPECT_EQ(ulvana27499, 1);
    // The set was filled from every row in the first pass, so the 28 include the Ulvana identifier
    // that the second pass skips.
    EXPECT_EQ(values.size(), 28u);
    EXPECT_TRUE(values.contains("27496") && values.contains("29154") && values.contains("27497") &&
                values.contains("27624"));
}

TEST(RuleData021to064, MarketingStringsPerRule)
{
    // Only rules with more than one marketing string are listed; any other rule from 021 to 064
    // must have exactly one. An empty table would give none and fail too.
    const std::map<int, std::size_t> distinct = {{21, 3}, {22, 3}, {27, 2}, {29, 2}, {33, 2}, {40, 3}, {47, 3},
                                                 {57, 2}, {58, 3}, {62, 5}};
    for (int rule = 21; rule <= 64; ++rule) {
        std::set<std::string_view> families;
        for (const RuleRow& r : productRuleTable(rule)) families.insert(r.writes.productFamily);
        const auto it = distinct.find(rule);
        EXPECT_EQ(families.size(), it == distinct.end() ? 1u : it->second) << "rule " << rule;
    }
    // Rule 047: rows 1-4, 5-6 and 7-9; rule 058: row 1, rows 2-9 and row 10.
    for (int n : {2, 3, 4}) EXPECT_EQ(row(47, n).writes.productFamily, row(47, 1).writes.productFamily);
    EXPECT_EQ(row(47, 6).writes.productFamily, row(47, 5).writes.productFamily);
    // Rows 7 to 9 are not compared with the first two groups. The count of three in the map covers
    // that: rows 1 to 6 supply two strings, so the third has to come from row 7 or later.
    EXPECT_NE(row(47, 5).writes.productFamily, row(47, 1).writes.productFamily);
    for (int n : {8, 9}) EXPECT_EQ(row(47, n).writes.productFamily, row(47, 7).writes.productFamily);
    for (int n = 3; n <= 9; ++n) EXPECT_EQ(row(58, n).writes.productFamily, row(58, 2).writes.productFamily);
    EXPECT_NE(row(58, 10).writes.productFamily, row(58, 2).writes.productFamily);
    // Row 1 and row 10 are each compared with row 2 but not with each other; the count of three
    // strings for rule 058 tells them apart.
    EXPECT_NE(row(58, 1).writes.productFamily, row(58, 2).writes.productFamily);
    // The brand-level string of rules 050, 051, 055 and row 1 of 057.
    for (const RuleRow* r : {&row(50, 1), &row(51, 1), &row(51, 2), &row(55, 1)})
        EXPECT_EQ(r->writes.productFamily, row(57, 1).writes.productFamily);
    // Rule 057 has two strings by the map above, and row 2 carries the one that is not the
    // brand-level string.
    EXPECT_NE(row(57, 2).writes.productFamily, row(57, 1).writes.productFamily);
}

// Within rules 021-039 no literal twice; rule 040 lists two model numbers in rows 3 and 5;
// rule 041 lists 24 in two rows each, one needing TCG and one needing none.
TEST(RuleData021to064, ModelNumbersTwiceWithinARule)
{
    for (int rule = 21; rule <= 39; ++rule) {
        // A new set for each rule limits the check to repeats within that rule, whether in one row
        // or across rows.
        std::set<std::string> seen;
        for (const RuleRow& r : productRuleTable(rule))
            for (const std::string& t : literals(r)) EXPECT_TRUE(seen.insert(t).second) << rule << ": " << t;
    }
    std::vector<std::string> row3 = literals(row(40, 3)), row5 = literals(row(40, 5)), both;
    // std::set_intersection needs both ranges sorted; the order in the rows is the table's and
    // cannot be relied on.
    std::sort(row3.begin(), row3.end());
    std::sort(row5.begin(), row5.end());
    std::set_intersection(row3.begin(), row3.end(), row5.begin(), row5.end(), std::back_inserter(both));
    EXPECT_EQ(both.size(), 2u);
    // The intersection shows that rows 3 and 5 share two literals; counting over the whole rule
    // shows that no further literal of rule 040 occurs twice.
    std::map<std::string, int> rule040;
    for (const RuleRow& r : productRuleTable(40))
        for (const std::string& t : literals(r)) ++rule040[t];
    EXPECT_EQ(std::count_if(rule040.begin(), rule040.end(), [](const auto& e) { return e.second > 1; }), 2);

    std::map<std::string, std::vector<const RuleRow*>> rule041;
    // Rows are grouped under their first literal in table order, so rows[0] is the earlier of a
    // pair. The checks below require that one to be the row that needs TCG.
    for (const RuleRow& r : productRuleTable(41)) rule041[std::string(r.tests.front().text)].push_back(&r);
    int pairs = 0, trueOnly = 0;
    for (const auto& [model, rows] : rule041) {
        if (rows.size() == 2) {
            ++pairs;
            EXPECT_EQ(rows[0]->tcg, TcgCondition::mustBeSupported) << model;
            EXPECT_EQ(rows[1]->tcg, TcgCondition::mustNotBeSupported) << model;
            // The first letter is cut off because it is the one part that differs in a pair:
            // "O1UA_240" and "F1UA_240" both leave "1UA_240".
            EXPECT_EQ(rows[0]->writes.configId.substr(1), rows[1]->writes.configId.substr(1)) << model;
            EXPECT_EQ(rows[0]->writes.oem, rows[1]->writes.oem);
            EXPECT_EQ(rows[0]->writes.formFactor, rows[1]->writes.formFactor);
        } else {
            // A group is never empty, so this catches a model number that stands in three or more
            // rows.
            ASSERT_EQ(rows.size(), 1u) << model;
            if (rows[0]->tcg == TcgCondition::mustBeSupported) ++trueOnly;
            // A model listed once may have no condition or may need TCG. A lone row that needs TCG
            // to be absent would leave TCG drives of that model unrecognised.
            EXPECT_NE(rows[0]->tcg, TcgCondition::mustNotBeSupported) << model;
        }
    }
    EXPECT_EQ(pairs, 24);
    EXPECT_EQ(trueOnly, 4);
    std::size_t sed = 0;
    // This counts model numbers, not rows, since the map has one entry for each.
    for (const auto& [model, rows] : rule041) sed += model.ends_with(" SED") ? 1 : 0;
    EXPECT_EQ(sed, 28u);
}

// Serial-number and firmware prefixes give false here; only model prefixes can take another rule's
// model number.
bool isPrefix(const RuleTest& t) { return t.kind == TestKind::modelPrefix; }

// Over every rule there is: a model number of 021-064 that another rule also lists is one of
// the known overlaps; no model number of 048-064 stands in another rule or is taken by another
// rule's prefix.
TEST(RuleData021to064, ModelNumbersSharedBetweenRules)
{
    // A set of rule numbers makes two rows of one rule count once, so the pairs of rule 041 do not
    // look like overlaps between rules.
    std::map<std::string, std::set<int>> rulesOf;
    std::vector<std::pair<int, std::string>> prefixes;
    for (int rule = 1; rule <= 113; ++rule) {
        for (const RuleRow& r : productRuleTable(rule)) {
            for (const RuleTest& t : r.tests) {
                // For a test with a serial-number pattern, the text is still a model number, so it
                // takes part in the comparison.
                if (t.kind == TestKind::model || t.kind == TestKind::modelAndSerialPattern)
                    rulesOf[std::string(t.text)].insert(rule);
                if (isPrefix(t)) prefixes.emplace_back(rule, std::string(t.text));
            }
        }
    }
    const std::string shared040 = "ORVIK TR40F7T68 ZK";
    const std::string shared024 = "ORVIK TVP0843512G";
    // Both rules must list this model and no other may. If the model were in no table, operator[]
    // would add an empty set and the comparison would fail.
    EXPECT_EQ(rulesOf[shared040], (std::set<int>{40, 62}));
    for (const auto& [model, rules] : rulesOf) {
        if (rules.size() < 2 || model == shared040 || model == shared024) continue;
        // Overlaps between two rules that both lie outside 021 to 064 are let through.
        for (int rule : rules) EXPECT_FALSE(rule >= 21 && rule <= 64) << model << " in rule " << rule;
    }
    const auto inRow = [](const RuleRow& r, const std::string& text) {
        return std::any_of(r.tests.begin(), r.tests.end(), [&](const RuleTest& t) { return t.text == text; });
    };
    EXPECT_TRUE(inRow(row(40, 6), shared040));
    EXPECT_TRUE(inRow(row(62, 18), shared040));
    EXPECT_TRUE(inRow(row(24, 1), shared024));
    // row() passes its index on unchecked, so the size is tested before row 8 is asked for. With a
    // shorter table this one check is skipped.
    if (productRuleTable(111).size() >= 8) {
        EXPECT_TRUE(inRow(row(111, 8), shared024));
    }
    for (const auto& [rule, prefix] : prefixes) {
        for (const auto& [model, rules] : rulesOf) {
            if (!dravo::core::strings::startsWith(model, prefix, true)) continue;
            // A prefix may cover model numbers of its own rule, where row order decides. Between
            // two different rules it is refused as soon as either of them lies in 021 to 064,
            // because both would then write to the same drive.
            for (int other : rules)
                EXPECT_FALSE(other != rule && ((other >= 21 && other <= 64) || (rule >= 21 && rule <= 64)))
                    << "prefix " << prefix << " of rule " << rule << " takes " << model << " of rule " << other;
        }
    }
}

// The pointers refer to vocabulary strings. The product must not be null, since it is dereferenced
// without a check; a null form factor means that the attribute has to be absent.
struct Expect {
    const std::string* product;
    const std::string* oem;  // null: OEM absent
    const char* configId;    // "": absent
    const std::string* formFactor;
};

void expectIdentity(const Device& device, const Expect& e, const std::string& what)
{
    EXPECT_EQ(device.getAttributeString(attributes::Product()), *e.product) << what;
    // Presence is checked apart from the value, so an OEM attribute that exists but is empty does
    // not pass for an absent one. The form factor is treated the same way, while ConfigID is
    // compared by value alone.
    EXPECT_EQ(device.hasAttribute(attributes::OEM()), e.oem != nullptr) << what;
    if (e.oem) {
        EXPECT_EQ(device.getAttributeString(attributes::OEM()), *e.oem) << what;
    }
    EXPECT_EQ(device.getAttributeString(attributes::ConfigID()), e.configId) << what;
    EXPECT_EQ(device.hasAttribute(attributes::FormFactor()), e.formFactor != nullptr) << what;
    if (e.formFactor) {
        EXPECT_EQ(device.getAttributeString(attributes::FormFactor()), *e.formFactor) << what;
    }
}

TEST(RuleData021to064, RowsThatDepartFromTheShape)
{
    namespace p = vocabulary::products;
    namespace o = vocabulary::oems;
    namespace f = vocabulary::form_factors;
    struct Case {
        const char* model;
        const char* serial;
        Expect expect;
    };
    // Prefixes count from the first character, so "7654321:MRF62.NETH13X8AB" cannot match by the
    // prefix that takes "mrf62.neth13x8ab". It needs a literal of its own, and the two end with
    // different form factors. Likewise the Corvassin model with " BOOT" gets no OEM, while the one
    // without it gets Generic.
    const Case cases[] = {
        // Prefix rows: any case, the literal itself or longer; not inside, not shorter.
        {"orvik qw23os3-X9", "", {&p::Quenwick, &o::Oskavel, "", nullptr}},
        {"ORVIK QW23OS5-", "", {&p::Quenwick, &o::Oskavel, "", nullptr}},
        {"ORVIK GH37OSKV-480", "", {&p::GorvaineHD, &o::Oskavel, "", nullptr}},
        {"MRF62.NETH06A0XT 3.84TB", "", {&p::MordaneRefresh, &o::Nethravo, "", nullptr}},
        {"mrf62.neth13x8ab", "", {&p::MordaneRefresh, &o::Nethravo, "", &f::X8}},
        {"7654321:MRF62.NETH13X8AB", "", {&p::MordaneRefresh, &o::Nethravo, "", &f::U_2_15mm}},
        // Serial-number prefixes of rule 035, the asterisk a plain character, any model.
        {"", "ov35*2a7791", {&p::Faldric, nullptr, "", nullptr}},
        {"ANY MODEL", "OW35*1000", {&p::Faldric, &o::Nethravo, "", nullptr}},
        // Rows without an OEM, rows whose values stand over an earlier rule's.
        {"ORVIK CORVASSIN F REFRESH PLC BOOT", "", {&p::CorvassinFRefreshPLC, nullptr, "", nullptr}},
        {"Orvik Corvassin F Refresh PLC", "", {&p::CorvassinFRefreshPLC, &o::Generic, "", nullptr}},
        {"ORVIK TR40F7T68 ZK", "", {&p::MordaneRefresh, &o::Zk, "", &f::U_2_15mm}},
        {"ORVIK TR40C0240G", "", {&p::TovrinPlusRR, &o::Generic, "", &f::U_2_15mm}},
        {"ORVIK TMBL57B0128GB SATA 128GB", "", {&p::Tamberlo, &o::Vaskerin, "", &f::M_2}},
        {"ORVIK TMBL57A1024GBK", "", {&p::Tamberlo, &o::Zk, "B2UA_1024", &f::FF_2_5}},
        {"SDR63NVME1", "", {&p::SaldrickRefresh, &o::Generic, "", nullptr}},
        {"7200 SDR63NA002T NVME ORVIK 2TB", "", {&p::SaldrickRefresh, &o::Vaskerin, "a1UB_2048", nullptr}},
        {"ORVIK MRV64N0128GK SYS", "", {&p::Moravel, &o::Zk, "X2UB_128", &f::M_2}},
        {"ORVIK QVLT48A1240GAU", "", {&p::Quivelt, &o::Ulvana, "27499", nullptr}},
        {"7400 VD54A512G NVME ORVIK 512GB", "", {&p::Vardeck, &o::Vaskerin, "", nullptr}},
        {"ORVIK VD54A512G", "", {&p::Vardeck, &o::Generic, "", nullptr}},
    };
    for (const Case& c : cases) {
        Device device = drive(c.model, c.serial);
        identify(device);
        expectIdentity(device, c.expect, c.model + std::string(" / ") + c.serial);
    }
    // Forms that no row lists: a blank more, the code inside or shortened, a suffix a group lacks.
    for (const char* model : {"ORVIK QW23OS3", " ORVIK QW23OS3-", "X MRF62.NETH06A0XT", "MRF62.NETH06A0X",
                              "ORVIK  PW41A080", "ORVIK PW41A080 ", "ORVIK QVLT48C1360GAK", "ORVIK QVLT48D1240GA 2.5IN 7MM 240GB",
                              "ORVIK  MN59A120G", "HV58XXXX"}) {
        // Blanks and single characters count in every form. "MRF62.NETH06A0X" is one letter short
        // of the beginning of a model accepted above, and "ORVIK PW41A080 " fails by its trailing
        // blank alone.
        Device device = drive(model);
        identify(device);
        EXPECT_EQ(device.getAttributeString(attributes::Product()), "") << '"' << model << '"';
    }
    for (const char* serial : {"XOV35**2A", "OV35**", "OW35*"}) {
        // With an empty model number only the serial number could match. "OW35*1000" was
        // recognised above and "OW35*" is not, so the prefix reaches past the asterisk.
        Device device = drive("", serial);
        identify(device);
        EXPECT_EQ(device.getAttributeString(attributes::Product()), "") << serial;
    }
}

// An earlier rule's OEM, ConfigID and LSI stay under a later row that writes none.
TEST(RuleData021to064, AttributesALaterRowDoesNotWriteStay)
{
    // The case table above shows that this model by itself ends with no OEM and no ConfigID. The
    // values set here stand in for those an earlier rule would have written.
    Device device = drive("ORVIK CORVASSIN F REFRESH PLC BOOT");
    device.setAttributeString(attributes::OEM(), "Pollimar");
    device.setAttributeString(attributes::ConfigID(), "29703");
    device.setAttributeBoolean(attributes::LSI(), true);
    identify(device);
    EXPECT_EQ(device.getAttributeString(attributes::OEM()), "Pollimar");
    EXPECT_EQ(device.getAttributeString(attributes::ConfigID()), "29703");
    EXPECT_TRUE(device.getAttributeBoolean(attributes::LSI()));
    // Without this check the test would also pass if no row had matched and nothing had been
    // written.
    EXPECT_TRUE(device.getAttributeBoolean(attributes::Quarnell()));
}

// Every row of rules 021-041 can be chosen: by its first literal (or, for rule 035, a serial
// number that begins with its first prefix) and the TCG value its condition wants, the rule
// alone writes that row's values; of two rows with one literal, the row whose condition the
// drive meets.
TEST(RuleData021to064, EveryRowOfRules021To041IsReached)
{
    for (int rule = 21; rule <= 41; ++rule) {
        const RuleTable table = productRuleTable(rule);
        // Holds the literals of rows already passed that have no TCG condition. Such a row wins
        // over any later row with the same literal, so these literals cannot be used to reach the
        // later one.
        std::set<std::string> earlier;
        for (std::size_t n = 0; n < table.size(); ++n) {
            const RuleRow& r = table[n];
            // Rows 3 and 5 of rule 040 share two model numbers. For row 5 the search passes over
            // these and picks a literal that only reaches row 5. The assertion that follows must
            // come before own is dereferenced.
            const auto own = std::find_if(r.tests.begin(), r.tests.end(),
                                          [&](const RuleTest& t) { return !earlier.contains(std::string(t.text)); });
            ASSERT_NE(own, r.tests.end());
            // A serial prefix is tried with an empty model and "0001" after it, a model prefix
            // with "7" after it, so both are tested on a text longer than the prefix. An exact
            // model number is used unchanged.
            Device device = own->kind == TestKind::serialPrefix ? drive("", std::string(own->text) + "0001")
                                                                : drive(std::string(own->text) + (isPrefix(*own) ? "7" : ""));
            if (r.tcg != TcgCondition::any)
                device.setAttributeBoolean(attributes::TCGSupported(), r.tcg == TcgCondition::mustBeSupported);
            // Only this one table is applied, so no other rule can overwrite the row's values or
            // fill in those it leaves out.
            applyRule(table, device);
            const std::string where = "rule " + std::to_string(rule) + " row " + std::to_string(n + 1);
            EXPECT_EQ(device.getAttributeString(attributes::ProductFamily()), r.writes.productFamily) << where;
            EXPECT_EQ(device.getAttributeString(attributes::ConfigID()), r.writes.configId) << where;
            EXPECT_EQ(device.getAttributeString(attributes::OEM()), r.writes.oem ? *r.writes.oem : "") << where;
            // Literals of a row with a TCG condition are not recorded. The second row of a pair in
            // rule 041 has the same single literal as the first, and would otherwise have none
            // left to be reached by.
            if (r.tcg == TcgCondition::any)
                for (const RuleTest& t : r.tests) earlier.insert(std::string(t.text));
        }
    }
}

// SATA drives on the simulated AHCI stack, identified with the System, ATA and product
// identifiers: the drive's own TCG support (IDENTIFY word 48) chooses rule 041's row.
nlohmann::json sataMachine(const std::string& model, bool tcg)
{
    // The capacity is the same for every model, so a capacity in the resulting identifier can only
    // come from the rule's row, not from the drive.
    nlohmann::json drive = {{"protocol", "ATA"},
                            {"model", model},
                            {"serial", "OVK041A00017"},
                            {"firmware", "PW41F010"},
                            {"capacityBlocks", 468862128},
                            {"features", {{"security", true}, {"tcg", tcg}}}};
    // The disk refers to its controller by the name "sata0", so the two entries have to agree.
    return {{"controllers",
             {{{"name", "sata0"}, {"pci", {{"vendor", "F1A0"}, {"device", "A352"}}}, {"service", "storahci"},
               {"personality", "inbox"}, {"port", 2}}}},
            {"disks",
             {{{"controller", "sata0"}, {"stack", "ahci"}, {"address", {{"path", 0}, {"target", 5}, {"lun", 0}}},
               {"drive", drive}}}}};
}

// The simulated machine has to be installed before this is called, because the connection is
// opened here. The command path is built on the open connection and registered for the ATA command
// set; the protocol identifiers then supply the model number and TCG support that the product
// identifier's rules test.
Device sataDevice()
{
    const std::string devicePath = "\\\\.\\PHYSICALDRIVE0";
    Device device;
    device.setAttributeString(attributes::DevicePath(), devicePath);
    auto connection = std::make_shared<dravo::connections::path::Connection>(devicePath);
    connection->open();
    auto path = std::make_shared<dravo::command_paths::ata::msft::CommandPath>(connection);
    device.addCommandPath(path);
    device.setCommandSet("ATA", path->getName());
    device.addProtocolIdentifier(dravo::protocol_identifiers::system::ProtocolIdentifier());
    device.addProtocolIdentifier(dravo::protocol_identifiers::ata::ProtocolIdentifier());
    device.getProductIdentifiers().push_back(std::make_shared<ProductIdentifier>());
    return device;
}

TEST(RuleData021to064, SimulatedDrivesEndToEnd)
{
    struct Case {
        const char* model;
        bool tcg;
        const std::string* product;
        const char* configId;
        const std::string* oem;
        const std::string* formFactor;
    };
    namespace p = vocabulary::products;
    namespace o = vocabulary::oems;
    namespace f = vocabulary::form_factors;
    // The first two cases differ only in TCG support and get 'O' and 'F' identifiers from two rows
    // of rule 041. "ORVIK PW41B360P" is listed only for TCG drives, so without TCG every product
    // value is empty. The SED model keeps its 'O' identifier without TCG.
    const Case cases[] = {
        {"Orvik PW41A240", true, &p::Pellworth, "O1UA_240", &o::Generic, &f::FF_2_5},
        {"Orvik PW41A240", false, &p::Pellworth, "F1UA_240", &o::Generic, &f::FF_2_5},
        {"ORVIK PW41B360P", true, &p::Pellworth, "O3UB_360", &o::Pollimar, &f::M_2},
        {"ORVIK PW41B360P", false, nullptr, "", nullptr, nullptr},
        {"ORVIK PW41B1000 SATA 1000GB SED", false, &p::Pellworth, "O7UB_1000", &o::Vaskerin, &f::M_2},
        {"ORVIK RVR42X240GAS1P", false, &p::RistavelRefresh2535, "29703", &o::Pollimar, nullptr},
        {"ORVIK QVLT48B1180GA M.2 2280 180GB", false, &p::Quivelt, "27701", &o::Vaskerin, nullptr},
    };
    for (const Case& c : cases) {
        // A machine is installed afresh for each case. It is declared before the device, so the
        // device is destroyed first and its connection never outlives the machine.
        testsupport::InstalledMachine machine(sataMachine(c.model, c.tcg));
        Device device = sataDevice();
        ASSERT_EQ(device.identify().code, 0) << c.model;
        const std::string what = std::string(c.model) + (c.tcg ? " with TCG" : " without TCG");
        // If the drive's model number did not arrive unchanged, the results below would say
        // nothing about the rules, so the test stops here.
        ASSERT_EQ(device.getAttributeString(attributes::ModelNumber()), c.model) << what;
        EXPECT_EQ(device.getAttributeBoolean(attributes::TCGSupported()), c.tcg) << what;
        EXPECT_EQ(device.getAttributeString(attributes::Product()), c.product ? *c.product : "") << what;
        EXPECT_EQ(device.getAttributeString(attributes::ConfigID()), c.configId) << what;
        EXPECT_EQ(device.getAttributeString(attributes::OEM()), c.oem ? *c.oem : "") << what;
        EXPECT_EQ(device.getAttributeString(attributes::FormFactor()), c.formFactor ? *c.formFactor : "") << what;
        if (c.product) {
            EXPECT_EQ(device.getAttributeString(attributes::ProductProtocol()), "ATA") << what;
        }
    }
}

// A device that never read IDENTIFY word 48 has no TCGSupported: rule 041 takes the row that
// needs none, and a model listed only for TCG drives is not recognised.
TEST(RuleData021to064, Rule041WithoutTcgAttribute)
{
    // The three models cover a pair, which falls to the row for drives without TCG, a row that
    // needs TCG, which is not taken, and an SED row that matches without the attribute.
    for (const auto& [model, configId] : {std::pair{"orvik pw41b080", "F1UB_80"}, std::pair{"ORVIK PW41A480P", ""},
                                          std::pair{"ORVIK PW41A120K SED", "O2UA_120"}}) {
        Device device = drive(model);
        device.getProductIdentifiers().push_back(std::make_shared<ProductIdentifier>());
        // Only the product identifier is registered, so nothing reads a drive and TCGSupported
        // stays absent, as the next check confirms.
        ASSERT_EQ(device.identify().code, 0);
        EXPECT_FALSE(device.hasAttribute(attributes::TCGSupported())) << model;
        EXPECT_EQ(device.getAttributeString(attributes::ConfigID()), configId) << model;
        // The second device has the attribute, but with an empty text. It is built as a boolean
        // attribute and set as a string, since the boolean setter could only store true or false.
        // The rules must treat it like an absent one.
        Device empty = drive(model);
        empty.setAttributeString(dravo::core::Attribute("TCGSupported", "TCG Supported", "boolean"), "");
        identify(empty);
        EXPECT_EQ(empty.getAttributeString(attributes::ConfigID()), configId) << model << " (empty)";
    }
}

}  // namespace rule_data021to064_test_file
}  // namespace product_id_test
