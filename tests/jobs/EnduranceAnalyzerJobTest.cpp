// The endurance analyzer job on the features suite's SATA drive with the timed-workload
// counters a case gives (E2h wear in 1/1024 %, E4h minutes), beside another maker's drive that
// the feature refuses without asking it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/interfaces/dravoi/interface/JobRequest.h"
#include "dravo/interfaces/dravoi/jobs/EnduranceAnalyzerJob.h"
#include "tests/features/AtaRig.h"
#include "tests/jobs/ControlJobsRig.h"
#include "tests/jobs/JobDoubles.h"

namespace endurance_analyzer_job_test_file {

namespace dravoi = dravo::interfaces::dravoi;
namespace attrs = dravo::core::attributes;
using controljobs::Found;
using dravo::core::Device;
using dravo::core::Status;
using nlohmann::json;
using Strings = std::vector<std::string>;

const char* const SERIAL = "QN545T000001";
const char* const DISPLAY = "Endurance Analyzer";

// The SATA drive with one per cent of wear (E2h 1024) over `minutes` of workload: 5259.49
// minutes make a year.
struct Rig : featuretest::AtaRig {
    explicit Rig(std::uint64_t minutes, std::uint64_t wear = 1024)
        : AtaRig(featuretest::ataMachine(featuretest::ataDrive(
              1000215216, {{"health",
                            {{"smartAttributes",
                              json::array({{{"id", 0xE2}, {"raw", wear}}, {{"id", 0xE4}, {"raw", minutes}}})}}}})))
    {
        device->setAttributeBoolean(attrs::SMARTEnabled(), true);
        device->setAttributeString(attrs::SerialNumber(), SERIAL);
    }
};

std::shared_ptr<Device> foreignDrive()
{
    auto drive = std::make_shared<Device>();
    drive->setAttributeString(attrs::SerialNumber(), "FX1");
    return drive;
}

Found years(const std::string& text) { return {"EnduranceAnalyzer", DISPLAY, "string", text, "years"}; }
Found failure(const std::string& message) { return {"EnduranceAnalyzer", DISPLAY, "string", message, ""}; }

TEST(EnduranceAnalyzerJob, GetPropertiesGivesTheLifespanWithTwoDecimals)
{
    enum Drives { Accepted, AcceptedThenRefused, Refused, ThrowingThenAccepted };
    const std::string noWear = "Workload did not induce any wear on the drive. Expected life calculation is invalid. "
                               "Ensure that workloads run for an hour or more (per 240GB) for valid calculations.";
    struct Case {
        const char* name;
        std::uint64_t minutes, wear;
        Strings names;
        Drives drives;
        std::vector<Found> expected;
        Status result;
    } cases[] = {
        {"seven years", 36816, 1024, {}, Accepted, {years("7.00")}, Status()},
        {"a quarter of a year", 1315, 1024, {}, Accepted, {years("0.25")}, Status()},
        {"four and a half years, named in lower case", 23668, 1024, {"enduranceanalyzer"}, Accepted,
         {years("4.50")}, Status()},
        {"nothing named: a refused drive adds nothing", 36816, 1024, {}, AcceptedThenRefused, {years("7.00")},
         Status()},
        {"named on a refused drive", 36816, 1024, {"EnduranceAnalyzer"}, Refused,
         {failure("Drive is not a Quarnell SSD.")}, Status(10, 1, "")},
        {"no wear yet", 60, 0, {}, Accepted, {failure(noWear)}, Status(10, 74, "")},
        {"other names only", 36816, 1024, {"Temperature"}, Accepted, {}, Status()},
        {"a drive that throws, then one that answers", 36816, 1024, {"EnduranceAnalyzer"}, ThrowingThenAccepted,
         {failure(dravo::core::statuses::outOfBounds().message), years("7.00")}, Status()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(c.minutes, c.wear);
        controljobs::Drives drives;
        if (c.drives == ThrowingThenAccepted) drives.push_back(std::make_shared<controljobs::ThrowingDrive>("T1"));
        if (c.drives != Refused) drives.push_back(rig.device);
        if (c.drives == AcceptedThenRefused || c.drives == Refused) drives.push_back(foreignDrive());
        dravoi::EnduranceAnalyzerJob job;
        const auto answer = controljobs::getProperties(job, drives, c.names);
        EXPECT_EQ(answer.result, c.result) << answer.result.toString();
        EXPECT_EQ(job.getStatus(), c.result);
        EXPECT_EQ(controljobs::found(*answer.output), c.expected);
    }
}

TEST(EnduranceAnalyzerJob, MethodResetsTheOneDriveAndAnswersWithAKeyedStatus)
{
    struct Case {
        const char* name;
        bool foreignToo, rigDrive;
        Status result;
        int category, code;
        std::string message, key;
    } cases[] = {
        {"the accepted drive", false, true, Status(), 0, 0, "Completed successfully.", SERIAL},
        {"a refused drive", false, false, Status(), 10, 1, "Drive is not a Quarnell SSD.", "FX1"},
        {"two drives", true, true, Status(10, 5, ""), -1, -1, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(36816);
        rig.forget();
        controljobs::Drives drives;
        if (c.rigDrive) drives.push_back(rig.device);
        if (c.foreignToo || !c.rigDrive) drives.push_back(foreignDrive());
        dravoi::EnduranceAnalyzerJob job;
        const auto answer = controljobs::run(job, dravoi::METHOD, drives);
        EXPECT_EQ(answer.result, c.result) << answer.result.toString();
        if (c.code < 0) {
            EXPECT_TRUE(answer.output->objects.empty());
            EXPECT_TRUE(rig.sent().empty());
            continue;
        }
        ASSERT_EQ(answer.output->objects.size(), 1u);
        const auto& outcome = *answer.output->objects[0];
        EXPECT_EQ(outcome.getAttribute("category"), "status");
        EXPECT_EQ(outcome.getAttribute("name"), "EnduranceAnalyzer");
        EXPECT_EQ(outcome.getAttribute("key"), c.key);
        const auto status = jobs_doubles::statusOf(*answer.output);
        EXPECT_EQ(status.category, c.category);
        EXPECT_EQ(status.code, c.code);
        EXPECT_EQ(status.message, c.message);
    }
    // After a reset the counters read as just reset.
    Rig rig(36816);
    dravoi::EnduranceAnalyzerJob job;
    ASSERT_EQ(controljobs::run(job, dravoi::METHOD, {rig.device}).result, Status());
    const auto after = controljobs::getProperties(job, {rig.device});
    EXPECT_EQ(after.result, Status(10, 75, ""));
}

}  // namespace endurance_analyzer_job_test_file
