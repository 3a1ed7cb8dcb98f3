// The yes/no prompt, and the edition's eligibility test and warning.
#include <gtest/gtest.h>

#include "dravo/core/FeatureStatuses.h"
#include "dravo/interfaces/cli/cliframework/SimpleResult.h"
#include "pemlox/OrvikSSDFeature.h"
#include "pemlox/UpdatePrompt.h"
#include "tests/app/AppFixture.h"

namespace prompt_test_file {

using apptest::Captured;

TEST(UpdatePrompt, OnlyAnAnswerBeginningWithYProceeds)
{
    struct Case {
        std::string input;
        bool proceeds;
        std::string leftOver;  // what the next reader of standard input gets
    } cases[] = {
        {"y\nnext", true, "next"},  {"Y\n", true, ""},        {"yes please\nnext", true, "next"},
        {" y\n", false, ""},        {"n\n", false, ""},       {"", false, ""},
        {"\nnext\n", false, "next"}, {"x", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        Captured in(std::cin, c.input);
        Captured log(std::clog);
        auto result = pemlox::ssd::UpdatePrompt("Careful.", "Go on?").ask();
        EXPECT_EQ(log.text(), "Careful.\nGo on? (Y|N): ");
        if (c.proceeds) {
            EXPECT_FALSE(result);
        } else {
            ASSERT_TRUE(result);
            EXPECT_EQ(result->outputText(), "Cancelled");
            EXPECT_EQ(result->getErrorCode(), 0);
        }
        std::string rest;
        std::getline(std::cin, rest);
        EXPECT_EQ(rest, c.leftOver);
    }
}

using Edition = apptest::BasicFeature<pemlox::ssd::ZkQuarnellSSDFeature>;

TEST(Edition, DrivesWhoseListingSaysNoUpdateAreSkippedWithTheirMessage)
{
    namespace statuses = dravo::features::statuses;
    const std::string noModule = statuses::noFirmwareModuleFound().message;
    struct Case {
        std::string value;  // "<absent>": no such property
        bool eligible;
        std::string line;
    };
    std::vector<Case> cases;
    for (const auto& status : {statuses::firmwareIsCurrent(), statuses::noFirmwareModuleFound(),
                               statuses::unsupportedFirmware(), statuses::preProductionFirmware(),
                               statuses::contactSupport(), statuses::noKnownUpdate()}) {
        cases.push_back({status.message, false, status.message});
    }
    cases.push_back({statuses::firmwareIsCurrent().message + " ", true, ""});
    cases.push_back({"THE SELECTED DRIVE CONTAINS CURRENT FIRMWARE AS OF THIS TOOL RELEASE.", true, ""});
    cases.push_back({"ZKS3", true, ""});
    // Nothing says an update exists, so nothing is offered.
    cases.push_back({"", false, noModule});
    cases.push_back({"<absent>", false, noModule});

    Edition feature;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        std::vector<std::pair<std::string, std::string>> values{{"Firmware", "ZKS2"}};
        if (c.value != "<absent>") values.emplace_back("FirmwareUpdateAvailable", c.value);
        auto drive = apptest::wrapper(*apptest::listedDrive("QN1", values));
        Captured out(std::cout);
        EXPECT_EQ(feature->isDriveEligible(*drive), c.eligible);
        EXPECT_EQ(out.text(), c.eligible ? "" : "No FW Update available for this drive: " + c.line + "\n\n");
    }
    feature->silent = true;
    Captured out(std::cout);
    EXPECT_FALSE(feature->isDriveEligible(*apptest::wrapper(*apptest::listedDrive("QN1", {}))));
    EXPECT_EQ(out.text(), "") << "silent writes nothing";
}

TEST(Edition, TheWarningNamesTheFirmwareChangeAsListed)
{
    Edition feature;
    struct Case {
        std::string from, to;
    } cases[] = {{"1.0", "2.0"}, {"ZK\\S2", "ZK\\S3"}};
    for (const auto& c : cases) {
        auto drive = apptest::wrapper(
            *apptest::listedDrive("QN1", {{"firmware", c.from}, {"FirmwareUpdateAvailable", c.to}}));
        Captured in(std::cin, "n\n");
        Captured log(std::clog);
        auto result = feature->confirmUpdate(*drive);
        ASSERT_TRUE(result);
        EXPECT_EQ(log.text(), "WARNING! You have selected to update the drives firmware! Drive will be updated from " +
                                  c.from + " to " + c.to + "\r\n\nProceed with the update? (Y|N): ");
    }
    EXPECT_EQ(pemlox::ssd::ZkQuarnellSSDFeature::getPropertyValue(
                  *apptest::wrapper(*apptest::listedDrive("QN1", {{"Firmware", "A"}})), "FIRMWARE"),
              "A");
}

}  // namespace prompt_test_file
