#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "dravo/interfaces/cli/cliframework/ErrorResult.h"
#include "dravo/interfaces/cli/cliframework/ResultBase.h"
#include "dravo/interfaces/cli/cliframework/SimpleResult.h"
#include "tests/cli/CliFakes.h"

namespace cli::framework::testing {
namespace error_result_test_file {

struct Renderings {
    std::string text, xml, esx, json, csv;
};

Renderings render(ResultBase& result) {
    Renderings r;
    for (int32_t type : {ResultBase::outputTypeText, ResultBase::outputTypeXml, ResultBase::outputTypeEsx,
                         ResultBase::outputTypeJson, ResultBase::outputTypeCsv}) {
        result.setOutputType(type);
        std::string& slot = type == ResultBase::outputTypeText  ? r.text
                            : type == ResultBase::outputTypeXml ? r.xml
                            : type == ResultBase::outputTypeEsx ? r.esx
                            : type == ResultBase::outputTypeJson ? r.json
                                                                 : r.csv;
        slot = result.output();
    }
    result.setOutputType(ResultBase::outputTypeTextTable);
    EXPECT_EQ(result.output(), r.text) << "a text table follows the text";
    return r;
}

TEST(SyntaxErrors, EveryClassWordsItsMessage) {
    const std::vector<std::pair<std::function<std::unique_ptr<SyntaxErrorResult>()>, std::string>> cases = {
        {[] { return std::make_unique<ParseErrorResult>(); }, "Invalid command."},
        {[] { return std::make_unique<ParseErrorResult>("-x"); }, "Invalid command. Error at or around '-x'."},
        {[] { return std::make_unique<NoInputErrorResult>(); }, "No Input."},
        {[] { return std::make_unique<DuplicateTokenErrorResult>(Token{"-ssd", TokenType::Target}); },
         "Duplicate token found. The Target '-ssd' was found more than once."},
        {[] { return std::make_unique<SyntaxErrorMissingValueResult>(TokenType::Property, "Slot"); },
         "A value is required for the property 'Slot'."},
        {[] { return std::make_unique<SyntaxErrorUnexpectedValueResult>("all"); },
         "Option 'all' does not accept a value."},
        {[] { return std::make_unique<SyntaxErrorBadValueResult>(TokenType::Target, "-ssd", "x"); },
         "'x' is not a valid setting for the target '-ssd'."},
        {[] { return std::make_unique<SyntaxErrorResult>("Options 'all' and 'display' cannot be used together."); },
         "Options 'all' and 'display' cannot be used together."},
    };
    for (const auto& [make, message] : cases) {
        const auto error = make();
        EXPECT_EQ(error->getMessage(), message);
        EXPECT_EQ(error->getErrorCode(), 201);
        EXPECT_EQ(error->outputText(), "Syntax Error: " + message);
    }
}

TEST(SyntaxErrors, CandidatesAppearOnlyInTheTextForms) {
    ParseErrorResult error("x");
    error.setPotentialCommands({versionSpec(), showSpec()});
    const Renderings r = render(error);
    const std::string text =
        "Syntax Error: Invalid command. Error at or around 'x'.\nDid you mean: \nversion [-all|-a] [-display|-d "
        "(Property1,...)]\nshow [-help|-h] [-ssd [(Index|SerialNumber)]] [-log (Filename)]\n";
    EXPECT_EQ(r.text, text);
    EXPECT_EQ(r.esx, "ERROR: " + text);
    EXPECT_EQ(r.xml, "<Error Type=\"201\">Syntax Error: Invalid command. Error at or around 'x'.</Error>\n");
    EXPECT_EQ(r.json,
              "{\n\t\"Error_Type\":201,\n\t\"Error_Description\":\"Syntax Error: Invalid command. Error at or around "
              "'x'.\"\n}\n");
    EXPECT_EQ(r.csv, "Error_Type,201,\nError_Description,Syntax Error: Invalid command. Error at or around 'x'.,\n");

    NoInputErrorResult bare;
    EXPECT_EQ(render(bare).esx, "ERROR: Syntax Error: No Input.");
}

TEST(ErrorResults, ErrorStringsCodesAndPrefix) {
    const std::vector<std::pair<int32_t, std::string>> cases = {
        {1, "Error: m"}, {2, "Out of Memory: m"}, {3, "Error: m"}, {201, "Syntax Error: m"}, {-5, "Error: m"}};
    for (const auto& [code, text] : cases) {
        ErrorResult error(code, "m", "");
        EXPECT_EQ(error.outputText(), text) << code;
    }
    ErrorResult negative(-5, "bad", "Load");
    const Renderings r = render(negative);
    EXPECT_EQ(r.text, "Load: Error: bad");
    EXPECT_EQ(r.xml, "<Error Type=\"-5\">Load: Error: bad</Error>\n");
    EXPECT_EQ(r.json, "{\n\t\"Error_Type\":-5,\n\t\"Error_Description\":\"Load: Error: bad\"\n}\n");
    EXPECT_EQ(r.csv, "Error_Type,-5,\nError_Description,Load: Error: bad,\n");
    EXPECT_EQ(r.esx, "ERROR: Load: Error: bad");
}

TEST(ErrorResults, NotImplemented) {
    NotImplementedErrorResult error(7, "QuarnellSSD");
    EXPECT_EQ(error.getErrorCode(), 3);
    EXPECT_EQ(error.getCommandSpecId(), 7);
    EXPECT_EQ(error.getFeatureName(), "QuarnellSSD");
    EXPECT_EQ(error.outputText(),
              "Error: CommandSpecId 7 of Feature QuarnellSSD is not supported in the current context.");
}

TEST(ErrorResults, BackslashesInAMessageKeepTheJsonValid) {
    ErrorResult error(1, "Cannot open C:\\fw\\image.bin", "");
    EXPECT_EQ(error.outputJson(),
              "{\n\t\"Error_Type\":1,\n\t\"Error_Description\":\"Error: Cannot open C:\\\\fw\\\\image.bin\"\n}\n");
}

TEST(SimpleResults, Renderings) {
    SimpleResult value("a\nb,\rc");
    const Renderings r = render(value);
    EXPECT_EQ(r.text, "a\nb,\rc");
    EXPECT_EQ(r.xml, "<Result>a\nb,\rc</Result>\n");
    EXPECT_EQ(r.esx, "<?xml version=\"1.0\"?><output xmlns=\"" + std::string(esx::outputNamespace) +
                         "\"><string>a\nb,\rc</string></output>");
    EXPECT_EQ(r.json, "{\n\t\"Result\":\"a\\nb,\\rc\"\n}");
    // The field holds a line break and a comma, so it is quoted and keeps both.
    EXPECT_EQ(r.csv, "Result,\"a\nb,\rc\",\n");

    SimpleResult empty("");
    EXPECT_EQ(empty.outputText(), "");
    EXPECT_EQ(empty.outputXml(), "<Result></Result>\n");
}

TEST(OutputSelection, NamesMatchIgnoringCase) {
    const std::vector<std::tuple<std::string, bool, int32_t>> cases = {
        {"JSON", true, ResultBase::outputTypeJson}, {"Json", true, ResultBase::outputTypeJson},
        {"nvmXML", true, ResultBase::outputTypeXml}, {"esx", true, ResultBase::outputTypeEsx},
        {"CSV", true, ResultBase::outputTypeCsv},   {"text", true, ResultBase::outputTypeText},
        {"xml", false, ResultBase::outputTypeText}, {"", false, ResultBase::outputTypeText},
    };
    for (const auto& [name, accepted, type] : cases) {
        SimpleResult result("v");
        EXPECT_EQ(result.setOutputOption({{"-output", name}}), accepted) << name;
        EXPECT_EQ(result.getOutputType(), type) << name;
    }
    SimpleResult untouched("v");
    untouched.setOutputType(ResultBase::outputTypeCsv);
    EXPECT_TRUE(untouched.setOutputOption({{"-Output", "json"}}));
    EXPECT_EQ(untouched.getOutputType(), ResultBase::outputTypeCsv);
}

TEST(JsonEscape, EveryByteClass) {
    EXPECT_EQ(jsonEscape(std::string("\x08\t\n\x0C\r", 5)), "\\b\\t\\n\\f\\r");
    EXPECT_EQ(jsonEscape(std::string("\x00\x01\x1B\x1F", 4)), "\\u0000\\u0001\\u001B\\u001F");
    EXPECT_EQ(jsonEscape("\"/\\"), "\\\"\\/\\\\");
    EXPECT_EQ(jsonEscape("plain ~\x7F"), "plain ~\x7F");
    // Valid UTF-8 passes as it is; anything else becomes the replacement character.
    EXPECT_EQ(jsonEscape("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"), "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    EXPECT_EQ(jsonEscape("a\x80" "b\xFF"), "a\\uFFFDb\\uFFFD");
    EXPECT_EQ(jsonEscape("\xC3"), "\\uFFFD");                  // truncated
    EXPECT_EQ(jsonEscape("\xC0\xAF"), "\\uFFFD\\uFFFD");       // overlong
    EXPECT_EQ(jsonEscape("\xED\xA0\x80"), "\\uFFFD\\uFFFD\\uFFFD");  // surrogate
}

TEST(FormatString, FormatsLongTexts) {
    const std::string longText(5000, 'x');
    EXPECT_TRUE(formatString("%s%d", longText.c_str(), -3) == longText + "-3");
}

}  // namespace error_result_test_file
}  // namespace cli::framework::testing
