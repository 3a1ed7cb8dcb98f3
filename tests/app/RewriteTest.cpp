// The argument rewriting of both main objects, row by row.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "pemlox/Main.h"

namespace rewrite_test_file {

std::vector<std::string> words(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string word; in >> word;) out.push_back(word);
    return out;
}

template <typename MainObject>
std::string rewrite(const std::vector<std::string>& raw, MainObject& main)
{
    std::vector<const char*> argv{"vantrel"};
    for (const auto& word : raw) argv.push_back(word.c_str());
    main.rewriteArguments(static_cast<int>(argv.size()), argv.data());
    std::string joined;
    for (const auto& arg : main.getArgs()) joined += (joined.empty() ? "" : " ") + arg;
    return joined;
}

struct Row {
    std::vector<std::string> raw;
    std::string zk;
    std::string base;
};

const std::string X = "\\\\?\\scsi#disk&ven_orvik&prod_sldzk#4&1&0&000000#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}";

const Row kRows[] = {
    {{}, "load", "load -force"},
    {words("-log debug.txt"), "load -log debug.txt", "load -force -log debug.txt"},
    {words("show -log debug.txt"), "show -log debug.txt", "show -log debug.txt"},
    {words("-log=debug.txt"), "load -log debug.txt", "load -force -log debug.txt"},
    {words("show -ssd 1 -log=debug.txt"), "show -ssd 1 -log debug.txt", "show -ssd 1 -log debug.txt"},
    {words("-log=a=b"), "load -log a=b", "load -force -log a=b"},
    {words("xlog=f"), "load -log f", "load -force -log f"},
    {words("-silent"), "load -silent", "load -force -silent"},
    {words("-S -log x.txt"), "load -silent -log x.txt", "load -force -silent -log x.txt"},
    {words("/d:2"), "load -ssd 2", "load -force -ssd 2"},
    {words("/S"), "load -ssd /S", "load -force -ssd /S"},
    {words("/log=x.txt"), "load -ssd /log=x.txt", "load -force -ssd /log=x.txt"},
    {words("-silent /d:2"), "load -silent /d:2", "load -force -silent /d:2"},
    {words("load -ssd 0 -force"), "load -ssd 0 -force", "load -ssd 0 -force"},
    {words("show -force"), "show", "show"},
    {words("-force"), "-force", "-force"},
    {words("load -silent"), "load load -silent", "load load -force -silent"},
    {{"load", "-ssd", "0", X, "-ignoreDeviceID"}, "load -ssd 0", "load -ssd 0"},
    {words("-ignoreDeviceID"), "", ""},
    // Beyond the table: a lone "/" is the drive form, "-ignoreDeviceID" never removes the
    // first entry and removes only the last match, and an empty argument passes on.
    {{"/"}, "load -ssd /", "load -force -ssd /"},
    {{"scsi#1", "-ignoreDeviceID"}, "scsi#1", "scsi#1"},
    {{"load", "a-SCSI#1", "b-scsi#2", "-ignoreDeviceID"}, "load a-SCSI#1", "load a-SCSI#1"},
    {{"show", ""}, "show ", "show "},
};

TEST(Rewriting, EveryRowGivesTheFrameworkItsArgumentsForBothMains)
{
    for (const Row& row : kRows) {
        std::string raw;
        for (const auto& word : row.raw) raw += "[" + word + "]";
        SCOPED_TRACE(raw);
        pemlox::ZkMain zk;
        EXPECT_EQ(rewrite(row.raw, zk), row.zk);
        pemlox::BaseMain base;
        EXPECT_EQ(rewrite(row.raw, base), row.base);
    }
}

// Force and silent decide whether the edition waits for Enter; they are set even where the
// switch itself is not passed on.
TEST(Rewriting, ForceAndSilentMarksFollowTheSwitchesTyped)
{
    struct Case {
        std::vector<std::string> raw;
        bool force;
        bool silent;
    } cases[] = {
        {{}, false, false},
        {words("show -force"), true, false},
        {words("load -ssd 0 -force"), true, false},
        {words("/s"), false, true},
        {words("show -S"), false, true},
    };
    for (const auto& c : cases) {
        pemlox::ZkMain zk;
        rewrite(c.raw, zk);
        EXPECT_EQ(zk.isForced(), c.force) << c.raw.size();
        EXPECT_EQ(zk.isSilent(), c.silent) << c.raw.size();
    }
    pemlox::BaseMain base;
    rewrite({}, base);
    EXPECT_TRUE(base.isForced()) << "the implied load of the plain main is forced";
}

}  // namespace rewrite_test_file
