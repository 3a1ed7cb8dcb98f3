/*
 * Pins how a single attribute encodes its value, prints it, parses it from text and compares with
 * others. A value is a run of bytes plus a type name: setters choose the bytes and their width,
 * while toString and setValueFromString go by the type name. Most tests are tables of cases run
 * through a fresh attribute, checking the stored bytes as well as the result. The helpers build a
 * plain descriptor or one holding raw bytes, so that values no setter would produce can be tested
 * too.
 */
#include "dravo/core/Attribute.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace dravo::core {
namespace attribute_test_file {

using Bytes = std::vector<uint8_t>;

// An empty payload becomes an empty vector, so a cleared value can be compared with {}.
Bytes bytesOf(const Payload& payload) {
    return payload.size() == 0 ? Bytes() : Bytes(payload.data(), payload.data() + payload.size());
}

// Name and label are fixed; the parsing test relies on them to see that they survive a change of
// value.
Attribute descriptor(const std::string& type) { return Attribute("Key", "Display Key", type); }

// Stores the bytes as given, without a setter, so their length need not fit the type.
Attribute withBytes(const std::string& type, const Bytes& bytes) {
    return Attribute(descriptor(type), bytes.data(), static_cast<uint32_t>(bytes.size()));
}

struct EncodingCase {
    // Matched exactly, case included: "Uint32" is an unknown type and prints nothing.
    std::string type;
    // Runs on an attribute without a value; an empty lambda keeps it that way and so tests the
    // printing of an absent value.
    std::function<void(Attribute&)> set;
    Bytes stored;
    // Empty where the type has no text form, as for double and vectorOfPayloads. A missing value
    // prints "0" for uint32, "-1" for sint32 and "False" for boolean.
    std::string text;
};

TEST(AttributeEncoding, SettersStoreLittleEndianBytesAndToStringReadsThemByType) {
    // Signed types are read back from the low bytes: 0xFFFE is stored as FE FF and prints as -2
    // for sint16. bytepointer prints the bytes in stored order, so 0x01AB gives AB01. hexValue
    // also keeps stored order but adds 0x and drops leading zeros: 0x34120000 is stored as 00 00
    // 12 34 and prints as 0x1234. Four zero bytes still leave one digit, 0x0.
    const std::vector<EncodingCase> cases = {
        {"string", [](Attribute& a) { a.setString("abc"); }, {'a', 'b', 'c', 0}, "abc"},
        {"string", [](Attribute& a) { a.setString(""); }, {0}, ""},
        {"boolean", [](Attribute& a) { a.setBoolean(true); }, {1}, "True"},
        {"boolean", [](Attribute& a) { a.setBoolean(false); }, {0}, "False"},
        {"boolean", [](Attribute& a) { a.setUInt8(2); }, {2}, "False"},
        {"boolean", [](Attribute&) {}, {}, "False"},
        {"uint8", [](Attribute& a) { a.setUInt8(200); }, {200}, "200"},
        {"uint16", [](Attribute& a) { a.setUInt16(0x1234); }, {0x34, 0x12}, "4660"},
        {"sint16", [](Attribute& a) { a.setUInt16(0xFFFE); }, {0xFE, 0xFF}, "-2"},
        {"uint32", [](Attribute& a) { a.setUInt32(7); }, {7, 0, 0, 0}, "7"},
        {"uint32", [](Attribute&) {}, {}, "0"},
        {"sint32", [](Attribute& a) { a.setUInt32(0xFFFFFFFB); }, {0xFB, 0xFF, 0xFF, 0xFF}, "-5"},
        {"sint32", [](Attribute&) {}, {}, "-1"},
        {"sint8", [](Attribute& a) { a.setUInt8(0x80); }, {0x80}, "-128"},
        {"sint64", [](Attribute& a) { a.setUInt64(~0ULL); }, Bytes(8, 0xFF), "-1"},
        {"uint64", [](Attribute& a) { a.setUInt64(1ULL << 40); }, {0, 0, 0, 0, 0, 1, 0, 0}, "1099511627776"},
        // The setter decides the width, not the type name.
        {"uint64", [](Attribute& a) { a.setUInt32(5); }, {5, 0, 0, 0}, "5"},
        {"ulong", [](Attribute& a) { a.setUInt32(0xFFFFFFFF); }, {0xFF, 0xFF, 0xFF, 0xFF}, "4294967295"},
        {"uint128",
         [](Attribute& a) { a.setUInt128((uint128(1) << 64) | 1); },
         {1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0},
         "18446744073709551617"},
        {"uint128", [](Attribute&) {}, {}, "0"},
        {"double", [](Attribute& a) { a.setDouble(1.5); }, {0, 0, 0, 0, 0, 0, 0xF8, 0x3F}, ""},
        {"bytepointer", [](Attribute& a) { a.setUInt16(0x01AB); }, {0xAB, 0x01}, "AB01"},
        {"list_uint64", [](Attribute& a) { a.setUInt8(0x0F); }, {0x0F}, "0F"},
        {"hexValue", [](Attribute& a) { a.setUInt32(0x34120000); }, {0, 0, 0x12, 0x34}, "0x1234"},
        {"hexValue", [](Attribute& a) { a.setUInt32(0); }, {0, 0, 0, 0}, "0x0"},
        {"hexValue", [](Attribute&) {}, {}, ""},
        {"vectorOfStrings", [](Attribute& a) { a.setString("a~b~c"); }, {'a', '~', 'b', '~', 'c', 0}, "a~b~c"},
        {"vectorOfPayloads", [](Attribute& a) { a.setUInt8(1); }, {1}, ""},
        {"Uint32", [](Attribute& a) { a.setUInt32(1); }, {1, 0, 0, 0}, ""},
    };
    for (const auto& c : cases) {
        Attribute attribute = descriptor(c.type);
        c.set(attribute);
        SCOPED_TRACE(c.type + " -> " + c.text);
        EXPECT_EQ(bytesOf(attribute.getValue()), c.stored);
        EXPECT_EQ(attribute.getSize(), c.stored.size());
        EXPECT_EQ(attribute.toString(), c.text);
        // Setters leave the type alone, even when their width does not match it.
        EXPECT_EQ(attribute.getType(), c.type);
    }
}

TEST(AttributeEncoding, NumericReadersZeroExtendShortValuesAndStopAtTheirWidth) {
    EXPECT_EQ(withBytes("uint64", {0x05, 0x01}).getUInt64(), 0x0105u);
    // Six bytes are stored but a 32-bit read stops after four, so 5 and 6 play no part.
    EXPECT_EQ(withBytes("uint32", {1, 2, 3, 4, 5, 6}).getUInt32(), 0x04030201u);
    EXPECT_EQ(withBytes("uint32", {}).getUInt32(), 0u);
    // A longer value than the type suggests prints its first 8 bytes.
    EXPECT_EQ(withBytes("uint8", {1, 0, 0, 0, 0, 0, 0, 0, 9}).toString(), "1");
    // One byte is too short for a sint16, so it is zero-extended to 0x00FF and prints 255 rather
    // than -1.
    EXPECT_EQ(withBytes("sint16", {0xFF}).toString(), "255");
}

TEST(AttributeConstruction, ConstructorsCopyTheDescriptorAndSetTheValue) {
    const Attribute base("SerialNumber", "Serial Number", "string");
    EXPECT_EQ(Attribute().getType(), "bytepointer");
    EXPECT_EQ(Attribute().getSize(), 0u);
    EXPECT_EQ(base.getDescription(), "");
    EXPECT_EQ(base.getSize(), 0u);

    // A literal has to reach the text constructor. In C++ a pointer converts to bool by a standard
    // conversion, which outranks a conversion to std::string, so changing the overloads can
    // silently turn text into a flag.
    const Attribute text(base, "ABC");
    EXPECT_EQ(text.getString(), "ABC");
    EXPECT_EQ(text.getName(), "SerialNumber");
    EXPECT_EQ(text.getDisplayName(), "Serial Number");
    EXPECT_EQ(bytesOf(Attribute(base, true).getValue()), (Bytes{1}));
    // The C++ type of the argument picks the constructor and with it the width, four bytes here
    // and two on the next line, although the descriptor's type is "string".
    EXPECT_EQ(bytesOf(Attribute(base, uint32_t{0x0102}).getValue()), (Bytes{2, 1, 0, 0}));
    EXPECT_EQ(bytesOf(Attribute(base, uint16_t{0x0102}).getValue()), (Bytes{2, 1}));
    const uint8_t raw[] = {9, 8, 7};
    EXPECT_EQ(bytesOf(Attribute(base, raw, 3).getValue()), (Bytes{9, 8, 7}));
}

TEST(AttributeConstruction, ACopySharesTheBufferUntilEitherSideIsSet) {
    Attribute original(descriptor("uint32"), uint32_t{1});
    Attribute copy = original;
    // Equal pointers show that copying does not duplicate the bytes. A setter must therefore swap
    // in a new buffer instead of writing in place, or the original would read 2 below.
    EXPECT_EQ(copy.getValue().data(), original.getValue().data());
    copy.setUInt32(2);
    EXPECT_EQ(original.getUInt32(), 1u);
    EXPECT_EQ(copy.getUInt32(), 2u);
}

TEST(AttributeText, StringReadersDropTheTerminatorAndSplitLists) {
    // Only the last byte is dropped as terminator; a zero inside the text stays. The expected
    // string needs its explicit length 3, because a construction from the literal alone would stop
    // at that zero.
    EXPECT_EQ(withBytes("string", {'a', 0, 'b', 0}).getString(), std::string("a\0b", 3));
    EXPECT_EQ(withBytes("string", {}).getString(), "");
    // Two separators in a row yield an empty element between them.
    EXPECT_EQ(withBytes("vectorOfStrings", {'a', '~', '~', 'b', 0}).getVectorOfStrings(),
              (std::vector<std::string>{"a", "", "b"}));
    // A lone terminator means an empty list, not a list holding one empty string.
    EXPECT_TRUE(withBytes("vectorOfStrings", {0}).getVectorOfStrings().empty());
    EXPECT_TRUE(withBytes("vectorOfStrings", {}).getVectorOfStrings().empty());
}

// Text to parse, the status code expected, and the bytes left afterwards, which are none when the
// code is 40.
struct ParseCase {
    std::string type;
    std::string text;
    int32_t code;
    Bytes stored;
};

TEST(AttributeText, SetValueFromStringParsesByTypeAndRefusesWithCode40) {
    // The largest 128-bit number, 2^128 - 1, which the long decimal row must still accept.
    const Bytes ones16(16, 0xFF);
    // For the integer types up to 64 bits, plain digits are decimal, and a 0x prefix or a hex
    // letter makes the text hexadecimal: "10" is ten, "12a" is 0x12A, stored as 2A 01. The value
    // counts, not the number of digits, so a long run of leading zeros passes. Signed types refuse
    // a minus sign and accept up to the unsigned limit: sint16 takes 65535 as FF FF. uint128 needs
    // the 0x prefix for hex. A double may have leading blanks and trailing text, but must not
    // overflow.
    const std::vector<ParseCase> cases = {
        {"uint16", "65535", 0, {0xFF, 0xFF}},
        {"uint16", "65536", 40, {}},
        {"uint16", "FFFF", 0, {0xFF, 0xFF}},
        {"uint16", "10", 0, {10, 0}},
        {"uint16", "0x10", 0, {0x10, 0}},
        {"uint8", "255", 0, {0xFF}},
        {"uint8", "256", 40, {}},
        {"uint32", "4294967295", 0, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"ulong", "0x100000000", 40, {}},
        {"uint64", "18446744073709551615", 0, Bytes(8, 0xFF)},
        {"uint64", "18446744073709551616", 40, {}},
        {"uint64", "0x10000000000000000", 40, {}},
        {"uint64", "0x00000000000000000001", 0, {1, 0, 0, 0, 0, 0, 0, 0}},
        {"sint32", "-5", 40, {}},
        {"sint32", "4294967296", 40, {}},
        {"sint16", "0x10000", 40, {}},
        {"sint16", "65535", 0, {0xFF, 0xFF}},
        {"sint64", "12", 0, {12, 0, 0, 0, 0, 0, 0, 0}},
        // A request value without digits must not reach a drive as 0.
        {"uint32", "", 40, {}},
        {"uint32", "0x", 40, {}},
        {"uint32", "12a", 0, {0x2A, 0x01, 0, 0}},
        {"uint32", "1 2", 40, {}},
        {"boolean", "TRUE", 0, {1}},
        {"boolean", "1", 0, {1}},
        {"boolean", "0", 0, {0}},
        {"boolean", "False", 0, {0}},
        {"boolean", "2", 40, {}},
        {"boolean", "", 40, {}},
        {"string", "any <text>", 0, {'a', 'n', 'y', ' ', '<', 't', 'e', 'x', 't', '>', 0}},
        {"string", "", 0, {0}},
        {"uint128", "0x0102", 0, {2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"uint128", "340282366920938463463374607431768211455", 0, ones16},
        {"uint128", "FF", 40, {}},
        {"uint128", "08", 40, {}},
        {"double", "2.5", 0, {0, 0, 0, 0, 0, 0, 0x04, 0x40}},
        {"double", "  -2.5 volts", 0, {0, 0, 0, 0, 0, 0, 0x04, 0xC0}},
        {"double", "abc", 40, {}},
        {"double", "1e999", 40, {}},
        {"double", "", 40, {}},
        {"bytepointer", "AB", 40, {}},
        {"list_uint64", "1", 40, {}},
        {"vectorOfStrings", "a", 40, {}},
        {"vectorOfPayloads", "1", 40, {}},
        {"hexValue", "0x12", 40, {}},
        {"sint8", "1", 40, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type + " <- \"" + c.text + "\"");
        Attribute attribute = descriptor(c.type);
        attribute.setDescription("unit");
        attribute.setUInt8(0x77);  // whatever was there goes, on success and on failure
        const Status status = attribute.setValueFromString(c.text);
        EXPECT_EQ(status.code, c.code);
        EXPECT_EQ(status.category, 0);
        if (c.code == 40) {
            // The same message serves for bad text, a number out of range and a type that cannot
            // be parsed.
            EXPECT_EQ(status.message, "Invalid value type provided for the attribute.");
        }
        EXPECT_EQ(bytesOf(attribute.getValue()), c.stored);
        // Parsing touches the value alone: name, label, description and type survive on success
        // and on failure.
        EXPECT_EQ(attribute.getName(), "Key");
        EXPECT_EQ(attribute.getDisplayName(), "Display Key");
        EXPECT_EQ(attribute.getDescription(), "unit");
        EXPECT_EQ(attribute.getType(), c.type);
    }
}

// The raw bytes of a value and the payloads it must split into.
struct RecordsCase {
    std::string name;
    Bytes value;
    std::vector<Bytes> records;
};

TEST(AttributeRecords, VectorOfPayloadsSplitsLengthPrefixedRecords) {
    // A record is a four-byte little-endian length followed by that many bytes. In the first case
    // 2 takes AA BB, then the length at offset 6 is 1 and takes CC. Splitting stops at a length
    // that runs past the end and keeps the records before it; fewer than four remaining bytes are
    // ignored. Length 0 gives an empty record, not an end. A length of 0xFFFFFFFF plus the 4-byte
    // prefix wraps to 3 in 32 bits, so a bounds check on that sum would wrongly pass.
    const std::vector<RecordsCase> cases = {
        {"two records", {2, 0, 0, 0, 0xAA, 0xBB, 1, 0, 0, 0, 0xCC}, {{0xAA, 0xBB}, {0xCC}}},
        {"record past the end", {9, 0, 0, 0, 0xAA, 0xBB}, {}},
        {"second record past the end", {1, 0, 0, 0, 0xCC, 3, 0, 0, 0, 0xDD}, {{0xCC}}},
        {"trailing fragment", {1, 0, 0, 0, 0xCC, 5, 0}, {{0xCC}}},
        {"empty record", {0, 0, 0, 0}, {{}}},
        {"length that would wrap", {0xFF, 0xFF, 0xFF, 0xFF, 0xAA}, {}},
        {"fragment only", {1, 2, 3}, {}},
        {"empty value", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Bytes> records;
        // Before C++23 the temporary attribute is destroyed before the first pass, so the records
        // cannot depend on it staying alive.
        for (const auto& record : withBytes("vectorOfPayloads", c.value).getVectorOfPayloads()) {
            records.push_back(bytesOf(record));
        }
        EXPECT_EQ(records, c.records);
    }
}

TEST(AttributeRecords, RecordsAreCopiesOfTheValueBytes) {
    Attribute attribute = withBytes("vectorOfPayloads", {1, 0, 0, 0, 0xCC});
    auto records = attribute.getVectorOfPayloads();
    ASSERT_EQ(records.size(), 1u);
    // Writing into a record must not show in the attribute, unlike the buffer that a copied
    // attribute shares.
    records[0].data()[0] = 0x11;
    EXPECT_EQ(bytesOf(attribute.getValue()), (Bytes{1, 0, 0, 0, 0xCC}));
}

TEST(AttributeOrdering, EqualityIgnoresCaseAndValueButNotType) {
    // The two differ in case, label and value, yet compare equal, since name and type decide.
    Attribute temp(Attribute("Temp", "", "uint8"), uint16_t{1});
    Attribute upper(Attribute("TEMP", "Other", "uint8"), uint16_t{2});
    EXPECT_TRUE(temp == upper);
    EXPECT_FALSE(temp == Attribute("TEMP", "", "uint16"));
    EXPECT_FALSE(temp == Attribute("Temp2", "", "uint8"));
}

TEST(AttributeOrdering, LessSortsByUpperCasedName) {
    EXPECT_TRUE(Attribute("apple", "", "") < Attribute("Banana", "", ""));
    EXPECT_FALSE(Attribute("b", "", "") < Attribute("A", "", ""));
    // '_' (0x5F) sorts after the upper-cased letters, so "a_" comes after "AZ".
    EXPECT_TRUE(Attribute("AZ", "", "") < Attribute("a_", "", ""));
    // Ordering ignores the type while equality does not: these two are unequal, yet neither sorts
    // first.
    EXPECT_FALSE(Attribute("Same", "", "uint8") < Attribute("SAME", "", "string"));
    // A name sorts before the longer names it begins, and bytes from 0x80 up after every ASCII
    // letter (they compare unsigned, as std::string's bytes do).
    EXPECT_TRUE(Attribute("temp", "", "") < Attribute("TEMP2", "", ""));
    EXPECT_FALSE(Attribute("TEMP2", "", "") < Attribute("temp", "", ""));
    EXPECT_TRUE(Attribute("z", "", "") < Attribute("\xC4", "", ""));
    EXPECT_FALSE(Attribute("\xC4", "", "") < Attribute("z", "", ""));
}

TEST(AttributeTypes, FactoriesNameTheSixteenTypes) {
    namespace t = attribute_types;
    const std::vector<std::string> names = {t::string(),      t::boolean(),         t::uint8(),     t::uint16(),
                                            t::sint16(),      t::uint32(),          t::sint32(),    t::ulong(),
                                            t::uint64(),      t::sint64(),          t::uint128(),   t::bytepointer(),
                                            t::list_uint64(), t::vectorOfStrings(), t::hexValue(), t::vectorOfPayloads()};
    // Written out as literals because toString and setValueFromString choose by these exact
    // spellings; renaming one would change how its values print and parse.
    EXPECT_EQ(names, (std::vector<std::string>{"string", "boolean", "uint8", "uint16", "sint16", "uint32", "sint32",
                                               "ulong", "uint64", "sint64", "uint128", "bytepointer", "list_uint64",
                                               "vectorOfStrings", "hexValue", "vectorOfPayloads"}));
}

}  // namespace attribute_test_file
}  // namespace dravo::core
