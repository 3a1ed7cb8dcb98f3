// The load command's own road, with the drives' turns scripted: selection order, the close
// guard, the summary of the turns and the request checks of a turn.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/Device.h"
#include "dravo/core/device/DeviceManager.h"
#include "dravo/interfaces/cli/cliframework/ErrorResult.h"
#include "dravo/interfaces/cli/cliframework/ObjectResult.h"
#include "dravo/interfaces/cli/cliframework/SimpleResult.h"
#include "dravo/interfaces/dravoi/interface/DRAVOInterface.h"
#include "dravo/interfaces/dravoi/jobs/QuarnellSSDJob.h"
#include "tests/app/AppFixture.h"

namespace load_test_file {

using apptest::Captured;
using cli::framework::ResultBase;
using nlohmann::json;

// Turns scripted by the test; each records the close item's latest journalled state.
class ScriptedFeature : public pemlox::ssd::QuarnellSSDFeature {
public:
    std::unique_ptr<ResultBase> updateDrive(const std::string& index, const dravo::core::xml::XmlObject&,
                                            const cli::framework::ParsedCommand&) override
    {
        indexes.push_back(index);
        const auto states = apptest::journalOf(*sim::current(), "console.close-item");
        closeItemAtTurn.push_back(states.empty() ? "untouched" : states.back());
        return turn ? turn(indexes.size() - 1) : nullptr;
    }
    std::function<std::unique_ptr<ResultBase>(std::size_t)> turn;
    std::vector<std::string> indexes;
    std::vector<std::string> closeItemAtTurn;
};
using Scripted = apptest::BasicFeature<ScriptedFeature>;

json builtIn() { return json::parse(sim::Machine::builtInDocument()); }

// The built-in machine's first SATA drive `count` times over, each with its own serial number,
// on its own controller (a controller left without its drive could not be read).
json sataDrives(int count)
{
    json doc = builtIn();
    json disk = doc["disks"][0];
    disk.erase("partitions");
    json controllers = json::array();
    for (const auto& controller : doc["controllers"]) {
        if (controller["name"] == disk["controller"]) controllers.push_back(controller);
    }
    doc["controllers"] = controllers;
    doc["disks"] = json::array();
    for (int i = 0; i < count; ++i) {
        disk["drive"]["serial"] = "QN545A1000" + std::to_string(10 + i);
        doc["disks"].push_back(disk);
    }
    return doc;
}

std::unique_ptr<ResultBase> coded(int code)
{
    auto result = std::make_unique<cli::framework::ObjectResult>();
    result->setErrorCode(code);
    return result;
}

TEST(LoadSelection, DrivesGoInTheTextOrderOfTheirIndex)
{
    Scripted feature(sataDrives(12));
    Captured out(std::cout);
    EXPECT_FALSE(feature->loadFirmware(apptest::parsed({{"-force", ""}})));
    EXPECT_EQ(feature->indexes, (std::vector<std::string>{"0", "1", "10", "11", "2", "3", "4", "5", "6", "7", "8", "9"}));
}

TEST(LoadSelection, ATargetSelectsOneDriveOrNamesNone)
{
    Scripted feature(builtIn());
    struct Case {
        std::string target;
        std::vector<std::string> indexes;
        int code;  // -1: no result
    } cases[] = {
        {"", {}, -1},
        {"3", {"3"}, -1},
        {"QN760B000002", {}, -1},  // resolved to the drive's Index below
        {"03", {}, 7},
        {"99", {}, 7},
        {"NOSUCHSERIAL", {}, 7},
        {"1,2,3", {}, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        feature->indexes.clear();
        Captured out(std::cout);
        auto result = feature->loadFirmware(apptest::parsed({{"-force", ""}}, {{"-ssd", c.target}}));
        EXPECT_EQ(result ? result->getErrorCode() : -1, c.code);
        if (c.target.empty()) {
            // Every listed drive, however many the built-in machine lists, once each.
            ASSERT_GE(feature->indexes.size(), 5u);
            for (std::size_t i = 0; i < feature->indexes.size(); ++i) EXPECT_EQ(feature->indexes[i], std::to_string(i));
        } else if (c.target == "QN760B000002") {
            ASSERT_EQ(feature->indexes.size(), 1u);
            auto drive = feature->dravoInterface->deviceManager->findDeviceBySerialNumber(c.target);
            ASSERT_TRUE(drive);
            EXPECT_EQ(feature->indexes[0], std::to_string(drive->getAttributes().getInt32(dravo::core::attributes::Index())));
        } else {
            EXPECT_EQ(feature->indexes, c.indexes);
        }
    }
}

TEST(LoadSelection, ADriveIdOrSerialResolvesToTheDrivesIndex)
{
    apptest::Feature feature(builtIn());
    Captured out(std::cout);
    feature->show("QuarnellSSD", apptest::parsed());  // the lookups see the latest scan
    const auto& devices = feature->dravoInterface->deviceManager->devices;
    ASSERT_FALSE(devices.empty());
    for (const auto& device : devices) {
        const std::string index = std::to_string(device->getAttributes().getInt32(dravo::core::attributes::Index()));
        for (std::string target : {device->getAttributeString(dravo::core::attributes::PNPString()),
                                   device->getAttributeString(dravo::core::attributes::SerialNumber())}) {
            if (target.empty()) continue;
            const std::string typed = target;
            EXPECT_FALSE(feature->targetToIndex(target)) << typed;
            EXPECT_EQ(target, index) << typed;
        }
    }
    // A CSMI member as the CSMI extension describes it: port and the SAS address bytes in the
    // order the drive reports them.
    auto member = std::make_shared<dravo::core::Device>();
    member->setAttributeBoolean(dravo::core::attributes::CSMI(), true);
    member->getAttributes().add(dravo::core::Attribute(dravo::core::attributes::SCSIPortNumber(), uint32_t{2}));
    const uint8_t address[8] = {0x50, 0x00, 0xC5, 0x00, 0x12, 0x34, 0x56, 0x78};
    member->getAttributes().add(dravo::core::Attribute(dravo::core::attributes::SASAddress(), address, 8));
    member->getAttributes().add(dravo::core::Attribute(dravo::core::attributes::Index(), uint32_t{7}));
    feature->dravoInterface->deviceManager->devices.push_back(member);
    struct Pair {
        std::string target;
        std::string index;  // "": not found
    } pairs[] = {{"2,5000C50012345678", "7"}, {"2,5000c50012345678", "7"}, {"3,5000C50012345678", ""},
                 {"2,78563412 0C50050", ""}, {"2,7856341200C50050", ""}, {"2,5000C50012345678,1", ""}};
    for (const auto& pair : pairs) {
        std::string target = pair.target;
        auto refused = feature->targetToIndex(target);
        EXPECT_EQ(!refused, !pair.index.empty()) << pair.target;
        EXPECT_EQ(target, pair.index.empty() ? pair.target : pair.index);
    }

    std::string unknown = "5,5000C50012345678";
    auto result = feature->targetToIndex(unknown);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->getErrorCode(), 7);
    EXPECT_EQ(unknown, "5,5000C50012345678");
}

TEST(CloseGuard, TheCloseItemIsDisabledForTheWholeLoopAndRestoredOnEveryWayOut)
{
    struct Case {
        const char* what;
        json machine;
        bool throws;
        std::vector<std::string> atTurns;
    } cases[] = {
        {"two drives", sataDrives(2), false, {"SC_CLOSE disabled", "SC_CLOSE disabled"}},
        {"a turn throws", sataDrives(2), true, {"SC_CLOSE disabled"}},
        {"no drive at all", json{{"controllers", json::array()}, {"disks", json::array()}}, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Scripted feature(c.machine);
        if (c.throws) feature->turn = [](std::size_t) -> std::unique_ptr<ResultBase> { throw std::runtime_error("x"); };
        Captured out(std::cout);
        if (c.throws) {
            EXPECT_THROW(feature->loadFirmware(apptest::parsed({{"-force", ""}})), std::runtime_error);
        } else {
            feature->loadFirmware(apptest::parsed({{"-force", ""}}));
        }
        EXPECT_EQ(feature->closeItemAtTurn, c.atTurns);
        EXPECT_EQ(apptest::journalOf(feature.machine(), "console.close-item"),
                  (std::vector<std::string>{"SC_CLOSE disabled", "SC_CLOSE enabled"}));
    }
}

TEST(CloseGuard, UntouchedWhenNothingIsToBeUpdated)
{
    // The listing fails: an interface without the listing job reports "job not found".
    Scripted failing(sataDrives(1));
    failing->dravoInterface = std::make_unique<dravo::interfaces::dravoi::DRAVOInterface>();
    auto listing = failing->loadFirmware(apptest::parsed({{"-force", ""}}));
    ASSERT_TRUE(listing);
    EXPECT_EQ(listing->getErrorCode(), 2);
    EXPECT_TRUE(apptest::journalOf(failing.machine(), "console.close-item").empty());

    // The target names no drive.
    Scripted unknown(sataDrives(1));
    auto result = unknown->loadFirmware(apptest::parsed({{"-force", ""}}, {{"-ssd", "QNUNKNOWN"}}));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->getErrorCode(), 7);
    EXPECT_TRUE(apptest::journalOf(unknown.machine(), "console.close-item").empty());
    EXPECT_TRUE(unknown->indexes.empty());
}

TEST(CloseGuard, AConsoleWithoutAWindowIsLeftAlone)
{
    json doc = sataDrives(1);
    doc["console"] = {{"window", false}};
    Scripted feature(doc);
    Captured out(std::cout);
    feature->loadFirmware(apptest::parsed({{"-force", ""}}));
    EXPECT_EQ(feature->indexes.size(), 1u);
    EXPECT_TRUE(apptest::journalOf(feature.machine(), "console.close-item").empty());
}

TEST(LoadSummary, TheLastResultCarriesTheSummaryOfEveryTurn)
{
    struct Case {
        const char* what;
        std::function<std::unique_ptr<ResultBase>(std::size_t)> turn;
        int code;  // -1: no result
    } cases[] = {
        {"both succeed", [](std::size_t) { return coded(0); }, 0},
        {"first fails, second ineligible", [](std::size_t i) { return i == 0 ? coded(53) : nullptr; }, 53},
        {"both ineligible", [](std::size_t) { return std::unique_ptr<ResultBase>(); }, -1},
        {"a foreign drive beside a success", [](std::size_t i) { return coded(i == 0 ? 0 : 1); }, 0},
        {"a report that could not be fetched beside a success",
         [](std::size_t i) -> std::unique_ptr<ResultBase> {
             if (i == 0) return coded(0);
             return std::make_unique<cli::framework::ErrorResult>(1, "DRAVO Interface failure", "");
         },
         1},
        {"cancelled then failed", [](std::size_t i) -> std::unique_ptr<ResultBase> {
             if (i == 0) return std::make_unique<cli::framework::SimpleResult>("Cancelled");
             return coded(53);
         },
         53},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Scripted feature(sataDrives(2));
        feature->turn = c.turn;
        Captured out(std::cout);
        auto result = feature->loadFirmware(apptest::parsed({{"-force", ""}}));
        EXPECT_EQ(result ? result->getErrorCode() : -1, c.code);
    }
}

TEST(UpdateTurn, AnActionWithoutASlotIsRefusedAfterThePromptAndSendsNothing)
{
    apptest::Feature feature(sataDrives(1));
    auto drive = apptest::wrapper(*apptest::listedDrive("QN1", {{"Index", "0"}}));
    struct Case {
        std::map<std::string, std::string> options;
        std::string input;
        int code;
        bool prompted;
    } cases[] = {
        {{{"-force", ""}}, "", 6, false},
        {{}, "y\n", 6, true},
        {{}, "n\n", 6, true},
    };
    for (const auto& c : cases) {
        Captured in(std::cin, c.input);
        Captured log(std::clog);
        Captured out(std::cout);
        auto result = feature->updateDrive("0", *drive, apptest::parsed(c.options, {}, {{"Action", "1"}}));
        ASSERT_TRUE(result);
        EXPECT_EQ(result->getErrorCode(), c.code);
        EXPECT_NE(result->outputText().find("Must specify slot number with activate action property."), std::string::npos)
            << result->outputText();
        EXPECT_EQ(log.text().find("Proceed with the update?") != std::string::npos, c.prompted);
        EXPECT_EQ(out.text().find("Updating firmware..."), std::string::npos);
    }
}

}  // namespace load_test_file
