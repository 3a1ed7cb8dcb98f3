/*
 * Exercises the string helpers of the core library, mostly through tables of inputs and expected
 * results walked by a loop in each test. Several helpers are pinned together because their results
 * feed each other, such as hexToPayload checked by turning its bytes back into text with
 * bytesToHex. The log is part of the expected behaviour: malformed hex gives all ones and an error
 * record, and LogCapture counts those records, so it has to exist before the call it watches. The
 * tests share no state, and helpers that change text in place get their own copy or variable.
 */
#include "dravo/core/Strings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "dravo/core/DriverVersionThreshold.h"
#include "tests/support/LogCapture.h"

namespace strings_test_file {

namespace strings = dravo::core::strings;
using dravo::testsupport::LogCapture;

TEST(Strings, Comparisons) {
    struct Row {
        // A function pointer carries no default arguments, so each row has to spell out
        // ignoreCase.
        bool (*operation)(std::string_view, std::string_view, bool);
        const char* a;
        const char* b;
        bool ignoreCase;
        bool expected;
    };
    // An empty second text is contained in, starts and ends any text, and a second text longer
    // than the first never matches. The '[' and '{' row guards the edge of the folding range: the
    // two differ by 0x20 just as 'A' and 'a' do, so folding by that bit alone would wrongly make
    // them equal.
    const Row rows[] = {
        {strings::contains, "ORVIK ORQ7KVW", "rq7k", true, true},
        {strings::contains, "ORVIK ORQ7KVW", "rq7k", false, false},
        {strings::contains, "anything", "", false, true},
        {strings::equals, "Model", "MODEL", true, true},
        {strings::equals, "Model", "MODEL", false, false},
        {strings::equals, "abc", "abcd", true, false},
        {strings::equals, "", "", false, true},
        {strings::startsWith, "ORS2KW", "ors", true, true},
        {strings::startsWith, "OR", "ORS", false, false},
        {strings::startsWith, "text", "", false, true},
        {strings::endsWith, "FW1234", "1234", false, true},
        {strings::endsWith, "FW1234", "w1234", true, true},
        {strings::endsWith, "34", "1234", false, false},
        {strings::endsWith, "text", "", true, true},
        // Only A-Z fold: the Latin-1 letters of another locale stay apart.
        {strings::equals, "\xC4", "\xE4", true, false},
        {strings::equals, "[", "{", true, false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.operation(row.a, row.b, row.ignoreCase), row.expected)
            << row.a << " / " << row.b << " ignoreCase " << row.ignoreCase;
    }
}

TEST(Strings, MatchesRegexMatchesTheWholeText) {
    // X satisfies the bracket set and 040 the three digits. One further Z fails the next check,
    // because a match on part of the text does not count.
    EXPECT_TRUE(strings::matchesRegex("ORQ2KX040T8", "ORQ2K[XE]\\d{3}T8"));
    EXPECT_FALSE(strings::matchesRegex("ORQ2KX040T8Z", "ORQ2K[XE]\\d{3}T8"));
    EXPECT_FALSE(strings::matchesRegex("xORQ2K", "ORQ2K"));
    // A pattern that does not compile, here an open group and an open range, answers false instead
    // of letting an exception out.
    EXPECT_FALSE(strings::matchesRegex("abc", "a(b"));
    EXPECT_FALSE(strings::matchesRegex("abc", "[a-"));
}

TEST(Strings, NumberTests) {
    struct Row {
        const char* text;
        bool hex;
        bool number;
        bool decimal;
    };
    // The three checks disagree on empty text: hex and decimal accept it, isNumber does not. A
    // decimal check also passes "-" and ".", which hold no digit, so true does not promise a
    // convertible value. At most one point is allowed, and neither a blank nor a plus sign is
    // accepted.
    const Row rows[] = {
        {"", true, false, true},         {"0x", true, false, false},     {"0X1f", true, false, false},
        {"1F", true, false, false},      {"0xg1", false, false, false},  {"0x1g", false, false, false},
        {"123", true, true, true},       {"-5", false, false, true},     {"12.5", false, false, true},
        {"-12.5", false, false, true},   {"1.2.3", false, false, false}, {"-", false, false, true},
        {".", false, false, true},       {" 1", false, false, false},    {"+1", false, false, false},
        {"x10", false, false, false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(strings::isHex(row.text), row.hex) << '"' << row.text << '"';
        EXPECT_EQ(strings::isNumber(row.text), row.number) << '"' << row.text << '"';
        EXPECT_EQ(strings::isDecimalNumber(row.text), row.decimal) << '"' << row.text << '"';
    }
}

TEST(Strings, HexToIntGivesAllOnesAndOneRecordForBadText) {
    struct Row {
        const char* text;
        uint64_t value64;
        uint8_t value8;
        bool record;
    };
    // Narrow targets keep the low bits, so "ABCD" becomes 0xCD in eight bits. The valid sixteen F
    // digits and the rejected "-1" give the same value; only the error record tells them apart.
    // Empty text and a bare "0x" count as zero, not as errors.
    const Row rows[] = {
        {"", 0, 0, false},
        {"0x", 0, 0, false},
        {"0x1F", 0x1F, 0x1F, false},
        {"ABCD", 0xABCD, 0xCD, false},
        {"FFFFFFFFFFFFFFFF", 0xFFFFFFFFFFFFFFFF, 0xFF, false},
        {"-1", 0xFFFFFFFFFFFFFFFF, 0xFF, true},
        {"1 2", 0xFFFFFFFFFFFFFFFF, 0xFF, true},
        {"zz", 0xFFFFFFFFFFFFFFFF, 0xFF, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        // Created anew for each row, so that records of earlier rows are not counted.
        LogCapture capture;
        EXPECT_EQ(strings::hexToInt<uint64_t>(row.text), row.value64);
        // The records are copied before the uint8_t call below, which parses the same text again
        // and could add a record of its own.
        auto errors = capture.records();
        EXPECT_EQ(errors.size(), row.record ? 1u : 0u);
        if (row.record) {
            EXPECT_EQ(errors[0].severity, "error");
            EXPECT_TRUE(errors[0].message.ends_with(" hexToInt: ERROR!!! String is not a valid hexadecimal number"));
        }
        EXPECT_EQ(strings::hexToInt<uint8_t>(row.text), row.value8);
    }
    // The all-ones answer follows the width of the target type.
    EXPECT_EQ(strings::hexToInt<uint16_t>("x"), 0xFFFF);
    EXPECT_EQ(strings::hexToInt<uint32_t>("x"), 0xFFFFFFFFu);
    // Nine digits do not fit 32 bits; the leading 1 is dropped without turning the result into all
    // ones.
    EXPECT_EQ(strings::hexToInt<uint32_t>("123456789"), 0x23456789u);
}

TEST(Strings, ToIntReadsDecimalFirstThenHex) {
    struct Row {
        const char* text;
        int64_t value;
    };
    // "10" is valid in both bases and stays ten, while "A" has no decimal reading and falls to
    // hex, also ten. Leading blanks and trailing letters are tolerated, so "  42abc" gives 42, and
    // text that fits neither base gives 0.
    const Row rows[] = {
        {"10", 10}, {"A", 10}, {"0x10", 16}, {"FF", 255}, {"-5", -5}, {"  42abc", 42}, {"zz", 0}, {"", 0},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(strings::toInt<int64_t>(row.text), row.value) << row.text;
    }
    EXPECT_EQ(strings::toInt<uint16_t>("1074"), 1074);
    // This value lies above the int64_t range, so parsing through a signed type would lose it.
    EXPECT_EQ(strings::toInt<uint64_t>("18446744073709551615"), std::numeric_limits<uint64_t>::max());
    EXPECT_DOUBLE_EQ(strings::toDouble("  2.5GB"), 2.5);
    EXPECT_DOUBLE_EQ(strings::toDouble("GB"), 0.0);
}

TEST(Strings, NumbersToText) {
    // uint8_t is a character type in practice; streaming it unconverted would print "A".
    EXPECT_EQ(strings::toString(uint8_t{65}), "65");
    EXPECT_EQ(strings::toString(int32_t{-7}), "-7");
    EXPECT_EQ(strings::toString(int64_t{-9000000000}), "-9000000000");
    EXPECT_EQ(strings::toString(uint64_t{18446744073709551615u}), "18446744073709551615");
    EXPECT_EQ(strings::toString(2.345, 0, 2), "2.35");
    // The second argument is a minimum width filled with zeros and the third the digits after the
    // point, so 2.5 at width 6 becomes "0002.5".
    EXPECT_EQ(strings::toString(2.5, 6, 1), "0002.5");

    EXPECT_EQ(strings::toHex(uint8_t{0xA}, 2), "0A");
    // The digit count is a minimum: BEEF keeps four digits although two were asked for.
    EXPECT_EQ(strings::toHex(uint16_t{0xBEEF}, 2), "BEEF");
    EXPECT_EQ(strings::toHex(uint32_t{0x1F}, 8), "0000001F");
    // Negative values are widened to 64 bits with their sign, which gives sixteen digits even for
    // an int32_t and a requested eight.
    EXPECT_EQ(strings::toHex(int32_t{-1}, 8), "FFFFFFFFFFFFFFFF");
    EXPECT_EQ(strings::toHex(uint64_t{0x8000000000000000}, 0), "8000000000000000");
    EXPECT_EQ(strings::toHex(int64_t{-2}, 4), "FFFFFFFFFFFFFFFE");

    const uint8_t bytes[] = {0x00, 0xAB, 0x1F};
    EXPECT_EQ(strings::bytesToHex(bytes, 3), "00AB1F");
    EXPECT_EQ(strings::bytesToHex(dravo::core::Payload()), "");
    EXPECT_EQ(strings::boolToString(true), "True");
    EXPECT_EQ(strings::boolToString(false), "False");
}

TEST(Strings, ToHexValue) {
    const uint8_t zeros[16] = {};
    const uint8_t value[] = {0x34, 0x12, 0x00, 0x00};
    // Nine zero bytes shrink to "0x0", while four zero bytes keep all their digits.
    EXPECT_EQ(strings::toHexValue(zeros, 9, false), "0x0");
    EXPECT_EQ(strings::toHexValue(zeros, 4, false), "0x00000000");
    // With true the bytes are read last to first, so 34 12 00 00 shows as 00001234; with false
    // they stay in memory order.
    EXPECT_EQ(strings::toHexValue(value, 4, true), "0x00001234");
    EXPECT_EQ(strings::toHexValue(value, 4, false), "0x34120000");
    uint8_t wide[16] = {};
    wide[0] = 1;
    EXPECT_EQ(strings::toHexValue(wide, 16, true), "0x00000000000000000000000000000001");
}

TEST(Strings, FormatCapacity) {
    struct Row {
        uint64_t bytes;
        bool decimal;
        bool whole;
        const char* text;
    };
    // 500107862016 divided by 10^9 is 500.11, and by 2^30 it is 465.76. The unit is chosen before
    // rounding, which is why 999999999 shows as "1000.00 MB" and not as 1.00 GB. Zero is shown in
    // MB, and 2 * 10^18 bytes still in PB.
    const Row rows[] = {
        {500107862016, true, false, "500.11 GB"},
        {500107862016, false, false, "465.76 GB"},
        {500107862016, true, true, "500 GB"},
        {1000000000, true, false, "1.00 GB"},
        {999999999, true, false, "1000.00 MB"},
        {0, true, false, "0.00 MB"},
        {4000787030016, true, false, "4.00 TB"},
        {2000000000000000000, true, false, "2000.00 PB"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(strings::formatCapacity(row.bytes, row.decimal, row.whole), row.text) << row.bytes;
    }
}

TEST(Strings, HexToPayload) {
    auto payload = strings::hexToPayload("00ff1A");
    ASSERT_EQ(payload.size(), 3u);
    EXPECT_EQ(strings::bytesToHex(payload), "00FF1A");
    // An odd number of digits gives an empty payload rather than a padded one.
    EXPECT_EQ(strings::hexToPayload("abc").size(), 0u);
    // The prefix is not stripped: "0x" is taken as a pair of its own and yields the byte 00.
    EXPECT_EQ(strings::bytesToHex(strings::hexToPayload("0x10")), "0010");
    EXPECT_EQ(strings::bytesToHex(strings::hexToPayload("12:34", ":")), "1234");
    // The text below splits into "zz", "01" and "-1"; the two bad pairs become FF and log one
    // record each, and the good pair between them is kept.
    LogCapture capture;
    EXPECT_EQ(strings::bytesToHex(strings::hexToPayload("zz01-1")), "FF01FF");
    EXPECT_EQ(capture.records().size(), 2u);
}

TEST(Strings, ReplaceAllDoesNotRescanInsertedText) {
    std::string text = "aaa";
    // Scanning goes on behind the inserted text. Rescanning it would find a new "a" each time and
    // never end.
    strings::replaceAll(text, "a", "aa");
    EXPECT_EQ(text, "aaaaaa");
    text = "x--y--";
    strings::replaceAll(text, "--", "-");
    EXPECT_EQ(text, "x-y-");
    // An empty search text leaves the string unchanged, since it would match at every position.
    strings::replaceAll(text, "", "z");
    EXPECT_EQ(text, "x-y-");
}

TEST(Strings, SplitKeepsEmptyPieces) {
    using Pieces = std::vector<std::string>;
    struct Row {
        const char* text;
        const char* delimiters;
        Pieces pieces;
    };
    // The delimiters form a set of single characters, so ".," cuts at either one. The pieces
    // number one more than the cuts, hence a single empty piece for empty text, and no delimiters
    // means no cut.
    const Row rows[] = {
        {"a.b", ".", {"a", "b"}},
        {"a..b", ".", {"a", "", "b"}},
        {"a.", ".", {"a", ""}},
        {".a", ".", {"", "a"}},
        {"", ".", {""}},
        {"abc", ".", {"abc"}},
        {"a.b", "", {"a.b"}},
        {"a.b,c", ".,", {"a", "b", "c"}},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(strings::split(row.text, row.delimiters), row.pieces) << row.text;
    }
}

TEST(Strings, ShapingTexts) {
    // Control and non-ASCII bytes vanish, runs of blanks collapse to one, and blanks at both ends
    // are trimmed.
    EXPECT_EQ(strings::makePrintable("\t  SSD\x7F model\x01  \xFF"), "SSD model");
    EXPECT_EQ(strings::makePrintable("   "), "");
    // Narrowing keeps the low byte of each unit: 0x143 becomes 0x43, the letter C.
    EXPECT_EQ(strings::narrow(strings::WideString{'A', 'B', 0x143}), std::string("AB\x43"));

    const char field[] = {'F', 'W', '1', '\0', 'x'};
    // Reading stops at the first NUL or at the given length, whichever comes first, so the buffer
    // needs no terminator.
    EXPECT_EQ(strings::fromBuffer(field, 5), "FW1");
    EXPECT_EQ(strings::fromBuffer("ABCD", 2), "AB");
    EXPECT_EQ(strings::fromBuffer(nullptr, 4), "");

    struct Row {
        const char* text;
        char separator;
        int size;
        const char* grouped;
    };
    // Groups are counted from the right, so only the first may be short, as in "1 23 45", and
    // "123456" gets no leading separator. A size of zero or less leaves the text ungrouped.
    const Row rows[] = {
        {"1234567", ',', 3, "1,234,567"}, {"123", ',', 3, "123"},   {"1234", '.', 3, "1.234"},
        {"123456", ',', 3, "123,456"},    {"12345", ',', 0, "12345"}, {"12345", ',', -1, "12345"},
        {"12345", ' ', 2, "1 23 45"},     {"", ',', 3, ""},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(strings::groupDigits(row.text, row.separator, row.size), row.grouped) << row.text;
    }
}

TEST(Strings, HexDump) {
    std::vector<uint8_t> bytes;
    for (uint8_t b = 0x41; b <= 0x51; ++b) {
        bytes.push_back(b);
    }
    // Seventeen bytes leave one for a second line. The offset is in hex, a wider gap follows the
    // eighth byte, and the short last line is not padded to align its text column.
    EXPECT_EQ(strings::hexDump(bytes.data(), 17, 16),
              "0000: 41 42 43 44 45 46 47 48  49 4A 4B 4C 4D 4E 4F 50  ABCDEFGHIJKLMNOP\n0010: 51  Q");
    const uint8_t odd[] = {0x20, 0x00, 0x7E, 0x7F};
    // A blank (0x20) is shown as a dot, just like the unprintable bytes.
    EXPECT_EQ(strings::hexDump(odd, 4, 8), "0000: 20 00 7E 7F  ..~.");
    EXPECT_EQ(strings::hexDump(odd, 4, 2), "0000: 20 00  ..\n0002: 7E 7F  ~.");
    EXPECT_EQ(strings::hexDump(odd, 0, 16), "");
    // A line width of zero gives empty text, as no line could ever advance.
    EXPECT_EQ(strings::hexDump(odd, 4, 0), "");
}

TEST(Strings, SwapAtaString) {
    struct Row {
        std::string input;
        uint32_t length;
        std::string output;
    };
    // Each pair of bytes is exchanged, and NUL and the characters from '{' to '~' seen here become
    // blanks. With length 3 the fourth byte is still swapped in, so the buffer needs room for an
    // even count.
    const Row rows[] = {
        {"BADC", 4, "ABCD"},
        {std::string("A\0~B", 4), 4, " AB "},
        {std::string("ABC\0", 4), 3, "BA C"},
        {"{}|z", 4, "  z "},
    };
    // Taken by value because the swap works in place and the table is const.
    for (auto row : rows) {
        strings::swapAtaString(row.input.data(), row.length);
        EXPECT_EQ(row.input, row.output);
    }
    // A null buffer must be ignored; reaching the end of the test is the check.
    strings::swapAtaString(nullptr, 4);
}

TEST(Strings, VersionAgainstDriverThreshold) {
    // The rows below only make sense against this threshold, so a changed constant stops the test
    // here.
    ASSERT_STREQ(dravo::features::firmware_update::DRIVER_VERSION_THRESHOLD, "17.8.9.1074");
    struct Row {
        const char* version;
        bool sameOrNewer;
    };
    // The answer is true when the threshold is the same as or newer than the given version, not
    // the other way round: 1073 passes and 1075 fails. Parts compare as numbers, so "17.8.10" is
    // above 17.8.9 although "10" sorts before "9" as text. An extra part makes a version newer,
    // and empty text gives false.
    const Row rows[] = {
        {"17.8.9.1074", true}, {"17.8", true},   {"16.0.0.9999", true}, {"17.8.9.1073", true},
        {"17.8.9.1075", false}, {"18", false},   {"", false},           {"17.8.9.1074.1", false},
        {"17.8.10", false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(strings::isVersionSameOrNewer(row.version), row.sameOrNewer) << row.version;
    }
}

}  // namespace strings_test_file
