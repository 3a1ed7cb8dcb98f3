/*
 * Checks a collection that stores attributes under their names, ignoring case: lookup,
 * replacement, removal, typed reads and typed writes. A descriptor plays two parts here: its name
 * is the key for a read or removal, and on a write its labels and type are stored along with the
 * value. Each test fills a collection of its own; the one shared object is a constant descriptor,
 * so the tests can run in any order. Where the exact encoding matters, the stored bytes are
 * compared rather than a getter's result.
 */
#include "dravo/core/AttributeCollection.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace dravo::core {
namespace attribute_collection_test_file {

using Bytes = std::vector<uint8_t>;

const Attribute serialNumber("SerialNumber", "Serial Number", "string");

// The empty case is handled apart, so no pointer arithmetic depends on what data() gives for a
// payload of size 0.
Bytes bytesOf(const Payload& payload) {
    return payload.size() == 0 ? Bytes() : Bytes(payload.data(), payload.data() + payload.size());
}

TEST(AttributeCollectionLookup, FindIgnoresCaseButNotLength) {
    AttributeCollection collection;
    collection.setString(serialNumber, "S1");
    for (const char* name : {"SerialNumber", "serialnumber", "SERIALNUMBER"}) {
        auto entry = collection.find(name);
        ASSERT_NE(entry, collection.end()) << name;
        EXPECT_EQ(entry->second.getName(), "SerialNumber");
    }
    // One character short and one too many: a comparison that stopped at the shorter name would
    // accept both.
    EXPECT_EQ(collection.find("SerialNumbe"), collection.end());
    EXPECT_EQ(collection.find("SerialNumber1"), collection.end());
    // Only ASCII letters fold: '_' and '\x7F' differ by 0x20 as 'a' and 'A' do.
    collection.setString(Attribute("a_b", "", "string"), "x");
    EXPECT_FALSE(collection.contains("a\x7F" "b"));
    EXPECT_TRUE(collection.contains("A_B"));
}

TEST(AttributeCollectionLookup, AddReplacesTheEntryOfThatNameInAnyCase) {
    AttributeCollection collection;
    collection.add(Attribute(serialNumber, "FIRST"));
    // The inner attribute is a descriptor that differs from the first in case, label and type; the
    // outer one adds the value. The whole entry must be replaced, not just its bytes.
    collection.add(Attribute(Attribute("serialNUMBER", "Other Label", "bytepointer"), "SECOND"));
    ASSERT_EQ(collection.size(), 1u);
    const Attribute stored = collection.get(serialNumber);
    EXPECT_EQ(stored.getName(), "serialNUMBER");
    // The key has to take the new spelling too. Assigning only the mapped value under an
    // equivalent key would leave "SerialNumber" here while the attribute inside says
    // "serialNUMBER".
    EXPECT_EQ(collection.begin()->first, "serialNUMBER");
    EXPECT_EQ(stored.getDisplayName(), "Other Label");
    EXPECT_EQ(stored.getType(), "bytepointer");
    EXPECT_EQ(stored.getString(), "SECOND");
}

TEST(AttributeCollectionLookup, AddOfACollectionReplacesAndAdds) {
    AttributeCollection collection;
    collection.setUInt32(Attribute("Index", "Index", "sint32"), 1);
    collection.setString(serialNumber, "OLD");
    AttributeCollection other;
    other.setString(Attribute("SERIALNUMBER", "Serial Number", "string"), "NEW");
    other.setBoolean(Attribute("RAID", "RAID", "boolean"), true);
    collection.add(other);
    // Adding a collection to itself must not lose or double entries, even though the source is
    // also the target. Index, SERIALNUMBER and RAID remain, which gives the size of 3 below.
    collection.add(collection);
    EXPECT_EQ(collection.size(), 3u);
    EXPECT_EQ(collection.getString(serialNumber), "NEW");
    // Empty label and type do no harm in a read: the name alone finds the entry.
    EXPECT_EQ(collection.getInt32(Attribute("Index", "", "")), 1);
    EXPECT_TRUE(collection.getBoolean(Attribute("raid", "", "")));
}

TEST(AttributeCollectionLookup, RemoveAndContains) {
    AttributeCollection collection;
    collection.setString(serialNumber, "S1");
    // Removing a name that is not there leaves the collection as it was.
    collection.remove("Absent");
    EXPECT_EQ(collection.size(), 1u);
    collection.remove(Attribute("SERIALNUMBER", "", ""));
    EXPECT_FALSE(collection.contains(serialNumber));
    EXPECT_TRUE(collection.empty());
}

TEST(AttributeCollectionLookup, GetOfAnAbsentNameGivesTheDescriptorAndACopyOnlyEverAfter) {
    AttributeCollection collection;
    // A miss is not an error: the result is the descriptor passed in, with no value, so size 0 is
    // the sign that nothing was found.
    Attribute absent = collection.get(serialNumber);
    EXPECT_EQ(absent.getName(), "SerialNumber");
    EXPECT_EQ(absent.getDisplayName(), "Serial Number");
    EXPECT_EQ(absent.getType(), "string");
    EXPECT_EQ(absent.getSize(), 0u);
    EXPECT_EQ(collection.getSize(serialNumber), 0u);

    collection.setString(serialNumber, "S1");
    Attribute copy = collection.get(serialNumber);
    // get() hands out a copy, so setting it must not reach the stored entry. A changed value has
    // to be put back through the collection.
    copy.setString("CHANGED");
    EXPECT_EQ(collection.getString(serialNumber), "S1");
    // Two characters plus the terminating zero byte make 3.
    EXPECT_EQ(collection.getSize(serialNumber), 3u);
}

// One stored value and what each numeric or boolean getter must make of it, whatever the
// descriptor's type says.
struct GetterCase {
    std::string name;
    std::optional<Bytes> stored;  // nullopt: absent
    int32_t int32;
    uint16_t uint16;
    uint8_t uint8;
    uint32_t uint32;
    uint64_t uint64;
    bool boolean;
};

TEST(AttributeCollectionGetters, DefaultsForAbsentAndEmptyAndLittleEndianReads) {
    // Getters take the low bytes they need and zero-extend short values: 34 12 56 reads as
    // 0x561234 in 32 bits, 0x1234 = 4660 in 16 and 0x34 in 8. Absent and empty give 0, except -1
    // from getInt32, which therefore looks the same as four stored FF bytes. A boolean is true
    // just when the first byte is 1, so {2} is false and {1, 1} is true.
    const std::vector<GetterCase> cases = {
        {"absent", std::nullopt, -1, 0, 0, 0, 0, false},
        {"empty", Bytes{}, -1, 0, 0, 0, 0, false},
        {"all ones", Bytes{0xFF, 0xFF, 0xFF, 0xFF}, -1, 0xFFFF, 0xFF, 0xFFFFFFFF, 0xFFFFFFFF, false},
        {"one byte 05", Bytes{5}, 5, 5, 5, 5, 5, false},
        {"one byte 7F", Bytes{0x7F}, 127, 127, 0x7F, 127, 127, false},
        {"34 12 56", Bytes{0x34, 0x12, 0x56}, 0x561234, 4660, 0x34, 0x561234, 0x561234, false},
        {"boolean byte 2", Bytes{2}, 2, 2, 2, 2, 2, false},
        {"boolean byte 1", Bytes{1, 1}, 0x101, 0x101, 1, 0x101, 0x101, true},
        {"nine bytes", Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9}, 0x04030201, 0x0201, 1, 0x04030201, 0x0807060504030201, true},
    };
    const Attribute key("Value", "Value", "uint32");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AttributeCollection collection;
        // The "empty" case still adds an entry, with length 0; nullopt leaves the name out
        // altogether.
        if (c.stored) {
            collection.add(Attribute(key, c.stored->data(), static_cast<uint32_t>(c.stored->size())));
        }
        EXPECT_EQ(collection.getInt32(key), c.int32);
        EXPECT_EQ(collection.getUInt16(key), c.uint16);
        EXPECT_EQ(collection.getUInt8(key), c.uint8);
        EXPECT_EQ(collection.getUInt32(key), c.uint32);
        EXPECT_EQ(collection.getUInt64(key), c.uint64);
        EXPECT_EQ(collection.getBoolean(key), c.boolean);
        // getString drops the last byte as the terminator, so a one-byte value reads as empty text
        // and a two-byte value has one character left.
        EXPECT_EQ(collection.getString(key).empty(), !c.stored || c.stored->size() <= 1);
    }
}

TEST(AttributeCollectionGetters, BytePointerListsAndStrings) {
    AttributeCollection collection;
    const Attribute blob("Blob", "Blob", "bytepointer");
    EXPECT_EQ(collection.getBytePointer(blob), nullptr);
    const uint8_t raw[] = {0xDE, 0xAD};
    collection.add(Attribute(blob, raw, 2));
    const uint8_t* stored = collection.getBytePointer(blob);
    ASSERT_NE(stored, nullptr);
    // The pointer leads into the stored entry's own buffer; it is not a copy.
    EXPECT_EQ(stored, collection.find(blob)->second.getValue().data());
    EXPECT_EQ(stored[1], 0xAD);

    const Attribute dirs("Dirs", "Dirs", "vectorOfStrings");
    EXPECT_TRUE(collection.getVectorOfStrings(dirs).empty());
    collection.setString(dirs, "a~b");
    EXPECT_EQ(collection.getVectorOfStrings(dirs), (std::vector<std::string>{"a", "b"}));

    const Attribute images("Images", "Images", "vectorOfPayloads");
    EXPECT_TRUE(collection.getVectorOfPayloads(images).empty());
    // One record: a four-byte little-endian length of 1, then the byte 0x42.
    const uint8_t records[] = {1, 0, 0, 0, 0x42};
    collection.add(Attribute(images, records, 5));
    ASSERT_EQ(collection.getVectorOfPayloads(images).size(), 1u);
    EXPECT_EQ(collection.getVectorOfPayloads(images)[0].data()[0], 0x42);
}

TEST(AttributeCollectionSetters, StoreTheSettersWidthUnderTheDescriptorsLabels) {
    Attribute maximumLba("MaximumLBA", "Maximum LBA", "uint64");
    maximumLba.setDescription("blocks");
    AttributeCollection collection;
    // A 32-bit setter under a uint64 descriptor stores four bytes, yet the type stays "uint64".
    // getUInt64 still reads the right number because it zero-extends.
    collection.setUInt32(maximumLba, 0x01020304);
    Attribute stored = collection.get(maximumLba);
    EXPECT_EQ(bytesOf(stored.getValue()), (Bytes{4, 3, 2, 1}));
    EXPECT_EQ(stored.getType(), "uint64");
    EXPECT_EQ(stored.getDisplayName(), "Maximum LBA");
    EXPECT_EQ(stored.getDescription(), "blocks");
    EXPECT_EQ(collection.getUInt64(maximumLba), 0x01020304u);

    // Setters of different widths run in turn on one name, so leftovers from a longer value would
    // show: the two bytes of "x" follow a 16-byte value. For the 128-bit row, bit 120 is the
    // lowest bit of byte 15, hence the final 1.
    const std::vector<std::pair<std::function<void(AttributeCollection&)>, Bytes>> widths = {
        {[&](AttributeCollection& c) { c.setBoolean(maximumLba, true); }, {1}},
        {[&](AttributeCollection& c) { c.setUInt8(maximumLba, 0xAB); }, {0xAB}},
        {[&](AttributeCollection& c) { c.setUInt16(maximumLba, 0x0102); }, {2, 1}},
        {[&](AttributeCollection& c) { c.setUInt64(maximumLba, 0x0102); }, {2, 1, 0, 0, 0, 0, 0, 0}},
        {[&](AttributeCollection& c) { c.setUInt128(maximumLba, uint128(1) << 120); }, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
        {[&](AttributeCollection& c) { c.setString(maximumLba, "x"); }, {'x', 0}},
    };
    for (const auto& [set, bytes] : widths) {
        set(collection);
        EXPECT_EQ(bytesOf(collection.get(maximumLba).getValue()), bytes);
        EXPECT_EQ(collection.size(), 1u);
    }
}

TEST(AttributeCollectionSetters, CopiesOfACollectionDoNotSeeLaterSets) {
    AttributeCollection original;
    original.setString(serialNumber, "S1");
    AttributeCollection copy = original;
    // Setting the copy must give it a value of its own rather than write into bytes the original
    // still reads.
    copy.setString(serialNumber, "S2");
    EXPECT_EQ(original.getString(serialNumber), "S1");
    EXPECT_EQ(copy.getString(serialNumber), "S2");
}

}  // namespace attribute_collection_test_file
}  // namespace dravo::core
