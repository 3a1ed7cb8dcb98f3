// The NVMe features job through the job interface over a machine file: what one request sets,
// the next one reads, whether by identifier, by property name or through the listing's row.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dravo/core/attributes/FeatureAttributes.h"
#include "dravo/core/xml/XmlElement.h"
#include "dravo/interfaces/dravoi/interface/DRAVOInterface.h"
#include "dravo/interfaces/dravoi/interface/JobRequest.h"
#include "dravo/interfaces/dravoi/jobs/NVMeFeaturesJob.h"
#include "dravo/interfaces/dravoi/jobs/QuarnellSSDJob.h"
#include "tests/jobs/JobDoubles.h"
#include "tests/jobs/NVMeFeaturesRig.h"
#include "tests/support/MachineFile.h"
#include "tests/support/UpdaterConfiguration.h"

namespace nvme_features_end_to_end_test_file {

namespace xml = dravo::core::xml;
namespace dravoi = dravo::interfaces::dravoi;
namespace fattrs = dravo::features::nvme_features::attributes;
namespace rig = nvmefeatures_rig;
using dravo::core::Attribute;

// Returns a reference into the report, so the report must outlive it; the test below keeps its
// reports in named variables for this. A report without an Output records a failure and yields an
// empty object, so the size checks that follow fail instead of reading through null.
const xml::XmlObject& outputOf(const xml::XmlObject& report)
{
    const auto* output = jobs_doubles::childOfCategory(report, "Output");
    if (!output) {
        ADD_FAILURE() << "no output";
        static const xml::XmlObject none;
        return none;
    }
    return *output;
}

// The identifier goes in as decimal text. With an empty `dword11` the property is left out of the
// request altogether, which is the form used for "get".
std::unique_ptr<xml::XmlObject> coalescing(const std::string& direction, const std::string& dword11 = "")
{
    std::unique_ptr<xml::XmlObject> request;
    dravoi::createJobRequest(request, "NVMeFeatures", "Method", rig::PLAIN_SERIAL);
    dravoi::setRequestProperty(*request, dravoi::NVMeFeaturesJob::SetGetType(), direction);
    dravoi::setRequestProperty(*request, fattrs::FeatureId(), "8");
    if (!dword11.empty()) dravoi::setRequestProperty(*request, fattrs::DWORD11(), dword11);
    return request;
}

// For "SetProperty" the attribute must already hold its new value; for "GetProperties" its name is
// what matters.
std::unique_ptr<xml::XmlObject> propertiesRequest(const std::string& job, const std::string& type, Attribute property)
{
    std::unique_ptr<xml::XmlObject> request;
    dravoi::createJobRequest(request, job, type, rig::PLAIN_SERIAL);
    dravoi::addRequestProperty(*request, property);
    return request;
}

// The steps depend on each other: the reads expect what the earlier writes left on the same
// machine, so they cannot be reordered.
TEST(NVMeFeaturesEndToEnd, WhatASetChangesTheNextGetShows)
{
    testsupport::MachineFile machine;
    machine.load(rig::machine());
    dravoi::DRAVOInterface interface;
    dravo::testsupport::configureLikeUpdater(*interface.deviceManager);
    interface.registerJob(dravoi::NVMeFeaturesJob());
    // The second job is needed because the listing request below is addressed to it by name.
    interface.registerJob(dravoi::QuarnellSSDJob());
    auto submit = [&interface](const xml::XmlObject& request) {
        return jobs_doubles::submitForReport(interface, request);
    };

    // Interrupt coalescing: threshold 5 in bits 7:0, time 3 in bits 15:8.
    auto set = submit(*coalescing("set", "773"));
    const auto& setOutput = outputOf(*set);
    ASSERT_EQ(setOutput.objects.size(), 1u);
    EXPECT_EQ(jobs_doubles::propertyValue(*setOutput.objects[0], "Code"), "0");
    EXPECT_EQ(setOutput.objects[0]->getAttribute("key"), rig::PLAIN_SERIAL);

    auto get = submit(*coalescing("get"));
    const auto& getOutput = outputOf(*get);
    ASSERT_EQ(getOutput.objects.size(), 1u);
    // 773 is 0305h: the low byte gives the threshold 5 and the next byte the time 3, since 3 * 256
    // + 5 = 773.
    EXPECT_EQ(jobs_doubles::propertyValue(*getOutput.objects[0], "AggregationThreshold"), "5");
    EXPECT_EQ(jobs_doubles::propertyValue(*getOutput.objects[0], "AggregationTime"), "3");

    // The listing answers the same field through its row's child.
    auto listed = submit(*propertiesRequest("QuarnellSSD", "GetProperties", fattrs::AggregationTime()));
    // Nothing is set through this job. The 3 it shows can come only from the first request, so the
    // two jobs must agree on the drive's state.
    const auto& listing = outputOf(*listed);
    ASSERT_EQ(listing.objects.size(), 1u);
    EXPECT_EQ(jobs_doubles::propertyValue(*listing.objects[0], "AggregationTime"), "3");

    // By name: the temperature threshold in degrees Celsius.
    Attribute threshold = fattrs::TempThreshold();
    // The value has to parse before it is sent; a default `Status` stands for success.
    ASSERT_EQ(threshold.setValueFromString("61"), dravo::core::Status());
    auto changed = submit(*propertiesRequest("NVMeFeatures", "SetProperty", threshold));
    EXPECT_EQ(jobs_doubles::statusOf(*changed).code, 0) << jobs_doubles::statusOf(*changed).message;
    auto read = submit(*propertiesRequest("NVMeFeatures", "GetProperties", fattrs::TempThreshold()));
    // Property requests put their answer directly in the Output, while the requests by identifier
    // above wrap theirs in an object per drive.
    EXPECT_EQ(jobs_doubles::propertyValue(outputOf(*read), "TempThreshold"), "61");
}

}  // namespace nvme_features_end_to_end_test_file
