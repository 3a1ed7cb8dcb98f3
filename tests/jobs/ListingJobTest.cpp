#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/Device.h"
#include "dravo/core/xml/XmlConverter.h"
#include "dravo/interfaces/dravoi/interface/JobRequest.h"
#include "dravo/interfaces/dravoi/jobs/ListingRows.h"
#include "dravo/interfaces/dravoi/jobs/QuarnellSSDJob.h"
#include "tests/jobs/JobDoubles.h"
#include "tests/support/LogCapture.h"

namespace listing_job_test_file {

namespace xml = dravo::core::xml;
namespace dravoi = dravo::interfaces::dravoi;
namespace attributes = dravo::core::attributes;
using dravo::core::Attribute;
using dravo::core::Status;
using Strings = std::vector<std::string>;

// A computed property for the listing's table: answers every property it is asked with the
// text "<drive serial>/computed", or throws when told to.
struct ChildLog {
    Strings asked;
    bool throwing = false;
};

class ComputingJob : public dravoi::Job {
public:
    explicit ComputingJob(std::shared_ptr<ChildLog> log) : Job("Computing"), log(std::move(log)) {}
    std::unique_ptr<Job> clone() const override
    {
        auto job = std::make_unique<ComputingJob>(log);
        job->copy(*this);
        return job;
    }
    std::unique_ptr<xml::XmlObject> describe() const override { return xml::createObject(); }
    Status getProperties(xml::XmlObject& output) override
    {
        if (log->throwing) throw std::runtime_error("drive went away");
        dravo::core::AttributeCollection answer;
        const auto requested = getRequestedProperties();
        for (const auto& entry : *requested) {
            log->asked.push_back(entry.second.getName());
            answer.add(Attribute(Attribute(entry.second.getName(), "Computed", "string"),
                                 devices.at(0)->getAttributeString(attributes::SerialNumber()) + "/computed"));
        }
        auto converted = xml::convert::attributesToXml(answer);
        for (auto& property : converted->properties) output.properties.push_back(std::move(property));
        return Status();
    }
    std::shared_ptr<ChildLog> log;
};

// Registers a row for the test's duration.
struct RegisteredRow {
    RegisteredRow(const Attribute& descriptor, std::shared_ptr<ChildLog> log) : name(descriptor.getName())
    {
        dravoi::registerListingRow({descriptor, [log] { return std::make_unique<ComputingJob>(log); }});
    }
    ~RegisteredRow() { dravoi::unregisterListingRow(name); }
    std::string name;
};

std::shared_ptr<dravo::core::Device> drive(const std::string& serial, bool nvme = false)
{
    auto device = std::make_shared<dravo::core::Device>();
    device->setAttributeString(attributes::SerialNumber(), serial);
    device->setAttributeString(attributes::ModelNumber(), "ORVIK " + serial);
    // Identification writes a DeviceStatus of its own; the table's row must win over it.
    device->setAttributeString(attributes::DeviceStatus(), "from identification");
    if (nvme) {
        device->setAttributeBoolean(attributes::QuarnellNVMe(), true);
        device->setAttributeUInt32(attributes::NamespaceId(), 1);
    }
    return device;
}

// Runs a listing request naming the given properties (none: everything) on the drives.
std::unique_ptr<xml::XmlObject> list(std::vector<std::shared_ptr<dravo::core::Device>> drives, const Strings& names,
                                     const std::string& type = "GetProperties")
{
    dravoi::QuarnellSSDJob job;
    dravoi::createJobRequest(job.request, "QuarnellSSD", type, "");
    for (const auto& name : names) dravoi::addRequestProperty(*job.request, Attribute(name, "Shown " + name, "string"));
    job.devices = std::move(drives);
    auto output = xml::createObject();
    EXPECT_EQ(job.run(*output), Status());
    return output;
}

Attribute deviceStatusRow() { return Attribute("DeviceStatus", "Device Status", "string"); }

TEST(ListingJob, WithoutDrivesTheOutputStaysEmpty)
{
    auto output = list({}, {});
    EXPECT_TRUE(output->isEmpty());
}

TEST(ListingJob, NothingNamedGivesEveryAttributeAndEveryComputedProperty)
{
    auto log = std::make_shared<ChildLog>();
    RegisteredRow row(deviceStatusRow(), log);
    dravo::testsupport::LogCapture capture;

    auto first = drive("S1");
    first->setAttributeString(attributes::FormFactor(), "M.2");
    auto output = list({first, drive("S2")}, {});
    ASSERT_EQ(output->objects.size(), 2u);
    const auto& one = *output->objects[0];
    EXPECT_EQ(one.getAttribute("category"), "attributeList");
    EXPECT_EQ(one.getAttribute("key"), "S1");
    // The built-in rows answer too; what matters here is the drive's attributes and this row.
    auto has = [](const xml::XmlObject& object, const Strings& names) {
        const auto present = jobs_doubles::propertyNames(object);
        for (const auto& name : names) {
            if (std::find(present.begin(), present.end(), name) == present.end()) return false;
        }
        return true;
    };
    EXPECT_TRUE(has(one, {"DeviceStatus", "FormFactor", "ModelNumber", "SerialNumber"}));
    EXPECT_EQ(jobs_doubles::propertyValue(one, "DeviceStatus"), "S1/computed");
    // The second drive is asked for the first drive's names too, but answers only its own.
    const auto& two = *output->objects[1];
    EXPECT_TRUE(has(two, {"DeviceStatus", "ModelNumber", "SerialNumber"}));
    EXPECT_FALSE(has(two, {"FormFactor"}));
    EXPECT_EQ(log->asked, (Strings{"DeviceStatus", "DeviceStatus"}));
    EXPECT_FALSE(capture.hasMessageContaining("Failed to find property"));
}

TEST(ListingJob, NamedPropertiesAreFoundIgnoringCaseUnderTheirOwnNames)
{
    auto log = std::make_shared<ChildLog>();
    RegisteredRow row(deviceStatusRow(), log);
    dravo::testsupport::LogCapture capture;

    auto output = list({drive("S1")}, {"devicestatus", "serialnumber", "Colour"});
    ASSERT_EQ(output->objects.size(), 1u);
    const auto& object = *output->objects[0];
    EXPECT_EQ(jobs_doubles::propertyNames(object), (Strings{"SerialNumber", "devicestatus"}));
    EXPECT_EQ(jobs_doubles::propertyValue(object, "devicestatus"), "S1/computed");
    EXPECT_EQ(log->asked, (Strings{"devicestatus"}));
    EXPECT_TRUE(capture.hasMessageContaining("Failed to find property: Shown Colour"));
}

TEST(ListingJob, AChildThatThrowsCostsOnlyItsProperty)
{
    auto log = std::make_shared<ChildLog>();
    log->throwing = true;
    RegisteredRow row(deviceStatusRow(), log);
    auto output = list({drive("S1"), drive("S2")}, {"DeviceStatus", "SerialNumber"});
    ASSERT_EQ(output->objects.size(), 2u);
    for (const auto& object : output->objects) EXPECT_EQ(jobs_doubles::propertyNames(*object), (Strings{"SerialNumber"}));
}

TEST(ListingJob, TheNamespaceIdShowsOnlyOnNVMeDrivesAndJoinsTheKeyWithNamespaceManagement)
{
    auto plain = drive("ATA1");
    plain->setAttributeUInt32(attributes::NamespaceId(), 1);
    auto nvme = drive("NV1", true);
    auto managed = drive("NV2", true);
    managed->setAttributeBoolean(attributes::NamespaceManagementSupported(), true);
    managed->setAttributeUInt32(attributes::NamespaceId(), 3);
    dravo::testsupport::LogCapture capture;

    auto output = list({plain, nvme, managed}, {"NamespaceId"});
    ASSERT_EQ(output->objects.size(), 3u);
    EXPECT_TRUE(output->objects[0]->properties.empty());
    EXPECT_TRUE(capture.hasMessageContaining("Namespace id hidden for Non-NVMe drive"));
    EXPECT_EQ(jobs_doubles::propertyValue(*output->objects[1], "NamespaceId"), "1");
    EXPECT_EQ(output->objects[0]->getAttribute("key"), "ATA1");
    EXPECT_EQ(output->objects[1]->getAttribute("key"), "NV1");
    EXPECT_EQ(output->objects[2]->getAttribute("key"), "NV2 3");
}

TEST(ListingJob, AMethodRequestDescribesEveryDrive)
{
    auto output = list({drive("S1"), drive("S2")}, {"SerialNumber"}, "Method");
    EXPECT_EQ(output->getAttribute("name"), "Quarnell SSDs");
    EXPECT_EQ(output->getAttribute("key"), "Quarnell SSDs");
    ASSERT_EQ(output->objects.size(), 2u);
    for (const auto& object : output->objects) EXPECT_EQ(object->getAttribute("category"), "device");
}

TEST(ListingJob, ACloneHasChildrenOfItsOwn)
{
    auto log = std::make_shared<ChildLog>();
    RegisteredRow row(deviceStatusRow(), log);
    dravoi::QuarnellSSDJob prototype;
    auto clone = prototype.clone();
    const auto& table = static_cast<dravoi::QuarnellSSDJob&>(*clone).getPropertyTable();
    ASSERT_EQ(table.size(), prototype.getPropertyTable().size());
    const auto found = table.find(Attribute("DEVICESTATUS", "", ""));
    ASSERT_NE(found, table.end());
    EXPECT_NE(found->second, prototype.getPropertyTable().find(deviceStatusRow())->second);
}

}  // namespace listing_job_test_file
