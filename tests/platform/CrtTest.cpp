// The C run-time's path splitting.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "platform/win/crt.h"

namespace crt_test_file {

TEST(SplitPath, CutsDriveDirectoryNameAndExtension) {
    struct Case {
        const char* path;
        const char* drive;
        const char* dir;
        const char* name;
        const char* ext;
    };
    const Case cases[] = {
        {"/opt/vantrel/vantrel", "", "/opt/vantrel/", "vantrel", ""},
        {"C:\\Tools\\vantrel.exe", "C:", "\\Tools\\", "vantrel", ".exe"},
        {"lib.so.1", "", "", "lib.so", ".1"},
        {"/", "", "/", "", ""},
        {"", "", "", "", ""},
    };
    for (const auto& c : cases) {
        char drive[8], dir[64], name[64], ext[16];
        ASSERT_EQ(_splitpath_s(c.path, drive, sizeof drive, dir, sizeof dir, name, sizeof name, ext, sizeof ext), 0)
            << c.path;
        EXPECT_EQ(std::string(drive), c.drive) << c.path;
        EXPECT_EQ(std::string(dir), c.dir) << c.path;
        EXPECT_EQ(std::string(name), c.name) << c.path;
        EXPECT_EQ(std::string(ext), c.ext) << c.path;
    }
}

TEST(SplitPath, RefusesWhatDoesNotFitAndLeavesEveryPartEmpty) {
    char drive[8] = "x", dir[4] = "x";
    EXPECT_EQ(_splitpath_s("/long/dir/file", drive, sizeof drive, dir, sizeof dir, nullptr, 0, nullptr, 0), ERANGE);
    EXPECT_EQ(std::string(drive), "");
    EXPECT_EQ(std::string(dir), "");
    EXPECT_EQ(_splitpath_s(nullptr, drive, sizeof drive, nullptr, 0, nullptr, 0, nullptr, 0), EINVAL);
    EXPECT_EQ(_splitpath_s("/a", drive, 0, nullptr, 0, nullptr, 0, nullptr, 0), EINVAL);
}

}  // namespace crt_test_file
