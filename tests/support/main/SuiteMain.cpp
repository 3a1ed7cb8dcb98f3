// The main of every test suite: GoogleTest's, and a choice of cases by the source file that
// defines them, so that a heavy suite runs as one CTest test per file (vantrel_add_test_suite,
// SPLIT_BY_FILE) and a new file gets its own test without a line of CMake, and so that the
// suites that share one executable (test_suites) run as one CTest test each, by directory.
//
//   VANTREL_TEST_FILE=<name>,<name>..  the cases of the files of those names: a file name
//                                      (LoadTest.cpp) or the path's end (e2e/LoadTest.cpp), or a
//                                      directory with a slash at the end (tests/app/); none is
//                                      an error, since CTest then names a file the program lacks
//   VANTREL_TEST_OTHER_FILES=<n>,<n>.. the cases of every file not named (of those that
//                                      VANTREL_TEST_FILE names, where it is given too), so that a
//                                      case in a file the configure step took for one without
//                                      cases still runs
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

// Whether the file's path is named: it ends with the name (whole components), or lies under
// the directory that a name ending in a slash names.
bool named(const std::string& path, const std::set<std::string>& names)
{
    for (const std::string& name : names) {
        if (name.back() == '/') {
            if (path.starts_with(name) || path.find("/" + name) != std::string::npos) return true;
        } else if (path == name || path.ends_with("/" + name)) {
            return true;
        }
    }
    return false;
}

// The filter naming each case whose file is among the names of `inside` (any file when there
// are none) and not among those of `outside`; how many cases it names and how many the names of
// `inside` have; and any name that a case left out bears too: the filter would run that case as
// well, in another suite's test.
struct Choice {
    std::string filter;
    int count = 0;
    int inside = 0;
    std::set<std::string> shared;
};

Choice filterFor(const std::set<std::string>& inside, const std::set<std::string>& outside)
{
    const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
    Choice choice;
    std::set<std::string> chosen, left;
    for (int i = 0; i < unit.total_test_suite_count(); ++i) {
        const testing::TestSuite& suite = *unit.GetTestSuite(i);
        for (int j = 0; j < suite.total_test_count(); ++j) {
            const testing::TestInfo& info = *suite.GetTestInfo(j);
            const std::string name = std::string(info.test_suite_name()) + "." + info.name();
            const std::string file = std::filesystem::path(info.file()).lexically_normal().generic_string();
            const bool in = inside.empty() || named(file, inside);
            choice.inside += in;
            if (!in || named(file, outside)) {
                left.insert(name);
                continue;
            }
            chosen.insert(name);
            if (choice.count++) choice.filter += ':';
            choice.filter += name;
        }
    }
    for (const std::string& name : chosen)
        if (left.count(name) != 0) choice.shared.insert(name);
    return choice;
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
        const Choice choice = filterFor(namesIn(file ? file : ""), namesIn(others ? others : ""));
        if (file && choice.inside == 0) {
            std::fprintf(stderr, "no case of this program is defined in %s: configure again\n", file);
            return 2;
        }
        for (const std::string& name : choice.shared)
            std::fprintf(stderr, "%s is the name of a case of another file too: rename one\n", name.c_str());
        if (!choice.shared.empty()) return 2;
        // An empty filter would select every case; this one selects none.
        GTEST_FLAG_SET(filter, choice.count ? choice.filter : "-*");
        // The choice is this process's: a death test or another process of this program that a
        // case starts is given its own filter.
        ::unsetenv("VANTREL_TEST_FILE");
        ::unsetenv("VANTREL_TEST_OTHER_FILES");
    }
    return RUN_ALL_TESTS();
}
