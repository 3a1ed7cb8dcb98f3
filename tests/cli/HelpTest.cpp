#include <gtest/gtest.h>

#include <sstream>

#include "dravo/interfaces/cli/cliframework/Framework.h"
#include "dravo/interfaces/cli/cliframework/HelpResult.h"
#ifndef _WIN32
#include "platform/sim/Sim.h"
#endif
#include "tests/cli/CliFakes.h"

namespace cli::framework::testing {
namespace help_test_file {

std::vector<std::string> names(const ResultBase& result) {
    std::vector<std::string> out;
    for (const CommandSpec& spec : dynamic_cast<const HelpResult&>(result).getCommands()) {
        out.push_back(spec.name);
    }
    return out;
}

#ifndef _WIN32
// Sets the console window to W + 1 visible columns for one test; only the simulated console
// can be set.
void setWindowWidth(int width) {
    sim::setConsoleSize(std::make_pair(width + 1, 25));
}
#endif

class Help : public RegisteredFeatures {
protected:
    void SetUp() override {
        RegisteredFeatures::SetUp();
        Framework::getInstance().setProgramName("vantrel");
    }
};

using Names = std::vector<std::string>;

TEST_F(Help, ListsTheCommandsThatOfferHelpSortedAndFiltered) {
    const std::vector<std::pair<std::vector<std::string>, Names>> cases = {
        {{"help"}, {"FirmwareUpdate", "QuarnellSSD", "SetSlot"}},
        {{"help", "verb=SHOW"}, {"QuarnellSSD"}},
        {{"help", "verb=sh"}, {}},
        {{"help", "Name=SSD"}, {"QuarnellSSD"}},
        {{"help", "Name=e"}, {"FirmwareUpdate", "QuarnellSSD", "SetSlot"}},
        {{"help", "Name=e", "verb=load"}, {"FirmwareUpdate"}},
        {{"help", "Name=version"}, {}},
        {{"help", "-help", "Name=slot"}, {"SetSlot"}},
    };
    for (const auto& [arguments, expected] : cases) {
        const auto result = execute(arguments);
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(result->getErrorCode(), 0);
        EXPECT_EQ(names(*result), expected) << arguments.back();
    }
}

TEST_F(Help, AnExactNameShowsThatCommandAlone) {
    FakeFeature more{"More", {CommandSpec(5, "Update", "update", "")}};
    more.specs[0].addOption(helpOption);
    Framework::getInstance().registerFeature("More", &more);
    EXPECT_EQ(names(*execute({"help", "Name=update"})), Names{"Update"});
    EXPECT_EQ(names(*execute({"help", "Name=updat"})), (Names{"FirmwareUpdate", "Update"}));
}

TEST_F(Help, ListingText) {
    EXPECT_EQ(execute({"help"})->outputText(),
              "Usage:  vantrel <verb>[<options>][<targets>][<properties>]\n\nCommands: \n"
              "FirmwareUpdate:\n    load [-help|-h] [-force|-f] [-silent|-s] [-source (path)] "
              "[-AllowPowerTransitions|-p] [-output|-o (text|nvmxml|json)] [-ssd [(Index|SerialNumber)]] "
              "[-log (Filename)] [Slot = ('1|2|3|4|5|6|7')] [Action = (0|1|2|3)] [NoReset = (true|false)]\n"
              "QuarnellSSD:\n    show [-help|-h] [-output|-o (text|nvmxml|json)] [-ssd [(Index|SerialNumber)]] "
              "[-log (Filename)]\n"
              "SetSlot:\n    set [-help|-h] [-output|-o (text|nvmxml|json)] -ssd (Index) Slot = (1|2)\n");
    HelpResult none;
    EXPECT_EQ(none.outputText(), "No commands to display\n");
    HelpResult shortName;
    shortName.push_back(CommandSpec(0, "A", "a", ""));
    shortName.push_back(CommandSpec(0, "Bb", "b", ""));
    EXPECT_NE(shortName.outputText().find("A:  \n    a\nBb: \n    b\n"), std::string::npos);
}

TEST_F(Help, OneCommandText) {
    const std::string expected =
        "Name: SetSlot\n"
        "Description:\n    Select the firmware slot.\n"
        "Synopsis:\n    set [-help|-h] [-output|-o (text|nvmxml|json)] -ssd (Index) Slot = (1|2)\n"
        "Verb:\n    set\n"
        "Options:\n    [-help|-h] -- Display help for the command.\n"
        "    [-output|-o (text|nvmxml|json)] -- Change the output format. One of \"text\", \"nvmxml\" or \"json\".\n"
        "Targets:\n    -ssd (Index) -- Drive\n"
        "Properties:\n    Slot = (1|2) -- Slot\n"
        "\n";
    EXPECT_EQ(execute({"help", "Name=setslot"})->outputText(), expected);
    EXPECT_EQ(execute({"set", "-h"})->outputText(), expected) << "the help of a command given with -help";

    HelpResult versionOnly;
    versionOnly.push_back(versionSpec());
    EXPECT_NE(versionOnly.outputText().find("Targets:\nProperties:\n\n"), std::string::npos);
}

TEST(HelpWrap, Pieces) {
    const std::vector<std::tuple<std::string, int, std::string>> cases = {
        {"abc def ghi", -4, "    abc def ghi\n"},
        {"", -4, "    \n"},
        {"a\n\nb\n", -4, "    a\n    \n    b\n"},
        {"abc def ghi", 0, "abc def ghi"},
        {"abc def ghi", 7, "    abc\n    def ghi\n"},
        {"abcdefghij", 4, "    abcd\n    efgh\n    ij\n"},
        {"abcd efgh", 4, "    abcd\n    efgh\n"},
        {" abcdef", 3, "     ab\n    cde\n    f\n"},
        {"[-output|-o (text|nvmxml|json)] -- Change the output format.", 15,
         "    [-output|-o\n    (text|nvmxml|js\n    on)] -- Change\n    the output\n    format.\n"},
    };
    for (const auto& [text, width, wrapped] : cases) {
        EXPECT_EQ(HelpResult::wrapIndented(text, width), wrapped) << "'" << text << "' at " << width;
    }
}

#ifndef _WIN32
TEST_F(Help, LinesFitTheWindowAndLoseNoCharacter) {
    for (int window : {19, 24, 80}) {
        setWindowWidth(window);
        const std::string text = execute({"load", "-h"})->outputText();
        std::istringstream lines(text);
        std::string line;
        std::string kept;
        while (std::getline(lines, line)) {
            if (line.rfind("    ", 0) == 0) {  // the wrapped blocks; labels stand as they are
                EXPECT_LE(line.size(), static_cast<std::size_t>(window)) << window << ": '" << line << "'";
            }
            kept += line;
        }
        setWindowWidth(0);
        std::string whole = execute({"load", "-h"})->outputText();
        const auto visible = [](std::string s) {
            std::erase_if(s, [](char c) { return c == ' ' || c == '\n'; });
            return s;
        };
        EXPECT_EQ(visible(kept), visible(whole)) << window;
    }
}
#endif

TEST(HelpStructured, OneCommand) {
    HelpResult result;
    result.push_back(versionSpec());
    EXPECT_EQ(result.outputXml(),
              "<Help>\n\t<Command Name=\"Version\">\n\t\t<Description>Show tool version information.</Description>\n"
              "\t\t<Verb>version</Verb>\n\t\t<Options>\n"
              "\t\t\t<Option Name=\"-all\" Description=\"Display all possible attributes.\" Required=\"False\" "
              "Value=\"\" ValueRequired=\"False\"/>\n"
              "\t\t\t<Option Name=\"-display\" Description=\"Specify which attributes are displayed.\" "
              "Required=\"False\" Value=\"Property1,...\" ValueRequired=\"True\"/>\n"
              "\t\t</Options>\n\t\t<Targets></Targets>\n\t\t<Properties></Properties>\n\t</Command>\n</Help>\n");
    EXPECT_EQ(result.outputJson(),
              "{\n\t\"Version\": {\n\t\t\"Description\":\"Show tool version information.\",\n"
              "\t\t\"Verb\":\"version\",\n\t\t\"Options\": {\n"
              "\t\t\t\"-all\": {\n\t\t\t\"Description\":\"Display all possible attributes.\",\n"
              "\t\t\t\"Required\":false,\n\t\t\t\"Value\":\"\",\n\t\t\t\"ValueRequired\":false\n\t\t\t},\n"
              "\t\t\t\"-display\": {\n\t\t\t\"Description\":\"Specify which attributes are displayed.\",\n"
              "\t\t\t\"Required\":false,\n\t\t\t\"Value\":\"Property1,...\",\n\t\t\t\"ValueRequired\":true\n\t\t\t}\n"
              "\t\t},\n\t\t\"Targets\": {\n\t\t},\n\t\t\"Properties\": {\n\t\t}\n\t}\n}\n");
    EXPECT_EQ(result.outputCSV(),
              "Version,\nDescription,Show tool version information.,\nVerb,version,\nOptions,\n-all,\n"
              "Description,Display all possible attributes.,\nRequired,false,\nValue,,\nValueRequired,false,\n"
              "-display,\nDescription,Specify which attributes are displayed.,\nRequired,false,\n"
              "Value,\"Property1,...\",\nValueRequired,true,\nTargets,\nProperties,\n");
    EXPECT_EQ(result.outputEsxXml(), "");
}

TEST(HelpStructured, QuotesBecomeApostrophesAndLineBreaksAreEscaped) {
    CommandSpec spec(0, "Out", "out", "Line one\nline two");
    spec.addOption(outputOption);
    HelpResult result;
    result.push_back(spec);
    EXPECT_NE(result.outputXml().find("Description=\"Change the output format. One of 'text', 'nvmxml' or 'json'.\""),
              std::string::npos);
    EXPECT_NE(result.outputXml().find("<Description>Line one\nline two</Description>"), std::string::npos);
    const std::string json = result.outputJson();
    EXPECT_NE(json.find("\"Description\":\"Line one\\nline two\","), std::string::npos);
    EXPECT_NE(json.find("\"Description\":\"Change the output format. One of 'text', 'nvmxml' or 'json'.\","),
              std::string::npos);
}

TEST(HelpStructured, NoCommands) {
    HelpResult none;
    EXPECT_EQ(none.outputXml(), "<Help></Help>\n");
    EXPECT_EQ(none.outputJson(), "{\n}\n");
    EXPECT_EQ(none.outputCSV(), "");
}

}  // namespace help_test_file
}  // namespace cli::framework::testing
