#include <gtest/gtest.h>

#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/attributes/FeatureAttributes.h"
#include "dravo/core/device/Device.h"
#include "dravo/core/xml/XmlConverter.h"
#include "dravo/interfaces/dravoi/interface/JobRequest.h"
#include "dravo/interfaces/dravoi/jobs/FirmwareActivateJob.h"
#include "tests/jobs/JobDoubles.h"

namespace firmware_activate_job_test_file {

namespace xml = dravo::core::xml;
namespace dravoi = dravo::interfaces::dravoi;
namespace attributes = dravo::core::attributes;
namespace fwattributes = dravo::features::firmware_update::attributes;
using dravo::core::Device;
using dravo::core::Status;
using Strings = std::vector<std::string>;

std::shared_ptr<Device> drive(const std::string& serial)
{
    auto device = std::make_shared<Device>();
    device->setAttributeString(attributes::SerialNumber(), serial);
    return device;
}

struct Outcome {
    Status result;
    Strings keys;
};

Outcome activate(std::vector<std::shared_ptr<Device>> drives, bool withSlot, const char* skipMembers = nullptr)
{
    dravoi::FirmwareActivateJob job;
    dravoi::createJobRequest(job.request, "FirmwareActivate", "Method", "");
    if (withSlot) dravoi::setRequestProperty(*job.request, fwattributes::FirmwareSlot(), "2");
    dravoi::setRequestProperty(*job.request, fwattributes::CommitAction(), "3");
    if (skipMembers) dravoi::setRequestProperty(*job.request, fwattributes::SkipMembers(), skipMembers);
    job.devices = std::move(drives);
    xml::XmlObject output;
    Outcome outcome{job.runMethod(output), {}};
    EXPECT_EQ(job.getStatus(), outcome.result);
    for (const auto& object : output.objects) {
        EXPECT_EQ(object->getAttribute("name"), "FirmwareActivate");
        outcome.keys.push_back(object->getAttribute("key"));
    }
    return outcome;
}

TEST(FirmwareActivateJob, WithoutASlotNothingIsActivatedWhateverTheSelection)
{
    for (std::size_t count : {0u, 1u, 2u}) {
        SCOPED_TRACE(count);
        std::vector<std::shared_ptr<Device>> drives;
        for (std::size_t i = 0; i < count; ++i) drives.push_back(drive("D" + std::to_string(i)));
        auto outcome = activate(drives, false);
        EXPECT_EQ(outcome.result, Status(0, 36, ""));
        EXPECT_EQ(outcome.result.message, "Invalid arguments.");
        EXPECT_TRUE(outcome.keys.empty());
    }
}

TEST(FirmwareActivateJob, ExactlyOneDriveIsActivated)
{
    for (std::size_t count : {0u, 2u}) {
        SCOPED_TRACE(count);
        std::vector<std::shared_ptr<Device>> drives;
        for (std::size_t i = 0; i < count; ++i) drives.push_back(drive("D" + std::to_string(i)));
        auto outcome = activate(drives, true);
        EXPECT_EQ(outcome.result, Status(10, 5, ""));
        EXPECT_TRUE(outcome.keys.empty());
    }
}

TEST(FirmwareActivateJob, MembersFollowTheDriveUnlessSkipped)
{
    auto volume = drive("VOL");
    volume->setAttributeBoolean(attributes::RAID(), true);
    volume->addMemberDevice(*drive("M1"));
    volume->addMemberDevice(*drive("M2"));
    EXPECT_EQ(activate({volume}, true).keys, (Strings{"VOL", "M1", "M2"}));
    EXPECT_EQ(activate({volume}, true, "false").keys, (Strings{"VOL", "M1", "M2"}));
    // The updater expands multi-component drives itself and sends SkipMembers.
    EXPECT_EQ(activate({volume}, true, "true").keys, (Strings{"VOL"}));
}

}  // namespace firmware_activate_job_test_file
