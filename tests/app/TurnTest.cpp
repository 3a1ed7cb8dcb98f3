// One drive's turn of load against scripted firmware jobs: the request it builds, the banners
// and the result it hands back.
#include <gtest/gtest.h>

#include "dravo/core/FeatureStatuses.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/Device.h"
#include "dravo/core/device/DeviceManager.h"
#include "dravo/core/xml/XmlConverter.h"
#include "dravo/interfaces/dravoi/interface/DRAVOInterface.h"
#include "dravo/interfaces/dravoi/interface/Job.h"
#include "dravo/interfaces/dravoi/jobs/QuarnellSSDJob.h"
#include "tests/app/AppFixture.h"

namespace turn_test_file {

namespace xml = dravo::core::xml;
using apptest::Captured;
using dravo::core::Status;

struct Script {
    Status outcome;
    bool writesDrive = true;
    std::string jobName;
    std::string selector;  // the Index text of the one drive the job was sent to
    std::vector<std::pair<std::string, std::string>> requestProperties;
};

// Answers a "Method" request as the firmware jobs do: one status object per drive.
class ScriptedJob : public dravo::interfaces::dravoi::Job {
public:
    ScriptedJob(std::string name, std::shared_ptr<Script> script) : Job(std::move(name)), script(std::move(script)) {}
    std::unique_ptr<Job> clone() const override
    {
        auto job = std::make_unique<ScriptedJob>(name, script);
        job->copy(*this);
        return job;
    }
    std::unique_ptr<xml::XmlObject> describe() const override { return xml::createObject(); }
    Status runMethod(xml::XmlObject& output) override
    {
        script->jobName = name;
        for (const auto& device : devices) {
            script->selector = std::to_string(device->getAttributes().getInt32(dravo::core::attributes::Index()));
        }
        for (const auto& property : request->properties) {
            script->requestProperties.emplace_back(property->getAttribute(xml::NAME), property->getAttribute(xml::VALUE));
        }
        if (script->writesDrive) {
            auto status = xml::convert::statusToXml(script->outcome);
            status->attribute(xml::NAME) = "Saldrick";
            status->attribute(xml::KEY) = "QN545A000001";
            output.objects.push_back(std::move(status));
        }
        return script->outcome;
    }
    std::shared_ptr<Script> script;
};

class Turn {
public:
    explicit Turn(std::shared_ptr<Script> script) : script(std::move(script))
    {
        feature->dravoInterface->registerJob(ScriptedJob("FirmwareUpdate", this->script));
        feature->dravoInterface->registerJob(ScriptedJob("FirmwareActivate", this->script));
    }
    std::unique_ptr<cli::framework::ResultBase> run(const cli::framework::ParsedCommand& command, bool multiComponent = false,
                                                    const std::string& index = "0", const std::string& input = "")
    {
        // Listed at "99", the drive is one that left: no drive of the machine has its serial number.
        const std::string serial = index == "99" ? "QN545A000099" : "QN545A000001";
        std::vector<std::pair<std::string, std::string>> values{{"Index", index}, {"SerialNumber", serial}};
        if (multiComponent) values.emplace_back("MultiComponentDevice", "True");
        auto drive = apptest::wrapper(*apptest::listedDrive(serial, values));
        Captured out(std::cout);
        Captured in(std::cin, input);
        Captured prompt(std::clog);
        auto result = feature->updateDrive(index, *drive, command);
        printed = out.text();
        return result;
    }
    std::shared_ptr<Script> script;
    // The built-in machine, so that Index 0 names a drive when the job selects it.
    apptest::Feature feature{nlohmann::json::parse(sim::Machine::builtInDocument())};
    std::string printed;
};

TEST(DriveTurn, TheOutcomeDecidesTheBannerAndTheCode)
{
    const std::vector<std::string> warning = {"=================================================",
                                              "FAILED UPDATE ASSOCIATED WITH MULTI-COMPONENT DEVICE.",
                                              "PLEASE ENSURE ALL COMPONENTS ARE UP TO DATE."};
    struct Case {
        Status outcome;
        bool multiComponent;
        int code;
        std::vector<std::string> lines;
        std::vector<std::string> absent;
    } cases[] = {
        {Status(), false, 0, {"Updating firmware...", "            S U C C E S S             "}, {"F A I L E D"}},
        {dravo::features::statuses::firmwareUpdateFailed(), false, 53, {"            F A I L E D               "},
         {"S U C C E S S", "MULTI-COMPONENT"}},
        {dravo::features::statuses::firmwareUpdateFailed(), true, 53,
         {"FAILED UPDATE ASSOCIATED WITH MULTI-COMPONENT DEVICE.", "PLEASE ENSURE ALL COMPONENTS ARE UP TO DATE."}, {}},
        {dravo::features::statuses::firmwareIsCurrent(), false, 64, {"Updating firmware..."},
         {"S U C C E S S", "F A I L E D"}},
        // A component that stopped for any other reason leaves the card as half updated.
        {dravo::core::statuses::driveNotIdentified(), true, 1006, warning, {"S U C C E S S", "F A I L E D"}},
        {dravo::features::statuses::nvmeResetFailed(), true, 176, warning, {"S U C C E S S", "F A I L E D"}},
        {dravo::core::statuses::updateOutcomeUnknown(), true, 1007, warning, {"S U C C E S S", "F A I L E D"}},
        {dravo::core::statuses::updateOutcomeUnknown(), false, 1007, {}, {"S U C C E S S", "MULTI-COMPONENT"}},
        {dravo::features::statuses::firmwareIsCurrent(), true, 64, {}, {"MULTI-COMPONENT"}},
        {Status(), true, 0, {"            S U C C E S S             "}, {"MULTI-COMPONENT"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.outcome.message);
        auto script = std::make_shared<Script>();
        script->outcome = c.outcome;
        Turn turn(script);
        auto result = turn.run(apptest::parsed({{"-force", ""}}), c.multiComponent);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->getErrorCode(), c.code);
        for (const auto& line : c.lines) EXPECT_NE(turn.printed.find(line + "\n"), std::string::npos) << turn.printed;
        for (const auto& line : c.absent) EXPECT_EQ(turn.printed.find(line), std::string::npos) << turn.printed;
    }
}

// A component's turn that ends before its job tells an outcome leaves the card as half updated
// as a failed download does; a declined confirmation is no failure.
TEST(DriveTurn, AComponentsTurnThatEndsEarlyWarnsOfTheHalfUpdatedCard)
{
    const std::string warning = "=================================================\n"
                                "FAILED UPDATE ASSOCIATED WITH MULTI-COMPONENT DEVICE.\n"
                                "PLEASE ENSURE ALL COMPONENTS ARE UP TO DATE.\n"
                                "=================================================\n";
    struct Case {
        const char* label;
        std::map<std::string, std::string> options;
        std::map<std::string, std::string> properties;
        std::string index;  // "99": gone before the turn
        bool writesDrive;
        std::string input;  // the answer to the confirmation
        int code;           // -1: no result
        bool warned;
        bool jobRan;
    } cases[] = {
        {"a slot the help does not list", {{"-force", ""}}, {{"Slot", "9"}}, "0", true, "", 175, true, false},
        {"an action without a slot", {{"-force", ""}}, {{"Action", "1"}}, "0", true, "", 6, true, false},
        {"the drive is no longer the listed one", {{"-force", ""}}, {}, "99", true, "", 1006, true, false},
        {"the job names no drive", {{"-force", ""}}, {}, "0", false, "", -1, true, true},
        {"the confirmation declined", {}, {}, "0", true, "n\n", 0, false, false},
    };
    for (const auto& c : cases) {
        for (const bool multiComponent : {true, false}) {
            SCOPED_TRACE(std::string(c.label) + (multiComponent ? ", a component" : ", a single drive"));
            auto script = std::make_shared<Script>();
            script->writesDrive = c.writesDrive;
            Turn turn(script);
            auto result = turn.run(apptest::parsed(c.options, {}, c.properties), multiComponent, c.index, c.input);
            EXPECT_EQ(result ? result->getErrorCode() : -1, c.code);
            EXPECT_EQ(turn.printed.find(warning) != std::string::npos, multiComponent && c.warned) << turn.printed;
            const auto first = turn.printed.find("MULTI-COMPONENT");
            EXPECT_EQ(first != std::string::npos && turn.printed.find("MULTI-COMPONENT", first + 1) != std::string::npos,
                      false)
                << "warned once";
            EXPECT_EQ(!script->jobName.empty(), c.jobRan);
        }
    }
}

// Two components of one card, each asked in its turn: one declined and the other updated leave
// the card with two firmwares, whichever came first; the warning stands in the second turn.
TEST(DriveTurn, ADeclinedComponentBesideAnUpdatedOneWarnsOfTheHalfUpdatedCard)
{
    const struct Case {
        const char* first;
        const char* second;
        bool warned;
    } cases[] = {
        {"n\n", "y\n", true},
        {"y\n", "n\n", true},
        {"n\n", "n\n", false},
        {"y\n", "y\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("answers ") + c.first[0] + " then " + c.second[0]);
        auto script = std::make_shared<Script>();
        Turn turn(script);
        turn.run(apptest::parsed(), true, "0", c.first);
        EXPECT_EQ(turn.printed.find("MULTI-COMPONENT"), std::string::npos) << turn.printed;
        auto result = turn.run(apptest::parsed(), true, "0", c.second);
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(result->getErrorCode(), 0) << "a declined turn stays the user's choice";
        EXPECT_EQ(turn.printed.find("FAILED UPDATE ASSOCIATED WITH MULTI-COMPONENT DEVICE.\n"
                                    "PLEASE ENSURE ALL COMPONENTS ARE UP TO DATE.\n"
                                    "=================================================\n") != std::string::npos,
                  c.warned)
            << turn.printed;
        const auto first = turn.printed.find("MULTI-COMPONENT");
        EXPECT_TRUE(first == std::string::npos || turn.printed.find("MULTI-COMPONENT", first + 1) == std::string::npos)
            << "warned once";
    }
}

TEST(DriveTurn, TheRequestCarriesWhatTheCommandLineGave)
{
    using Props = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        std::map<std::string, std::string> options;
        std::map<std::string, std::string> properties;
        std::string job;
        Props sent;
    } cases[] = {
        {{{"-force", ""}}, {}, "FirmwareUpdate", Props{{"SkipMembers", "true"}}},
        {{{"-force", ""}, {"-AllowPowerTransitions", ""}},
         {{"NoReset", "true"}},
         "FirmwareUpdate",
         Props{{"AllowPowerTransitions", "true"}, {"SkipMembers", "true"}, {"NoReset", "true"}}},
        {{{"-force", ""}}, {{"Slot", "2"}, {"Action", "3"}}, "FirmwareActivate",
         Props{{"FirmwareSlot", "2"}, {"CommitAction", "3"}, {"SkipMembers", "true"}}},
        {{{"-force", ""}, {"-source", "image.bin"}},
         {{"Slot", "2"}},
         "FirmwareUpdate",
         Props{{"FirmwareSlot", "2"}, {"FirmwareFile", "image.bin"}, {"SkipMembers", "true"}}},
    };
    for (const auto& c : cases) {
        auto script = std::make_shared<Script>();
        Turn turn(script);
        turn.run(apptest::parsed(c.options, {}, c.properties));
        EXPECT_EQ(script->jobName, c.job);
        Props sent;
        for (const auto& property : script->requestProperties) {
            if (property.first != "Scan") sent.push_back(property);
        }
        EXPECT_EQ(sent, c.sent) << c.job;
    }
}

TEST(DriveTurn, AJobThatNamesNoDriveEndsTheTurnWithoutAResult)
{
    auto script = std::make_shared<Script>();
    script->writesDrive = false;
    Turn turn(script);
    EXPECT_FALSE(turn.run(apptest::parsed({{"-force", ""}})));
    EXPECT_NE(turn.printed.find("Updating firmware..."), std::string::npos);
}

// The listed drive is found again by what its listing read, never by its position; a drive that
// cannot be found as exactly that one is sent nothing, and its turn says why.
TEST(DriveTurn, TheTurnFindsTheListedDriveByWhatItsListingRead)
{
    using Values = std::vector<std::pair<std::string, std::string>>;
    // The built-in machine's drives as its own scan reads them: a listing names them as these
    // did, and a listing of a drive that is gone names what no drive has.
    Turn probe(std::make_shared<Script>());
    probe.feature->dravoInterface->scan();
    const auto& devices = probe.feature->dravoInterface->deviceManager->devices;
    ASSERT_GE(devices.size(), 2u);
    const auto& first = *devices[0];
    const auto& second = *devices[1];
    namespace attrs = dravo::core::attributes;
    const auto indexOf = [](const dravo::core::Device& device) {
        return std::to_string(device.getAttributes().getInt32(attrs::Index()));
    };
    const auto text = [](const dravo::core::Device& device, const dravo::core::Attribute& descriptor) {
        return device.getAttributes().find(descriptor.getName())->second.toString();
    };
    const std::string firstSerial = first.getAttributeString(attrs::SerialNumber());
    const std::string firstModel = first.getAttributeString(attrs::ModelNumber());
    const std::string firstPath = first.getAttributeString(attrs::DevicePath());
    ASSERT_FALSE(firstSerial.empty());
    ASSERT_FALSE(first.getAttributeString(attrs::PNPString()).empty());

    struct Case {
        const char* label;
        std::string listedAt;  // the index the entry was listed at
        Values values;
        std::string selected;  // the index the job is sent to; "" when nothing is sent
        std::string reason;    // a part of the turn's reason when nothing is sent
    } cases[] = {
        {"at its own place", indexOf(first), {{"SerialNumber", firstSerial}, {"ModelNumber", firstModel}},
         indexOf(first), ""},
        // A disk that came back moved it: the position holds another drive.
        {"listed at another drive's position", indexOf(second),
         {{"SerialNumber", firstSerial}, {"ModelNumber", firstModel}, {"DevicePath", firstPath}}, indexOf(first), ""},
        {"another model under the same serial number", indexOf(first),
         {{"SerialNumber", firstSerial}, {"ModelNumber", firstModel + "X"}}, "", "is not found any more"},
        {"at another path", indexOf(first), {{"SerialNumber", firstSerial}, {"DevicePath", R"(\\.\PHYSICALDRIVE99)"}},
         "", "is not found any more"},
        {"gone", "99", {{"SerialNumber", "QNGONE"}}, "", "The listed drive QNGONE is not found any more."},
        // Without a serial number, the device instance tells the drive, wherever it stands.
        {"unidentified, by its device instance", indexOf(second),
         {{"DevicePath", firstPath}, {"PNPString", text(first, attrs::PNPString())}}, indexOf(first), ""},
        {"unidentified, its instance gone", indexOf(first),
         {{"DevicePath", firstPath}, {"PNPString", R"(SCSI\DISK&GONE\0)"}}, "", "is not found any more"},
        // A path alone may be a port that several drives share.
        {"unidentified, with a path alone", indexOf(first), {{"DevicePath", firstPath}}, "",
         "Its listing read nothing that tells it from another drive."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto script = std::make_shared<Script>();
        Turn turn(script);
        Values values = c.values;
        values.emplace_back("Index", c.listedAt);
        auto drive = apptest::wrapper(*apptest::listedDrive("entry", values));
        Captured out(std::cout);
        auto result = turn.feature->updateDrive(c.listedAt, *drive, apptest::parsed({{"-force", ""}}));
        ASSERT_TRUE(result);
        if (c.selected.empty()) {
            EXPECT_TRUE(script->jobName.empty()) << "nothing is sent";
            EXPECT_EQ(result->getErrorCode(), 1006);
            EXPECT_NE(result->outputText().find("The drive could not be identified. "), std::string::npos)
                << result->outputText();
            EXPECT_NE(result->outputText().find(c.reason), std::string::npos) << result->outputText();
        } else {
            EXPECT_EQ(script->jobName, "FirmwareUpdate");
            EXPECT_EQ(script->selector, c.selected);
            EXPECT_EQ(result->getErrorCode(), 0);
        }
    }
}

}  // namespace turn_test_file
