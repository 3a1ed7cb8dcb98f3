/*
 * Writes and reads whole files in a temporary directory and sorts path strings by their text. A
 * read hands back an outcome together with its data, and the tests check both, since an empty file
 * and a failed read both give zero bytes. Size limits, file kinds and missing directories are
 * tried in turn. The path tests touch no file: they run tables of strings whose answers partly
 * differ between Windows and other systems.
 */
#include "dravo/core/Files.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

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
        // The product is cut to eight bits, so byte 37 holds 259 - 256 = 3. As 7 is odd, the bytes
        // run through all 256 values, including line ends that a text-mode transfer could alter.
        bytes[i] = static_cast<uint8_t>(i * 7);
    }
    bytes[3] = 0;
    std::string path = dir.file("image.bin");
    ASSERT_TRUE(files::writeFile(path, Payload(bytes.data(), static_cast<uint32_t>(bytes.size()))));
    EXPECT_TRUE(files::fileExists(path));
    files::FileContents read = files::readFile(path, 1u << 20);
    ASSERT_EQ(read.outcome, files::ReadOutcome::Read);
    ASSERT_EQ(read.data.size(), bytes.size());
    EXPECT_EQ(std::vector<uint8_t>(read.data.data(), read.data.data() + read.data.size()), bytes);
}

TEST(Files, MissingEmptyAndDirectoryPaths) {
    TempDir dir;
    EXPECT_FALSE(files::fileExists(dir.file("missing")));
    // A directory exists but has no bytes to give, so it must come back as Unreadable, not as an
    // empty file.
    for (const std::string& path : {dir.file("missing"), dir.path().string()}) {
        const files::FileContents read = files::readFile(path, 1024);
        EXPECT_EQ(read.outcome, files::ReadOutcome::Unreadable) << path;
        EXPECT_EQ(read.data.size(), 0u) << path;
    }

    std::string empty = dir.file("empty");
    writeText(empty, "");
    const files::FileContents read = files::readFile(empty, 1024);
    EXPECT_EQ(read.outcome, files::ReadOutcome::Read);
    EXPECT_EQ(read.data.size(), 0u);
}

// The limit is a file's largest size; one byte more is refused, whatever the file's size.
TEST(Files, ALimitedReadTakesTheLimitAndRefusesOneByteMore) {
    TempDir dir;
    const std::string path = dir.file("image.bin");
    struct Case {
        std::size_t size;
        std::uint32_t limit;
        files::ReadOutcome outcome;
    } cases[] = {
        {4096, 4096, files::ReadOutcome::Read},
        {4097, 4096, files::ReadOutcome::TooLarge},
        {1, 0, files::ReadOutcome::TooLarge},
        {0, 0, files::ReadOutcome::Read},
        {100000, 4096, files::ReadOutcome::TooLarge},
    };
    for (const auto& c : cases) {
        writeText(path, std::string(c.size, 'x'));
        const files::FileContents read = files::readFile(path, c.limit);
        EXPECT_EQ(read.outcome, c.outcome) << c.size << " bytes, limit " << c.limit;
        // A refused read keeps no partial data: 4097 bytes against a limit of 4096 give size 0,
        // not 4096.
        EXPECT_EQ(read.data.size(), c.outcome == files::ReadOutcome::Read ? c.size : 0u) << c.size;
    }
}

#ifndef _WIN32
// Neither a file of gigabytes nor a pipe that no one writes is read: the first is refused by its
// size, the second by its kind, before a byte is read or a writer is waited for.
TEST(Files, ALimitedReadRefusesHugeFilesAndPipesWithoutReading) {
    TempDir dir;
    const std::string huge = dir.file("huge.bin");
    writeText(huge, "");
    // The off_t operand keeps the shift out of int, where 2 << 30 would overflow. The result,
    // 2147483648, is far above the limit of 10485760.
    ASSERT_EQ(::truncate(huge.c_str(), off_t{2} << 30), 0);
    const files::FileContents big = files::readFile(huge, 10u << 20);
    EXPECT_EQ(big.outcome, files::ReadOutcome::TooLarge);
    EXPECT_EQ(big.data.size(), 0u);

    const std::string pipe = dir.file("pipe");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // A plain blocking open of a pipe waits for a writer, so a broken check would hang the test
    // instead of failing it.
    EXPECT_EQ(files::readFile(pipe, 10u << 20).outcome, files::ReadOutcome::Unreadable);
    EXPECT_EQ(files::readFile("/dev/zero", 10u << 20).outcome, files::ReadOutcome::Unreadable);
}
#endif

// A false result does not mean an untouched file: here the old contents are gone and an empty file
// stays.
TEST(Files, PayloadWithoutDataLeavesAnEmptyFile) {
    TempDir dir;
    std::string path = dir.file("old.bin");
    writeText(path, "previous contents");
    EXPECT_FALSE(files::writeFile(path, Payload()));
    EXPECT_TRUE(files::fileExists(path));
    EXPECT_EQ(readText(path), "");
    // This payload does have data, so the failure comes from the path: writeFile does not create
    // missing parent directories.
    EXPECT_FALSE(files::writeFile(dir.file("no/such/dir/file"), Payload(4)));
}

// Libraries are loaded only from directories that mean the same from any working directory and,
// on Windows, from any current drive.
TEST(Files, AbsolutePathsOfBothPlatforms) {
    struct Case {
        const char* path;
        bool absolute;
    };
    // A drive letter alone is not enough: C:relative and C: depend on the current directory of
    // that drive.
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
    // With the 9 characters of the pipe prefix this makes 264, past the usual Windows path limit
    // of 260.
    const std::string longName(255, 'p');
    const std::vector<std::string> devices = {
        "NUL", "con", "COM1", "C:\\logs\\nul", "\\\\.\\PhysicalDrive97", "//./PhysicalDrive97",
        "\\\\?\\PhysicalDrive97", "\\\\?\\GLOBALROOT\\Device\\Harddisk97\\DR97", "\\??\\PhysicalDrive97",
        "\\\\.\\pipe\\" + longName, "//./pipe/" + longName,
    };
    for (const auto& name : devices) {
        EXPECT_TRUE(files::namesWindowsDevice(name)) << name;
    }
    // The prefix with the question mark does not decide by itself: a drive letter or UNC after it
    // leads to a file, PhysicalDrive97 to a device.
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
