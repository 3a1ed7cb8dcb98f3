// Reading the job interface's reports: the job's status, the conversion into object results and
// the single-property search.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "dravo/core/xml/XmlElement.h"
#include "dravo/interfaces/cli/cliframework/ErrorResult.h"
#include "dravo/interfaces/cli/cliframework/ObjectResult.h"
#include "pemlox/JobResponse.h"
#include "pemlox/OrvikSSDFeature.h"
#include "tests/app/AppFixture.h"

namespace report_test_file {

using apptest::object;
using apptest::statusObject;
using cli::framework::ErrorResult;
using dravo::core::xml::XmlObject;
using pemlox::ssd::QuarnellSSDFeature;

std::unique_ptr<XmlObject> reportWith(std::vector<std::unique_ptr<XmlObject>> children)
{
    auto report = object("Job", {{"State", "7"}, {"Progress", "100"}});
    for (auto& child : children) report->objects.push_back(std::move(child));
    return report;
}

std::string messageOf(const cli::framework::ResultBase& result)
{
    const auto* error = dynamic_cast<const ErrorResult*>(&result);
    return error ? error->getMessage() : "<not an error>";
}

TEST(JobStatus, TheOneStatusObjectDecidesAndAnythingElseIsAFailure)
{
    struct Case {
        const char* what;
        std::vector<std::unique_ptr<XmlObject>> children;
        int code;  // -1: no result
        std::string message;
    };
    std::vector<Case> cases;
    const auto add = [&](const char* what, int code, std::string message, auto... statuses) {
        Case c{what, {}, code, std::move(message)};
        (c.children.push_back(std::move(statuses)), ...);
        cases.push_back(std::move(c));
    };
    add("success", -1, "", statusObject("0", "0", "Completed successfully."));
    add("failure with its message", 2, "Invalid drive identifier", statusObject("11", "10", "Invalid drive identifier"));
    add("empty message", 2, "Category = 11 Code = 10", statusObject("11", "10", ""));
    add("hexadecimal code", 2, "Category = 10 Code = 0x35", statusObject("10", "0x35", ""));
    add("no status", 2, "The job report holds no status.", object("Output", {}));
    add("two statuses", 2, "The job report holds more than one status.", statusObject("0", "0", ""),
        statusObject("0", "0", ""));
    add("code not a number", 2, "The job report's status code is not a number: ok", statusObject("0", "ok", "fine"));
    add("no code at all", 2, "The job report's status code is not a number: ", object("status", {{"Message", "x"}}));

    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto report = reportWith(std::move(c.children));
        dravo::core::Status status = dravo::core::statuses::notRun();
        auto result = pemlox::ssd::jobStatusToResult(*report, status);
        if (c.code < 0) {
            EXPECT_FALSE(result);
            EXPECT_EQ(status, dravo::core::Status());
            continue;
        }
        ASSERT_TRUE(result);
        EXPECT_EQ(result->getErrorCode(), c.code);
        EXPECT_EQ(messageOf(*result), c.message);
        // Code 2 is the job's failure, not the framework's out-of-memory code.
        EXPECT_EQ(result->outputText(), "Error: " + c.message);
        EXPECT_EQ(nlohmann::json::parse(result->outputJson())["Error_Description"], "Error: " + c.message);
    }
}

TEST(JobStatus, TheStatusCarriesCategoryCodeAndMessage)
{
    auto report = reportWith({});
    report->objects.push_back(statusObject("10", "0x35", "Firmware update failed."));
    dravo::core::Status status;
    pemlox::ssd::jobStatusToResult(*report, status);
    EXPECT_EQ(status.category, 10);
    EXPECT_EQ(status.code, 0x35);
    EXPECT_EQ(status.message, "Firmware update failed.");
    // A firmware job's per-drive answer is the status object itself.
    dravo::core::Status own = dravo::core::statuses::notRun();
    EXPECT_TRUE(pemlox::ssd::jobStatusToResult(*statusObject("10", "53", "Firmware update failed."), own));
    EXPECT_EQ(own, dravo::core::Status(10, 53, ""));
}

TEST(JobStatus, AReportThatCannotBeFetchedIsCodeOne)
{
    apptest::Feature feature;
    std::unique_ptr<XmlObject> response;
    auto result = feature->getJobResponse(987654, response);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->getErrorCode(), 1);
    EXPECT_EQ(messageOf(*result), "DRAVO Interface failure receiving XML Response. DRAVO Interface error code = 1");
}

TEST(Conversion, StatusObjectsBecomeAStatusLineAndTheirCode)
{
    struct Case {
        std::string code;
        int errorCode;
    } cases[] = {{"0", 0}, {"53", 53}, {"0x1F", 31}, {"1F", 31}, {"-5", -5}, {"junk!", 0}};
    for (const auto& c : cases) {
        auto status = object("status", {{"category", "10"}, {"code", c.code}, {"MESSAGE", "text"}, {"Other", "x"}});
        auto result = QuarnellSSDFeature::xmlToObjectResult(*status);
        EXPECT_EQ(result->getErrorCode(), c.errorCode) << c.code;
        ASSERT_EQ(result->getProperties().size(), 1u) << c.code;
        EXPECT_EQ(result->getProperties()[0].first, "Status");
        EXPECT_EQ(result->getProperties()[0].second->outputText(), "text");
    }
}

TEST(Conversion, AttributeListsShowWhatTheDriveSuppliesWithUnitsAndTrueBackslashes)
{
    auto output = object("Output", {});
    output->objects.push_back(apptest::listedDrive(
        "QN1", {{"SerialNumber", "QN1"},
                {"DevicePath", "\\\\.\\PHYSICALDRIVE0"},
                {"Temperature", "41|Celsius"},
                {"StagedFirmware", "Property not found"},
                {"MultiComponentDevice", "True"}}));
    auto result = QuarnellSSDFeature::xmlToObjectResult(*output);
    ASSERT_EQ(result->getChildren().size(), 1u);
    const auto& drive = *result->getChildren()[0];
    EXPECT_EQ(drive.getRoot(), "QN1");
    std::map<std::string, std::string> shown;
    for (const auto& [name, value] : drive.getProperties()) shown[name] = value->outputText();
    EXPECT_EQ(shown, (std::map<std::string, std::string>{
                         {"SerialNumber", "QN1"}, {"DevicePath", "\\\\.\\PHYSICALDRIVE0"}, {"Temperature", "41 Celsius"}}));
    // The JSON writer escapes the path once, so a reader gets the path back.
    EXPECT_NE(result->outputJson().find(R"("\\\\.\\PHYSICALDRIVE0")"), std::string::npos) << result->outputJson();
}

TEST(Conversion, PlainPropertiesAndChildObjectsKeepTheirNamesAndTheFirstFailure)
{
    auto top = object("Output", {{"Path\\Name", "C:\\x"}}, "", "");
    top->attribute("description") = "Drive";
    top->attribute("value") = "0";
    auto described = object("", {{"Size", "4"}});
    described->properties[0]->attribute("description") = "bytes";
    top->objects.push_back(std::move(described));
    top->objects.push_back([] {
        auto failed = object("", {}, "Family", "QN1");
        failed->objects.push_back(statusObject("10", "53", "Firmware update failed."));
        return failed;
    }());
    top->objects.push_back([] {
        auto fine = object("", {}, "Family", "");
        fine->objects.push_back(statusObject("0", "0", "Completed successfully."));
        return fine;
    }());
    auto result = QuarnellSSDFeature::xmlToObjectResult(*top);
    ASSERT_EQ(result->getProperties().size(), 2u);
    EXPECT_EQ(result->getProperties()[0].first, "Drive");
    EXPECT_EQ(result->getProperties()[1].first, "Path\\\\Name");
    EXPECT_EQ(result->getProperties()[1].second->outputText(), "C:\\x");
    ASSERT_EQ(result->getChildren().size(), 3u);
    EXPECT_EQ(result->getChildren()[0]->getProperties()[0].first, "Size - bytes");
    EXPECT_EQ(result->getChildren()[1]->getRoot(), "Family QN1");
    EXPECT_EQ(result->getChildren()[2]->getRoot(), "Family");
    EXPECT_EQ(result->getErrorCode(), 53) << "a later success does not erase the failure";
}

// The job keys drives by serial number, which drives can share or lack; a JSON reader keeps
// one member per name.
TEST(Conversion, ChildrenThatShareANameGetTheLeastSuffixNobodyHas)
{
    struct Case {
        const char* what;
        std::vector<std::string> keys;
        std::vector<std::string> shown;
        std::vector<std::pair<std::string, std::string>> properties;  // of the listing itself
    } cases[] = {
        {"unique keys stay", {"QN1", "QN2", ""}, {"QN1", "QN2", ""}, {}},
        {"shared and blank", {"DUP1", "DUP1", "", ""}, {"DUP1", "DUP1#2", "", "#2"}, {}},
        {"three alike", {"X", "X", "X"}, {"X", "X#2", "X#3"}, {}},
        {"a real key is never taken", {"DUP1", "DUP1", "DUP1#2"}, {"DUP1", "DUP1#3", "DUP1#2"}, {}},
        {"a real key that comes first", {"X#2", "X", "X"}, {"X#2", "X", "X#3"}, {}},
        {"case tells JSON names apart", {"dup1", "DUP1"}, {"dup1", "DUP1"}, {}},
        {"a property of the node has the name", {"Index", "QN1"}, {"Index#2", "QN1"}, {{"Index", "7"}}},
        // Bytes that are no UTF-8 are written as the escape of U+FFFD in JSON.
        {"two names that JSON writes alike",
         {"Q\xFF", "Q\xFE", "Q\xEF\xBF\xBD"},
         {"Q\xFF", "Q\xFE#2", "Q\xEF\xBF\xBD#3"},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto output = object("Output", c.properties);
        for (std::size_t i = 0; i < c.keys.size(); ++i) {
            output->objects.push_back(apptest::listedDrive(c.keys[i], {{"Index", std::to_string(i)}}));
        }
        auto result = QuarnellSSDFeature::xmlToObjectResult(*output);
        std::vector<std::string> shown;
        for (const auto& child : result->getChildren()) shown.push_back(child->getRoot());
        EXPECT_EQ(shown, c.shown);
        const nlohmann::json read = nlohmann::json::parse(result->outputJson());
        EXPECT_EQ(read.size(), c.properties.size() + c.keys.size()) << result->outputJson();
    }
    // A report's other children (one per drive of an update) follow the same rule.
    auto top = object("Output", {});
    top->objects.push_back(object("", {}, "Family", "QN1"));
    top->objects.push_back(object("", {}, "Family", "QN1"));
    auto result = QuarnellSSDFeature::xmlToObjectResult(*top);
    ASSERT_EQ(result->getChildren().size(), 2u);
    EXPECT_EQ(result->getChildren()[1]->getRoot(), "Family QN1#2");
}

// Keys that are unique already are written as they always were, in every format.
TEST(Conversion, AListingOfUniqueKeysRendersAsBefore)
{
    auto output = object("Output", {});
    output->objects.push_back(apptest::listedDrive("QN1", {{"Index", "0"}}));
    output->objects.push_back(apptest::listedDrive("QN2", {{"Index", "1"}}));
    auto result = QuarnellSSDFeature::xmlToObjectResult(*output);
    EXPECT_EQ(result->outputText(), "\n- QN1 -\n\nIndex : 0\n\n- QN2 -\n\nIndex : 1\n");
    EXPECT_EQ(result->outputJson(),
              "{\n\t\"QN1\":\n\t{\n\t\t\"Index\":0\n\t},\n\t\"QN2\":\n\t{\n\t\t\"Index\":1\n\t}\n}");
    EXPECT_EQ(result->outputXml(),
              "<?xml version=\"1.0\" standalone=\"yes\" ?>\n<ovam>\n\t<QN1>\n\t\t<Index>0</Index>\n\t</QN1>\n"
              "\t<QN2>\n\t\t<Index>1</Index>\n\t</QN2>\n</ovam>\n");
    EXPECT_EQ(result->outputCSV(), "QN1,\nIndex,0,,\nQN2,\nIndex,1,,\n");
    EXPECT_EQ(result->outputEsxXml(), "");
}

TEST(Conversion, AReportWithoutOutputIsAnEmptyListing)
{
    auto report = reportWith({});
    report->objects.push_back(statusObject("0", "0", ""));
    std::unique_ptr<XmlObject> response = std::move(report);
    auto result = QuarnellSSDFeature::responseToResult(response);
    EXPECT_TRUE(result->getChildren().empty());
    EXPECT_NE(result->outputText().find("No results"), std::string::npos) << result->outputText();
    EXPECT_TRUE(QuarnellSSDFeature::responseToResult(nullptr)->getChildren().empty());
}

TEST(FindProperty, OnlyASingleMatchWithinTwoLevelsIsFound)
{
    auto top = object("", {{"A", "top"}});
    auto child = object("", {{"B", "child"}, {"C", "child"}});
    auto grandchild = object("", {{"C", "grandchild"}, {"D", "grandchild"}});
    auto deeper = object("", {{"E", "too deep"}});
    grandchild->objects.push_back(std::move(deeper));
    child->objects.push_back(std::move(grandchild));
    top->objects.push_back(std::move(child));

    struct Case {
        const char* name;
        bool found;
        const char* value;
    } cases[] = {{"A", true, "top"}, {"B", true, "child"}, {"D", true, "grandchild"}, {"C", false, ""},
                 {"E", false, ""},   {"a", false, ""}};
    for (const auto& c : cases) {
        std::unique_ptr<dravo::core::xml::XmlElement> property;
        EXPECT_EQ(pemlox::ssd::findProperty(c.name, *top, property), c.found) << c.name;
        if (c.found) EXPECT_EQ(property->getAttribute("value"), c.value);
        else EXPECT_FALSE(property) << c.name;
    }
}

TEST(SsdTarget, CopiedOnlyWhenGiven)
{
    std::string target = "kept";
    pemlox::ssd::getSsdTarget(apptest::parsed(), target);
    EXPECT_EQ(target, "kept");
    pemlox::ssd::getSsdTarget(apptest::parsed({}, {{"-ssd", ""}}), target);
    EXPECT_EQ(target, "");
    pemlox::ssd::getSsdTarget(apptest::parsed({}, {{"-ssd", "QN1"}}), target);
    EXPECT_EQ(target, "QN1");
}

}  // namespace report_test_file
