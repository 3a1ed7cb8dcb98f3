#include "dravo/core/Files.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/support/TempDir.h"

namespace files_test_file {

namespace files = dravo::core::files;
using dravo::core::Payload;
using dravo::testsupport::readText;
using dravo::testsupport::TempDir;
using dravo::testsupport::writeText;

TEST(Files, BytesRoundTrip) {
    TempDir dir;
    std::vector<uint8_t> bytes(5000);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<uint8_t>(i * 7);
    }
    bytes[3] = 0;
    std::string path = dir.file("image.bin");
    ASSERT_TRUE(files::writeFile(path, Payload(bytes.data(), static_cast<uint32_t>(bytes.size()))));
    EXPECT_TRUE(files::fileExists(path));
    Payload read = files::readFile(path);
    ASSERT_EQ(read.size(), bytes.size());
    EXPECT_EQ(std::vector<uint8_t>(read.data(), read.data() + read.size()), bytes);
}

TEST(Files, MissingEmptyAndDirectoryPaths) {
    TempDir dir;
    EXPECT_FALSE(files::fileExists(dir.file("missing")));
    EXPECT_EQ(files::readFile(dir.file("missing")).size(), 0u);
    EXPECT_EQ(files::readFile(dir.file("missing")).data(), nullptr);
    EXPECT_EQ(files::readFile(dir.path().string()).size(), 0u);

    std::string empty = dir.file("empty");
    writeText(empty, "");
    EXPECT_EQ(files::readFile(empty).size(), 0u);
}

TEST(Files, PayloadWithoutDataLeavesAnEmptyFile) {
    TempDir dir;
    std::string path = dir.file("old.bin");
    writeText(path, "previous contents");
    EXPECT_FALSE(files::writeFile(path, Payload()));
    EXPECT_TRUE(files::fileExists(path));
    EXPECT_EQ(readText(path), "");
    EXPECT_FALSE(files::writeFile(dir.file("no/such/dir/file"), Payload(4)));
}

// Libraries are loaded only from directories that mean the same from any working directory and,
// on Windows, from any current drive.
TEST(Files, AbsolutePathsOfBothPlatforms) {
    struct Case {
        const char* path;
        bool absolute;
    };
    const Case both[] = {
        {"C:\\Tools\\", true},      {"c:/tools/", true},         {"\\\\server\\share\\", true},
        {"//server/share/", true},   {"\\\\?\\C:\\Tools", true}, {"\\\\.\\pipe\\modules", true},
        {"", false},                 {"FirmwareModules", false},  {"./FirmwareModules", false},
        {"..\\lib", false},          {"C:relative", false},       {"C:", false},
        {"\\single", false},
    };
#ifdef _WIN32
    // Rooted on the current drive, so another drive's "\modules" whenever that one is current.
    const Case platform[] = {{"/opt/vantrel/", false}, {"/", false}, {"\\\\", false}};
#else
    const Case platform[] = {{"/opt/vantrel/", true}, {"/", true}, {"\\\\", true}};
#endif
    for (const auto& c : both) {
        EXPECT_EQ(files::isAbsolutePath(c.path), c.absolute) << c.path;
    }
    for (const auto& c : platform) {
        EXPECT_EQ(files::isAbsolutePath(c.path), c.absolute) << c.path;
    }
}

#ifdef _WIN32
TEST(Files, NamesThatWindowsReadsAsDevices) {
    const std::string longName(255, 'p');
    const std::vector<std::string> devices = {
        "NUL", "con", "COM1", "C:\\logs\\nul", "\\\\.\\PhysicalDrive97", "//./PhysicalDrive97",
        "\\\\?\\PhysicalDrive97", "\\\\?\\GLOBALROOT\\Device\\Harddisk97\\DR97", "\\??\\PhysicalDrive97",
        "\\\\.\\pipe\\" + longName, "//./pipe/" + longName,
    };
    for (const auto& name : devices) {
        EXPECT_TRUE(files::namesWindowsDevice(name)) << name;
    }
    const std::vector<std::string> plainFiles = {
        "", "run.log", "logs/run.log", "C:\\logs\\run.log", "\\\\server\\share\\run.log",
        "\\\\?\\C:\\logs\\run.log", "\\\\?\\UNC\\server\\share\\run.log",
        "C:\\" + longName + "\\" + longName + ".log",
    };
    for (const auto& name : plainFiles) {
        EXPECT_FALSE(files::namesWindowsDevice(name)) << name;
    }
}
#endif

}  // namespace files_test_file
