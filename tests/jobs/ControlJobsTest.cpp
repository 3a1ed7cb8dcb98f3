// What the power governor, host memory cache, endurance analyzer and latency tracking jobs
// share: their descriptions and clones, and the requests they refuse before any drive is asked.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "dravo/core/attributes/FeatureAttributes.h"
#include "dravo/interfaces/dravoi/interface/JobRequest.h"
#include "dravo/interfaces/dravoi/jobs/EnduranceAnalyzerJob.h"
#include "dravo/interfaces/dravoi/jobs/HostMemoryCache/HostMemoryCacheJob.h"
#include "dravo/interfaces/dravoi/jobs/LatencyTrackingJob.h"
#include "dravo/interfaces/dravoi/jobs/PowerGovernorJob.h"
#include "tests/jobs/ControlJobsRig.h"
#include "tests/perf_features/PerfMachine.h"

namespace control_jobs_test_file {

namespace dravoi = dravo::interfaces::dravoi;
using dravo::core::Attribute;
using dravo::core::Status;

using Maker = std::function<std::unique_ptr<dravoi::Job>()>;

template <class J>
Maker maker()
{
    return [] { return std::unique_ptr<dravoi::Job>(std::make_unique<J>()); };
}

TEST(ControlJobs, DescriptionsAndClones)
{
    struct Case {
        const char* name;
        Maker make;
        Attribute described;
    } cases[] = {
        {"PowerGovernor", maker<dravoi::PowerGovernorJob>(), dravo::features::power_governor::attributes::PowerGovernorMode()},
        {"HostMemoryCache", maker<dravoi::HostMemoryCacheJob>(), dravo::features::hmc::attributes::HMCEnabled()},
        {"EnduranceAnalyzer", maker<dravoi::EnduranceAnalyzerJob>(),
         dravo::features::health_metrics::attributes::EnduranceAnalyzer()},
        {"LatencyTracking", maker<dravoi::LatencyTrackingJob>(),
         dravo::features::latency_tracking::attributes::LatencyTrackingEnabled()},
    };
    perftest::ScannedMachine scanned(perftest::perfMachine());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto job = c.make();
        EXPECT_EQ(job->getName(), c.name);
        const auto description = job->describe();
        EXPECT_EQ(description->getAttribute("name"), c.name);
        EXPECT_EQ(description->getAttribute("type"), "SetProperty");
        ASSERT_EQ(description->properties.size(), 1u);
        EXPECT_EQ(description->properties[0]->getAttribute("name"), c.described.getName());
        EXPECT_EQ(description->properties[0]->getAttribute("type"), c.described.getType());
        EXPECT_EQ(description->properties[0]->getAttribute("size"), "0") << "a descriptor, without a value";

        dravoi::createJobRequest(job->request, c.name, dravoi::GET_PROPERTIES, "");
        job->devices = {scanned.device(perftest::SATA_SERIAL)};
        job->setStatus(Status(10, 3, "refused"));
        const auto copy = job->clone();
        EXPECT_EQ(copy->getName(), c.name);
        EXPECT_EQ(copy->getStatus(), Status(10, 3, ""));
        ASSERT_NE(copy->request, nullptr);
        EXPECT_NE(copy->request.get(), job->request.get());
        EXPECT_EQ(copy->request->getAttribute("type"), dravoi::GET_PROPERTIES);
        EXPECT_EQ(copy->devices, job->devices);
        const dravoi::Job& original = *job;
        const dravoi::Job& cloned = *copy;
        EXPECT_EQ(typeid(cloned), typeid(original));
    }
}

TEST(ControlJobs, RequestsRefusedBeforeAnyDriveIsAsked)
{
    const Attribute mode(dravo::features::power_governor::attributes::PowerGovernorMode(), 1u);
    const Attribute cache(dravo::features::hmc::attributes::HMCEnabled(), true);
    struct Case {
        const char* name;
        Maker make;
        const char* type;
        int drives;
        std::vector<Attribute> properties;
        bool direct;  // setProperty or runMethod itself, not through the base's dispatch
        Status expected;
    } cases[] = {
        {"power governor Method", maker<dravoi::PowerGovernorJob>(), dravoi::METHOD, 1, {}, false, Status(10, 34, "")},
        {"host memory cache Method", maker<dravoi::HostMemoryCacheJob>(), dravoi::METHOD, 1, {}, false,
         Status(10, 34, "")},
        {"endurance analyzer SetProperty", maker<dravoi::EnduranceAnalyzerJob>(), dravoi::SET_PROPERTY, 1,
         {Attribute(dravo::features::health_metrics::attributes::EnduranceAnalyzer(), "1")}, false,
         Status(10, 34, "")},
        {"power governor on two drives", maker<dravoi::PowerGovernorJob>(), dravoi::SET_PROPERTY, 2, {mode}, false,
         Status(10, 6, "")},
        {"power governor set on two drives itself", maker<dravoi::PowerGovernorJob>(), dravoi::SET_PROPERTY, 2,
         {mode}, true, Status(10, 5, "")},
        {"power governor set on none itself", maker<dravoi::PowerGovernorJob>(), dravoi::SET_PROPERTY, 0, {mode},
         true, Status(10, 5, "")},
        {"host memory cache set on two drives itself", maker<dravoi::HostMemoryCacheJob>(), dravoi::SET_PROPERTY, 2,
         {cache}, true, Status(10, 5, "")},
        {"endurance analyzer Method on two drives", maker<dravoi::EnduranceAnalyzerJob>(), dravoi::METHOD, 2, {},
         false, Status(10, 5, "")},
    };
    perftest::ScannedMachine scanned(perftest::perfMachine());
    const controljobs::Drives all = {scanned.device(perftest::SATA_SERIAL), scanned.device(perftest::QUARNVM_SERIAL)};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scanned.machine->clearJournal();
        auto job = c.make();
        const controljobs::Drives drives(all.begin(), all.begin() + c.drives);
        Status result;
        auto output = dravo::core::xml::createObject();
        if (!c.direct) {
            const auto answer = controljobs::run(*job, c.type, drives, c.properties);
            result = answer.result;
            EXPECT_TRUE(answer.output->objects.empty() && answer.output->properties.empty());
        } else {
            job->devices = drives;
            result = c.type == std::string(dravoi::METHOD) ? job->runMethod(*output) : job->setProperty(c.properties[0]);
        }
        EXPECT_EQ(result, c.expected) << result.toString();
        EXPECT_TRUE(scanned.machine->journal().empty());
    }
}

}  // namespace control_jobs_test_file
