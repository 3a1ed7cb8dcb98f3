// The SMART attribute record, its raw-value decoding on the maker's products, and the
// family's filter and lookup.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "dravo/core/PropertyText.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/Device.h"
#include "dravo/features/smart/SMART.h"
#include "dravo/features/smart/SMARTInterface.h"
#include "dravo/features/smart/SmartAttributeRecord.h"
#include "dravo/features/product_identifiers/product_identifiers_orvikssd/ProductVocabulary.h"

namespace smart_record_test_file {

using dravo::core::AttributeCollection;
using dravo::features::smart::SmartAttributeList;
using dravo::features::smart::SmartAttributeRecord;
namespace coreattrs = dravo::core::attributes;
namespace sa = dravo::features::smart::attributes;
namespace products = dravo::features::product_identifiers::products;
namespace oems = dravo::features::product_identifiers::oems;

// What the decoder may look at to choose a layout. The constructor's defaults let a table row name
// only the traits it is about, such as {true, products::Gorvaine} for a drive with no OEM that is
// neither Gen3 SATA nor NVMe.
struct DriveTraits {
    DriveTraits(bool quarnell, std::string product, std::string oem = "", bool gen3 = false, bool nvme = false)
        : quarnell(quarnell), product(std::move(product)), oem(std::move(oem)), gen3(gen3), nvme(nvme)
    {
    }
    bool quarnell;
    std::string product;
    std::string oem;
    bool gen3;
    bool nvme;
};

// An empty product or OEM is left out of the collection, so the decoder meets a missing attribute
// and not an empty string. The three booleans are set in either state.
AttributeCollection driveWith(const DriveTraits& t)
{
    AttributeCollection a;
    a.setBoolean(coreattrs::Quarnell(), t.quarnell);
    if (!t.product.empty()) a.setString(coreattrs::Product(), t.product);
    if (!t.oem.empty()) a.setString(coreattrs::OEM(), t.oem);
    a.setBoolean(coreattrs::QuarnellGen3SATA(), t.gen3);
    a.setBoolean(coreattrs::QuarnellNVMe(), t.nvme);
    return a;
}

// The decoded values of a record, by name.
std::map<std::string, std::uint64_t> decoded(const SmartAttributeRecord& record)
{
    // A map sorted by name makes the comparison independent of the order in which the decoder adds
    // its values.
    std::map<std::string, std::uint64_t> out;
    for (const auto& [key, value] : record.attributes) {
        // Raw is the input and not a result, so it is skipped; a record that decodes nothing then
        // yields an empty map.
        if (value.getName() != "Raw") out[value.getName()] = value.getUInt64();
    }
    return out;
}

TEST(SmartRawDecoding, PacksOfTheMakersProducts)
{
    using Values = std::map<std::string, std::uint64_t>;
    // The sample 0x000000280019001E holds, from the low end, the 16-bit words 001Eh = 30, 0019h =
    // 25 and 0028h = 40. Layout A assigns them to current, highest and lowest in that order.
    const Values layoutA{{"CurrentTemperature", 30}, {"HighestTemperature", 25}, {"LowestTemperature", 40}};
    // Layout B reads the same three words but takes the second as lowest and the third as highest,
    // so one raw value is enough to tell which layout was chosen.
    const Values layoutB{{"CurrentTemperature", 30}, {"HighestTemperature", 40}, {"LowestTemperature", 25}};
    // Layout C is packed more tightly: in 0x0000000328140023 the low word 0023h is 35, then come
    // the bytes 14h = 20 and 28h = 40, and the word above them is the counter, 3.
    struct Case {
        const char* name;
        const char* id;
        // The other packs work the same way. For AD, 0x00000BB807D003E8 splits into the words
        // 03E8h = 1000, 07D0h = 2000 and 0BB8h = 3000. For EA, 0x12305 gives the low byte 5 and,
        // above it, 123h = 291. For 0D, the low 32 bits are 1000h = 4096 and the upper part is 7.
        // For C2, 12Dh is cut to its low byte 2Dh = 45.
        std::uint64_t raw;
        DriveTraits drive;
        // The complete set of decoded values, so an unexpected extra name fails a case too; {}
        // means the raw value must stay undecoded.
        Values expected;
    } cases[] = {
        {"BE layout A by exact product", "BE", 0x000000280019001Eull, {true, products::RistavelRefresh535}, layoutA},
        {"be in lower case still follows BE", "be", 0x000000280019001Eull, {true, products::Ferrowin}, layoutA},
        {"BE layout B for the Oskavel build", "BE", 0x000000280019001Eull, {true, products::Quelvanta, oems::Oskavel, true}, layoutB},
        {"BE layout B for Pollimar on a Straveny", "BE", 0x000000280019001Eull,
         {true, products::StravenyRefresh, oems::Pollimar, true}, layoutB},
        {"BE layout C on other Gen3 SATA", "BE", 0x0000000328140023ull, {true, products::Gorvaine, oems::Pollimar, true},
         {{"CurrentTemperature", 35}, {"LowestTemperature", 20}, {"HighestTemperature", 40},
          {"OverTemperatureCounter", 3}}},
        {"OEM compared with case", "BE", 0x0000000328140023ull, {true, products::Gorvaine, "oskavel", true},
         {{"CurrentTemperature", 35}, {"LowestTemperature", 20}, {"HighestTemperature", 40},
          {"OverTemperatureCounter", 3}}},
        {"BE layout A by contained name", "BE", 0x000000280019001Eull, {true, products::Pellworth540}, layoutA},
        {"BE on another product adds nothing", "BE", 0x000000280019001Eull, {true, products::Gorvaine}, {}},
        {"AD gives erase cycles", "AD", 0x00000BB807D003E8ull, {true, products::Gorvaine},
         {{"MinimumEraseCycles", 1000}, {"MaximumEraseCycles", 2000}, {"AverageEraseCycles", 3000}}},
        {"AD on a Tamberlo adds nothing", "AD", 0x00000BB807D003E8ull, {true, products::Tamberlo545}, {}},
        {"AF self-tests", "AF", 0x0000000300020001ull, {true, products::Gorvaine},
         {{"LastTestResult", 1}, {"TimeSinceLastTest", 2}, {"TotalTests", 3}}},
        {"EA throttling", "EA", 0x12305, {true, products::Gorvaine}, {{"ThrottleStatus", 5}, {"ThrottlingEventCount", 291}}},
        {"0D on the maker's NVMe", "0D", 0x0000000700001000ull, {true, products::Gorvaine, "", false, true},
         {{"CorrectedReadErrors", 7}, {"LBAsRead", 4096}}},
        {"0D on SATA adds nothing", "0D", 0x0000000700001000ull, {true, products::Gorvaine}, {}},
        {"C2 on a Dorvaine keeps the low byte", "C2", 0x12D, {true, products::Dorvaine}, {{"CurrentTemperature", 45}}},
        {"C2 elsewhere adds nothing", "C2", 0x12D, {true, products::Gorvaine}, {}},
        {"nothing without Quarnell", "EA", 0x12305, {false, products::Gorvaine}, {}},
        {"health-page identifiers never decode", "100", 27, {true, products::Ferrowin}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The identifier and the drive's traits go in first, because setting Raw on the next line
        // is what triggers the decoding and both are needed by then.
        SmartAttributeRecord record(c.id, driveWith(c.drive));
        record.setUInt64(sa::Raw(), c.raw);
        EXPECT_EQ(decoded(record), c.expected);
    }
}

TEST(SmartRawDecoding, UnitsAndShortRawValues)
{
    SmartAttributeRecord record("BE", driveWith({true, products::Ferrowin}));
    const std::uint8_t threeBytes[] = {0x01, 0x02, 0x03};
    // Adding straight to the collection goes around the record's setters, so nothing is decoded
    // until decodeRawValue() is called explicitly.
    record.attributes.add(dravo::core::Attribute(sa::Raw(), threeBytes, 3));
    record.decodeRawValue();
    // Bytes are taken low end first: 01h and 02h form 0201h. The second word has just the one byte
    // 03h left and is read as 0003h instead of running past the three bytes.
    EXPECT_EQ(record.attributes.getUInt64(dravo::core::Attribute("CurrentTemperature", "", "uint16")), 0x0201u);
    EXPECT_EQ(record.attributes.getUInt64(dravo::core::Attribute("HighestTemperature", "", "uint16")), 0x03u);
    const auto current = record.attributes.get(dravo::core::Attribute("CurrentTemperature", "", "uint16"));
    // The unit travels in the description of a decoded value, and the display name is the spaced
    // form of its name.
    EXPECT_EQ(current.getDescription(), "degree C");
    EXPECT_EQ(current.getDisplayName(), "Current Temperature");
}

TEST(SmartRecord, OnlyRawInAnyCaseDecodes)
{
    for (const char* name : {"Raw", "raw", "RAW"}) {
        SCOPED_TRACE(name);
        SmartAttributeRecord record("EA", driveWith({true, products::Gorvaine}));
        // Goes through the 32-bit setter, so decoding is shown to hang on the attribute's name and
        // not on which setter was used.
        record.setUInt32(dravo::core::Attribute(name, name, "uint64"), 0x12305);
        EXPECT_TRUE(record.attributes.contains("ThrottleStatus"));
    }
    SmartAttributeRecord bytes("EA", driveWith({true, products::Gorvaine}));
    // The same number under the name RawBytes must not start the decoding; the name has to match
    // as a whole, not merely begin with "Raw".
    bytes.setUInt64(sa::RawBytes(), 0x12305);
    EXPECT_FALSE(bytes.attributes.contains("ThrottleStatus"));

    SmartAttributeRecord twice("EA", driveWith({true, products::Gorvaine}));
    twice.setValue(sa::Action(), "Pass");
    // Setting a name a second time replaces the value, so the size stays 1 and the later "Fail"
    // remains.
    twice.setValue(sa::Action(), "Fail");
    EXPECT_EQ(twice.attributes.size(), 1u);
    EXPECT_EQ(twice.attributes.getString(sa::Action()), "Fail");
}

TEST(SmartRecord, RawBytesHoldsAtTheTopInsteadOfWrapping)
{
    using dravo::features::smart::saturatingProduct;
    EXPECT_EQ(saturatingProduct(2, 512000), 1024000u);
    // 2^39 * 2^25 is 2^64, one more than 64 bits can hold. Plain multiplication would wrap to 0
    // and make a huge count look like none.
    EXPECT_EQ(saturatingProduct(1ull << 39, 1ull << 25), ~0ull);
    EXPECT_EQ(saturatingProduct(0, ~0ull), 0u);
}

// A SMART implementation whose records the test writes.
class ListedSmart : public dravo::features::smart::SMARTInterface {
public:
    // The base class is given a bare device, since the overrides here never send a command.
    explicit ListedSmart(std::vector<std::pair<std::string, std::string>> idsAndActions)
        : SMARTInterface(std::make_shared<dravo::core::Device>()), rows(std::move(idsAndActions))
    {
    }
    dravo::core::Status readSmart() override { return {}; }
    // Builds new records on each call, with the three attributes ID, Raw and Action. The drive
    // collection is empty, so setting Raw adds no decoded values and the size of 3 checked below
    // stays exact.
    SmartAttributeList getSmartAttributes() override
    {
        SmartAttributeList list;
        for (const auto& [id, action] : rows) {
            auto r = std::make_unique<SmartAttributeRecord>(id, AttributeCollection());
            r->setValue(sa::ID(), id);
            r->setUInt64(sa::Raw(), 7);
            r->setValue(sa::Action(), action);
            list.push_back(std::move(r));
        }
        return list;
    }
    dravo::core::Status canRun() override { return {}; }
    dravo::core::Status resetTimedWorkloadAttributes() override { return {}; }
    dravo::features::smart::SmartPayloads getSmartPayloads() override { return {}; }
    std::vector<std::pair<std::string, std::string>> rows;
};

TEST(SmartFamily, FilterKeepsNamedValuesAndMarksTheMissing)
{
    ListedSmart smart({{"C2", "Pass"}, {"09", "Fail"}});
    AttributeCollection filter;
    // Written in lower case on purpose: the filter must still keep the attribute named Raw.
    filter.add(dravo::core::Attribute("raw", "raw", "uint64"));
    // The records have no such value. The result must carry a text placeholder in its place, with
    // the display name taken from the filter but the type "string" instead of the filter's
    // "uint8".
    filter.add(dravo::core::Attribute("Colour", "Shown Colour", "uint8"));
    const SmartAttributeList list = smart.getFilteredSmartAttributes(filter);
    ASSERT_EQ(list.size(), 2u);
    for (const auto& record : list) {
        // One kept value and one placeholder; ID and Action were not asked for and are dropped.
        EXPECT_EQ(record->attributes.size(), 2u);
        EXPECT_EQ(record->attributes.getUInt64(sa::Raw()), 7u);
        const auto missing = record->attributes.get(dravo::core::Attribute("Colour", "", ""));
        EXPECT_EQ(missing.getString(), dravo::core::texts::propertyNotFound());
        EXPECT_EQ(missing.getDisplayName(), "Shown Colour");
        EXPECT_EQ(missing.getType(), "string");
    }
    // An empty filter means no filtering: ID, Raw and Action all remain.
    EXPECT_EQ(smart.getFilteredSmartAttributes(AttributeCollection()).front()->attributes.size(), 3u);
}

TEST(SmartFamily, LookupMatchesTheIdentifierExactlyAndTakesTheFirst)
{
    ListedSmart smart({{"C2", "Pass"}, {"09", "Pass"}, {"09", "Fail"}});
    // The lookup does not fold case, unlike the decoding, which accepts "be" for BE. It does not
    // pad either, as the check with "9" shows at the end.
    EXPECT_EQ(smart.getSmartAttribute("c2"), nullptr);
    ASSERT_NE(smart.getSmartAttribute("C2"), nullptr);
    auto first = smart.getSmartAttribute("09");
    ASSERT_NE(first, nullptr);
    // Two rows share the identifier 09; "Pass" belongs to the earlier one.
    EXPECT_EQ(first->attributes.getString(sa::Action()), "Pass");
    EXPECT_EQ(smart.getSmartAttribute("9"), nullptr);
}

// The callback is a plain function pointer with an integer context, so count() is static and turns
// the context back into the object's address. The Reports object therefore has to exist for as
// long as calls can arrive.
struct Reports {
    int calls = 0;
    static void count(std::uint64_t context, const dravo::core::Status&) { ++reinterpret_cast<Reports*>(context)->calls; }
};

TEST(SmartFamily, FacadeWithoutImplementation)
{
    // A bare device gives the facade nothing to choose an implementation by. It must then answer
    // with code 35 or an empty result instead of using the null implementation.
    auto device = std::make_shared<dravo::core::Device>();
    dravo::features::smart::SMART smart(device);
    EXPECT_EQ(smart.getStatus().code, 35);
    EXPECT_EQ(smart.implementation(), nullptr);
    Reports reports;
    smart.callbackContext = reinterpret_cast<std::uint64_t>(&reports);
    smart.statusCallback = &Reports::count;
    // With no implementation to pass the switch on to, the call must neither crash nor add to the
    // facade's own attributes.
    smart.setIncludeNVMeSmartHealthLog(true);
    EXPECT_TRUE(smart.attributes.empty());
    EXPECT_EQ(smart.resetTimedWorkloadAttributes().code, 35);
    // The reset returns its error without reporting it, so the two calls counted below come from
    // readSmart() alone.
    EXPECT_EQ(reports.calls, 0);
    EXPECT_EQ(smart.readSmart().code, 35);
    EXPECT_EQ(reports.calls, 2);  // the check's and the read's own
    EXPECT_TRUE(smart.getSmartAttributes().empty());
    EXPECT_TRUE(smart.getFilteredSmartAttributes(AttributeCollection()).empty());
    EXPECT_EQ(smart.getSmartAttribute("E2"), nullptr);
    EXPECT_TRUE(smart.getSmartPayloads().empty());
}

}  // namespace smart_record_test_file
