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

TEST(RecordedText, EachFormSkipsTitlesCommentsAndBlankLines) {
    const Bytes four{0x0a, 0x1b, 0x2c, 0x3d};
    struct Case {
        const char* what;
        const char* text;
        Bytes bytes;
    } cases[] = {
        {"plain hex with a title and comments", "/dev/sda:\n# captured 2026-01-02\n0a 1b\n\n  # again\n2c 3d\n", four},
        {"plain hex with CRLF line ends", "/dev/sda:\r\n0a1b\r\n2c3d\r\n", four},
        {"an sg3_utils dump with a title", "Identify namespace:\n 00     0a 1b 2c 3d    ..,=\n", four},
        {"an hdparm word dump with a comment", "# hdparm --Istdout\n1b0a 3d2c 0000 0000 0000 0000 0000 0000\n",
         Bytes{0x0a, 0x1b, 0x2c, 0x3d, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"only a title", "/dev/nvme0n1:\n", Bytes{}},
    };
    for (const auto& c : cases) EXPECT_EQ(parseRecordedText(c.text), c.bytes) << c.what;
}

TEST(RecordedText, ErrorsNameTheLine) {
    struct Case {
        const char* what;
        const char* text;
        const char* message;
    } cases[] = {
        {"a dump address past 64 bits", " 00     00 01\n# note\n 10000000000000000     02 03\n",
         "line 3: hex dump: the address 10000000000000000 is wider than 64 bits"},
        {"a dump line without an address", " 00     00 01\n02 03\n", "line 2: hex dump: a line without an address"},
        {"a dump line out of order", " 00     00 01\n 08     02 03\n", "line 2: hex dump: the line at 8 is not the next one"},
        {"a bad character in plain hex", "/dev/sda:\n0a 1b\n2c 3g\n", "line 3: hex: bad character 'g'"},
        {"an odd digit in plain hex", "0a 1\n", "line 1: hex: odd number of digits"},
    };
    for (const auto& c : cases) {
        try {
            parseRecordedText(c.text);
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << c.what << ": " << e.what();
        }
    }
    // Leading zeros do not make an address wide.
    EXPECT_EQ(parseRecordedText(" 000000000000000000000     0a\n"), Bytes{0x0a});
}

// The capture tool reads its files with the same reader; a file it cannot use is refused with
// the option, the file and the line, and nothing is written.
TEST(RecordedText, CaptureToolNamesTheOptionTheFileAndTheLine) {
    const auto tool = std::filesystem::path(VANTREL_BINARY_DIR) / "bin" / "drive_capture";
    if (!std::filesystem::exists(tool)) GTEST_SKIP() << "drive_capture not built";
    const auto dir = test::tempDir() / "capture_errors";
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "identify.txt") << "/dev/sda:\n 00     40 00\n 10000000000000000     00 00\n";
    const auto out = dir / "machine.json";
    const std::string said = test::run(tool.string() + " --protocol ata --identify-device " + (dir / "identify.txt").string() +
                                       " -o " + out.string() + " 2>&1");
    EXPECT_NE(said.find("drive_capture: --identify-device: " + (dir / "identify.txt").string() +
                        ": line 3: hex dump: the address 10000000000000000 is wider than 64 bits"),
              std::string::npos)
        << said;
    EXPECT_FALSE(std::filesystem::exists(out));
    std::filesystem::remove_all(dir);
}

}  // namespace recorded_text_test_file
}  // namespace sim::drives
