// Identify Namespace, the namespace identifier lists and the descriptor list, over small byte
// fixtures: field order by revision, value forms, and the walks' stops at the end of the data.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dravo/features/identify/NVMeIdentifyDecoders.h"
#include "tests/nvme_identify/IdentifyFixture.h"
#include "tests/support/LogCapture.h"

namespace namespace_decoders_test_file {

using namespace identifyfixture;
namespace nvmeid = dravo::features::identify::nvme;

// The format table is sixteen 4-byte words starting at byte 128, so the last name is Byte 188-191.
std::vector<std::string> lbaFormatNames()
{
    std::vector<std::string> names;
    for (int i = 0; i < 16; ++i) names.push_back("Byte " + std::to_string(128 + 4 * i) + "-" + std::to_string(131 + 4 * i));
    return names;
}

// Joins the name groups in the order given, which matters because the object lists are compared
// element by element.
std::vector<std::string> concat(std::vector<std::vector<std::string>> parts)
{
    std::vector<std::string> out;
    for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// These fields and the format table are expected with no revision reported at all. The groups
// below are added only when a revision gate opens them.
const std::vector<std::string> HEAD{"Byte 0-7", "Byte 8-15", "Byte 16-23", "Byte 24", "Byte 25",
                                    "Byte 26",  "Byte 27",   "Byte 28",    "Byte 29"};
// Expected once revision 1.2 is reported. Bytes 33 and 46-47 belong to this group by position, but
// what they say depends on revision 1.3.
const std::vector<std::string> V12_TO_NOIOB{"Byte 30",    "Byte 31",    "Byte 32",    "Byte 33",
                                            "Byte 34-35", "Byte 36-37", "Byte 38-39", "Byte 40-41",
                                            "Byte 42-43", "Byte 44-45", "Byte 46-47", "Byte 48-63"};
// Takes the place of the single reserved object Byte 64-103 when revision 1.4 is reported,
// covering the same bytes in smaller pieces.
const std::vector<std::string> V14_RANGE{"Byte 64-65", "Byte 66-67", "Byte 68-69", "Byte 70-71",
                                         "Byte 72-73", "Byte 74-91", "Byte 92-95", "Byte 96-98",
                                         "Byte 99",    "Byte 100-101", "Byte 102-103"};
// The NGUID and the EUI-64, which also appear only from revision 1.2 on.
const std::vector<std::string> IDS{"Byte 104-119", "Byte 120-127"};

// One combination of reported revisions and the structure it must produce. The lists hold names in
// rendered order, with the highest bit first.
struct GateCase {
    const char* label;
    std::initializer_list<int> gates;
    std::vector<std::string> objects;
    std::vector<std::string> byte24;
    std::vector<std::string> byte31;  // empty: no Byte 31 object
    bool dlfeat;                      // Byte 33 and 46-47 carry fields, not "Reserved"
};

// Decodes an all-zero page, so the differences between the cases come from the revision attributes
// alone and not from the data.
TEST(IdentifyNamespaceDecoder, FieldsAndBitsFollowTheReportedRevision)
{
    const std::vector<std::string> rescap7{"Bit 6", "Bit 5", "Bit 4", "Bit 3", "Bit 2", "Bit 1", "Bit 0"};
    std::vector<std::string> rescap8{"Bit 7"};
    rescap8.insert(rescap8.end(), rescap7.begin(), rescap7.end());
    // The gates are independent of each other and not cumulative. With 1.2 and 1.4 but not 1.3,
    // Byte 24 has bit 4 but no bit 3, Byte 31 lacks bit 7, and the fields that 1.3 defines stay
    // reserved.
    const GateCase cases[] = {
        {"none", {}, concat({HEAD, lbaFormatNames()}), {"Bit 0"}, {}, false},
        {"1.2", {12}, concat({HEAD, V12_TO_NOIOB, {"Byte 64-103"}, IDS, lbaFormatNames()}),
         {"Bit 2", "Bit 1", "Bit 0"}, rescap7, false},
        {"1.2+1.3", {12, 13}, concat({HEAD, V12_TO_NOIOB, {"Byte 64-103"}, IDS, lbaFormatNames()}),
         {"Bit 3", "Bit 2", "Bit 1", "Bit 0"}, rescap8, true},
        {"1.2+1.4", {12, 14}, concat({HEAD, V12_TO_NOIOB, V14_RANGE, IDS, lbaFormatNames()}),
         {"Bit 4", "Bit 2", "Bit 1", "Bit 0"}, rescap7, false},
        {"all", {11, 12, 13, 14}, concat({HEAD, V12_TO_NOIOB, V14_RANGE, IDS, lbaFormatNames()}),
         {"Bit 4", "Bit 3", "Bit 2", "Bit 1", "Bit 0"}, rescap8, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The page and the attributes are temporaries that end with this statement, so the tree
        // has to own its text and must not point into the data.
        auto root = nvmeid::identifyNamespace::toXmlObject(Page().data, revisions(c.gates));
        EXPECT_EQ(attr(*root, "name"), "Identify Namespace");
        EXPECT_EQ(attr(*root, "key"), "Identify Namespace");
        EXPECT_EQ(objectNames(*root), c.objects);
        EXPECT_EQ(propertyNames(*child(*root, "Byte 24")), c.byte24);
        const auto* rescap = child(*root, "Byte 31");
        // Without revision 1.2, bytes 33 and 46-47 are missing as well. Going on would dereference
        // the null that child returns for them.
        if (c.byte31.empty()) {
            EXPECT_EQ(rescap, nullptr);
            continue;
        }
        EXPECT_EQ(propertyNames(*rescap), c.byte31);
        const auto* byte33 = child(*root, "Byte 33");
        const auto* byte46 = child(*root, "Byte 46-47");
        EXPECT_EQ(attr(*byte33, "description"), c.dlfeat ? "Deallocate Logical Block Features" : "Reserved");
        EXPECT_EQ(attr(*byte46, "description"), c.dlfeat ? "Namespace Optimal I/O Boundary" : "Reserved");
        if (!c.dlfeat) {
            EXPECT_TRUE(byte33->properties.empty());
            EXPECT_EQ(attr(*byte33, "value"), "");
        }
        // Which of these ranges exists depends on the revision: the wide one before 1.4, the two
        // narrow ones from 1.4 on. Those that child does not find are skipped.
        for (const char* reserved : {"Byte 64-103", "Byte 74-91", "Byte 96-98"}) {
            if (const auto* r = child(*root, reserved)) {
                EXPECT_EQ(attr(*r, "description"), "Reserved");
                EXPECT_EQ(attr(*r, "value"), "");
            }
        }
    }
}

// Checks how each kind of field turns bytes into text, with values chosen so that a wrong width,
// byte order or bit range changes the result.
TEST(IdentifyNamespaceDecoder, ValueForms)
{
    Page page;
    // Byte 26 as 13h splits into bit 4 set and a low part of 3. Byte 29 as 09h splits into bit 3
    // set, for metadata placed first, and protection type 1 in bits 2:0.
    page.le(0, 1953525168, 8).le(24, 0x05, 1).le(26, 0x13, 1).le(29, 0x09, 1).le(30, 0x01, 1).le(31, 0x01, 1);
    page.le(34, 512, 2).le(92, 0xABC, 4);
    // The low half is stored first, so 99h at byte 56 belongs to the high half and is printed
    // ahead of 1122 and the digits after it.
    page.le(48, 0x1122334455667788ull, 8).le(56, 0x99, 8);
    // Unlike the integers around them, these identifiers are byte strings: they are written and
    // printed from the lowest offset up, with no reversal.
    page.bytes(104, {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF});
    page.bytes(120, {0x00, 0xA0, 0x75, 0x01, 0x3C, 0x5D, 0x00, 0x01});
    // The second word, 030C0008h, holds performance 3 in bits 25:24, a data size exponent of 0Ch
    // and a metadata size of 8. The format count in byte 25 starts from zero, so 1 means that two
    // formats exist.
    page.le(128, 0x00090000, 4).le(132, 0x030C0008, 4).le(25, 1, 1);
    auto root = nvmeid::identifyNamespace::toXmlObject(page.data, revisions({12, 13, 14}));

    EXPECT_EQ(attr(*child(*root, "Byte 0-7"), "value"), "1953525168");
    EXPECT_EQ(attr(*child(*root, "Byte 24"), "value"), "0x05");
    // Padding follows the field's width: two bytes give four digits, so 512 is 0x0200, and the
    // 4-byte field at byte 92 gives eight.
    EXPECT_EQ(attr(*child(*root, "Byte 34-35"), "value"), "0x0200");
    EXPECT_EQ(attr(*child(*root, "Byte 92-95"), "value"), "0x00000ABC");
    // This byte is printed with two digits but without 0x, unlike Byte 31 just below, so the two
    // forms are pinned separately.
    EXPECT_EQ(attr(*child(*root, "Byte 30"), "value"), "01");
    EXPECT_EQ(attr(*child(*root, "Byte 31"), "value"), "0x01");
    EXPECT_EQ(attr(*child(*root, "Byte 48-63"), "value"), "0x00000000000000991122334455667788");
    using P = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(properties(*child(*root, "Byte 26")), (P{{"Bit 7:5", "0"}, {"Bit 4", "1"}, {"Bit 0:3", "3"}}));
    EXPECT_EQ(properties(*child(*root, "Byte 29")),
              (P{{"Bit 7:4", "0x0"},
                 {"Bit 3", "1 (Transferred as the first eight bytes of metadata.)"},
                 {"Bit 2:0", "1 (Protection Information is enabled, Type 1)"}}));
    // Properties run from the highest bit to the lowest, so the last one describes bit 0.
    EXPECT_EQ(attr(*child(*root, "Byte 31")->properties.back(), "description"), "Persist Through Power Loss supported");
    // Identifiers in the bytes' stored order, the NGUID's parts from the standard's bytes.
    EXPECT_EQ(attr(*child(*root, "Byte 104-119"), "value"), "0x00112233445566778899AABBCCDDEEFF");
    EXPECT_EQ(properties(*child(*root, "Byte 104-119")),
              (P{{"Byte 104-106", "0x001122"}, {"Byte 107-111", "0x3344556677"}, {"Byte 112-119", "0x8899AABBCCDDEEFF"}}));
    EXPECT_EQ(attr(*child(*root, "Byte 120-127"), "value"), "0x00A075013C5D0001");
    // LBA formats: the first two exist (NLBAF 1), the rest are marked and bare.
    EXPECT_EQ(properties(*child(*root, "Byte 128-131")),
              (P{{"Bit 31:26", "0x00"}, {"Bit 25:24", "0x0 (Best performance)"}, {"Bit 23:16", "0x09"}, {"Bit 15:0", "0x0000"}}));
    EXPECT_EQ(properties(*child(*root, "Byte 132-135")),
              (P{{"Bit 31:26", "0x00"}, {"Bit 25:24", "0x3 (Degraded performance)"}, {"Bit 23:16", "0x0C"}, {"Bit 15:0", "0x0008"}}));
    const auto* third = child(*root, "Byte 136-139");
    // A format beyond the count keeps its object and raw value so that the layout stays complete,
    // but it is marked and gets no bit breakdown.
    EXPECT_EQ(attr(*third, "description"), "LBA Format 2 Support (N/A)");
    EXPECT_EQ(attr(*third, "value"), "0x00000000");
    EXPECT_TRUE(third->properties.empty());
}

TEST(IdentifyNamespaceDecoder, ProtectionTypesAndFormatCounts)
{
    // 0Bh is binary 1011: bit 3 is set and the type is 3. F6h is 1111 0110: bit 3 is clear and the
    // type is 6, which has no assigned meaning, while the set upper bits must not leak into either
    // result.
    const struct {
        std::uint8_t dps;
        const char* transfer;
        const char* type;
    } dpsCases[] = {
        {0x00, "0 (Transferred as the last eight bytes of metadata.)", "0 (Protection Information is not enabled)"},
        {0x0B, "1 (Transferred as the first eight bytes of metadata.)", "3 (Protection Information is enabled, Type 3)"},
        {0xF6, "0 (Transferred as the last eight bytes of metadata.)", "6 (Reserved)"},
    };
    for (const auto& c : dpsCases) {
        auto root = nvmeid::identifyNamespace::toXmlObject(Page().le(29, c.dps, 1).data, revisions({}));
        const auto* dps = child(*root, "Byte 29");
        EXPECT_EQ(property(*dps, "Bit 3"), c.transfer);
        EXPECT_EQ(property(*dps, "Bit 2:0"), c.type);
    }
    // Only F6h has upper bits set, so it alone shows that bits 7:4 are reported by themselves, as
    // 0xF.
    EXPECT_EQ(property(*child(*nvmeid::identifyNamespace::toXmlObject(Page().le(29, 0xF6, 1).data, revisions({})), "Byte 29"),
                       "Bit 7:4"),
              "0xF");
    // NLBAF 15 shows every format; 0 only the first, whatever the other words hold.
    for (int nlbaf : {0, 15}) {
        Page page;
        page.le(25, static_cast<std::uint64_t>(nlbaf), 1).le(188, 0x02090000, 4);
        auto root = nvmeid::identifyNamespace::toXmlObject(page.data, revisions({}));
        const auto* last = child(*root, "Byte 188-191");
        EXPECT_EQ(attr(*last, "description"), nlbaf == 15 ? "LBA Format 15 Support" : "LBA Format 15 Support (N/A)");
        EXPECT_EQ(last->properties.size(), nlbaf == 15 ? 4u : 0u);
        EXPECT_EQ(attr(*last, "value"), "0x02090000");
        // Because the count starts from zero, a count of 0 still means one format, and the first
        // is broken down in both rounds.
        EXPECT_EQ(child(*root, "Byte 128-131")->properties.size(), 4u);
    }
}

// Like the UUID list, this list has no count: a zero identifier ends it, or the end of the page if
// no zero comes.
TEST(NamespaceListDecoder, IdentifiersUpToTheFirstZeroOrTheEndOfThePage)
{
    using V = std::vector<std::pair<std::string, std::string>>;
    // The words are 5, 6, 0 and 9. The 9 lies behind the zero and must not appear.
    auto list = nvmeid::namespaceList::toXmlObject(Page().le(0, 5, 4).le(4, 6, 4).le(12, 9, 4).data);
    EXPECT_EQ(properties(*list), (V{{"Namespace ID", "5"}, {"Namespace ID", "6"}}));
    // The decoder sets no name because CNS 02h and 10h share this layout; the feature adds the
    // title that tells attached from allocated namespaces.
    EXPECT_TRUE(list->getAttributes().count("name") == 0 && list->objects.empty());

    // A zero in the very first word gives an empty list even though 7 follows. This differs from
    // the controller list, where 0 can be a real identifier.
    EXPECT_TRUE(nvmeid::namespaceList::toXmlObject(Page().le(4, 7, 4).data)->properties.empty());

    Page full;
    // 1024 identifiers of 4 bytes fill the page completely, so there is no terminating zero and
    // the walk must stop at byte 4096.
    for (std::uint32_t i = 0; i < 1024; ++i) full.le(4 * i, i + 1, 4);
    auto all = nvmeid::namespaceList::toXmlObject(full.data);
    ASSERT_EQ(all->properties.size(), 1024u);
    EXPECT_EQ(attr(*all->properties.back(), "value"), "1024");
    EXPECT_EQ(attr(*all->properties.back(), "description"), "");
}

// Each descriptor gives its own length, so the walk moves on by 4 plus that length and depends on
// no fixed entry size.
TEST(NamespaceDescriptorDecoder, DescriptorsInStoredOrderUntilALengthOfZero)
{
    dravo::testsupport::LogCapture log;
    Page page;
    // A descriptor is a type byte, a length byte, two reserved bytes and then the identifier. This
    // one has 4 + 16 = 20 bytes, so the next starts at 20, and the ones after it start at 40 and
    // 52.
    page.bytes(0, {3, 16, 0, 0, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F});
    // The reserved word is little-endian and printed in decimal, so the bytes 34h 12h become 4660.
    page.bytes(20, {2, 16, 0x34, 0x12});  // a zero NGUID, reserved word 1234h
    page.bytes(40, {1, 8, 0, 0});         // a zero EUI-64
    page.bytes(52, {4, 1, 0, 0, 0x00});   // a type the standard added later
    // The last descriptor ends at 52 + 4 + 1 = 57, where the untouched page gives a length of 0
    // and stops the walk after four.
    auto root = nvmeid::namespaceIdentification::toXmlObject(page.data);
    EXPECT_EQ(attr(*root, "name"), "Namespace Identification Descriptors");
    // The order is that of the page and not of the type codes, since the UUID of type 3 comes
    // first. Names are numbered from zero.
    ASSERT_EQ(objectNames(*root), (std::vector<std::string>{"Namespace Identification Descriptor 0",
                                                            "Namespace Identification Descriptor 1",
                                                            "Namespace Identification Descriptor 2",
                                                            "Namespace Identification Descriptor 3"}));
    using V = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(properties(*root->objects[0]), (V{{"Byte 0", "Namespace UUID"},
                                                {"Byte 1", "16"},
                                                {"Byte 2-3", "0"},
                                                {"Byte 4-19", "0x000102030405060708090A0B0C0D0E0F"}}));
    // An all-zero identifier does not end the list; only the length does. A zero NGUID shortens to
    // 0x0, while the zero EUI-64 keeps its sixteen digits.
    EXPECT_EQ(properties(*root->objects[1]), (V{{"Byte 0", "Namespace Globally Unique Identifier"},
                                                {"Byte 1", "16"},
                                                {"Byte 2-3", "4660"},
                                                {"Byte 4-19", "0x0"}}));
    EXPECT_EQ(property(*root->objects[2], "Byte 4-11"), "0x0000000000000000");
    EXPECT_EQ(property(*root->objects[2], "Byte 0"), "IEEE Extended Unique Identifier");
    // Type 4 is kept and counted with its identifier, although its name is only Reserved. An
    // unknown type does not stop the walk.
    EXPECT_EQ(property(*root->objects[3], "Byte 0"), "Reserved");
    EXPECT_TRUE(log.hasMessageContaining("namespace identifier length set to 0, break. Total count : 4"));

    // Clearing the log makes sure that the message checked next comes from the empty page and not
    // from the first decode.
    log.clear();
    EXPECT_TRUE(nvmeid::namespaceIdentification::toXmlObject(Page().data)->objects.empty());
    EXPECT_TRUE(log.hasMessageContaining("Total count : 0"));
}

// A length read from the page must be checked against the bytes left before the identifier is
// used. Both parts of the test build a list that fills the page almost completely and then place
// one more header near the end.
TEST(NamespaceDescriptorDecoder, ADescriptorThatDoesNotFitEndsTheList)
{
    // Fifteen 255-byte identifiers and one of 200 end at byte 4089; the next would need 20 bytes.
    Page page;
    std::uint32_t offset = 0;
    // The identifier bytes can stay zero because the walk looks only at lengths. Fifteen
    // descriptors of 259 bytes bring the offset to 3885.
    for (int i = 0; i < 15; ++i, offset += 259) page.bytes(offset, {1, 255});
    page.bytes(offset, {2, 200});
    offset += 204;
    // The header at bytes 4089-4092 can be read, but its 16-byte identifier would end at 4109. The
    // descriptor is dropped whole and not cut short.
    page.bytes(offset, {3, 16});
    dravo::testsupport::LogCapture log;
    auto root = nvmeid::namespaceIdentification::toXmlObject(page.data);
    EXPECT_EQ(root->objects.size(), 16u);
    EXPECT_TRUE(log.hasMessageContaining("Total count : 16"));

    // A header that starts three bytes before the end cannot be read at all.
    Page tail;
    offset = 0;
    for (int i = 0; i < 15; ++i, offset += 259) tail.bytes(offset, {1, 255});
    // Here the sixteenth descriptor takes 4 + 204 bytes from 3885 on, so it still fits and is
    // counted.
    tail.bytes(offset, {2, 204});  // the next header would start at byte 4093
    // Bytes 4093-4095 hold a type, a length and only one of the two reserved bytes. The length is
    // not zero, so it is the missing fourth header byte that has to end the walk.
    tail.bytes(4093, {3, 1, 0});
    EXPECT_EQ(nvmeid::namespaceIdentification::toXmlObject(tail.data)->objects.size(), 16u);
    // Type 0 has no name of its own and falls under Reserved, as the unknown type 4 does.
    EXPECT_EQ(nvmeid::namespaceIdentification::getTypeName(0), "Reserved");
}

}  // namespace namespace_decoders_test_file
