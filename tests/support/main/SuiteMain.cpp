// The main of every test suite: GoogleTest's, and a choice of cases by the source file that
// defines them, so that a heavy suite runs as one CTest test per file (vantrel_add_test_suite,
// SPLIT_BY_FILE) and a new file gets its own test without a line of CMake.
//
//   VANTREL_TEST_FILE=<name>           the cases of the file of that name (LoadTest.cpp); none is
//                                      an error, since CTest then names a file the program lacks
//   VANTREL_TEST_OTHER_FILES=<n>,<n>.. the cases of every file not named, so that a case in a
//                                      file the configure step took for one without cases still runs
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>

namespace {

std::set<std::string> namesIn(const std::string& list)
{
    std::set<std::string> names;
    std::istringstream in(list);
    for (std::string name; std::getline(in, name, ',');) {
        if (!name.empty()) names.insert(name);
    }
    return names;
}

// The filter naming each case whose file is among the names (inside) or not (outside), and
// how many it names.
std::pair<std::string, int> filterFor(const std::set<std::string>& names, bool inside)
{
    const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
    std::string filter;
    int count = 0;
    for (int i = 0; i < unit.total_test_suite_count(); ++i) {
        const testing::TestSuite& suite = *unit.GetTestSuite(i);
        for (int j = 0; j < suite.total_test_count(); ++j) {
            const testing::TestInfo& info = *suite.GetTestInfo(j);
            if ((names.count(std::filesystem::path(info.file()).filename().string()) > 0) != inside) continue;
            if (count++) filter += ':';
            filter += std::string(info.test_suite_name()) + "." + info.name();
        }
    }
    return {filter, count};
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// The suites' own sanitizer defaults; ASAN_OPTIONS in the environment still wins. The default
// quarantine keeps 256 MB of freed memory from reuse, so a suite that moves firmware images
// through its buffers takes fresh pages for every one (a sixth of the CSMI suite's time); 16 MB
// holds back a dozen images' worth. Ten frames of each allocation's stack lead a report from the
// standard library's frames to ours, as the end-to-end runs of the program record them.
extern "C" const char* __asan_default_options()
{
    return "quarantine_size_mb=16:malloc_context_size=10";
}
#endif

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    const char* file = std::getenv("VANTREL_TEST_FILE");
    const char* others = std::getenv("VANTREL_TEST_OTHER_FILES");
    if (file || others) {
        if (GTEST_FLAG_GET(filter) != "*") {
            std::fprintf(stderr, "give either --gtest_filter or VANTREL_TEST_FILE/VANTREL_TEST_OTHER_FILES\n");
            return 2;
        }
        const auto [filter, count] = file ? filterFor(namesIn(file), true) : filterFor(namesIn(others), false);
        if (file && count == 0) {
            std::fprintf(stderr, "no case of this program is defined in %s: configure again\n", file);
            return 2;
        }
        // An empty filter would select every case; this one selects none.
        GTEST_FLAG_SET(filter, count ? filter : "-*");
    }
    return RUN_ALL_TESTS();
}
