// The controller-side lists (controller list, virtualization structures, UUID list) and the
// shared rendering rules every decoder follows.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dravo/features/identify/NVMeIdentifyDecoders.h"
#include "dravo/features/identify/NVMeIdentifyRendering.h"
#include "tests/nvme_identify/IdentifyFixture.h"
#include "tests/support/LogCapture.h"

namespace list_decoders_test_file {

using namespace identifyfixture;
namespace nvmeid = dravo::features::identify::nvme;
using P = std::vector<std::pair<std::string, std::string>>;

// A page shorter than 4096 bytes must not be decoded in part. One missing byte is treated just
// like no data: a root without attributes or children.
TEST(IdentifyRendering, ShortDataGivesABareObjectFromEveryDecoder)
{
    const dravo::core::AttributeCollection all = revisions({11, 12, 13, 14});
    // The lambdas give the decoders one signature. The namespace and controller decoders also need
    // the revision attributes, and all revisions are switched on so that the gated fields would
    // show if the length check failed.
    const std::vector<std::function<std::unique_ptr<dravo::core::xml::XmlObject>(const dravo::core::Payload&)>> decoders{
        [&](const auto& d) { return nvmeid::identifyNamespace::toXmlObject(d, all); },
        [&](const auto& d) { return nvmeid::identifyController::toXmlObject(d, all); },
        [](const auto& d) { return nvmeid::namespaceList::toXmlObject(d); },
        [](const auto& d) { return nvmeid::controllerList::toXmlObject(d); },
        [](const auto& d) { return nvmeid::primaryControllerCapabilities::toXmlObject(d); },
        [](const auto& d) { return nvmeid::secondaryControllerList::toXmlObject(d); },
        [](const auto& d) { return nvmeid::UUIDList::toXmlObject(d); },
    };
    Page almost;
    // With each byte at FFh, a decoder that ignored the length would find non-zero counts and
    // entries to render, so the bare result cannot be an accident of empty data.
    for (std::uint32_t i = 0; i < 4096; ++i) almost.data.data()[i] = 0xFF;
    for (const dravo::core::Payload& data : {dravo::core::Payload(), dravo::core::Payload(almost.data.data(), 4095)}) {
        for (const auto& decode : decoders) EXPECT_EQ(text(*decode(data)), "<Object></Object>");
        // The descriptor list keeps its title even then.
        auto descriptors = nvmeid::namespaceIdentification::toXmlObject(data);
        EXPECT_EQ(attr(*descriptors, "name"), "Namespace Identification Descriptors");
        EXPECT_TRUE(descriptors->objects.empty());
    }
}

// Fixes the exact text of the shared formatting helpers, since the decoders' expected values
// elsewhere in these tests are built from the same forms.
TEST(IdentifyRendering, ValueFormsAndTrimming)
{
    namespace r = nvmeid::rendering;
    Page page;
    // Byte 0 holds 1 for the small case. Bytes 16-23 are the low half and bytes 24-31 the high
    // half of a little-endian 128-bit number, so the expected text begins with 1122 and ends with
    // 0708.
    page.le(0, 1, 1).le(16, 0x0102030405060708ull, 8).le(24, 0x1122334455667788ull, 8);
    const struct {
        std::string got;
        const char* expected;
    } cases[] = {
        {r::hex(5, 2), "0x05"},
        {r::hex(512, 4), "0x0200"},
        {r::hex(5), "0x5"},
        {r::hex(512), "0x200"},
        {r::hex(0), "0x0"},
        {r::plainHex(0x41), "41"},
        {r::hex128(page.data, 0), "0x00000000000000000000000000000001"},
        {r::hex128(page.data, 16), "0x11223344556677880102030405060708"},
        {r::coded("1", "Protection Information is enabled, Type 1"), "1 (Protection Information is enabled, Type 1)"},
        {r::byteRange(0, 7), "Byte 0-7"},
        {r::byteRange(24, 24), "Byte 24"},
        {r::bitRange(4, 4), "Bit 4"},
        {r::bitRange(7, 5), "Bit 7:5"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);

    // A property is trimmed and stripped of unprintable bytes; a field object's value is not.
    auto root = r::titledRoot("T");
    // addField returns a reference to the new object inside the root, so properties added through
    // it appear in the root's tree.
    auto& field = r::addField(*root, "Byte 0", "D", " 0x01 ");
    field.addProperty("Bit 0", "D", " 1\t ");
    EXPECT_EQ(attr(field, "value"), " 0x01 ");
    EXPECT_EQ(property(field, "Bit 0"), "1");
}

// The number of identifiers listed depends on both the count and the slots, and the count itself
// is shown as the controller stated it, even when fewer identifiers follow.
TEST(ControllerListDecoder, CountsAndSlots)
{
    // A zero in the first slot is accepted when the count allows an entry, but a zero after that
    // ends the walk: count 3 with slots 7, 0, 9 lists only 7 and never reaches 9. A count of 0
    // lists nothing although slot 0 holds 5.
    const struct {
        std::uint16_t count;
        std::vector<std::uint16_t> slots;
        std::vector<std::string> listed;
    } cases[] = {
        {0, {5, 6}, {}},
        {3, {1, 2, 3, 0}, {"1", "2", "3"}},
        {1, {0, 0}, {"0"}},             // controller 0 is a controller
        {3, {7, 0, 9}, {"7"}},          // a zero slot ends the list
        {2, {4, 9, 12, 0}, {"4", "9"}}, // slots past the count are not controllers
    };
    for (const auto& c : cases) {
        Page page;
        page.le(0, c.count, 2);
        for (std::size_t i = 0; i < c.slots.size(); ++i) page.le(2 + 2 * static_cast<std::uint32_t>(i), c.slots[i], 2);
        auto root = nvmeid::controllerList::toXmlObject(page.data);
        P expected{{"Number of Controller Entries", std::to_string(c.count)}};
        for (const auto& id : c.listed) expected.emplace_back("Controller ID", id);
        EXPECT_EQ(properties(*root), expected) << c.count;
        // The decoder adds no title, because one layout serves CNS 12h and 13h and the feature
        // names the tree by the CNS requested.
        EXPECT_TRUE(root->getAttributes().empty());
    }
    // After the 2-byte count a page has room for (4096 - 2) / 2 = 2047 identifiers. A count of
    // FFFFh must be cut to that, which gives 2048 properties with the count itself.
    Page full;
    full.le(0, 0xFFFF, 2);
    for (std::uint32_t i = 0; i < 2047; ++i) full.le(2 + 2 * i, i + 1, 2);
    auto root = nvmeid::controllerList::toXmlObject(full.data);
    ASSERT_EQ(root->properties.size(), 2048u);
    EXPECT_EQ(attr(*root->properties.back(), "value"), "2047");
}

TEST(ControllerCapabilitiesDecoders, PrimaryFieldsInBareHex)
{
    Page page;
    // Values are written little-endian at their field's width, and fields left out stay zero,
    // which renders as a plain 0.
    page.le(0, 0x41, 2).le(4, 0x03, 1).le(32, 0xABCDEF, 4).le(78, 0x10, 2);
    auto root = nvmeid::primaryControllerCapabilities::toXmlObject(page.data);
    EXPECT_EQ(attr(*root, "name"), "Primary Controller Capabilities");
    EXPECT_EQ(objectNames(*root).size(), 18u);
    EXPECT_EQ(attr(*child(*root, "Byte 0-1"), "value"), "41");
    EXPECT_EQ(attr(*child(*root, "Byte 2-3"), "value"), "0");
    EXPECT_EQ(attr(*child(*root, "Byte 4"), "value"), "3");
    // The field's own value is bare hexadecimal, but the remaining bits below it keep the 0x form.
    // The two styles are checked side by side on the same byte.
    EXPECT_EQ(properties(*child(*root, "Byte 4")), (P{{"Bit 7:2", "0x0"}, {"Bit 1", "1"}, {"Bit 0", "1"}}));
    EXPECT_EQ(attr(*child(*root, "Byte 32-35"), "value"), "ABCDEF");
    EXPECT_EQ(attr(*child(*root, "Byte 78-79"), "value"), "10");
    // A reserved range still gets its object, so the offsets run on to the end of the page, but
    // its value is left empty.
    EXPECT_EQ(attr(*child(*root, "Byte 80-4095"), "value"), "");
}

// Entries are 32 bytes long and start at byte 32, so (4096 - 32) / 32 = 127 fit. Counts of 200 and
// 255 are cut to that, and smaller ones are followed exactly.
TEST(ControllerCapabilitiesDecoders, SecondaryEntriesUpToTheCountAndThePage)
{
    for (const auto& [count, entries] : {std::pair{0, 0u}, {2, 2u}, {0x1A, 26u}, {200, 127u}, {255, 127u}}) {
        Page page;
        page.le(0, static_cast<std::uint64_t>(count), 1);
        // Only the first entry is filled. The others are all zero and must still be rendered,
        // because here the count ends the list and not an empty entry.
        page.le(32, 0x0102, 2).le(34, 0x41, 2).le(36, 0x01, 1).le(40, 0x7, 2).le(42, 0x20, 2).le(44, 0x1F, 2);
        auto root = nvmeid::secondaryControllerList::toXmlObject(page.data);
        ASSERT_EQ(root->objects.size(), 2 + entries) << count;
        // The count is shown as stated, not as cut: 200 appears as C8 although 127 entries follow.
        // The count 1Ah makes sure a letter digit is printed too.
        EXPECT_EQ(attr(*child(*root, "Byte 0"), "value"), nvmeid::rendering::plainHex(static_cast<std::uint64_t>(count)));
        if (entries == 0) continue;
        const auto& first = *root->objects[2];
        // The entry's name gives its place in the page, while the fields inside it are numbered
        // from the start of the entry.
        EXPECT_EQ(attr(first, "name"), "Byte 32-63");
        EXPECT_EQ(attr(first, "description"), "SC Entry 0");
        EXPECT_EQ(objectNames(first), (std::vector<std::string>{"Byte 0-1", "Byte 2-3", "Byte 4", "Byte 5-7", "Byte 8-9",
                                                                "Byte 10-11", "Byte 12-13", "Byte 14-31"}));
        EXPECT_EQ(attr(*child(first, "Byte 0-1"), "value"), "102");
        EXPECT_EQ(attr(*child(first, "Byte 2-3"), "value"), "41");
        EXPECT_EQ(attr(*child(first, "Byte 4"), "value"), "1");
        EXPECT_EQ(properties(*child(first, "Byte 4")), (P{{"Bit 7:1", "0x0"}, {"Bit 0", "1"}}));
        EXPECT_EQ(attr(*child(first, "Byte 12-13"), "value"), "1F");
        // For 127 entries the last one covers bytes 4064-4095 and is called SC Entry 126, since
        // entries are numbered from zero.
        const auto& last = *root->objects.back();
        EXPECT_EQ(attr(last, "name"),
                  "Byte " + std::to_string(32 + 32 * (entries - 1)) + "-" + std::to_string(63 + 32 * (entries - 1)));
        EXPECT_EQ(attr(last, "description"), "SC Entry " + std::to_string(entries - 1));
    }
}

// The list has no count, so an all-zero UUID is what ends it before the end of the page.
TEST(UuidListDecoder, EntriesUntilTheFirstEmptyUuid)
{
    const std::string vendorText = "The UUID is associated with the vendor reported in the PCI Vendor ID field of the "
                                   "Identify Controller data structure";
    dravo::testsupport::LogCapture log;
    Page page;
    // Only the low two bits of an entry's first byte choose the association: FDh ends in binary
    // 01, which selects the PCI vendor text, and the six higher bits do not affect it. The UUID
    // starts 16 bytes into the entry.
    page.bytes(32, {0xFD, 0x01}).bytes(48, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF});
    // With 15 zero bytes before the single set one, the test for emptiness has to look at the
    // whole UUID and not only at its start.
    page.bytes(64, {0x02}).bytes(80 + 15, {0x01});  // entry 1: only the last UUID byte set
    // The association bits are set here on purpose: a non-zero header must not keep an entry alive
    // once its UUID is empty.
    page.bytes(96, {0x03});                         // entry 2: empty UUID, ends the list
    page.bytes(160, {0x00}).bytes(176, {0x55});     // entry 4: never reached
    auto root = nvmeid::UUIDList::toXmlObject(page.data);
    EXPECT_EQ(attr(*root, "name"), "Universally Unique Identifier (UUID) List");
    EXPECT_EQ(objectNames(*root), (std::vector<std::string>{"Byte 0-31", "UUID List Entry 1", "UUID List Entry 2"}));
    EXPECT_EQ(attr(*root->objects[0], "value"), "0x0");
    // Bytes 1-15 make 30 digits with 0x in front, and shorten to 0x0 when all of them are zero, as
    // the next entry shows. The UUID has no prefix and is never shortened.
    EXPECT_EQ(properties(*root->objects[1]),
              (P{{"Byte 0", vendorText}, {"Byte 1-15", "0x01" + std::string(28, '0')}, {"Byte 16-31", "0123456789ABCDEF0123456789ABCDEF"}}));
    EXPECT_EQ(property(*root->objects[2], "Byte 1-15"), "0x0");
    EXPECT_EQ(property(*root->objects[2], "Byte 16-31"), std::string(30, '0') + "01");
    EXPECT_EQ(root->objects[1]->getAttributes().size(), 1u);  // a name only
    // The logged total counts the entries rendered, so the one that ended the list is not
    // included.
    EXPECT_TRUE(log.hasMessageContaining("Total number of uuid fields : 2"));

    Page full;
    full.bytes(0, {0xAA});
    // The UUIDs i + 1 are all non-zero, so the walk runs to the last entry at bytes 4064-4095.
    // Association 3 has no assigned meaning and renders as Reserved.
    for (std::uint32_t i = 0; i < 127; ++i) full.le(32 + 32 * i, 3, 1).le(48 + 32 * i, i + 1, 8);
    auto all = nvmeid::UUIDList::toXmlObject(full.data);
    ASSERT_EQ(all->objects.size(), 128u);
    EXPECT_EQ(attr(*all->objects.back(), "name"), "UUID List Entry 127");
    EXPECT_EQ(property(*all->objects.back(), "Byte 0"), "Reserved");
    // A header that is not all zero is printed in full: AA and then 62 zeros for the other 31
    // bytes. An all-zero header is just 0x0.
    EXPECT_EQ(attr(*all->objects[0], "value"), "0xAA" + std::string(62, '0'));
}

}  // namespace list_decoders_test_file
