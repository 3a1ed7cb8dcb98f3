// The latency tracking job on the drive-controls machine: the maker's Gen3 SATA drive (SCT
// D804h, tables C005h/C006h), its NVMe drive on its own driver (feature E2h, pages C1h/C2h), its
// NVMe drive on the inbox driver and another maker's drive.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dravo/core/FeatureStatuses.h"
#include "dravo/features/latency_tracking/LatencyTracking.h"
#include "dravo/interfaces/dravoi/interface/JobRequest.h"
#include "dravo/interfaces/dravoi/jobs/LatencyTrackingJob.h"
#include "tests/jobs/ControlJobsRig.h"
#include "tests/perf_features/PerfMachine.h"
#include "tests/perf_features/PerfRigs.h"

namespace latency_tracking_job_test_file {

namespace xml = dravo::core::xml;
namespace dravoi = dravo::interfaces::dravoi;
using controljobs::Found;
using dravo::core::Attribute;
using dravo::core::Status;
using Strings = std::vector<std::string>;

const char* const FLAG = "LatencyTrackingEnabled";
const char* const FLAG_NAME = "Latency Tracking Enabled";
// The serial number that stands for a drive whose every command throws.
const char* const THROWING = "T1";
// The status these tests expect from another maker's drive.
const Status unsupported = dravo::core::statuses::commandSetNotSupported();

// Turns serial numbers into drives and keeps their order, which matters because a job's status is
// that of the last drive. The throwing drive is made here and is not part of the scanned machine.
// A serial the machine does not know shows up as a failed expectation that names it.
controljobs::Drives drivesOf(const perftest::ScannedMachine& scanned, const Strings& serials)
{
    controljobs::Drives drives;
    for (const auto& serial : serials) {
        drives.push_back(serial == THROWING ? std::make_shared<controljobs::ThrowingDrive>(THROWING)
                                            : scanned.device(serial));
        EXPECT_NE(drives.back(), nullptr) << serial;
    }
    return drives;
}

// Asks the feature directly instead of the job, so the job's effect is confirmed by a second
// route. If the query fails, the expectation reports it and the answer stays false.
bool trackingOn(const perftest::ScannedMachine& scanned, const std::string& serial)
{
    bool on = false;
    EXPECT_EQ(dravo::features::latency_tracking::LatencyTracking(scanned.device(serial)).isEnabled(on), Status());
    return on;
}

TEST(LatencyTrackingJob, GetPropertiesGivesEachDrivesFlag)
{
    const Found on{FLAG, FLAG_NAME, "boolean", "True", ""}, off{FLAG, FLAG_NAME, "boolean", "False", ""};
    // A refusing drive still answers with the flag's name, but the type changes from boolean to
    // string and the value is the refusal's message.
    const Found refused{FLAG, FLAG_NAME, "string", unsupported.message, ""};
    struct Case {
        const char* name;
        Strings names;
        Strings serials;
        std::vector<Found> expected;
        // The status of the last drive asked, not the worst one: foreign drive then SATA gives
        // success, SATA then foreign drive gives the refusal.
        Status result;
    } cases[] = {
        {"nothing named: ATA, then NVMe", {}, {perftest::SATA_SERIAL, perftest::QUARNVM_SERIAL}, {on, off}, Status()},
        {"the name in any case", {"latencytrackingENABLED"}, {perftest::QUARNVM_SERIAL}, {off}, Status()},
        {"only names it does not have", {"PowerGovernorMode"}, {perftest::SATA_SERIAL}, {}, Status()},
        {"a refusal is the message, and the next drive answers", {}, {perftest::FOREIGN_SERIAL, perftest::SATA_SERIAL},
         {refused, on}, Status()},
        {"a drive that throws, then one that answers", {}, {THROWING, perftest::SATA_SERIAL},
         {{FLAG, FLAG_NAME, "string", dravo::core::statuses::outOfBounds().message, ""}, on}, Status()},
        {"the status is the last drive's", {}, {perftest::SATA_SERIAL, perftest::FOREIGN_SERIAL}, {on, refused},
         unsupported},
    };
    // One machine serves all rows, since reading the flag changes nothing. Tracking is switched on
    // for the SATA drive and left alone on the NVMe drive, so the two give different values and a
    // mix-up would be seen.
    perftest::ScannedMachine scanned(perftest::perfMachine());
    ASSERT_EQ(dravo::features::latency_tracking::LatencyTracking(scanned.device(perftest::SATA_SERIAL)).enable(),
              Status());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new job for each row, so that no status is left over from the row before.
        dravoi::LatencyTrackingJob job;
        const auto answer = controljobs::getProperties(job, drivesOf(scanned, c.serials), c.names);
        EXPECT_EQ(answer.result, c.result) << answer.result.toString();
        EXPECT_EQ(job.getStatus(), c.result);
        EXPECT_EQ(controljobs::found(*answer.output), c.expected);
        EXPECT_TRUE(answer.output->objects.empty()) << "the drives are not named";
    }
}

TEST(LatencyTrackingJob, SetPropertySwitchesTheOneDrive)
{
    // Has a definition but no value. Rows wrap it as Attribute(flag, true) to add one; the row for
    // an empty value passes it bare and expects tracking to be switched off.
    const Attribute flag(FLAG, FLAG_NAME, "boolean");
    struct Case {
        const char* name;
        Attribute property;
        Strings serials;
        // For two drives this is (10, 5), the answer of the job's own setProperty, which is called
        // directly here. Going through run, the base would refuse two drives earlier with (10, 6).
        Status expected;
        std::optional<bool> on;  // the drive's state afterwards; none when nothing may be sent
    } cases[] = {
        {"true on NVMe", Attribute(flag, true), {perftest::QUARNVM_SERIAL}, Status(), true},
        {"true on ATA, the name in lower case", Attribute(Attribute("latencytrackingenabled", "", "boolean"), true),
         {perftest::SATA_SERIAL}, Status(), true},
        {"an empty value switches off", flag, {perftest::SATA_SERIAL}, Status(), false},
        {"typed as text", Attribute(Attribute(FLAG, FLAG_NAME, "string"), "true"), {perftest::SATA_SERIAL},
         Status(10, 36, ""), std::nullopt},
        {"another property", Attribute(Attribute("PowerGovernorMode", "", "boolean"), true), {perftest::SATA_SERIAL},
         Status(10, 36, ""), std::nullopt},
        {"two drives", Attribute(flag, true), {perftest::SATA_SERIAL, perftest::QUARNVM_SERIAL}, Status(10, 5, ""),
         std::nullopt},
        {"another maker's drive", Attribute(flag, true), {perftest::FOREIGN_SERIAL}, unsupported, std::nullopt},
        {"a drive that throws", Attribute(flag, true), {THROWING}, dravo::core::statuses::outOfBounds(), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets its own machine, because a successful row changes a drive's state.
        perftest::ScannedMachine scanned(perftest::perfMachine());
        // Comparing the optional with false is true only when it holds false; an empty optional
        // does not match. So just the row that switches off begins with tracking on. Without this,
        // a job that did nothing could pass it.
        if (c.on == false) {
            ASSERT_EQ(dravo::features::latency_tracking::LatencyTracking(scanned.device(c.serials[0])).enable(),
                      Status());
        }
        // Scanning and enabling have sent commands of their own. Clearing here means that whatever
        // the journal holds later came from the job.
        scanned.machine->clearJournal();
        dravoi::LatencyTrackingJob job;
        job.devices = drivesOf(scanned, c.serials);
        EXPECT_EQ(job.setProperty(c.property), c.expected);
        EXPECT_EQ(job.getStatus(), c.expected);
        // Tests whether a state is expected at all, not whether it is true; the expected state
        // itself is read with *c.on.
        if (c.on) {
            EXPECT_EQ(trackingOn(scanned, c.serials[0]), *c.on);
        } else {
            // A refused property must not reach the machine: the journal is still empty after the
            // call.
            EXPECT_TRUE(scanned.machine->journal().empty());
        }
    }
}

// A "Method" request: `reads` on the request object itself, or (`inProperties`) only in its
// "Properties", with the statistics type there when given.
std::unique_ptr<xml::XmlObject> methodRequest(std::optional<bool> reads, std::optional<std::uint8_t> type,
                                              bool inProperties = false)
{
    std::unique_ptr<xml::XmlObject> request;
    // The empty drive id leaves out the "Devices" list. The tests put drives on the job directly.
    dravoi::createJobRequest(request, "LatencyTracking", dravoi::METHOD, "");
    const Attribute choice("LatencyStatisticsForReadCommands", "Latency Statistics For Read Commands", "boolean");
    // An unset choice adds nothing, while a false one is written out as "false". The two are
    // different requests: no choice on the request is refused, false asks for the write
    // statistics.
    if (reads && !inProperties) dravoi::setRequestProperty(*request, choice, *reads ? "true" : "false");
    if (reads && inProperties) dravoi::addRequestProperty(*request, Attribute(choice, *reads));
    // The type goes into "Properties" wherever the choice was put.
    if (type) {
        Attribute typed("Type", "Type", "uint8");
        typed.setUInt8(*type);
        dravoi::addRequestProperty(*request, typed);
    }
    return request;
}

TEST(LatencyTrackingJob, MethodGivesEachDriveItsObjectKeyedBySerialNumber)
{
    const std::string readObject = "Latency Statistics For Read Commands";
    const std::string writeObject = "Latency Statistics For Write Commands";
    const Status thrownStatus = dravo::core::statuses::outOfBounds();
    // What one drive's object is: a statistics object by its name ("" for the NVMe page's
    // object), or a status object with that status.
    struct Expected {
        // The ATA drive's object is recognised by this name. For the NVMe drive it stays empty,
        // and the object is checked more loosely.
        std::string statistics;
        Status status;
    };
    struct Case {
        const char* name;
        std::unique_ptr<xml::XmlObject> request;
        Strings serials;
        std::vector<Expected> objects;
        // What runMethod itself returns, which again follows the last drive. The choice placed
        // only inside "Properties" gives (0, 36), and a job without drives gives (10, 5), both
        // with no objects.
        Status result;
        // Reads use log C1h and writes C2h, with the type in the LSP field: reads of type 2 give
        // (0xC1, 2), and writes without a type give (0xC2, 0). Rows without the NVMe drive expect
        // an empty list.
        std::vector<std::pair<unsigned, unsigned>> pages;  // (log, LSP) the NVMe drive was asked
    } cases[] = {
        {"reads, with the type passed on", methodRequest(true, 2), {perftest::QUARNVM_SERIAL}, {{"", Status()}},
         Status(), {{0xC1, 2}}},
        {"false and no type: writes of type 0", methodRequest(false, std::nullopt),
         {perftest::SATA_SERIAL, perftest::QUARNVM_SERIAL}, {{writeObject, Status()}, {"", Status()}}, Status(),
         {{0xC2, 0}}},
        {"the choice only inside Properties", methodRequest(true, 1, true), {perftest::QUARNVM_SERIAL}, {},
         Status(0, 36, ""), {}},
        {"no drive", methodRequest(true, 0), {}, {}, Status(10, 5, ""), {}},
        {"the first drive fails, the second still runs", methodRequest(true, 0),
         {perftest::FOREIGN_SERIAL, perftest::SATA_SERIAL}, {{"", unsupported}, {readObject, Status()}}, Status(), {}},
        {"a drive that throws, then one that answers", methodRequest(false, 0),
         {THROWING, perftest::QUARNVM_SERIAL}, {{"", thrownStatus}, {"", Status()}}, Status(), {{0xC2, 0}}},
        {"the status is the last drive's", methodRequest(true, 0), {perftest::SATA_SERIAL, perftest::FOREIGN_SERIAL},
         {{readObject, Status()}, {"", unsupported}}, unsupported, {}},
    };
    // Not const, because each row's request is moved into the job below. A row can therefore be
    // run once.
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        perftest::ScannedMachine scanned(perftest::perfMachine());
        dravoi::LatencyTrackingJob job;
        job.request = std::move(c.request);
        job.devices = drivesOf(scanned, c.serials);
        // Drops the commands of the scan, so that the pages collected at the end are those the job
        // asked for.
        scanned.machine->clearJournal();
        auto output = xml::createObject();
        EXPECT_EQ(job.runMethod(*output), c.result);
        EXPECT_EQ(job.getStatus(), c.result);
        EXPECT_TRUE(output->properties.empty());
        // Has to stop the test on a mismatch, because the loop uses one index for the output, the
        // expected objects and the serials.
        ASSERT_EQ(output->objects.size(), c.objects.size());
        for (std::size_t i = 0; i < c.objects.size(); ++i) {
            SCOPED_TRACE(c.serials[i]);
            const auto& object = *output->objects[i];
            const Expected& expected = c.objects[i];
            // The key ties an object to its drive and is present on status objects too, even for
            // the drive that throws.
            EXPECT_EQ(object.getAttribute("key"), c.serials[i]);
            // Three kinds of object are told apart: a failure is a status object with the expected
            // code and message, a named object holds ATA statistics, and the rest is the NVMe
            // page's object, which must not be a status and must not be empty.
            if (expected.status != Status()) {
                EXPECT_EQ(object.getAttribute("category"), "status");
                EXPECT_EQ(perftest::propertyValue(object, "Code"), std::to_string(expected.status.code));
                EXPECT_EQ(perftest::propertyValue(object, "Message"), expected.status.message);
            } else if (!expected.statistics.empty()) {
                EXPECT_EQ(object.getAttribute("name"), expected.statistics);
                EXPECT_EQ(object.objects.size(), 4u);
            } else {
                EXPECT_NE(object.getAttribute("category"), "status");
                EXPECT_FALSE(object.isEmpty());
            }
        }
        std::vector<std::pair<unsigned, unsigned>> pages;
        // Collects the log page commands sent to the machine in order. The full list is compared,
        // so a page read twice or one too many fails as well.
        for (const auto& call : perftest::adminCalls(*scanned.machine, perftest::GET_LOG_PAGE))
            pages.emplace_back(call.logId(), call.logSpecificField());
        EXPECT_EQ(pages, c.pages);
    }
}

// The base's dispatch reports the job done when the output holds the drives' objects.
TEST(LatencyTrackingJob, ADriveThatFailsStillLeavesASuccessfulMethod)
{
    perftest::ScannedMachine scanned(perftest::perfMachine());
    dravoi::LatencyTrackingJob job;
    // The name inside this request has to match the job's name exactly, because run checks it
    // before it calls runMethod.
    job.request = methodRequest(true, 0);
    // The failing drive comes last on purpose: called directly, runMethod returns the refusal for
    // this order, as the table above shows.
    job.devices = drivesOf(scanned, {perftest::SATA_SERIAL, perftest::FOREIGN_SERIAL});
    auto output = xml::createObject();
    // Success here comes from run, which finds objects in the output and so replaces the last
    // drive's refusal, both in the result and in the job's status.
    EXPECT_EQ(job.run(*output), Status());
    EXPECT_EQ(job.getStatus(), Status());
    // The failed drive still has its object, so a caller learns of the failure from there and not
    // from the result.
    EXPECT_EQ(output->objects.size(), 2u);
}

}  // namespace latency_tracking_job_test_file
