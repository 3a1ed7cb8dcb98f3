#include <gtest/gtest.h>

#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/Device.h"
#include "dravo/core/device/DeviceManager.h"
#include "dravo/core/xml/XmlConverter.h"
#include "dravo/interfaces/dravoi/interface/DRAVOInterface.h"
#include "dravo/interfaces/dravoi/interface/JobRequest.h"
#include "tests/jobs/JobDoubles.h"
#include "tests/support/LogCapture.h"

namespace interface_test_file {

namespace xml = dravo::core::xml;
namespace dravoi = dravo::interfaces::dravoi;
namespace attributes = dravo::core::attributes;
using jobs_doubles::DriveSpec;
using jobs_doubles::DriveSpecs;
using jobs_doubles::ProbeJob;
using jobs_doubles::ProbeScript;
using Strings = std::vector<std::string>;

// An interface over an in-process machine of the given drives, with the probe job "Probe".
struct Rig {
    explicit Rig(std::vector<DriveSpec> drives)
        : specs(std::make_shared<std::vector<DriveSpec>>(std::move(drives))), scans(std::make_shared<int>(0))
    {
        jobs_doubles::addSpecFinder(*interface.deviceManager, specs, scans);
        interface.registerJob(ProbeJob("Probe", script));
    }

    // Submits a GetProperties request to the probe (with "Scan" unless told otherwise) and
    // returns its report.
    std::unique_ptr<xml::XmlObject> submit(const std::vector<std::pair<std::string, std::string>>& selectors,
                                           bool withList = true, const std::string& scan = "true")
    {
        auto request = jobs_doubles::bareRequest("Probe", "GetProperties");
        if (!scan.empty()) dravoi::setRequestProperty(*request, dravoi::Scan(), scan);
        if (withList) jobs_doubles::addSelectors(*request, selectors);
        script->calls.clear();
        script->serialsSeen.clear();
        return jobs_doubles::submitForReport(interface, *request);
    }

    std::shared_ptr<ProbeScript> script = std::make_shared<ProbeScript>();
    DriveSpecs specs;
    std::shared_ptr<int> scans;
    dravoi::DRAVOInterface interface;
};

std::vector<DriveSpec> threeDrives()
{
    return {{"SER-A1", "\\\\.\\PHYSICALDRIVE0"}, {"SERB2", "\\\\.\\PHYSICALDRIVE1"}, {"serc3", "\\\\.\\PHYSICALDRIVE2"}};
}

TEST(JobInterfaceReports, AnUnknownJobIsReportedUnderTheNullIdentity)
{
    dravoi::DRAVOInterface interface;
    dravoi::JobIdentity identity = 77;
    interface.submitJob(*jobs_doubles::bareRequest("Nothing", "Method"), identity);
    EXPECT_EQ(identity, 0u);
    std::unique_ptr<xml::XmlObject> report;
    EXPECT_EQ(interface.getJobReport(0, report), dravo::core::Status());
    EXPECT_EQ(report->getAttribute("category"), "status");
    const auto status = jobs_doubles::statusOf(*report);
    EXPECT_EQ(status.category, 11);
    EXPECT_EQ(status.code, 4);
    EXPECT_EQ(status.message, "Job not found");
}

TEST(JobInterfaceReports, AnIdentityNeverIssuedHasNoReport)
{
    dravoi::DRAVOInterface interface;
    std::unique_ptr<xml::XmlObject> report;
    const auto result = interface.getJobReport(12345, report);
    EXPECT_EQ(result, dravo::core::Status(11, 1, ""));
    EXPECT_EQ(result.message, "Invalid job identifier");
    ASSERT_TRUE(report);
    EXPECT_EQ(jobs_doubles::statusOf(*report).code, 1);
}

TEST(JobInterfaceReports, EachJobKeepsItsOwnReportAfterItIsGone)
{
    Rig rig({});
    dravoi::JobIdentity first = 0, second = 0;
    rig.interface.submitJob(*jobs_doubles::bareRequest("Probe", "Method"), first);
    rig.interface.submitJob(*jobs_doubles::bareRequest("Probe", "Delete"), second);
    ASSERT_NE(first, 0u);
    ASSERT_NE(second, 0u);
    EXPECT_NE(first, second) << "a job at a reused address must not take over an earlier report";

    std::unique_ptr<xml::XmlObject> report;
    rig.interface.getJobReport(first, report);
    EXPECT_EQ(report->getAttribute("identifier"), std::to_string(first));
    EXPECT_EQ(jobs_doubles::statusOf(*report).code, 0) << "no drive and no list: not run";
    rig.interface.getJobReport(second, report);
    EXPECT_EQ(report->getAttribute("identifier"), std::to_string(second));
}

TEST(JobInterfaceScan, OnlyAScanPropertyThatReadsTrueRescans)
{
    Rig rig(threeDrives());
    rig.submit({}, false, "");
    EXPECT_EQ(*rig.scans, 0);
    EXPECT_TRUE(rig.script->calls.empty()) << "no scan yet: no drive, and the job is not run";

    for (const auto& [value, rescans] : std::vector<std::pair<std::string, bool>>{
             {"TRUE", true}, {"1", false}, {"yes", false}, {"true", true}}) {
        SCOPED_TRACE(value);
        const int before = *rig.scans;
        rig.submit({}, false, value);
        EXPECT_EQ(*rig.scans - before, rescans ? 1 : 0);
    }
    // The drives of the last scan serve a request without "Scan".
    rig.submit({}, false, "");
    EXPECT_EQ(rig.script->serialsSeen, (Strings{"SER-A1", "SERB2", "serc3"}));
}

TEST(JobInterfaceScan, DrivesKeepNoCommandHistory)
{
    Rig rig(threeDrives());
    rig.interface.scan();
    for (const auto& device : rig.interface.deviceManager->devices) {
        EXPECT_EQ(device->getCommandHistory().getLimit(), 0);
    }
}

struct SelectionCase {
    const char* label;
    std::vector<std::pair<std::string, std::string>> selectors;
    Strings selected;  // empty: refused
};

TEST(JobInterfaceSelection, SelectorsPickDrivesOnceInRequestOrderOrRefuseTheJob)
{
    const std::vector<SelectionCase> cases = {
        {"lower-case serial", {{"SerialNumber", "serb2"}}, {"SERB2"}},
        {"by index", {{"Index", "2"}}, {"serc3"}},
        {"by path", {{"Path", "\\\\.\\PHYSICALDRIVE1"}}, {"SERB2"}},
        {"index and serial of one drive", {{"Index", "1"}, {"SerialNumber", "SERB2"}}, {"SERB2"}},
        {"request order", {{"Index", "2"}, {"Index", "0"}}, {"serc3", "SER-A1"}},
        {"unknown serial", {{"SerialNumber", "NOPE"}}, {}},
        {"unknown kind", {{"Colour", "blue"}}, {}},
        // An empty serial would otherwise match the drive that has none.
        {"empty serial", {{"SerialNumber", ""}}, {}},
        {"empty index", {{"Index", ""}}, {}},
        // A serial number that contains "LSI" reaches the interface as a path.
        {"serial taken for a path", {{"Path", "LSI-77"}}, {"LSI-77"}},
        {"boot drive, whatever the value", {{"BootDrive", ""}}, {"SERB2"}},
    };
    auto drives = threeDrives();
    drives[1].os = true;
    drives[2].os = true;
    drives.push_back({"LSI-77", "\\\\.\\PHYSICALDRIVE3"});
    drives.push_back({"", "\\\\.\\PHYSICALDRIVE4"});
    Rig rig(drives);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto report = rig.submit(c.selectors);
        EXPECT_EQ(rig.script->serialsSeen, c.selected);
        const auto* output = jobs_doubles::childOfCategory(*report, "Output");
        ASSERT_TRUE(output);
        if (c.selected.empty()) {
            EXPECT_TRUE(rig.script->calls.empty());
            EXPECT_EQ(jobs_doubles::propertyValue(*report, "State"), "8");
            const auto status = jobs_doubles::statusOf(*report);
            EXPECT_EQ(status.category, 11);
            EXPECT_EQ(status.code, 10);
            EXPECT_EQ(status.message, "Invalid drive identifier");
            EXPECT_EQ(output->getAttributes().size(), 1u) << "the Output object stays empty";
            EXPECT_TRUE(output->properties.empty() && output->objects.empty());
        } else {
            EXPECT_EQ(jobs_doubles::propertyValue(*report, "State"), "7");
        }
    }
}

TEST(JobInterfaceSelection, AnItemOfTwoPropertiesIsNoSelector)
{
    Rig rig(threeDrives());
    auto request = jobs_doubles::bareRequest("Probe", "GetProperties");
    dravoi::setRequestProperty(*request, dravoi::Scan(), "true");
    jobs_doubles::addSelectors(*request, {{"Index", "0"}});
    dravoi::setRequestProperty(*request->lists[0]->items[0], dravo::core::Attribute("Path", "", "string"), "x");
    const auto report = jobs_doubles::submitForReport(rig.interface, *request);
    EXPECT_EQ(jobs_doubles::statusOf(*report).code, 10);
    EXPECT_TRUE(rig.script->calls.empty());
}

TEST(JobInterfaceSelection, WithoutAListEveryDriveInDeviceOrderAndWithoutDrivesNoRun)
{
    Rig rig(threeDrives());
    rig.submit({}, false);
    EXPECT_EQ(rig.script->serialsSeen, (Strings{"SER-A1", "SERB2", "serc3"}));

    rig.specs->clear();
    auto report = rig.submit({}, false);
    EXPECT_TRUE(rig.script->calls.empty());
    EXPECT_EQ(jobs_doubles::propertyValue(*report, "State"), "2");
    EXPECT_EQ(jobs_doubles::statusOf(*report).code, 0);
    const auto* output = jobs_doubles::childOfCategory(*report, "Output");
    ASSERT_TRUE(output);
    EXPECT_TRUE(output->properties.empty() && output->objects.empty());
}

TEST(JobInterfaceRegistration, ASecondPrototypeOfANameReplacesTheFirst)
{
    Rig rig(threeDrives());
    auto replacement = std::make_shared<ProbeScript>();
    rig.interface.registerJob(ProbeJob("Probe", replacement));
    rig.submit({{"Index", "0"}});
    EXPECT_TRUE(rig.script->calls.empty());
    EXPECT_EQ(replacement->calls, (Strings{"getProperties"}));
}

struct LinkCase {
    DriveSpec candidate;
    Strings members;
};

TEST(JobInterfaceScan, MultiComponentDrivesLinkOnlyTheirOwnParts)
{
    const std::vector<DriveSpec> others = {{"ABC-2"}, {"abc-9"}, {"ABCD1234"}, {"ABC"}, {"XABC-1"}, {"A-7"}};
    const std::vector<LinkCase> cases = {
        {{"ABC-1", "", "", "", true}, {"ABC-2", "abc-9"}},
        {{"ABC-1", "", "Pasquor X8"}, {"ABC-2", "abc-9"}},
        {{"ABC-1", "", "mordane x8"}, {"ABC-2", "abc-9"}},
        {{"ABC-1", "", "", "X8_AIC"}, {"ABC-2", "abc-9"}},
        {{"ABC-1", "", "Pasquor"}, {}},
        {{"ABC1", "", "", "", true}, {}},
        // No base before the dash: it would otherwise take every drive of the machine.
        {{"-X", "", "", "", true}, {}},
        // "A-" is no prefix of "ABCD1234".
        {{"A-1", "", "", "", true}, {"A-7"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.candidate.serial + " " + c.candidate.product + c.candidate.formFactor);
        auto drives = others;
        drives.insert(drives.begin(), c.candidate);
        Rig rig(drives);
        dravo::testsupport::LogCapture log;
        rig.interface.scan();
        const auto& devices = rig.interface.deviceManager->devices;
        Strings members;
        for (const auto& member : devices[0]->getMemberDevices()) {
            members.push_back(member->getAttributeString(attributes::SerialNumber()));
        }
        EXPECT_EQ(members, c.members);
        for (std::size_t i = 1; i < devices.size(); ++i) EXPECT_TRUE(devices[i]->getMemberDevices().empty());
        std::size_t matches = 0;
        for (const auto& message : log.messages()) matches += message.find(" match") != std::string::npos;
        EXPECT_EQ(matches, c.members.size());
    }
}

TEST(JobInterfaceScan, MembersAreCollectedBehindTheirDrive)
{
    Rig rig({{"ABC-1", "", "", "", true}, {"ABC-2"}, {"Z9"}});
    rig.interface.scan();
    Strings serials;
    for (const auto& device : dravoi::collectDevicesWithMembers(rig.interface.deviceManager->devices)) {
        serials.push_back(device->getAttributeString(attributes::SerialNumber()));
    }
    EXPECT_EQ(serials, (Strings{"ABC-1", "ABC-2", "ABC-2", "Z9"}));
}

}  // namespace interface_test_file
