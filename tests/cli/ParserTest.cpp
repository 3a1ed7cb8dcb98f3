/*
 * Feeds ready-made tokens to the parser and checks the error, the command it has read and the
 * candidates that are left. The parser works on a list of candidate commands owned by the caller
 * and narrows that list in place as verb, options, targets and properties arrive. The table cases
 * write their tokens in a compact notation, which keeps these tests independent of the lexer. Two
 * commands share the verb "load", so several lines stay ambiguous until a later part decides.
 * Further tests cover the found marks, a parser without candidates and a very long line.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <sstream>

#include "dravo/interfaces/cli/cliframework/Parser.h"
#include "tests/cli/CliFakes.h"

namespace cli::framework::testing {
namespace parser_test_file {

// "load:V -force:O 1:v" and so on: V verb, O option, T target, P property, E equal, C comma,
// v value, U unknown.
std::vector<Token> tokens(const std::string& compact) {
    std::vector<Token> out;
    std::istringstream in(compact);
    std::string item;
    while (in >> item) {
        // The split is at the last colon, so a token text may contain colons itself: "=:E" gives
        // "=" and the letter E. Blanks separate items, so a text cannot contain one. Case matters,
        // since V is a verb and v a value, and any other letter falls through to Unknown.
        const auto colon = item.rfind(':');
        const std::string kind = item.substr(colon + 1);
        const TokenType type = kind == "V"   ? TokenType::Verb
                               : kind == "O" ? TokenType::Option
                               : kind == "T" ? TokenType::Target
                               : kind == "P" ? TokenType::Property
                               : kind == "E" ? TokenType::Equal
                               : kind == "C" ? TokenType::Comma
                               : kind == "v" ? TokenType::Value
                                             : TokenType::Unknown;
        out.push_back(Token{item.substr(0, colon), type});
    }
    return out;
}

// A second command with the verb "load". It has -ssd and Slot in common with the firmware update
// but not -force, NoReset or Action, so a line with one of those leaves only FirmwareUpdate, while
// "load -ssd 1 Slot=2" keeps both.
CommandSpec activateSpec() {
    CommandSpec spec(2, "FirmwareActivate", "load", "Activate a firmware slot.");
    spec.addOption(helpOption);
    spec.addTarget(ssdTarget);
    spec.addProperty("Slot", "1|2", "The slot.");
    return spec;
}

// The order matters, because the expected name lists below repeat it. Help comes last, as it is
// appended to the finished list.
std::vector<FeatureCommand> parserCandidates() {
    std::vector<CommandSpec> specs{showSpec(), loadSpec(), versionSpec(), activateSpec()};
    HelpFeature help;
    help.getPaths(specs);
    return candidatesOf(specs);
}

std::vector<std::string> namesOf(const std::vector<CommandSpec>& specs) {
    std::vector<std::string> names;
    for (const CommandSpec& spec : specs) {
        names.push_back(spec.name);
    }
    return names;
}

std::vector<std::string> namesOf(const std::vector<FeatureCommand>& commands) {
    std::vector<std::string> names;
    for (const FeatureCommand& command : commands) {
        names.push_back(command.spec.name);
    }
    return names;
}

using Names = std::vector<std::string>;
const Names allCandidates{"QuarnellSSD", "FirmwareUpdate", "Version", "FirmwareActivate", "Help"};
const Names bothLoads{"FirmwareUpdate", "FirmwareActivate"};
// When a grammar error empties the candidate list, its commands move into the error in reverse
// order, so the two load commands have to be expected the other way round.
const Names bothLoadsReversed{"FirmwareActivate", "FirmwareUpdate"};

// The field parsed holds the verb followed by groups for options, targets and properties. Inside a
// group the entries are sorted by name, not by position: "-ssd 1 -log f" is described as
// t{-log=f;-ssd=1;}. The field remaining names what is left in the caller's list after the parse,
// while potential names what the error suggests.
struct ParseCase {
    const char* what;
    const char* line;
    const char* error;  // empty when accepted
    Names potential;
    const char* parsed;
    Names remaining;
};

class ParserTable : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParserTable, Parses) {
    const ParseCase& c = GetParam();
    std::vector<FeatureCommand> candidates = parserCandidates();
    Parser parser;
    // The parser keeps a pointer to this vector and removes entries from it, so the vector must
    // outlive the parse. Every case needs a fresh list.
    parser.setCandidates(&candidates);
    const auto error = parser.parse(tokens(c.line));
    if (std::string(c.error).empty()) {
        // The streamed message is evaluated only when the check fails, so the null pointer of an
        // accepted line is never dereferenced.
        EXPECT_EQ(error, nullptr) << c.what << ": " << error->getMessage();
    } else {
        // This has to be an assertion that ends the test, since the next lines dereference the
        // error.
        ASSERT_NE(error, nullptr) << c.what;
        EXPECT_EQ(error->getMessage(), c.error) << c.what;
        EXPECT_EQ(error->getErrorCode(), 201) << c.what;
        EXPECT_EQ(namesOf(error->getPotentialCommands()), c.potential) << c.what;
    }
    // The command is compared after failures too, because the parts read before the error are
    // kept.
    EXPECT_EQ(FakeFeature::describe(parser.getParsedCommand()), c.parsed) << c.what;
    EXPECT_EQ(namesOf(candidates), c.remaining) << c.what;
}

// An option without a value takes the next token if it can: in "load -force Slot=1" the word Slot
// becomes the value of -force, and the error is reported at "=". After an error the parser still
// looks further for the output format, so "show foo -output NVMXML" fails at foo and yet records
// NVMXML. A comma with nothing behind it is accepted: "a , b ," gives "a,b".
INSTANTIATE_TEST_SUITE_P(
    Lines, ParserTable,
    ::testing::Values(
        // Accepted orders.
        ParseCase{"verb alone", "show:V", "", {}, "show", {"QuarnellSSD"}},
        ParseCase{"options then targets", "show:V -help:O -ssd:T 1:v -log:T f:v", "", {},
                  "show o{-help=;} t{-log=f;-ssd=1;}", {"QuarnellSSD"}},
        ParseCase{"option value list, trailing comma adds nothing", "version:V -display:O a:v ,:C b:v ,:C", "", {},
                  "version o{-display=a,b;}", {"Version"}},
        ParseCase{"target value list", "show:V -ssd:T 1:v ,:C 2:v", "", {}, "show t{-ssd=1,2;}", {"QuarnellSSD"}},
        ParseCase{"option given first still narrows the list", "load:V -force:O -ssd:T 1:v Slot:P =:E 2:v", "", {},
                  "load o{-force=;} t{-ssd=1;} p{Slot=2;}", {"FirmwareUpdate"}},
        ParseCase{"parts both candidates have", "load:V -ssd:T 1:v Slot:P =:E 2:v", "", {}, "load t{-ssd=1;} p{Slot=2;}",
                  bothLoads},
        ParseCase{"property narrows", "load:V NoReset:P =:E true:v", "", {}, "load p{NoReset=true;}",
                  {"FirmwareUpdate"}},
        ParseCase{"property without value before another", "load:V Slot:P Action:P =:E 1:v", "", {},
                  "load p{Action=1;Slot=;}", {"FirmwareUpdate"}},
        ParseCase{"-help and -output never filter", "version:V -help:O -output:O json:v", "", {},
                  "version o{-help=;-output=json;}", {"Version"}},
        ParseCase{"help -help starts after the -help", "help:V -help:O Name:P =:E x:v", "", {}, "help p{Name=x;}",
                  {"Help"}},
        ParseCase{"help -help alone is read as an option", "help:V -help:O", "", {}, "help o{-help=;}", {"Help"}},
        // Grammar errors: every candidate left, in reverse order; the list is emptied.
        ParseCase{"two values in a row", "version:V -display:O a:v b:v", "Invalid command. Error at or around 'b'.",
                  {"Version"}, "version o{-display=a;}", {}},
        ParseCase{"unknown word", "load:V foo:U", "Invalid command. Error at or around 'foo'.", bothLoadsReversed,
                  "load", {}},
        ParseCase{"equals last", "load:V Slot:P =:E", "Invalid command. Error at or around '='.", bothLoadsReversed,
                  "load p{Slot=;}", {}},
        ParseCase{"comma after equals", "load:V Slot:P =:E ,:C", "Invalid command. Error at or around ','.",
                  bothLoadsReversed, "load p{Slot=;}", {}},
        ParseCase{"option after a target", "show:V -ssd:T 1:v -help:O", "Invalid command. Error at or around '-help'.",
                  {"QuarnellSSD"}, "show t{-ssd=1;}", {}},
        ParseCase{"target after a property", "load:V Slot:P =:E 1:v -ssd:T",
                  "Invalid command. Error at or around '-ssd'.", bothLoadsReversed, "load p{Slot=1;}", {}},
        ParseCase{"property right after a value-less option", "load:V -force:O Slot:P =:E 1:v",
                  "Invalid command. Error at or around '='.", bothLoadsReversed, "load o{-force=Slot;}", {}},
        ParseCase{"double comma", "version:V -display:O a:v ,:C ,:C b:v", "Invalid command. Error at or around ','.",
                  {"Version"}, "version o{-display=a;}", {}},
        ParseCase{"first token not a verb", "-ssd:T 1:v", "Invalid command. Error at or around '-ssd'.", {}, "",
                  allCandidates},
        ParseCase{"no tokens", "", "No Input.", allCandidates, "", allCandidates},
        // Duplicates: options and targets list nothing, properties the candidates left.
        ParseCase{"duplicate option", "show:V -help:O -help:O",
                  "Duplicate token found. The Option '-help' was found more than once.", {}, "show o{-help=;}",
                  {"QuarnellSSD"}},
        ParseCase{"duplicate target", "show:V -ssd:T 1:v -ssd:T 2:v",
                  "Duplicate token found. The Target '-ssd' was found more than once.", {}, "show t{-ssd=1;}",
                  {"QuarnellSSD"}},
        ParseCase{"duplicate property", "load:V Slot:P =:E 1:v Slot:P =:E 2:v",
                  "Duplicate token found. The Property 'Slot' was found more than once.", bothLoadsReversed,
                  "load p{Slot=1;}", {}},
        // Parts that rule out every candidate list the ones they ruled out.
        ParseCase{"target no candidate has", "version:V -ssd:T", "Invalid command. Error at or around '-ssd'.",
                  {"Version"}, "version t{-ssd=;}", {}},
        ParseCase{"property no candidate has", "show:V Slot:P =:E 1:v", "Invalid command. Error at or around 'Slot'.",
                  {"QuarnellSSD"}, "show p{Slot=;}", {}},
        ParseCase{"option no candidate has", "show:V -force:O", "Invalid command. Error at or around '-force'.",
                  {"QuarnellSSD"}, "show o{-force=;}", {}},
        // An error still comes out in the format the line asks for, wherever it stood.
        ParseCase{"nvmxml after the failure", "show:V foo:U -output:O NVMXML:v",
                  "Invalid command. Error at or around 'foo'.", {"QuarnellSSD"}, "show o{-output=NVMXML;}", {}},
        ParseCase{"nvmxml before the failure", "show:V -output:O nvmxml:v foo:U",
                  "Invalid command. Error at or around 'foo'.", {"QuarnellSSD"}, "show o{-output=nvmxml;}", {}},
        ParseCase{"short form", "show:V foo:U -o:O nvmxml:v", "Invalid command. Error at or around 'foo'.",
                  {"QuarnellSSD"}, "show o{-output=nvmxml;}", {}},
        ParseCase{"json after the failure", "show:V foo:U -output:O json:v", "Invalid command. Error at or around 'foo'.",
                  {"QuarnellSSD"}, "show o{-output=json;}", {}},
        ParseCase{"json read before the failure stays", "show:V -output:O json:v foo:U",
                  "Invalid command. Error at or around 'foo'.", {"QuarnellSSD"}, "show o{-output=json;}", {}}));

TEST(Parser, MarksTheMatchedPartsOfEachCandidate) {
    std::vector<FeatureCommand> candidates = parserCandidates();
    Parser parser;
    parser.setCandidates(&candidates);
    ASSERT_EQ(parser.parse(tokens("load:V -ssd:T 1:v Slot:P =:E 2:v")), nullptr);
    // The loop and the index below rely on this size, so a wrong count has to stop the test here.
    ASSERT_EQ(candidates.size(), 2u);
    for (const FeatureCommand& command : candidates) {
        EXPECT_TRUE(command.spec.targets[0].found) << command.spec.name;
        EXPECT_TRUE(command.spec.properties[0].found) << command.spec.name;
    }
    EXPECT_FALSE(candidates[0].spec.targets[1].found);  // -log was not given
}

// With no list set there is nothing to narrow, so even an option that no command has passes the
// filter.
TEST(Parser, WithoutACandidateListTheFiltersKeepEverything) {
    Parser parser;
    EXPECT_EQ(parser.parse(tokens("show:V -ssd:T 1:v")), nullptr);
    EXPECT_TRUE(parser.filterOn(Token{"-nothing", TokenType::Option}));
}

// The line has 200,002 tokens and the thread a stack of 256 KB, which is little more than one byte
// per token. A parser that recursed once per token would overflow it, so the parse has to work in
// a loop.
TEST(Parser, TwoHundredThousandTokensParseOnASmallStack) {
    std::vector<Token> line{{"version", TokenType::Verb}, {"-display", TokenType::Option}};
    for (int i = 0; i < 100000; ++i) {
        line.push_back({"a", TokenType::Value});
        line.push_back({",", TokenType::Comma});
    }
    // The thread function has no captures, as pthread_create takes a plain function pointer, so
    // input and results travel through this struct. It lies on the stack of the test and must stay
    // there until the thread has been joined.
    struct Job {
        std::vector<Token>* line;
        bool accepted = false;
        std::size_t valueLength = 0;
    } job{&line};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 256 * 1024);
    pthread_t thread;
    ASSERT_EQ(pthread_create(
                  &thread, &attributes,
                  [](void* argument) -> void* {
                      auto* j = static_cast<Job*>(argument);
                      std::vector<FeatureCommand> candidates = parserCandidates();
                      Parser parser;
                      parser.setCandidates(&candidates);
                      j->accepted = parser.parse(*j->line) == nullptr;
                      j->valueLength = parser.getParsedCommand().options["-display"].size();
                      return nullptr;
                  },
                  &job),
              0);
    // The results may be read only after the join, which guarantees that the thread has finished
    // writing them.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    EXPECT_TRUE(job.accepted);
    // The joined value has 100,000 letters and 99,999 commas between them, 199,999 characters in
    // all; the last comma of the line adds nothing.
    EXPECT_EQ(job.valueLength, 2u * 100000 - 1);
}

}  // namespace parser_test_file
}  // namespace cli::framework::testing
