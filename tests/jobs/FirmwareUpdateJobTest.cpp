#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "dravo/core/FeatureStatuses.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/attributes/FeatureAttributes.h"
#include "dravo/core/device/Device.h"
#include "dravo/core/xml/XmlConverter.h"
#include "dravo/interfaces/dravoi/interface/JobRequest.h"
#include "dravo/interfaces/dravoi/jobs/FirmwareJobSupport.h"
#include "dravo/interfaces/dravoi/jobs/FirmwareUpdateJob.h"
#include "tests/firmware_update/ModuleRig.h"
#include "tests/jobs/JobDoubles.h"
#include "tests/support/TempDir.h"

namespace firmware_update_job_test_file {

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
    device->setAttributeString(attributes::ProductFamily(), "Orvik " + serial);
    return device;
}

std::shared_ptr<Device> volumeOf(const std::string& serial, const Strings& members)
{
    auto volume = drive(serial);
    volume->setAttributeBoolean(attributes::RAID(), true);
    for (const auto& member : members) volume->addMemberDevice(*drive(member));
    return volume;
}

struct Options {
    bool withFile = false;
    const char* skipMembers = nullptr;  // "true", "false" or absent
};

struct Outcome {
    Status result;
    Strings keys;  // of the status objects, in order
    std::vector<int> codes;
};

Outcome update(std::vector<std::shared_ptr<Device>> drives, Options options)
{
    dravoi::FirmwareUpdateJob job;
    dravoi::createJobRequest(job.request, "FirmwareUpdate", "Method", "");
    // A file that does not exist: whatever the feature makes of it, the job's walk is the same.
    if (options.withFile) dravoi::setRequestProperty(*job.request, fwattributes::FirmwareFile(), "/nonexistent/image.bin");
    if (options.skipMembers) dravoi::setRequestProperty(*job.request, fwattributes::SkipMembers(), options.skipMembers);
    job.devices = std::move(drives);
    xml::XmlObject output;
    Outcome outcome;
    outcome.result = job.runMethod(output);
    for (const auto& object : output.objects) {
        EXPECT_EQ(object->getAttribute("category"), "status");
        EXPECT_EQ(object->getAttribute("name"), "Orvik " + object->getAttribute("key"));
        outcome.keys.push_back(object->getAttribute("key"));
        outcome.codes.push_back(jobs_doubles::statusOf(*object).code);
    }
    return outcome;
}

TEST(FirmwareUpdateJob, AVolumeWithAFileIsRefusedWithItsOwnStatusObject)
{
    for (const char* skip : {static_cast<const char*>(nullptr), "true"}) {
        SCOPED_TRACE(skip ? skip : "no SkipMembers");
        auto outcome = update({volumeOf("VOL", {"M1", "M2"}), drive("AFTER")}, {true, skip});
        EXPECT_EQ(outcome.result, Status(10, 11, ""));
        // The walk stops at the volume: the drive after it is not touched.
        EXPECT_EQ(outcome.keys, (Strings{"VOL"}));
        EXPECT_EQ(outcome.codes, (std::vector<int>{11}));
    }
}

TEST(FirmwareUpdateJob, MembersFollowTheirDriveOnceAndOnlyWhenWanted)
{
    auto volume = volumeOf("VOL", {"M1", "M2"});
    auto multi = drive("ABC-1");
    multi->setAttributeBoolean(attributes::MultiComponentDevice(), false);  // present is enough
    multi->addMemberDevice(*drive("ABC-2"));
    struct Case {
        const char* label;
        std::vector<std::shared_ptr<Device>> drives;
        Options options;
        Strings keys;
    };
    const std::vector<Case> cases = {
        {"volume without a file", {volume}, {}, {"VOL", "M1", "M2"}},
        {"SkipMembers false", {volume}, {false, "false"}, {"VOL", "M1", "M2"}},
        {"SkipMembers true", {volume}, {false, "true"}, {"VOL"}},
        {"a member selected behind its volume", {volume, volume->getMemberDevices()[0]}, {}, {"VOL", "M1", "M2"}},
        {"a member selected before its volume", {volume->getMemberDevices()[1], volume}, {}, {"M2", "VOL", "M1"}},
        {"the same drive twice", {volume, volume}, {}, {"VOL", "M1", "M2"}},
        // A member is a copy of the drive that the scan also lists on its own: its serial
        // number, in any case, tells that it is the same drive.
        {"a member met again as a drive of its own", {volume, drive("m1")}, {}, {"VOL", "M1", "M2"}},
        {"drives without a serial number are all updated", {drive(""), drive("")}, {}, {"", ""}},
        {"multi-component with a file", {multi}, {true}, {"ABC-1"}},
        {"multi-component without a file", {multi}, {}, {"ABC-1", "ABC-2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(update(c.drives, c.options).keys, c.keys);
    }
}

TEST(FirmwareUpdateJob, NoDriveIsNoDeviceSelected)
{
    auto outcome = update({}, {});
    EXPECT_EQ(outcome.result, Status(10, 5, ""));
    EXPECT_TRUE(outcome.keys.empty());
}

TEST(FirmwareUpdateJob, CurrencyIsAskedOfExactlyOneDrive)
{
    dravoi::FirmwareUpdateJob job;
    dravoi::createJobRequest(job.request, "FirmwareUpdate", "GetProperties", "");
    job.devices = {drive("A"), drive("B")};
    xml::XmlObject output;
    EXPECT_EQ(job.getProperties(output), Status(10, 6, ""));
    EXPECT_TRUE(output.isEmpty());
    job.devices.clear();
    EXPECT_EQ(job.getProperties(output), Status(10, 5, ""));
    // Through the dispatcher a GetProperties request reports success whatever happened.
    job.devices = {drive("A"), drive("B")};
    EXPECT_EQ(job.run(output), Status());
    EXPECT_TRUE(output.isEmpty());
}

// Whatever a feature throws stays with its drive, as that drive's failed update.
TEST(FirmwareJobSupport, AFeatureThatThrowsFailsOnlyItsDrive)
{
    const std::vector<std::pair<const char*, std::function<Status()>>> cases = {
        {"standard exception", []() -> Status { throw std::runtime_error("broken module"); }},
        {"status", []() -> Status { throw Status(0, 22, "null"); }},
        {"anything else", []() -> Status { throw 7; }},
    };
    for (const auto& [label, operation] : cases) {
        SCOPED_TRACE(label);
        EXPECT_EQ(dravoi::firmware_jobs::runGuarded("S1", operation), Status(10, 53, ""));
    }
    EXPECT_EQ(dravoi::firmware_jobs::runGuarded("S1", [] { return Status(10, 64, "current"); }), Status(10, 64, ""));
}

// The module's answer as the job reports it: the target revision when there is an update, the
// verdict's text otherwise, and nothing when no module knows the drive.
TEST(FirmwareUpdateJob, CurrencyIsTheModulesVerdictForTheDrive)
{
    namespace statuses = dravo::features::statuses;
    struct Case {
        int mapped;
        std::string expected;  // "<absent>" when the job reports nothing
    };
    const std::vector<Case> cases = {
        {64, statuses::firmwareIsCurrent().message},    {65, "ZK99"},
        {66, statuses::unsupportedFirmware().message},  {67, statuses::preProductionFirmware().message},
        {68, statuses::contactSupport().message},       {69, statuses::updateNotPossibleInOs().message},
        {70, statuses::noKnownUpdate().message},        {71, "<absent>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mapped);
        dravo::testsupport::TempDir root;
        const std::string directory = dravo::testsupport::fwu::placeModule(
            root, "modules",
            "ModuleType=0\nAudience=ORVIK-JOBS\nDate=9\nStatus=" + std::to_string(c.mapped) + "\nDestination=ZK99\n");
        dravoi::FirmwareUpdateJob job;
        dravoi::createJobRequest(job.request, "FirmwareUpdate", "GetProperties", "");
        dravoi::setRequestProperty(*job.request, fwattributes::AdditionalModuleDirs(), directory);
        // Only the test's module speaks for this audience; the real module beside the test
        // program is passed over.
        dravoi::setRequestProperty(*job.request, fwattributes::TargetModuleAudience(), "ORVIK-JOBS");
        job.devices = {drive("S1")};
        xml::XmlObject output;
        // Nothing named means the one property of this job.
        EXPECT_EQ(job.getProperties(output), Status(10, c.mapped, ""));
        EXPECT_EQ(jobs_doubles::propertyValue(output, "FirmwareUpdateAvailable"), c.expected);
        EXPECT_LE(output.properties.size(), 1u);
        EXPECT_TRUE(output.objects.empty());

        // Asked only for something else, the job says nothing and succeeds.
        dravoi::addRequestProperty(*job.request, attributes::SerialNumber());
        xml::XmlObject other;
        EXPECT_EQ(job.getProperties(other), Status());
        EXPECT_TRUE(other.isEmpty());
    }
}

}  // namespace firmware_update_job_test_file
