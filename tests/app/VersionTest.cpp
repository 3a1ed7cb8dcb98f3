// The version command's result.
#include <gtest/gtest.h>

#include "dravo/interfaces/cli/cliframework/ObjectListResult.h"
#include "pemlox/VersionFeature.h"
#include "tests/app/AppFixture.h"

namespace version_test_file {

std::vector<std::string> names(const cli::framework::ResultBase& result)
{
    const auto& list = dynamic_cast<const cli::framework::ObjectListResult&>(result);
    std::vector<std::string> out;
    for (const auto& [entry, properties] : list.getEntries()) {
        EXPECT_EQ(entry, "Version Information");
        for (auto p = properties.propertiesBegin(); p != properties.propertiesEnd(); ++p) out.push_back(p->first);
    }
    return out;
}

TEST(Version, TheOptionsChooseWhichTextsAreShown)
{
    using V = std::vector<std::string>;
    struct Case {
        std::map<std::string, std::string> options;
        V shown;
    } cases[] = {
        {{}, V{"Name", "Version", "Description"}},
        {{{"-all", ""}}, V{"Name", "Version", "Description", "License"}},
        {{{"-display", "license"}}, V{"License"}},
        {{{"-display", "LiCeNsE"}}, V{"License"}},
        {{{"-display", "license,Name"}}, V{"Name", "Version", "Description"}},
        {{{"-display", "Name"}}, V{"Name", "Version", "Description"}},
    };
    for (const auto& c : cases) {
        auto result = cli::version::VersionFeature::buildVersionResult(apptest::parsed(c.options));
        EXPECT_EQ(names(*result), c.shown) << (c.options.empty() ? "" : c.options.begin()->second);
        EXPECT_EQ(result->getErrorCode(), 0);
    }
    auto text = cli::version::VersionFeature::buildVersionResult(apptest::parsed())->outputText();
    EXPECT_NE(text.find("Name: Quarnell(R) Firmware Updater\nVersion: 1.1 Build 1\n"
                        "Description: Interact and configure Quarnell SSDs.\n"),
              std::string::npos)
        << text;
}

}  // namespace version_test_file
