#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/Device.h"
#include "dravo/core/device/DeviceManager.h"
#include "dravo/core/xml/XmlConverter.h"
#include "dravo/interfaces/dravoi/interface/JobRequest.h"
#include "dravo/interfaces/dravoi/jobs/HealthMetricsJob.h"
#include "tests/jobs/JobDoubles.h"
#include "tests/support/SimMachine.h"
#include "tests/support/UpdaterConfiguration.h"

namespace health_metrics_job_test_file {

namespace xml = dravo::core::xml;
namespace dravoi = dravo::interfaces::dravoi;
namespace attributes = dravo::core::attributes;
using dravo::core::Device;
using dravo::core::Status;
using Strings = std::vector<std::string>;

struct Answer {
    Status result;
    std::unique_ptr<xml::XmlObject> output;
};

Answer health(std::vector<std::shared_ptr<Device>> drives, const Strings& names = {})
{
    dravoi::HealthMetricsJob job;
    dravoi::createJobRequest(job.request, "HealthMetrics", "GetProperties", "");
    for (const auto& name : names) dravoi::addRequestProperty(*job.request, dravo::core::Attribute(name, name, "string"));
    job.devices = std::move(drives);
    Answer answer{Status(), xml::createObject()};
    answer.result = job.getProperties(*answer.output);
    return answer;
}

std::shared_ptr<Device> bareDrive(const std::string& serial, bool makers, const std::string& family = "")
{
    auto device = std::make_shared<Device>();
    device->setAttributeString(attributes::SerialNumber(), serial);
    device->setAttributeBoolean(attributes::Quarnell(), makers);
    if (!family.empty()) device->setAttributeString(attributes::ProductFamily(), family);
    return device;
}

void expectAllUnknown(const xml::XmlObject& object, std::size_t count)
{
    EXPECT_EQ(object.properties.size(), count);
    for (const auto& property : object.properties) {
        EXPECT_EQ(property->getAttribute("value"), "Unknown") << property->getAttribute("name");
        EXPECT_EQ(property->getAttribute("type"), "string");
    }
}

TEST(HealthMetricsJob, RefusedDrivesAnswerUnknownForEveryProperty)
{
    // A drive of the maker that speaks neither ATA nor NVMe, and a drive of another maker.
    auto neither = health({bareDrive("Q1", true)});
    EXPECT_EQ(neither.result, Status(0, 35, ""));
    expectAllUnknown(*neither.output, 15);

    auto foreign = health({bareDrive("K1", false)}, {"Temperature", "DeviceStatus"});
    EXPECT_EQ(foreign.result, Status(10, 1, ""));
    expectAllUnknown(*foreign.output, 2);
}

TEST(HealthMetricsJob, SeveralDrivesGetOneKeyedObjectEach)
{
    auto answer = health({bareDrive("Q1", true, "Orvik Quarnell 545"), bareDrive("Q2", true)});
    EXPECT_TRUE(answer.output->properties.empty());
    ASSERT_EQ(answer.output->objects.size(), 2u);
    EXPECT_EQ(answer.output->objects[0]->getAttribute("category"), "attributeList");
    EXPECT_EQ(answer.output->objects[0]->getAttribute("key"), "Orvik Quarnell 545 Q1");
    EXPECT_EQ(answer.output->objects[1]->getAttribute("key"), "Orvik SSD Q2");
}

TEST(HealthMetricsJob, NoDriveIsAStatusObject)
{
    auto answer = health({});
    EXPECT_EQ(answer.result, Status(10, 5, ""));
    ASSERT_EQ(answer.output->objects.size(), 1u);
    EXPECT_EQ(jobs_doubles::statusOf(*answer.output->objects[0]).code, 5);
}


TEST(HealthMetricsJob, TheDefaultSetsOfSimulatedDrives)
{
    nlohmann::json doc = nlohmann::json::parse(sim::Machine::builtInDocument());
    // The maker's failure record is a vendor log; a drive without it has no failure log to give.
    for (auto& disk : doc["disks"]) {
        if (disk["drive"]["serial"] == "QN545A000001") disk["drive"]["logs"] = {{"0xB8:0", "DE AD 00 01"}};
    }
    testsupport::InstalledMachine machine(doc);
    dravo::core::DeviceManager manager;
    dravo::testsupport::configureLikeUpdater(manager);
    manager.scan();
    std::shared_ptr<Device> ata, nvme;
    for (const auto& device : manager.devices) {
        const auto serial = device->getAttributeString(attributes::SerialNumber());
        if (serial == "QN545A000001") ata = device;
        if (serial == "QN760B000002") nvme = device;
    }
    ASSERT_TRUE(ata && nvme);

    auto onAta = health({ata});
    EXPECT_EQ(onAta.result, Status()) << onAta.result.toString();
    EXPECT_EQ(onAta.output->properties.size(), 15u);
    auto onNvme = health({nvme});
    EXPECT_EQ(onNvme.result, Status()) << onNvme.result.toString();
    EXPECT_EQ(onNvme.output->properties.size(), 28u);
    EXPECT_NE(jobs_doubles::propertyValue(*onNvme.output, "AvailableSpare"), "Property not found");

    // Named properties: an NVMe-only one is not found on ATA; the failure log is answered there
    // although no default set holds it.
    auto named = health({ata}, {"AvailableSpare", "FailureLog"});
    EXPECT_EQ(jobs_doubles::propertyValue(*named.output, "AvailableSpare"), "Property not found");
    EXPECT_EQ(jobs_doubles::propertyValue(*named.output, "FailureLog"), "DEAD0001" + std::string(32, '0'));
}

}  // namespace health_metrics_job_test_file
