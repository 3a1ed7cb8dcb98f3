// The host memory cache job on the drive-controls machine: the maker's NVMe drive on its own
// driver, which answers the cache requests, and its NVMe drive on the inbox driver, which may
// not be asked.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dravo/core/FeatureStatuses.h"
#include "dravo/core/StatusCategories.h"
#include "dravo/core/attributes/FeatureAttributes.h"
#include "dravo/interfaces/dravoi/interface/JobRequest.h"
#include "dravo/interfaces/dravoi/jobs/HostMemoryCache/HostMemoryCacheJob.h"
#include "platform/sim/qurx/Qurx.h"
#include "tests/jobs/ControlJobsRig.h"
#include "tests/perf_features/PerfMachine.h"

namespace host_memory_cache_job_test_file {

namespace dravoi = dravo::interfaces::dravoi;
using controljobs::Found;
using dravo::core::Attribute;
using dravo::core::Status;
using nlohmann::json;
using Strings = std::vector<std::string>;

constexpr std::uint32_t STATUS_CODE = 0x80002004, ENABLE_CODE = 0x80002010, DISABLE_CODE = 0x80002014;
const char* const DISPLAY = "Status of Host Memory Cache";

std::vector<std::uint32_t> hmcControlCodes(const sim::Machine& machine)
{
    std::vector<std::uint32_t> codes;
    for (const auto& r : sim::qurx::requests(machine))
        if (r.signature == "HMCACHE ") codes.push_back(r.controlCode);
    return codes;
}

Found state(const std::string& text) { return {"HMCStatus", DISPLAY, "string", text, ""}; }

TEST(HostMemoryCacheJob, GetPropertiesGivesTheStateOrWhyItCouldNotBeRead)
{
    struct Case {
        const char* name;
        Strings names;
        json settings;
        bool throwingFirst;
        std::vector<Found> expected;
    } cases[] = {
        {"nothing named, each drive", {}, json::object(), false,
         {state("Disabled in metadata."), state("This feature cannot be run with the current driver.")}},
        {"named in lower case", {"hmcstatus"}, json::object(), false,
         {state("Disabled in metadata."), state("This feature cannot be run with the current driver.")}},
        {"the switch alone", {"HMCEnabled"}, json::object(), false, {}},
        {"a failing read", {}, {{"faults", {{{"controlCode", STATUS_CODE}, {"returnCode", 7}}}}}, false,
         {state("(HMC IOCTL) Internal processing failure."), state("This feature cannot be run with the current driver.")}},
        {"a drive that throws", {}, json::object(), true,
         {state(dravo::core::statuses::outOfBounds().message), state("Disabled in metadata."),
          state("This feature cannot be run with the current driver.")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        perftest::ScannedMachine scanned(perftest::perfMachine(json::object(), c.settings));
        controljobs::Drives drives = {scanned.device(perftest::QUARNVM_SERIAL), scanned.device(perftest::INBOX_SERIAL)};
        ASSERT_TRUE(drives[0] && drives[1]);
        if (c.throwingFirst) drives.insert(drives.begin(), std::make_shared<controljobs::ThrowingDrive>("T1"));
        dravoi::HostMemoryCacheJob job;
        const auto answer = controljobs::getProperties(job, drives, c.names);
        EXPECT_EQ(answer.result, Status());
        EXPECT_EQ(controljobs::found(*answer.output), c.expected);
    }
}

TEST(HostMemoryCacheJob, SetPropertySwitchesTheCacheOfTheOneDrive)
{
    const Attribute enabled = dravo::features::hmc::attributes::HMCEnabled();
    struct Case {
        const char* name;
        Attribute property;
        Status expected;
        std::vector<std::uint32_t> sent;
        const char* stateAfter;
    } cases[] = {
        {"on", Attribute(enabled, true), Status(), {ENABLE_CODE}, "Reboot pending after enabling in metadata."},
        {"off", Attribute(enabled, false), Status(), {DISABLE_CODE}, "Reboot pending after disabling in metadata."},
        {"named in lower case", Attribute(Attribute("hmcenabled", "", "boolean"), true), Status(), {ENABLE_CODE},
         "Reboot pending after enabling in metadata."},
        {"typed string", Attribute(Attribute("HMCEnabled", "", "string"), "True"), Status(10, 36, ""), {},
         "Disabled in metadata."},
        {"the state", Attribute(dravo::features::hmc::attributes::HMCStatus(), "Enabled."), Status(10, 36, ""), {},
         "Disabled in metadata."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        perftest::ScannedMachine scanned(perftest::perfMachine());
        auto drive = scanned.device(perftest::QUARNVM_SERIAL);
        ASSERT_NE(drive, nullptr);
        scanned.machine->clearJournal();
        dravoi::HostMemoryCacheJob job;
        EXPECT_EQ(controljobs::run(job, dravoi::SET_PROPERTY, {drive}, {c.property}).result, c.expected);
        EXPECT_EQ(hmcControlCodes(*scanned.machine), c.sent);
        dravoi::HostMemoryCacheJob reader;
        EXPECT_EQ(controljobs::found(*controljobs::getProperties(reader, {drive}).output),
                  std::vector<Found>{state(c.stateAfter)});
    }
}

TEST(HostMemoryCacheJob, AFailingSwitchIsTheJobsStatus)
{
    perftest::ScannedMachine scanned(perftest::perfMachine({{"hmc", {{"capable", false}}}}));
    auto drive = scanned.device(perftest::QUARNVM_SERIAL);
    ASSERT_NE(drive, nullptr);
    dravoi::HostMemoryCacheJob job;
    const auto answer = controljobs::run(job, dravoi::SET_PROPERTY, {drive},
                                         {Attribute(dravo::features::hmc::attributes::HMCEnabled(), true)});
    EXPECT_EQ(answer.result, Status(dravo::core::categories::HMC_RETURN_CODE, 5, ""));
    EXPECT_EQ(job.getStatus(), Status(dravo::core::categories::HMC_RETURN_CODE, 5, ""));
}

}  // namespace host_memory_cache_job_test_file
