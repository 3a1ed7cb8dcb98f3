/*
 * Checks how a job's run turns a request into one of three operations, how feature callbacks reach
 * the job, and what a cloned job's report holds. ProbeJob stands in for a real job: it answers
 * from a ProbeScript and logs each operation call there, so a test sets the script first, calls
 * run, then reads the same script back. The callback tests get a context from the job and pass it
 * to the static callbacks, as a feature would. The last test compares a clone's report with the
 * prototype it came from.
 */
#include <gtest/gtest.h>

#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/Device.h"
#include "dravo/core/xml/XmlConverter.h"
#include "dravo/features/Feature.h"
#include "dravo/interfaces/dravoi/interface/JobRequest.h"
#include "tests/jobs/JobDoubles.h"

namespace job_base_test_file {

namespace xml = dravo::core::xml;
namespace dravoi = dravo::interfaces::dravoi;
using dravo::core::Attribute;
using dravo::core::Status;
using jobs_doubles::ProbeJob;
using jobs_doubles::ProbeScript;

// None leaves job.request null, WrongCaseName sends "probe" to a job named "Probe", and Typed
// sends the right name, so that the type decides what happens next.
enum class Request { None, WrongCaseName, Typed };

struct DispatchCase {
    const char* label;
    Request request;
    const char* type;
    // Number of devices put on the job. They carry no attributes, because the dispatch rows depend
    // on the count alone.
    int drives;
    std::vector<Attribute> properties;  // the "Properties" object; none when empty and !withProperties
    bool withProperties;
    ProbeScript script;
    Status expected;
    // Operations expected in the script's log. Empty means the request was refused before it
    // reached the job.
    std::vector<std::string> calls;
};

Attribute text(const std::string& name, const std::string& value)
{
    // The inner Attribute sets name, display name and type; the outer one takes that definition
    // and adds the value.
    return Attribute(Attribute(name, name, "string"), value);
}

// The method result is the same failure either way. With writes set, ProbeJob also puts an object
// into the output, and that alone turns the expected result of run from (10, 3) into success.
ProbeScript failingMethod(bool writes)
{
    ProbeScript script;
    script.methodResult = Status(10, 3, "The selected drive does not support this feature.");
    script.methodWrites = writes;
    return script;
}

// Fails without writing any output. Unlike a failing method with untouched output, run is still
// expected to answer success here.
ProbeScript failingProperties()
{
    ProbeScript script;
    script.propertiesResult = Status(10, 33, "Failed to retrieve data from selected device.");
    return script;
}

// A filled setResult makes ProbeJob answer with this status instead of falling back to the base's
// setProperty.
ProbeScript settingWith(Status status)
{
    ProbeScript script;
    script.setResult = status;
    return script;
}

const Status kSuccess;

std::vector<DispatchCase> dispatchCases()
{
    // Apart from the part under test, a refusal row is kept valid, so the refusal can be traced to
    // one cause. The rows with zero and two drives, for example, carry one good property, which
    // leaves the drive count as the reason for (10, 5) and (10, 6).
    return {
        {"no request", Request::None, "", 1, {}, false, {}, Status(11, 2, "No input XML"), {}},
        {"name differs in case", Request::WrongCaseName, "Method", 1, {}, false, {}, Status(11, 3, "Invalid job name"), {}},
        {"lower-case type", Request::Typed, "method", 1, {}, false, {}, Status(11, 5, "Invalid method type"), {}},
        {"unknown type", Request::Typed, "Delete", 1, {}, false, {}, Status(11, 5, "Invalid method type"), {}},
        {"method failing after writing", Request::Typed, "Method", 1, {}, false, failingMethod(true), kSuccess,
         {"runMethod"}},
        {"method failing with untouched output", Request::Typed, "Method", 1, {}, false, failingMethod(false),
         Status(10, 3, ""), {"runMethod"}},
        {"get properties failing", Request::Typed, "GetProperties", 1, {}, false, failingProperties(), kSuccess,
         {"getProperties"}},
        {"set on no drive", Request::Typed, "SetProperty", 0, {text("A", "1")}, true, {}, Status(10, 5, ""), {}},
        {"set on two drives", Request::Typed, "SetProperty", 2, {text("A", "1")}, true, {}, Status(10, 6, ""), {}},
        {"set without Properties", Request::Typed, "SetProperty", 1, {}, false, {}, Status(10, 38, ""), {}},
        {"set of two properties", Request::Typed, "SetProperty", 1, {text("A", "1"), text("B", "2")}, true, {},
         Status(10, 37, "Too many properties specified for this feature."), {}},
        {"set of a property without value bytes", Request::Typed, "SetProperty", 1,
         {Attribute("Raw", "Raw", "bytepointer")}, true, {},
         Status(10, 39, "No value associated with specified property."), {}},
        // An empty text still holds its terminating zero, so it is a value.
        {"set of an empty text", Request::Typed, "SetProperty", 1, {text("A", "")}, true,
         settingWith(Status(10, 36, "Invalid property specified.")), Status(10, 36, ""), {"setProperty"}},
        {"set on a job keeping the default", Request::Typed, "SetProperty", 1, {text("A", "1")}, true, {},
         Status(10, 34, "Feature is not supported."), {"setProperty"}},
    };
}

TEST(JobDispatch, EachRequestReachesItsOperationOrItsRefusal)
{
    for (const auto& c : dispatchCases()) {
        SCOPED_TRACE(c.label);
        // The job shares this copy of the row's script, so what it logs during run can be read
        // from here afterwards while the row stays unchanged.
        auto script = std::make_shared<ProbeScript>(c.script);
        ProbeJob job("Probe", script);
        // With Request::None the request pointer stays null, which is the "No input XML" case.
        if (c.request != Request::None) {
            job.request = jobs_doubles::bareRequest(c.request == Request::WrongCaseName ? "probe" : "Probe", c.type);
            if (c.withProperties) {
                // The base reads the "Properties" object, never the request's own properties.
                dravoi::setRequestProperty(*job.request, text("Decoy", "x"), "x");
                for (const auto& property : c.properties) dravoi::addRequestProperty(*job.request, property);
            }
        }
        for (int i = 0; i < c.drives; ++i) job.devices.push_back(std::make_shared<dravo::core::Device>());

        xml::XmlObject output;
        const Status result = job.run(output);
        EXPECT_EQ(result, c.expected) << result.toString();
        // Status equality leaves the message out: the untouched-output row expects (10, 3) with an
        // empty message, while the script answers with a full sentence. The text is therefore
        // compared separately, and just for rows that name one.
        if (!c.expected.message.empty()) {
            EXPECT_EQ(result.message, c.expected.message);
        }
        EXPECT_EQ(job.getStatus(), c.expected) << "the result is also the job's status";
        // Holds for refusals too: a job that ran nothing still ends as Finished.
        EXPECT_EQ(job.state.load(), dravoi::Finished);
        EXPECT_EQ(script->calls, c.calls);
    }
}

TEST(JobDispatch, AnEmptyTextReachesSetPropertyWithItsTerminatingZero)
{
    // A scripted success keeps the base's default out of the way, which would answer "Feature is
    // not supported."
    auto script = std::make_shared<ProbeScript>(settingWith(Status()));
    ProbeJob job("Probe", script);
    job.request = jobs_doubles::bareRequest("Probe", "SetProperty");
    dravoi::addRequestProperty(*job.request, text("Label", ""));
    job.devices.push_back(std::make_shared<dravo::core::Device>());
    xml::XmlObject output;
    EXPECT_EQ(job.run(output), Status());
    // Must hold before the optional is dereferenced below. It is filled when ProbeJob's
    // setProperty is called.
    ASSERT_TRUE(script->lastSet.has_value());
    EXPECT_EQ(script->lastSet->getName(), "Label");
    EXPECT_EQ(script->lastSet->getSize(), 1u);
    EXPECT_EQ(script->lastSet->getString(), "");
}

// A job that records every report its callback receives.
struct ReportSink {
    std::vector<std::string> progressValues;
    // Static, so that it can be stored as a plain callback. The context is the sink's own address,
    // set as reportContext. The report is owned by the parameter and dies on return, so the value
    // is copied out as text.
    static void receive(void* context, dravoi::Job*, std::unique_ptr<xml::XmlObject> report)
    {
        static_cast<ReportSink*>(context)->progressValues.push_back(jobs_doubles::propertyValue(*report, "Progress"));
    }
};

// Lets the job install its callbacks on a throwaway feature and returns the context they were
// given. The context leads to the job and not to the feature, so it can be used after the feature
// is gone, as long as the job lives.
std::uint64_t contextOf(dravoi::Job& job)
{
    dravo::features::Feature feature;
    job.installCallbacks(feature);
    return feature.callbackContext;
}

TEST(JobCallbacks, ProgressReachesTheReportCallbackOnlyWhenTheJobReportsProgress)
{
    ReportSink sink;
    ProbeJob job("Probe", std::make_shared<ProbeScript>());
    job.reportContext = &sink;
    job.reportCallback = &ReportSink::receive;
    const auto context = contextOf(job);

    dravoi::Job::onProgress(context, 40);
    // The value is stored on the job even though no report goes out.
    EXPECT_EQ(job.progress.load(), 40);
    EXPECT_TRUE(sink.progressValues.empty()) << "reportsProgress is off";

    job.reportsProgress.store(true);
    // Stored as given: a feature's percentage is not range-checked.
    dravoi::Job::onProgress(context, 250);
    // Exactly one entry: the earlier 40 is not sent later, when reporting is switched on.
    EXPECT_EQ(sink.progressValues, (std::vector<std::string>{"250"}));

    dravoi::Job::onStatus(context, Status(10, 53, "Firmware update failed."));
    EXPECT_EQ(job.getStatus(), Status(10, 53, ""));
    job.cancelled.store(true);
    EXPECT_TRUE(dravoi::Job::isCancelled(context));
}

// A context of 0 stands for no job. Progress and status are dropped, and the cancel question is
// answered with false, so a feature without a job carries on.
TEST(JobCallbacks, ANullJobIsIgnored)
{
    dravoi::Job::onProgress(0, 10);
    dravoi::Job::onStatus(0, Status(10, 1, ""));
    EXPECT_FALSE(dravoi::Job::isCancelled(0));
}

TEST(JobReport, AFreshCloneReportsCreatedNoProgressAndThePrototypesStatus)
{
    auto script = std::make_shared<ProbeScript>();
    ProbeJob prototype("Probe", script);
    prototype.request = jobs_doubles::bareRequest("Probe", "Method");
    // Progress, state and the reporting flag are moved away from what a new job has, so a clone
    // that copied them would show it below.
    prototype.progress.store(70);
    prototype.state.store(dravoi::Finished);
    prototype.reportsProgress.store(true);

    auto clone = prototype.clone();
    auto report = clone->toXmlObject();
    EXPECT_EQ(report->getAttribute("name"), "Probe");
    EXPECT_EQ(report->getAttribute("category"), "Job");
    // The clone starts in its own state, although the prototype was set to Finished.
    EXPECT_EQ(jobs_doubles::propertyValue(*report, "State"), "2");
    EXPECT_EQ(jobs_doubles::propertyValue(*report, "Progress"), "0");
    EXPECT_FALSE(clone->reportsProgress.load()) << "flags come from the constructor, not the source";
    const auto status = jobs_doubles::statusOf(*report);
    EXPECT_EQ(status.category, 0);
    EXPECT_EQ(status.code, 0);
    EXPECT_EQ(status.message, "Completed successfully.");
    ASSERT_TRUE(clone->request);
    EXPECT_NE(clone->request.get(), prototype.request.get()) << "the request is a deep copy";

    // The status is what a clone does take over. The first clone showed (0, 0) because the
    // prototype's status was still untouched; after this call a second clone reports code 5.
    prototype.setStatus(Status(10, 5, "No device selected."));
    EXPECT_EQ(jobs_doubles::statusOf(*prototype.clone()->toXmlObject()).code, 5);
}

}  // namespace job_base_test_file
