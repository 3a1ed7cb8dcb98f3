#include <gtest/gtest.h>

#include "dravo/interfaces/cli/cliframework/ErrorResult.h"
#include "dravo/interfaces/cli/cliframework/Framework.h"
#include "dravo/interfaces/cli/cliframework/HelpResult.h"
#include "dravo/interfaces/cli/cliframework/Logger.h"
#include "tests/cli/CliFakes.h"

namespace cli::framework::testing {
namespace framework_test_file {

std::vector<std::string> names(const std::vector<CommandSpec>& specs) {
    std::vector<std::string> out;
    for (const CommandSpec& spec : specs) {
        out.push_back(spec.name);
    }
    return out;
}

class FrameworkRun : public RegisteredFeatures {};

struct ExecuteCase {
    const char* what;
    std::vector<std::string> arguments;
    int code;
    const char* output;
};

class FrameworkTable : public FrameworkRun, public ::testing::WithParamInterface<ExecuteCase> {};

TEST_P(FrameworkTable, Executes) {
    const ExecuteCase& c = GetParam();
    const auto result = execute(c.arguments);
    ASSERT_NE(result, nullptr) << c.what;
    EXPECT_EQ(result->getErrorCode(), c.code) << c.what;
    EXPECT_EQ(result->output(), c.output) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, FrameworkTable,
    ::testing::Values(
        ExecuteCase{"bare verb", {"show"}, 0, "ran QuarnellSSD:0 show"},
        ExecuteCase{"case ignored, json selected", {"SHOW", "-o", "JSON", "-SSD", "1"}, 0,
                    "{\n\t\"Result\":\"ran QuarnellSSD:0 show o{-output=JSON;} t{-ssd=1;}\"\n}"},
        ExecuteCase{"switches and a property", {"load", "-f", "-s", "-p", "-ssd", "1", "Slot=2"}, 0,
                    "ran QuarnellSSD:1 load o{-AllowPowerTransitions=;-force=;-silent=;} t{-ssd=1;} p{Slot=2;}"},
        ExecuteCase{"nvmxml", {"version", "-a", "-output", "nvmxml"}, 0,
                    "<Result>ran Version:0 version o{-all=;-output=nvmxml;}</Result>\n"},
        // Value checks.
        ExecuteCase{"missing option value", {"load", "-source"}, 201,
                    "Syntax Error: A value is required for the option '-source'."},
        ExecuteCase{"missing target value", {"show", "-log"}, 201,
                    "Syntax Error: A value is required for the target '-log'."},
        ExecuteCase{"value for a switch", {"load", "-force", "yes"}, 201,
                    "Syntax Error: 'yes' is not a valid setting for the option '-force'."},
        // The standard option checks run before the value checks.
        ExecuteCase{"all with display", {"version", "-a", "-d", "x"}, 201,
                    "Syntax Error: Options 'all' and 'display' cannot be used together."},
        ExecuteCase{"all with a value", {"version", "-all", "x"}, 201,
                    "Syntax Error: Option 'all' does not accept a value."},
        ExecuteCase{"display without a value", {"version", "-d"}, 201,
                    "Syntax Error: A value is required for the option 'display'."},
        ExecuteCase{"help with a value", {"show", "-help", "x"}, 201,
                    "Syntax Error: Option 'help' does not accept a value."},
        ExecuteCase{"help still validated", {"load", "-h", "-o", "xml"}, 201,
                    "Syntax Error: Option '-output' expects 'text', 'nvmxml' or 'json'."},
        // The output format applies to errors too.
        ExecuteCase{"csv is refused but the refusal is csv", {"show", "-o", "csv"}, 201,
                    "Error_Type,201,\nError_Description,\"Syntax Error: Option '-output' expects 'text', 'nvmxml' "
                    "or 'json'.\",\n"},
        ExecuteCase{"json error", {"show", "-o", "json", "-ssd", "1", "-ssd", "2"}, 201,
                    "{\n\t\"Error_Type\":201,\n\t\"Error_Description\":\"Syntax Error: Duplicate token found. The "
                    "Target '-ssd' was found more than once.\"\n}\n"},
        ExecuteCase{"nvmxml rescue", {"show", "bogus", "-o", "nvmxml"}, 201,
                    "<Error Type=\"201\">Syntax Error: Invalid command. Error at or around 'bogus'.</Error>\n"},
        ExecuteCase{"json rescue", {"show", "bogus", "-o", "json"}, 201,
                    "{\n\t\"Error_Type\":201,\n\t\"Error_Description\":\"Syntax Error: Invalid command. Error at or "
                    "around 'bogus'.\"\n}\n"},
        ExecuteCase{"an unknown format has no rescue", {"show", "bogus", "-o", "yaml"}, 201,
                    "Syntax Error: Invalid command. Error at or around 'bogus'.\nDid you mean: \nshow [-help|-h] "
                    "[-output|-o (text|nvmxml|json)] [-ssd [(Index|SerialNumber)]] [-log (Filename)]\n"},
        ExecuteCase{"incomplete command", {"set", "-ssd", "1"}, 201,
                    "Syntax Error: Invalid command.\nDid you mean: \nset [-help|-h] [-output|-o (text|nvmxml|json)] "
                    "-ssd (Index) Slot = (1|2)\n"},
        ExecuteCase{"nothing matches", {"frobnicate"}, 201,
                    "Syntax Error: Invalid command. Error at or around 'frobnicate'."}));

TEST_F(FrameworkRun, NoArgumentsGiveTheGeneralHelpWithoutLexing) {
    std::vector<std::string> records;
    Logger::instance().setSink([&](const LogRecord& record) { records.push_back(record.message); });
    const auto result = execute({});
    Logger::instance().setSink(nullptr);
    const auto* help = dynamic_cast<const HelpResult*>(result.get());
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(names(help->getCommands()), (std::vector<std::string>{"FirmwareUpdate", "QuarnellSSD", "SetSlot"}));
    for (const std::string& record : records) {
        EXPECT_EQ(record.find("Tokenized input is"), std::string::npos);
    }
}

TEST_F(FrameworkRun, HelpOptionInAnyCaseKeepsASoleCommand) {
    for (const char* spelling : {"-h", "-H", "-Help", "-HELP"}) {
        const auto result = execute({"set", spelling});
        const auto* help = dynamic_cast<const HelpResult*>(result.get());
        ASSERT_NE(help, nullptr) << spelling << ": " << result->output();
        EXPECT_EQ(names(help->getCommands()), std::vector<std::string>{"SetSlot"});
    }
    EXPECT_EQ(edition.runs, 0);
}

TEST_F(FrameworkRun, FeatureWithNothingToReportGivesNoResult) {
    tool.returnNothing = true;
    EXPECT_EQ(execute({"load", "-force"}), nullptr);
    EXPECT_EQ(execute({"load", "-force", "-o", "json"}), nullptr);
    EXPECT_EQ(tool.runs, 2);
}

TEST(FrameworkRegistry, FirstRegistrationWinsAndNamesAreCaseSensitive) {
    RegistryGuard guard;
    FakeFeature first{"first", {CommandSpec(0, "One", "one", "")}};
    FakeFeature second{"second", {CommandSpec(0, "Two", "two", "")}};
    Framework& framework = Framework::getInstance();
    EXPECT_TRUE(framework.registerFeature("Help", &first));
    EXPECT_FALSE(framework.registerFeature("Help", &second));
    EXPECT_EQ(framework.execute({"one"})->output(), "ran first:0 one");
    EXPECT_EQ(framework.execute({"two"})->getErrorCode(), 201);
    EXPECT_TRUE(framework.registerFeature("help", &second));
    EXPECT_EQ(framework.execute({"two"})->output(), "ran second:0 two");
}

TEST(FrameworkRegistry, TwoFeaturesWithTheSameSyntaxAreAmbiguousInEitherOrder) {
    for (bool swapped : {false, true}) {
        RegistryGuard guard;
        FakeFeature a{"a", {CommandSpec(0, "A", "dup", "")}};
        FakeFeature b{"b", {CommandSpec(0, "B", "dup", "")}};
        Framework::getInstance().registerFeature(swapped ? "2" : "1", &a);
        Framework::getInstance().registerFeature(swapped ? "1" : "2", &b);
        const auto result = Framework::getInstance().execute({"dup"});
        EXPECT_EQ(result->getErrorCode(), 1);
        EXPECT_EQ(result->output(),
                  "Error: The command list had more than one after filtering. This means that there might be more "
                  "than one CommandSpec with the same required syntax.");
        EXPECT_EQ(a.runs + b.runs, 0);
    }
}

TEST(FrameworkRegistry, IncompleteCommandsAreListedInRemovalOrder) {
    RegistryGuard guard;
    const auto make = [](const char* name, bool withHelp) {
        CommandSpec spec(0, name, "set", "");
        if (withHelp) {
            spec.addOption(helpOption);
        }
        return spec;
    };
    CommandSpec needsTarget = make("NeedsTarget", true);
    needsTarget.addTarget(part("-ssd", "", false, "", "", false, true));
    CommandSpec needsProperty = make("NeedsProperty", true);
    needsProperty.addProperty(part("Slot", "n", true, "", "", false, true));
    CommandSpec needsOption = make("NeedsOption", true);
    needsOption.addOption(part("-force", "", false, "", "", true, true));
    CommandSpec withoutHelp = make("NoHelp", false);
    withoutHelp.addTarget(part("-ssd", "", false, "", "", false, true));
    CommandSpec needsLog = make("NeedsLog", true);
    needsLog.addTarget(part("-log", "", false, "", "", false, true));
    FakeFeature feature{"Edition", {needsTarget, needsProperty, needsOption, withoutHelp, needsLog}};
    Framework::getInstance().registerFeature("Edition", &feature);

    // Sorted by options first (NoHelp, NeedsTarget, NeedsProperty, NeedsLog, NeedsOption), then
    // removed by the target, property and option passes, each from the last candidate back.
    const auto result = Framework::getInstance().execute({"set"});
    const auto* error = dynamic_cast<const SyntaxErrorResult*>(result.get());
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->getMessage(), "Invalid command.");
    EXPECT_EQ(names(error->getPotentialCommands()),
              (std::vector<std::string>{"NeedsLog", "NeedsTarget", "NeedsProperty", "NeedsOption"}));

    // With a help option only the target pass runs, which leaves two candidates.
    EXPECT_EQ(Framework::getInstance().execute({"set", "-h"})->getErrorCode(), 1);
}

TEST(FrameworkRegistry, ASpecsOwnOutputOptionIsKept) {
    RegistryGuard guard;
    CommandSpec textOnly(0, "Own", "own", "");
    textOnly.addOption(part("-output", "text", true, "Only text.", "-o"));
    CommandSpec textOrJson(1, "Pair", "pair", "");
    textOrJson.addOption(part("-output", "text,json", true, "", "-o"));
    FakeFeature feature{"Own", {textOnly, textOrJson}};
    Framework::getInstance().registerFeature("Own", &feature);

    const auto commands = Framework::getInstance().buildCommands();
    ASSERT_EQ(commands.size(), 2u);
    ASSERT_EQ(commands[0].spec.options.size(), 1u);
    EXPECT_EQ(commands[0].spec.options[0].help, "Only text.");

    const auto refused = Framework::getInstance().execute({"own", "-o", "nvmxml"});
    EXPECT_EQ(refused->outputText(), "Syntax Error: Option '-output' expects 'text'.");
    EXPECT_EQ(refused->getOutputType(), ResultBase::outputTypeXml);
    EXPECT_EQ(Framework::getInstance().execute({"pair", "-o", "csv"})->outputText(),
              "Syntax Error: Option '-output' expects 'text' or 'json'.");
    EXPECT_EQ(Framework::getInstance().execute({"pair", "-o", "JSON"})->getErrorCode(), 0);
}

TEST(FrameworkRegistry, CompareCommandsByOptionsPutsTheGreaterCharacterFirst) {
    const auto withOptions = [](std::vector<std::string> optionNames) {
        CommandSpec spec;
        for (const std::string& name : optionNames) {
            spec.addOption(part(name, "", false, ""));
        }
        return spec;
    };
    EXPECT_TRUE(compareCommandsByOptions(withOptions({"-output"}), withOptions({"-help"})));
    EXPECT_FALSE(compareCommandsByOptions(withOptions({"-help"}), withOptions({"-OUTPUT"})));
    EXPECT_TRUE(compareCommandsByOptions(withOptions({"-s"}), withOptions({"-silent"})));
    EXPECT_TRUE(compareCommandsByOptions(withOptions({"-a"}), withOptions({"-a", "-b"})));
    EXPECT_FALSE(compareCommandsByOptions(withOptions({"-a"}), withOptions({"-A"})));
    EXPECT_TRUE(compareCommandsByName(withOptions({}), withOptions({})) == false);
}

}  // namespace framework_test_file
}  // namespace cli::framework::testing
