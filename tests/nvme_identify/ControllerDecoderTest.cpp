// Identify Controller over byte fixtures: the objects each NVMe revision shows, the gaps that
// stand in for the rest, the value forms, the power state descriptors and the vendor area.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/features/identify/NVMeIdentifyDecoders.h"
#include "tests/nvme_identify/IdentifyFixture.h"

namespace controller_decoder_test_file {

using namespace identifyfixture;
namespace nvmeid = dravo::features::identify::nvme;
namespace attrs = dravo::core::attributes;

// "0-1 2-3 72" -> {"Byte 0-1", "Byte 2-3", "Byte 72"}
std::vector<std::string> ranges(const std::string& spec)
{
    std::vector<std::string> names;
    std::istringstream in(spec);
    // Extraction with >> skips runs of whitespace, so the trailing spaces that let the range
    // strings be joined below produce no empty names.
    for (std::string r; in >> r;) names.push_back("Byte " + r);
    return names;
}

// Leaves out the power state descriptors, whose number depends on the page's data, so that the
// rest can be compared with a fixed list. The rfind call with position 0 is a prefix test on the
// description.
std::vector<std::string> fieldObjects(const dravo::core::xml::XmlObject& root)
{
    std::vector<std::string> names;
    for (const auto& o : root.objects)
        if (attr(*o, "description").rfind("Power State ", 0) != 0) names.push_back(attr(*o, "name"));
    return names;
}

// Each expected list covers bytes 0 to 2047 without a hole or overlap. A newer revision does not
// add bytes: it splits a reserved range into fields and smaller gaps. With gate 11, for example,
// 78-255 becomes 78-79 and 80-255. When adding a field, shrink the neighbouring gap in each row
// that shows it.
TEST(IdentifyControllerDecoder, ObjectsAndGapsByRevision)
{
    // The head and tail ranges are the same for each revision; only what lies between and after
    // them changes.
    const std::string head = "0-1 2-3 4-23 24-63 64-71 72 73-75 76 77 ";
    const std::string tail = "512 513 514-515 516-519 520-521 522-523 524 525 526-527 528-529 530 ";
    const std::string v12mid = "240-252 253 254 255 256-257 258 259 260 261 262 263 264 265 266-267 268-269 270-271 "
                               "272-275 276-279 280-295 296-311 312-315 ";
    const std::string v13mid = "316-317 318 319 320-321 322-323 324-325 326-327 328-331 ";
    const struct {
        const char* label;
        // The gates are cumulative: each row repeats those of the row before and adds its own, so
        // 1.3 is 11, 12 and 13 together.
        std::initializer_list<int> gates;
        std::string objects;
    } cases[] = {
        {"1.0", {}, head + "78-255 256-257 258 259 260 261 262 263 264 265-511 " + tail + "531-2047"},
        {"1.1", {11}, head + "78-79 80-255 256-257 258 259 260 261 262 263 264 265-511 " + tail + "531-2047"},
        {"1.2", {11, 12}, head + "78-79 80-83 84-87 88-91 92-95 96-239 " + v12mid + "316-511 " + tail +
                              "531 532-533 534-535 536-539 540-2047"},
        {"1.3", {11, 12, 13}, head + "78-79 80-83 84-87 88-91 92-95 96-99 100-111 112-127 128-239 " + v12mid + v13mid +
                                  "332-511 " + tail + "531 532-533 534-535 536-539 540-767 768-1023 1024-2047"},
        {"all", {11, 12, 13, 14},
         head + "78-79 80-83 84-87 88-91 92-95 96-99 100-101 102-110 111 112-127 128-129 130-131 132-133 134-239 " +
             v12mid + v13mid +
             "332-335 336-337 338-339 340-341 342 343 344-347 348-351 352-355 356-511 " + tail +
             "531 532-533 534-535 536-539 540-543 544-767 768-1023 1024-2047"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto root = nvmeid::identifyController::toXmlObject(Page().data, revisions(c.gates));
        EXPECT_EQ(attr(*root, "name"), "Identify Controller");
        // Comparing whole vectors fixes the order as well as the names, so a missing, extra or
        // moved object fails.
        EXPECT_EQ(fieldObjects(*root), ranges(c.objects));
    }
    // The stand-ins of newer fields are reserved ranges with empty values.
    auto v12 = nvmeid::identifyController::toXmlObject(Page().data, revisions({11, 12}));
    for (const char* name : {"Byte 96-239", "Byte 316-511", "Byte 514-515", "Byte 531", "Byte 540-2047"}) {
        EXPECT_EQ(attr(*child(*v12, name), "description"), "Reserved") << name;
        EXPECT_EQ(attr(*child(*v12, name), "value"), "") << name;
    }
    // Revisions also limit the flags inside a field. Without gates, bytes 256-257 list just bits 2
    // to 0; ValueForms, with the gates on, finds bit 3 there too.
    auto old = nvmeid::identifyController::toXmlObject(Page().data, revisions({}));
    EXPECT_EQ(propertyNames(*child(*old, "Byte 256-257")), (std::vector<std::string>{"Bit 2", "Bit 1", "Bit 0"}));
    // 0x8001 sets the first and last of the 16 bits, so a wrong byte order or a reversed list
    // would show. This field lists its bits from 0 up, while bytes 256-257 list theirs from the
    // top down.
    auto all = nvmeid::identifyController::toXmlObject(Page().le(100, 0x8001, 2).data, revisions({11, 12, 13, 14}));
    const auto* levels = child(*all, "Byte 100-101");
    ASSERT_EQ(levels->properties.size(), 16u);
    EXPECT_EQ(properties(*levels).front(), (std::pair<std::string, std::string>{"Bit 0", "1"}));
    EXPECT_EQ(properties(*levels)[1], (std::pair<std::string, std::string>{"Bit 1", "0"}));
    EXPECT_EQ(properties(*levels).back(), (std::pair<std::string, std::string>{"Bit 15", "1"}));
    EXPECT_EQ(attr(*levels->properties.back(), "description"), "Read Recovery Level 15");
    EXPECT_EQ(attr(*child(*all, "Byte 343"), "description"), "Asymmetric Namespace Access Capabilities");
}

// Fixes the exact text of the values, since padding and number base differ from field to field.
// Byte 72 holds 6 and shows as 0x06, but byte 77 holds 5 and shows as 0x5.
TEST(IdentifyControllerDecoder, ValueForms)
{
    Page page;
    // The text is stored with spaces on both sides and must come out trimmed. The three bytes at
    // 73 are shown in stored order as 0xE4D25C, not swapped like the little-endian numbers.
    page.le(0, 0x1B, 2).le(2, 1, 2).text(4, "  S123              ").le(72, 6, 1).bytes(73, {0xE4, 0xD2, 0x5C});
    page.le(77, 5, 1).le(80, 0x00010400, 4).le(256, 0x0008, 2).le(520, 0x0001, 2).le(526, 512, 2).le(280, 1, 1);
    // The 16-byte field at 112 is written as two halves, the low one first. It prints high half
    // first with all 32 digits, so 0xA0 lands in the left half and 0x0102 at the right end.
    page.le(112, 0x0102, 8).le(120, 0xA0, 8).le(343, 0x05, 1).le(260, 0x17, 1).le(254, 0x85, 1);
    auto root = nvmeid::identifyController::toXmlObject(page.data, revisions({11, 12, 13, 14}));
    const struct {
        const char* name;
        const char* value;
    } cases[] = {
        {"Byte 0-1", "0x001B"},      {"Byte 2-3", "0x0001"},        {"Byte 4-23", "S123"},
        {"Byte 24-63", ""},          {"Byte 72", "0x06"},           {"Byte 73-75", "0xE4D25C"},
        {"Byte 77", "0x5"},          {"Byte 80-83", "0x10400"},     {"Byte 258", "0x0"},
        {"Byte 526-527", "0x200"},   {"Byte 343", "0x05"},          {"Byte 256-257", "0x8"},
        {"Byte 280-295", "0x00000000000000000000000000000001"},
        {"Byte 112-127", "0x00000000000000A00000000000000102"},
    };
    for (const auto& c : cases) EXPECT_EQ(attr(*child(*root, c.name), "value"), c.value) << c.name;
    using P = std::vector<std::pair<std::string, std::string>>;
    // 0x00010400 splits into 0x00 in bits 7:0, 0x04 in bits 15:8 and 0x0001 in bits 31:16. These
    // parts are printed in decimal.
    EXPECT_EQ(properties(*child(*root, "Byte 80-83")), (P{{"Bit 7:0", "0"}, {"Bit 15:8", "4"}, {"Bit 31:16", "1"}}));
    // Admin command flags are decimal, NVM command flags hexadecimal.
    EXPECT_EQ(property(*child(*root, "Byte 256-257"), "Bit 3"), "1");
    EXPECT_EQ(property(*child(*root, "Byte 520-521"), "Bit 0"), "0x1");
    // 0x17 is binary 10111: bit 4 is 1, bits 3:1 are 011, which is 3, and bit 0 is 1.
    EXPECT_EQ(properties(*child(*root, "Byte 260")), (P{{"Bit 4", "0x1"}, {"Bit 3:1", "0x3"}, {"Bit 0", "0x1"}}));
    // 0x85 has bit 7 set and 5 in the low seven bits. The two parts use different forms, a plain 1
    // and a hexadecimal 0x5.
    EXPECT_EQ(properties(*child(*root, "Byte 254")), (P{{"Bit 7", "1"}, {"Bit 0-6", "0x5"}}));
    // Zero has forms of its own: bytes 80-83 show four digits although a nonzero value there is
    // not padded, and the 16-byte number keeps its full 32.
    auto zero = nvmeid::identifyController::toXmlObject(Page().data, revisions({11, 12}));
    EXPECT_EQ(attr(*child(*zero, "Byte 80-83"), "value"), "0x0000");
    EXPECT_EQ(attr(*child(*zero, "Byte 77"), "value"), "0x0");
    EXPECT_EQ(attr(*child(*zero, "Byte 280-295"), "value"), "0x" + std::string(32, '0'));

    Page shortData;
    // One byte short of the 4096-byte Identify structure. The decoder must then return an object
    // with nothing in it, not even a name, rather than decode the part that is there.
    shortData.data = dravo::core::Payload(shortData.data.data(), 4095);
    auto bare = nvmeid::identifyController::toXmlObject(shortData.data, revisions({12}));
    EXPECT_TRUE(bare->getAttributes().empty() && bare->objects.empty() && bare->properties.empty());
}

TEST(IdentifyControllerDecoder, PowerStateDescriptorsUpToTheTable)
{
    // Byte 263 holds the number of the last power state, counted from zero, so 2 means three
    // descriptors. The table has room for 32, so 255 must give 32 and not read on into the vendor
    // area.
    for (const auto& [npss, count] : {std::pair{0, 1u}, {2, 3u}, {31, 32u}, {255, 32u}}) {
        Page page;
        page.le(263, static_cast<std::uint64_t>(npss), 1);
        for (bool v12 : {false, true}) {
            auto root = nvmeid::identifyController::toXmlObject(page.data, v12 ? revisions({11, 12}) : revisions({}));
            std::vector<const dravo::core::xml::XmlObject*> states;
            // The collected pointers belong to root and are valid only while it lives, within this
            // pass of the loop.
            for (const auto& o : root->objects)
                if (attr(*o, "description").rfind("Power State ", 0) == 0) states.push_back(o.get());
            // This must be an ASSERT: with an empty list, the back() calls below would be
            // undefined.
            ASSERT_EQ(states.size(), count) << npss;
            // Descriptors are 32 bytes each from byte 2048. With a count of 3 the last is number
            // 2, at bytes 2112-2143.
            EXPECT_EQ(attr(*states.back(), "name"),
                      "Byte " + std::to_string(2048 + 32 * (count - 1)) + "-" + std::to_string(2079 + 32 * (count - 1)));
            EXPECT_EQ(attr(*states.back(), "description"), "Power State " + std::to_string(count - 1) + " Descriptor");
            for (const auto* s : states) EXPECT_EQ(s->properties.size(), v12 ? 14u : 7u);
        }
    }
    // Descriptor 1 at byte 2080, its fields at the standard's bits.
    Page page;
    // Bit numbers count from the descriptor's start, so the byte at 2083 is its byte 3 and covers
    // bits 31:24. The value 0x03 there sets bits 24 and 25.
    page.le(263, 1, 1).le(2080, 0x09C4, 2).bytes(2083, {0x03}).le(2084, 0x10, 4).le(2088, 0x2000, 4);
    // The byte at 2098 covers bits 151:144, and 0xC0 puts 3 in its top two. The byte at 2102
    // covers bits 183:176: 0x82 is binary 10000010, giving 2 in bits 183:182 and 2 in bits
    // 178:176.
    page.bytes(2092, {0x11, 0x12, 0x13, 0x14}).le(2096, 0x0320, 2).bytes(2098, {0xC0}).le(2100, 0x01F4, 2).bytes(2102, {0x82});
    auto root = nvmeid::identifyController::toXmlObject(page.data, revisions({11, 12}));
    const auto* ps1 = child(*root, "Byte 2080-2111");
    using P = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(properties(*ps1), (P{{"Bit 183:182", "0x2"},
                                   {"Bit 178:176", "0x2"},
                                   {"Bit 175:160", "0x1F4"},
                                   {"Bit 151:150", "0x3"},
                                   {"Bit 143:128", "0x320"},
                                   {"Bit 124:120", "0x14"},
                                   {"Bit 116:112", "0x13"},
                                   {"Bit 108:104", "0x12"},
                                   {"Bit 100:96", "0x11"},
                                   {"Bit 95:64", "0x2000"},
                                   {"Bit 63:32", "0x10"},
                                   {"Bit 25", "0x1"},
                                   {"Bit 24", "0x1"},
                                   {"Bit 15:0", "0x9C4"}}));
}

// An empty product or OEM leaves the attribute unset instead of storing an empty string, and maker
// is likewise set only when true.
dravo::core::AttributeCollection vendorAttributes(bool maker, const std::string& product, const std::string& oem)
{
    dravo::core::AttributeCollection a;
    if (maker) a.setBoolean(attrs::QuarnellNVMe(), true);
    if (!product.empty()) a.setString(attrs::Product(), product);
    if (!oem.empty()) a.setString(attrs::OEM(), oem);
    return a;
}

// The blocks after the power state descriptor, by their first objects.
std::string blocksOf(const dravo::core::xml::XmlObject& root)
{
    // Letters are added in object order, so the result also shows the order of the blocks and any
    // repeat. B comes before C although its bytes lie higher in the page.
    std::string blocks;
    for (const auto& o : root.objects) {
        const std::string name = attr(*o, "name");
        if (name == "Byte 3075") blocks += "A";
        if (name == "Byte 3840") blocks += "B";
        if (name == "Byte 3108-3109") blocks += "C";
    }
    return blocks;
}

// The blocks are independent and can appear together. The rows show that B needs "Buvrane" in that
// case or "Mordane DP", not "Mordane" alone. C needs the OEM "Nethravo" in that case, while
// "mordane" in the product is found in either case and inside a longer name.
TEST(IdentifyControllerVendorArea, BlocksByMakerProductAndOem)
{
    const struct {
        bool maker;
        const char* product;
        const char* oem;
        const char* blocks;
    } cases[] = {
        {false, "", "", ""},
        {true, "", "", "A"},
        {false, "Buvrane", "", "B"},
        {false, "buvrane", "", ""},
        {false, "Mordane DP", "", "B"},
        {false, "Mordane", "", ""},
        {false, "x-mordane-y", "Nethravo", "C"},
        {false, "x-mordane-y", "nethravo", ""},
        {false, "Mordane DP", "Nethravo", "BC"},
        {true, "Mordane DP", "Nethravo", "ABC"},
    };
    for (const auto& c : cases) {
        auto root = nvmeid::identifyController::toXmlObject(Page().data, vendorAttributes(c.maker, c.product, c.oem));
        EXPECT_EQ(blocksOf(*root), c.blocks) << c.maker << " " << c.product << " " << c.oem;
    }
}

TEST(IdentifyControllerVendorArea, MakerAndOemFields)
{
    // Stripe codes 2 and 5 fit 4 KiB doubled once per step: 4 shifted by 2 is 16, by 5 is 128.
    // Code 0 and an unlisted code such as 9 have their own texts. An empty or blank failure text
    // reads as Healthy, and other text is trimmed.
    const struct {
        std::uint8_t stripe;
        const char* failure;
        const char* stripeText;
        const char* failureText;
    } cases[] = {
        {2, "", "2 (16 KiB of user data)", "Healthy"},
        {0, "   ", "0 (Driver assisted striping not supported by FW)", "Healthy"},
        {5, "FAIL", "5 (128 KiB of user data)", "FAIL"},
        {9, " FAIL ", "9 (Unknown)", "FAIL"},
    };
    for (const auto& c : cases) {
        Page page;
        page.le(3075, c.stripe, 1).text(3076, c.failure).le(3096, 4, 1).text(3100, "BL01");
        auto root = nvmeid::identifyController::toXmlObject(page.data, vendorAttributes(true, "", ""));
        EXPECT_EQ(attr(*child(*root, "Byte 3075"), "value"), c.stripeText);
        EXPECT_EQ(attr(*child(*root, "Byte 3076-3095"), "value"), c.failureText);
        EXPECT_EQ(attr(*child(*root, "Byte 3096"), "value"), "4");
        EXPECT_EQ(attr(*child(*root, "Byte 3100-3107"), "value"), "BL01");
    }
    Page page;
    // This product and OEM bring in blocks B and C together, so one page serves both. The values
    // print without padding: 0x0C0D comes out as 0xC0D.
    page.le(3108, 0x2B1A, 2).le(3114, 0x0C0D, 2).text(3116, "PN123456").le(3913, 0x1234, 2).le(3840, 0x2A, 1);
    auto root = nvmeid::identifyController::toXmlObject(page.data, vendorAttributes(false, "Mordane DP", "Nethravo"));
    EXPECT_EQ(attr(*child(*root, "Byte 3108-3109"), "value"), "0x2B1A");
    EXPECT_EQ(attr(*child(*root, " Byte 3114-3115"), "value"), "0xC0D");
    EXPECT_EQ(attr(*child(*root, "Byte 3116-3123"), "value"), "PN123456");
    EXPECT_EQ(attr(*child(*root, "Byte 3913-3914"), "value"), "0x1234");
    EXPECT_EQ(attr(*child(*root, "Byte 3840"), "value"), "0x2A");
    // Byte 3841 was never written. It must still appear, as 0x0, rather than be left out.
    EXPECT_EQ(attr(*child(*root, "Byte 3841"), "value"), "0x0");
}

}  // namespace controller_decoder_test_file
