// Recorded answers written as text, as the dump tools print them, and the errors that name the
// line (and the file) at fault, in the simulator and in the capture tool alike.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "platform/sim/drives/JsonFields.h"
#include "tests/sim_drives/DriveTestSupport.h"

namespace sim::drives {
namespace recorded_text_test_file {

// A standard INQUIRY answer of 64 bytes whose last row ends in 3Ah, so that its sg3_utils dump
// row ends in ':' as a title line does.
Bytes inquiryEndingInColon() {
    // The bytes agree with each other as an INQUIRY answer should: byte 4 is the additional
    // length, which counts what follows it, so 59 plus the five bytes up to and including it makes
    // 64.
    Bytes q(64, 0x20);
    q[0] = 0x00;
    q[4] = 59;
    q[63] = ':';
    return q;
}

// IDENTIFY words 0-255 of no particular meaning, each word's bytes told apart.
Bytes identifyWords() {
    Bytes id(512);
    // The odd byte of a word holds the word's index and the even byte A0h plus i mod 16: word 5 is
    // bytes 10 and 11, so AAh and 05h. The index ends at 255 and still fits a byte, and a reader
    // that swapped bytes, lost a row or read one twice would give a different result.
    for (std::size_t i = 0; i < id.size(); ++i) id[i] = static_cast<uint8_t>(i % 2 ? i / 2 : 0xA0 + i % 16);
    return id;
}

TEST(RecordedText, EachFormSkipsTitlesCommentsAndBlankLines) {
    const Bytes four{0x0a, 0x1b, 0x2c, 0x3d};
    const Bytes id = identifyWords();
    // Several cases are look-alikes that must be read differently: a row ending in ':' is data
    // although a title ends the same way, and rows of one byte pair are plain hex although 256
    // unmarked words in hdparm's layout are an IDENTIFY answer.
    struct Case {
        const char* what;
        std::string text;
        // Empty for text that holds only a title, which is read as no data and not refused.
        Bytes bytes;
    } cases[] = {
        {"plain hex with a title and comments", "/dev/sda:\n# captured 2026-01-02\n0a 1b\n\n  # again\n2c 3d\n", four},
        {"plain hex with CRLF line ends", "/dev/sda:\r\n0a1b\r\n2c3d\r\n", four},
        {"plain hex rows ending in ':'", "0a:1b:\n2c 3d:\n", four},
        {"an sg3_utils dump with a title", "Identify namespace:\n 00     0a 1b 2c 3d    ..,=\n", four},
        {"an sg3_utils dump whose last row ends in ':'", test::sg3Dump(inquiryEndingInColon(), "standard INQUIRY:"),
         inquiryEndingInColon()},
        {"a title that states the length", "Received 4 bytes of data:\n 00     0a 1b 2c 3d    ..,=\n", four},
        {"a title that states the length in brackets", "Identify (4 bytes):\n0a1b2c3d\n", four},
        {"a marked hdparm word dump", "\n/dev/sda:\n# hdparm --Istdout /dev/sda\n" + test::hdparmWords(id), id},
        {"words as hdparm --Istdout prints them, unmarked", "\n/dev/sda:\n" + test::hdparmWords(id), id},
        {"plain hex in pairs of bytes, one pair a line", "0a1b\n2c3d\n", four},
        {"only a title", "/dev/nvme0n1:\n", Bytes{}},
    };
    for (const auto& c : cases) {
        // The reader reports bad text by throwing; catching it inside the loop ties the message to
        // its case and lets the later cases run.
        try {
            EXPECT_EQ(parseRecordedText(c.text), c.bytes) << c.what;
        } catch (const std::invalid_argument& e) {
            ADD_FAILURE() << c.what << ": " << e.what();
        }
    }
}

TEST(RecordedText, ErrorsNameTheLine) {
    std::string shortWords = "# hdparm --Istdout\n" + test::hdparmWords(identifyWords());
    // 256 words less these 8 leaves the 248 that two of the messages below state.
    shortWords.resize(shortWords.size() - 40);  // without its last line of eight words
    shortWords += "\n";
    Bytes sixtyFour = inquiryEndingInColon();
    struct Case {
        const char* what;
        std::string text;
        // Compared as the beginning of the exception text, so it has to start with the line
        // number.
        const char* message;
    } cases[] = {
        {"a dump address past 64 bits", " 00     00 01\n# note\n 10000000000000000     02 03\n",
         "line 3: hex dump: the address 10000000000000000 is wider than 64 bits"},
        {"a dump line without an address", " 00     00 01\n02 03\n", "line 2: hex dump: a line without an address"},
        {"a dump line out of order", " 00     00 01\n 08     02 03\n", "line 2: hex dump: the line at 8 is not the next one"},
        {"a short dump row before the last", " 00     00 01 02\n 10     03\n",
         "line 2: hex dump: the line at 16 is not the next one"},
        {"a dump shorter than its title states",
         "Received 80 bytes of data:\n" + test::sg3Dump(sixtyFour, "standard INQUIRY:"),
         "line 1: the title states 80 bytes, the text holds 64"},
        {"plain hex longer than its title states", "Identify (2 bytes):\n0a 1b 2c\n",
         "line 1: the title states 2 bytes, the text holds 3"},
        {"a marked word dump with a byte in it", "# hdparm --Istdout\n0040 3f\n",
         "line 2: hdparm word dump: \"3f\" is not a word of four hex digits"},
        {"a marked word dump short of 256 words", shortWords,
         "line 1: hdparm word dump: hdparm --Istdout prints 256 words, the text holds 248"},
        {"unmarked words short of 256", "/dev/sda:\n" + shortWords.substr(shortWords.find('\n') + 1),
         "line 2: rows of four-digit words, as hdparm prints them, but hdparm --Istdout prints 256 words, the text "
         "holds 248; plain hex cannot be told apart from them"},
        {"an sg3_utils row of 17 bytes", " 00     00 01 02 03 04 05 06 07  08 09 0a 0b 0c 0d 0e 0f 10\n",
         "line 1: hex dump: more than 16 bytes in the row"},
        {"a second row of 17 bytes", test::sg3Dump(Bytes(16, 0x41)) + " 10     41 41 41 41 41 41 41 41  41 41 41 41 41 41 41 41 41\n",
         "line 3: hex dump: more than 16 bytes in the row"},
        {"a bad character in plain hex", "/dev/sda:\n0a 1b\n2c 3g\n", "line 3: hex: bad character 'g'"},
        {"an odd digit in plain hex", "0a 1\n", "line 1: hex: odd number of digits"},
        {"a row ending in ':' is data, not a title", "0a 1b\n2c 3:\n", "line 2: hex: odd digit before a separator"},
    };
    for (const auto& c : cases) {
        try {
            parseRecordedText(c.text);
            // Reached only when nothing was thrown; without it a faulty text that was accepted
            // would pass the test unnoticed.
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const std::invalid_argument& e) {
            // With a start position of 0, rfind can match at the front of the text and nowhere
            // else, which makes this a prefix check.
            EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << c.what << ": " << e.what();
        }
    }
    // Leading zeros do not make an address wide.
    EXPECT_EQ(parseRecordedText(" 000000000000000000000     0a\n"), Bytes{0x0a});
}

// A file's errors name the file and the line; a machine file's inline text names its key.
TEST(RecordedText, FileAndKeyAreNamed) {
    // The title promises 80 bytes and the dump holds 64, so reading the file must fail at its
    // first line.
    const auto file = test::writeTemp("inquiry.txt", "Received 80 bytes of data:\n" + test::sg3Dump(inquiryEndingInColon()));
    try {
        readRecordedBytes(file);
        ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& e) {
        // The whole message is compared here, so nothing may stand before the path or after the
        // byte counts.
        EXPECT_EQ(std::string(e.what()), file.string() + ": line 1: the title states 80 bytes, the text holds 64");
    }
    try {
        // The marker line is what makes a single word an error: unmarked rows such as "0a1b" are
        // taken as plain hex in the first test.
        jsonBytes(nlohmann::json("# hdparm --Istdout\n0040\n"), ".", "recorded.identifyDevice");
        ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(std::string(e.what()),
                  "recorded.identifyDevice: line 1: hdparm word dump: hdparm --Istdout prints 256 words, the text holds 1");
    }
}

// The capture tool reads its files with the same reader; a file it cannot use is refused with
// the option, the file and the line, and nothing is written.
TEST(RecordedText, CaptureToolNamesTheOptionTheFileAndTheLine) {
    const auto tool = std::filesystem::path(VANTREL_BINARY_DIR) / "bin" / "drive_capture";
    // The tool is a separate program, so a build without it skips this test and does not fail it.
    if (!std::filesystem::exists(tool)) GTEST_SKIP() << "drive_capture not built";
    const auto dir = test::tempDir() / "capture_errors";
    // The directory has to exist first, because an ofstream does not create one and would fail
    // silently.
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "identify.txt") << "/dev/sda:\n 00     40 00\n 10000000000000000     00 00\n";
    const auto out = dir / "machine.json";
    // The refusal may come on standard error, so both streams are joined into the captured text.
    const std::string said = test::run(tool.string() + " --protocol ata --identify-device " + (dir / "identify.txt").string() +
                                       " -o " + out.string() + " 2>&1");
    EXPECT_NE(said.find("drive_capture: --identify-device: " + (dir / "identify.txt").string() +
                        ": line 3: hex dump: the address 10000000000000000 is wider than 64 bits"),
              std::string::npos)
        << said;
    EXPECT_FALSE(std::filesystem::exists(out));
    // The checks above are EXPECTs, which do not leave the test, so the directory is removed even
    // when one of them fails.
    std::filesystem::remove_all(dir);
}

}  // namespace recorded_text_test_file
}  // namespace sim::drives
