// Files whose names hold letters beyond ASCII, named as the Windows program is handed them: in
// the ANSI code page, as the command line and the ...A calls give them. Each file is made under
// its Unicode name, so that a name read in any other encoding names no file. The suite runs
// once per code page (Western, Cyrillic): a name the running code page cannot write is passed
// over, yet every run must try at least one whose code page bytes are not its Latin-1 bytes.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "dravo/connections/win/connection_dll_win/Connection_DLL_Win.h"
#include "dravo/core/AttributeCollection.h"
#include "dravo/core/Files.h"
#include "dravo/core/Logging.h"
#include "dravo/core/attributes/FeatureAttributes.h"
#include "dravo/features/firmware_update/FirmwareUpdate.h"
#include "dravo/features/firmware_update/FirmwareUpdateConstants.h"
#include "tests/firmware_update/FirmwareUpdateRig.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

namespace file_names_test_file {

namespace files = dravo::core::files;
namespace fw_attributes = dravo::features::firmware_update::attributes;
namespace rig = dravo::testsupport::fwu;
using dravo::features::firmware_update::FirmwareUpdate;

// € and typographic quotes and dash (Western), Cyrillic, Central European, Greek, Japanese.
const std::vector<std::wstring> kNames = {
    L"fw-\u20AC", L"fw-\u201Cdraft\u201D\u2013b", L"fw-\u0416\u0443\u043A", L"fw-\u0141\u00F3d\u017A",
    L"fw-\u03B1\u03B2\u03B3", L"fw-\u65E5\u672C", L"fw-caf\u00E9"};

// The name in the ANSI code page; none when the code page has no bytes for it.
std::optional<std::string> inCodePage(const std::wstring& name)
{
    const int size = static_cast<int>(name.size());
    BOOL replaced = FALSE;
    const int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, name.data(), size, nullptr, 0, nullptr, &replaced);
    if (length <= 0 || replaced) {
        return std::nullopt;
    }
    std::string bytes(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, name.data(), size, bytes.data(), length, nullptr, &replaced);
    return bytes;
}

// Whether reading the bytes one by one as Unicode gives another name.
bool latin1ReadingDiffers(const std::string& bytes, const std::wstring& name)
{
    std::wstring read;
    for (const char byte : bytes) {
        read += static_cast<wchar_t>(static_cast<unsigned char>(byte));
    }
    return read != name;
}

struct Named {
    std::wstring wide;   // as the file system holds it
    std::string narrow;  // as the program is given it
};

// The names of kNames that the running code page can write, with `suffix`, inside `directory`;
// at least one of them must be one that a Latin-1 reading of its bytes gets wrong.
std::vector<Named> namesIn(const std::filesystem::path& directory, const std::wstring& suffix)
{
    const std::optional<std::string> base = inCodePage(directory.wstring());
    EXPECT_TRUE(base.has_value()) << "the temporary directory has no name in code page " << GetACP();
    std::vector<Named> names;
    bool differing = false;
    for (const std::wstring& name : kNames) {
        const std::optional<std::string> narrow = inCodePage(name + suffix);
        if (!base || !narrow) {
            continue;
        }
        differing = differing || latin1ReadingDiffers(*narrow, name + suffix);
        names.push_back({(directory / (name + suffix)).wstring(), *base + "\\" + *narrow});
    }
    EXPECT_TRUE(differing) << "code page " << GetACP() << " writes no name that Latin-1 reads otherwise";
    return names;
}

void makeFile(const std::wstring& name, const std::string& content)
{
    std::ofstream(std::filesystem::path(name), std::ios::binary) << content;
}

TEST(FileNamesInTheCodePage, FilesAreReadWrittenAndFound)
{
    dravo::testsupport::TempDir dir;
    for (const Named& name : namesIn(dir.path(), L".bin")) {
        SCOPED_TRACE(name.narrow);
        makeFile(name.wide, "image of " + name.narrow);
        EXPECT_TRUE(files::fileExists(name.narrow));
        const files::FileContents read = files::readFile(name.narrow, 1024);
        ASSERT_EQ(read.outcome, files::ReadOutcome::Read);
        EXPECT_EQ(std::string(read.data.data(), read.data.data() + read.data.size()), "image of " + name.narrow);
        // Still measured before it is read: one byte past the limit is refused unread.
        EXPECT_EQ(files::readFile(name.narrow, static_cast<std::uint32_t>(name.narrow.size()) + 8).outcome,
                  files::ReadOutcome::TooLarge);

        std::filesystem::remove(name.wide);
        const std::uint8_t bytes[] = {1, 2, 3};
        ASSERT_TRUE(files::writeFile(name.narrow, dravo::core::Payload(bytes, 3)));
        EXPECT_EQ(std::filesystem::file_size(std::filesystem::path(name.wide)), 3u);
    }
}

// load -source hands the file to the update as its firmware file: a file one byte over the
// largest image is refused for its size (223), not taken for one that is not there (52).
TEST(FileNamesInTheCodePage, AFirmwareFileIsJudgedByItsSize)
{
    dravo::testsupport::TempDir dir;
    for (const Named& name : namesIn(dir.path(), L".bin")) {
        SCOPED_TRACE(name.narrow);
        makeFile(name.wide, std::string(dravo::features::firmware_update::MAX_FIRMWARE_IMAGE_BYTES + 1, '\x5A'));
        rig::SenderInjection injection;
        dravo::core::AttributeCollection input;
        input.setString(fw_attributes::FirmwareFile(), name.narrow);
        FirmwareUpdate update(rig::makerDrive(), input);
        EXPECT_EQ(update.canRun().code, 223);
        std::filesystem::remove(name.wide);
    }
}

// -log: a new file is made under the name given, and a directory of that name is refused as
// one, before anything is opened.
TEST(FileNamesInTheCodePage, TheLogFileAndADirectoryInItsPlace)
{
    namespace logging = dravo::core::logging;
    dravo::testsupport::TempDir dir;
    for (const Named& name : namesIn(dir.path(), L".log")) {
        SCOPED_TRACE(name.narrow);
        logging::setLogFile(name.narrow, false);
        ASSERT_TRUE(logging::openLogFile());
        logging::closeLogFile();
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::path(name.wide)));
        std::filesystem::remove(name.wide);

        std::filesystem::create_directory(std::filesystem::path(name.wide));
        dravo::testsupport::LogCapture capture(false);
        EXPECT_FALSE(logging::openLogFile());
        EXPECT_EQ(capture.standardError(),
                  "Unable to open the log file \"" + name.narrow + "\": it is not a regular file\n");
        std::filesystem::remove(name.wide);
    }
    logging::setLogFile("dravo.log", true);
}

// The module directory: a firmware module is found in a directory of such a name, listed by
// the name the program loads it by.
TEST(FileNamesInTheCodePage, AModuleDirectory)
{
    dravo::testsupport::TempDir dir;
    for (const Named& name : namesIn(dir.path(), L"-modules")) {
        SCOPED_TRACE(name.narrow);
        std::filesystem::create_directory(std::filesystem::path(name.wide));
        std::filesystem::copy_file(LODMERA_LIBRARY, std::filesystem::path(name.wide) / L"lodmera.dll");
        rig::SenderInjection injection;
        FirmwareUpdate update(rig::makerDrive(), rig::payloadInput({}));
        dravo::testsupport::LogCapture log;
        auto kept = update.setAttributesFromModule({name.narrow});
        EXPECT_TRUE(log.hasMessageContaining("Found module: " + name.narrow + "\\lodmera.dll")) << log.text();
        kept.reset();
        dravo::connections::dll::Connection connection(name.narrow + "\\lodmera.dll");
        ASSERT_EQ(connection.open(), dravo::core::statuses::success());
        EXPECT_NE(connection.loadFunction("GetTargetFirmwareBinary"), nullptr);
        connection.close();
        std::filesystem::remove_all(std::filesystem::path(name.wide));
    }
}

}  // namespace file_names_test_file
