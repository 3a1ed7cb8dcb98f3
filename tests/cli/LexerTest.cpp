/*
 * Turns command line words into typed tokens and compares the result with expected text, then
 * checks the string helpers of the same framework. A table case sends its words through lex, which
 * classifies them against the commands from toolSpecs and renders the tokens as one string, so
 * text, type and order are compared at once. A token renders as its text, its type in brackets and
 * a space, which is why a non-empty expectation ends in a space. The cases share no state and can
 * run in any order.
 */
#include <gtest/gtest.h>

#include "dravo/interfaces/cli/cliframework/CliFrameworkTypes.h"
#include "dravo/interfaces/cli/cliframework/Framework.h"
#include "tests/cli/CliFakes.h"

namespace cli::framework::testing {
namespace lexer_test_file {

// The argv entries point into the strings of words, so words has to stay alive and unchanged until
// tokenize returns. No null pointer ends the array; the length is passed instead.
std::string lex(const std::vector<std::string>& words, const std::vector<CommandSpec>& specs) {
    std::vector<const char*> argv;
    for (const std::string& word : words) {
        argv.push_back(word.c_str());
    }
    return Framework::tokenArrayToString(
        Framework::tokenize(static_cast<int>(argv.size()), argv.data(), candidatesOf(specs)));
}

// The help feature receives the list when the other three commands are already in it and appends
// its own command at the end.
std::vector<CommandSpec> toolSpecs() {
    std::vector<CommandSpec> specs{showSpec(), loadSpec(), versionSpec()};
    HelpFeature help;
    help.getPaths(specs);
    return specs;
}

struct LexCase {
    const char* what;
    std::vector<std::string> words;
    const char* tokens;
};

class LexerTable : public ::testing::TestWithParam<LexCase> {};

TEST_P(LexerTable, Tokenizes) {
    EXPECT_EQ(lex(GetParam().words, toolSpecs()), GetParam().tokens) << GetParam().what;
}

// Words are split first and classified afterwards. "Slot=a=b" splits at the first "=" only, giving
// Slot, "=" and the value a=b. A property name counts as one only when "=" follows, so "Slot 2"
// gives two unknown tokens. Values are assigned only if the whole line is read: in "show -ssd 1
// show -h" the second verb stops the lexer, so the 1 stays UNKNOWN and -h never appears.
INSTANTIATE_TEST_SUITE_P(
    Words, LexerTable,
    ::testing::Values(
        // The "=" split.
        LexCase{"property joined", {"load", "Slot=2"}, "load[Verb] Slot[Property] =[Equal] 2[Value] "},
        LexCase{"property separate", {"load", "Slot", "=", "2"}, "load[Verb] Slot[Property] =[Equal] 2[Value] "},
        LexCase{"property without equals", {"load", "Slot", "2"}, "load[Verb] Slot[UNKNOWN] 2[UNKNOWN] "},
        LexCase{"trailing equals", {"load", "Slot="}, "load[Verb] Slot[Property] =[Equal] "},
        LexCase{"leading equals", {"load", "=x"}, "load[Verb] =[Equal] x[UNKNOWN] "},
        LexCase{"only the first equals splits", {"load", "Slot=a=b"}, "load[Verb] Slot[Property] =[Equal] a=b[Value] "},
        LexCase{"option then equals takes no value", {"load", "-source=fw.bin"},
                "load[Verb] -source[Option] =[Equal] fw.bin[UNKNOWN] "},
        // The "," split.
        LexCase{"doubled and trailing commas", {"version", "-d", "a,b,,c,"},
                "version[Verb] -display[Option] a[Value] ,[Comma] b[Value] ,[Comma] ,[Comma] c[Value] ,[Comma] "},
        LexCase{"separate commas", {"version", "-d", "a", ",", "b"},
                "version[Verb] -display[Option] a[Value] ,[Comma] b[Value] "},
        LexCase{"comma ends a property value", {"load", "Slot=1,2"},
                "load[Verb] Slot[Property] =[Equal] 1[Value] ,[Comma] 2[UNKNOWN] "},
        LexCase{"empty arguments vanish", {"", "show", "", "-h", ""}, "show[Verb] -help[Option] "},
        // Classification.
        LexCase{"case ignored, spec spelling kept", {"SHOW", "-SSD", "1", "-Log", "f.txt"},
                "show[Verb] -ssd[Target] 1[Value] -log[Target] f.txt[Value] "},
        LexCase{"options match in every spec", {"version", "-force", "-S"},
                "version[Verb] -force[Option] -silent[Option] "},
        LexCase{"targets only after their own verb", {"version", "-ssd", "1"},
                "version[Verb] -ssd[UNKNOWN] 1[UNKNOWN] "},
        LexCase{"properties need a verb before them", {"Slot=1", "load"},
                "Slot[UNKNOWN] =[Equal] 1[UNKNOWN] load[Verb] "},
        LexCase{"property of another verb's spec", {"show", "Slot=1"}, "show[Verb] Slot[Property] =[Equal] 1[Value] "},
        LexCase{"aliases", {"load", "-P", "-f", "-h", "-O", "json"},
                "load[Verb] -AllowPowerTransitions[Option] -force[Option] -help[Option] -output[Option] json[Value] "},
        LexCase{"values after options, targets and properties",
                {"load", "-source", "a.bin", "-ssd", "1", ",", "2", "Action=3", "x"},
                "load[Verb] -source[Option] a.bin[Value] -ssd[Target] 1[Value] ,[Comma] 2[Value] Action[Property] "
                "=[Equal] 3[Value] x[Value] "},
        // The two early stops leave the rest of the line unread and give no values.
        LexCase{"second verb stops", {"show", "-ssd", "1", "show", "-h"},
                "show[Verb] -ssd[Target] 1[UNKNOWN] show[Verb] "},
        LexCase{"target before any verb stops with nothing", {"-ssd", "1", "show"}, ""}));

// The words "-calm" and "-c" both come out as -calm, although the command declares the name
// without a dash. "-f" comes out as -force although this command spells it "-f", so a token's text
// need not match the declared spelling.
TEST(Lexer, DashIsAddedToOptionAndTargetNamesAndTheAliasTableRenamesShortForms) {
    CommandSpec spec(0, "Quiet", "quiet", "");
    spec.addOption(part("calm", "", false, "", "c"));
    spec.addOption(part("-f", "", false, ""));
    spec.addTarget(part("drive", "", false, ""));
    EXPECT_EQ(lex({"quiet", "-calm", "-c", "-f", "-drive"}, {spec}),
              "quiet[Verb] -calm[Option] -calm[Option] -force[Option] -drive[Target] ");
}

// A leading zero is refused in "007" and "0.5" but accepted in "0" and "-007", and a lone "-" or
// "." counts as numeric. A true result therefore does not promise that a conversion to a number
// succeeds.
TEST(StringUtilities, StringIsNumeric) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"0", true},   {"42", true},   {"-7", true},  {"-007", true}, {"3.5", true},  {".5", true},
        {"5.", true},  {"-", true},    {".", true},   {"", false},    {"007", false}, {"0.5", false},
        {"1.2.3", false}, {"+1", false}, {"1e5", false}, {" 1", false}, {"12a", false}, {"--1", false},
    };
    for (const auto& [text, numeric] : cases) {
        // The quotes make the empty text and the leading blank visible in a failure message.
        EXPECT_EQ(stringIsNumeric(text), numeric) << "'" << text << "'";
    }
}

TEST(StringUtilities, TrimLowerAndCompare) {
    EXPECT_EQ(trim(" \t a b \t"), "a b");
    EXPECT_EQ(trim("  \t "), "");
    EXPECT_EQ(trim(""), "");
    // Only ASCII letters change. The byte C4 is an upper-case letter in Latin-1, so a
    // locale-dependent conversion could alter it and damage UTF-8 text.
    EXPECT_EQ(toLower("MiXeD-09\xC4"), "mixed-09\xC4");
    EXPECT_TRUE(stringsIEqual("JSON", "json"));
    EXPECT_FALSE(stringsIEqual("json", "json "));
    EXPECT_EQ(tokenTypeToString(TokenType::Unknown), "UNKNOWN");
    EXPECT_EQ(tokenTypeToString(TokenType::Comma), "Comma");
    // The value 8 has no name, and the lookup has to answer with an empty string.
    EXPECT_EQ(tokenTypeToString(static_cast<TokenType>(8)), "");
}

}  // namespace lexer_test_file
}  // namespace cli::framework::testing
