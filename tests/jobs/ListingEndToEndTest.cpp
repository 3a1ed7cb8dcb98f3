// The listing as "show" asks for it, through the job interface and the updater's discovery, over
// the built-in simulated machine.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "dravo/core/device/DeviceManager.h"
#include "dravo/core/xml/XmlConverter.h"
#include "dravo/interfaces/dravoi/interface/DRAVOInterface.h"
#include "dravo/interfaces/dravoi/interface/JobRequest.h"
#include "dravo/interfaces/dravoi/jobs/QuarnellSSDJob.h"
#include "tests/jobs/JobDoubles.h"
#include "tests/support/SimMachine.h"
#include "tests/support/UpdaterConfiguration.h"

namespace listing_end_to_end_test_file {

namespace xml = dravo::core::xml;
namespace dravoi = dravo::interfaces::dravoi;
using nlohmann::json;

// The names the updater's "show" asks for, each with an empty display name and value.
const std::vector<std::string> kShowNames = {"ModelNumber", "SerialNumber", "Firmware", "ProductFamily",
                                             "Index", "DevicePath", "Bootloader", "MultiComponentDevice",
                                             "StagedFirmware", "FirmwareUpdateAvailable", "DeviceStatus"};

std::unique_ptr<xml::XmlObject> showRequest(const std::string& id)
{
    std::unique_ptr<xml::XmlObject> request;
    dravoi::createJobRequest(request, "QuarnellSSD", "GetProperties", id);
    for (const auto& name : kShowNames) dravoi::addRequestProperty(*request, dravo::core::Attribute(name, "", "string"));
    return request;
}

TEST(ListingEndToEnd, ShowGivesEachDrivesIdentityAsTheMachineHoldsIt)
{
    const json doc = json::parse(sim::Machine::builtInDocument());
    testsupport::InstalledMachine machine(doc);
    dravoi::DRAVOInterface interface;
    dravo::testsupport::configureLikeUpdater(*interface.deviceManager);
    interface.registerJob(dravoi::QuarnellSSDJob());

    auto report = jobs_doubles::submitForReport(interface, *showRequest(""));
    EXPECT_EQ(jobs_doubles::propertyValue(*report, "State"), "7");
    const auto* output = jobs_doubles::childOfCategory(*report, "Output");
    ASSERT_TRUE(output);

    int checked = 0;
    for (const auto& disk : doc["disks"]) {
        const std::string serial = disk["drive"]["serial"];
        const xml::XmlObject* object = nullptr;
        for (const auto& candidate : output->objects) {
            if (candidate->getAttribute("key") == serial) object = candidate.get();
        }
        if (!object) continue;  // a stack this build does not carry yet
        SCOPED_TRACE(serial);
        EXPECT_EQ(jobs_doubles::propertyValue(*object, "SerialNumber"), serial);
        EXPECT_EQ(jobs_doubles::propertyValue(*object, "ModelNumber"), disk["drive"]["model"].get<std::string>());
        EXPECT_EQ(jobs_doubles::propertyValue(*object, "Firmware"), disk["drive"]["firmware"].get<std::string>());
        EXPECT_NE(jobs_doubles::propertyValue(*object, "DevicePath"), "<absent>");
        ++checked;
    }
    EXPECT_GE(checked, 3) << "the inbox SATA drives and at least one NVMe drive";

    // One drive by serial number, in another case: the same object alone.
    auto one = jobs_doubles::submitForReport(interface, *showRequest("qn760b000002"));
    const auto* single = jobs_doubles::childOfCategory(*one, "Output");
    ASSERT_TRUE(single);
    ASSERT_EQ(single->objects.size(), 1u);
    EXPECT_EQ(single->objects[0]->getAttribute("key"), "QN760B000002");
    for (const auto& candidate : output->objects) {
        if (candidate->getAttribute("key") != "QN760B000002") continue;
        EXPECT_EQ(jobs_doubles::propertyValue(*single->objects[0], "Index"), jobs_doubles::propertyValue(*candidate, "Index"));
    }
}

// The machine's disk list is fixed while it is installed, so the drive leaves by a second
// machine without it being installed between the two submissions.
TEST(ListingEndToEnd, EachSubmissionWithScanSeesTheDrivesOfItsMoment)
{
    json doc = json::parse(sim::Machine::builtInDocument());
    dravoi::DRAVOInterface interface;
    dravo::testsupport::configureLikeUpdater(*interface.deviceManager);
    interface.registerJob(dravoi::QuarnellSSDJob());
    const std::string leaving = "K2X000000005";

    std::size_t before = 0;
    {
        testsupport::InstalledMachine machine(doc);
        auto all = jobs_doubles::submitForReport(interface, *showRequest(""));
        before = jobs_doubles::childOfCategory(*all, "Output")->objects.size();
        auto one = jobs_doubles::submitForReport(interface, *showRequest(leaving));
        EXPECT_EQ(jobs_doubles::statusOf(*one).code, 0);
        EXPECT_EQ(jobs_doubles::childOfCategory(*one, "Output")->objects.size(), 1u);
    }
    auto& disks = doc["disks"];
    for (auto it = disks.begin(); it != disks.end(); ++it) {
        if ((*it)["drive"]["serial"] == leaving) {
            disks.erase(it);
            break;
        }
    }
    testsupport::InstalledMachine machine(doc);
    auto all = jobs_doubles::submitForReport(interface, *showRequest(""));
    EXPECT_EQ(jobs_doubles::childOfCategory(*all, "Output")->objects.size(), before - 1);
    auto gone = jobs_doubles::submitForReport(interface, *showRequest(leaving));
    EXPECT_EQ(jobs_doubles::propertyValue(*gone, "State"), "8");
    EXPECT_EQ(jobs_doubles::statusOf(*gone).code, 10);
}

// The two computed rows of "show": the module's target revision and the health job's verdict,
// which differs here from the "Healthy" that identification writes into the drive's attributes.
TEST(ListingEndToEnd, ShowAsksTheModuleAndTheHealthJob)
{
    json doc = json::parse(sim::Machine::builtInDocument());
    for (auto& disk : doc["disks"]) {
        if (disk["drive"]["serial"] == "QN545A000001") disk["drive"]["health"] = {{"conditions", {"failingAttribute"}}};
    }
    testsupport::InstalledMachine machine(doc);
    dravoi::DRAVOInterface interface;
    dravo::testsupport::configureLikeUpdater(*interface.deviceManager);
    interface.registerJob(dravoi::QuarnellSSDJob());

    struct Case {
        const char* serial;
        std::string firmware;
        std::string deviceStatusStart;
    };
    for (const Case& c : {Case{"QN545A000001", "ZKS2", "SMART Attribute "}, Case{"QN760B000002", "ZKS1", "Healthy"}}) {
        SCOPED_TRACE(c.serial);
        auto report = jobs_doubles::submitForReport(interface, *showRequest(c.serial));
        const auto* output = jobs_doubles::childOfCategory(*report, "Output");
        ASSERT_TRUE(output);
        ASSERT_EQ(output->objects.size(), 1u);
        const auto& object = *output->objects[0];
        EXPECT_EQ(jobs_doubles::propertyValue(object, "Firmware"), c.firmware);
        EXPECT_EQ(jobs_doubles::propertyValue(object, "FirmwareUpdateAvailable"), "ZKS3");
        EXPECT_EQ(jobs_doubles::propertyValue(object, "DeviceStatus").rfind(c.deviceStatusStart, 0), 0u)
            << jobs_doubles::propertyValue(object, "DeviceStatus");
    }
}

}  // namespace listing_end_to_end_test_file
