#include <gtest/gtest.h>

#include "dravo/interfaces/cli/cliframework/CommandSpec.h"
#include "dravo/interfaces/cli/cliframework/HelpFeature.h"
#include "tests/cli/CliFakes.h"

namespace cli::framework::testing {
namespace command_spec_test_file {

TEST(CommandSpec, AddPartKeepsTheFirstOfAName) {
    CommandSpec spec(0, "Show", "show", "");
    CommandPart& first = spec.addOption(outputOption);
    CommandPart& again = spec.addOption(part("-output", "text", false, "other help", "-x", true));
    EXPECT_EQ(&first, &again);
    ASSERT_EQ(spec.options.size(), 1u);
    EXPECT_EQ(spec.options[0].help, outputOption.help);
    spec.addOption(part("-Output", "", false, ""));
    EXPECT_EQ(spec.options.size(), 2u) << "names compare case-sensitively";
}

TEST(CommandSpec, Synopses) {
    const std::vector<std::pair<CommandPart, std::string>> options = {
        {allOption, "[-all|-a]"},
        {displayOption, "[-display|-d (Property1,...)]"},
        {outputOption, "[-output|-o (text|nvmxml|json)]"},
        {part("-x", "v", false, "", "", false, true), "-x [(v)]"},
        {part("-x", "v", false, ""), "[-x [(v)]]"},
        {part("-x", "", true, "", "", false, true), "-x"},
    };
    for (const auto& [p, synopsis] : options) {
        EXPECT_EQ(CommandSpec::partToString(p, false), synopsis);
    }
    EXPECT_EQ(CommandSpec::partToString(nameProperty, true), "[Name = (name)]");

    CommandSpec spec;
    spec.addProperty("Slot", "1|2", "Slot help");
    EXPECT_EQ(CommandSpec::listToString(spec.properties, true), "[Slot = (1|2)] ");
    EXPECT_EQ(CommandSpec::listToString({}, false), "");
}

TEST(CommandSpec, AsStr) {
    EXPECT_EQ(CommandSpec(0, "V", "version", "").asStr(), "version");
    std::vector<CommandSpec> paths;
    HelpFeature().getPaths(paths);
    ASSERT_EQ(paths.size(), 1u);
    paths[0].addOption(outputOption);
    EXPECT_EQ(paths[0].asStr(), "help [-output|-o (text|nvmxml|json)] [Name = (name)] [verb = (verb)]");
}

TEST(CommandSpec, CopiesCarryTheFoundMarks) {
    CommandSpec spec = showSpec();
    spec.targets[0].found = true;
    const CommandSpec copy = spec;
    EXPECT_TRUE(copy.targets[0].found);
    EXPECT_FALSE(showSpec().targets[0].found);
}

}  // namespace command_spec_test_file
}  // namespace cli::framework::testing
