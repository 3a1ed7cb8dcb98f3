/*
 * Implements what the jobs have in common: checking a request, dispatching it, and reporting on
 * the outcome. run compares the request's name and type, calls the matching virtual operation, and
 * stores the result as status before it marks the job finished. While an operation works, a
 * feature can call back through the static functions, which turn a numeric context into the job
 * again and update its progress or status. toXmlObject renders those shared fields, which are
 * atomic or guarded by a mutex so that other threads may read them.
 */
#include "dravo/interfaces/dravoi/interface/Job.h"

#include "dravo/core/FeatureStatuses.h"
#include "dravo/core/Logging.h"
#include "dravo/core/Strings.h"
#include "dravo/core/device/Device.h"
#include "dravo/core/xml/XmlConverter.h"
#include "dravo/features/Feature.h"
#include "dravo/interfaces/dravoi/interface/JobRequest.h"
#include "dravo/interfaces/dravoi/interface/JobStatuses.h"

namespace dravo::interfaces::dravoi {

namespace xml = core::xml;
using core::Status;

namespace {

// Reverses the cast in installCallbacks. Context 0 gives a null pointer, which the callers test
// for; another value must be the address of a job that still exists.
Job* jobAt(std::uint64_t context)
{
    return reinterpret_cast<Job*>(static_cast<std::uintptr_t>(context));
}

}  // namespace

Job::Job(std::string name) : name(std::move(name))
{
    // The class gives these atomics no initial value, so they must be set here before anything
    // reads them.
    reportsProgress.store(false);
    progress.store(0);
    cancelled.store(false);
    exclusive.store(false);
    state.store(Created);
}

Job::~Job() = default;

Status Job::run(xml::XmlObject& output)
{
    DRAVO_FUNCTION_TRACE();
    // The result starts as a failure and is replaced as each check passes. A request with the
    // right name but an unknown type, for example, ends as invalidMethodType.
    Status result = statuses::noInputXml();
    state.store(Running);
    if (request) {
        const std::string type = request->getAttribute(xml::TYPE);
        const std::string requestedName = request->getAttribute(xml::NAME);
        DRAVO_LOG(info) << "Type = " << type;
        DRAVO_LOG(info) << "Method Name = " << requestedName;
        result = statuses::invalidJobName();
        if (requestedName == name) {
            result = statuses::invalidMethodType();
            if (type == METHOD) {
                // If the output stays empty, the status of runMethod itself stands, such as
                // featureNotSupported from the base version.
                result = runMethod(output);
                // Each drive's outcome travels inside the output; the job as a whole has run.
                if (!output.isEmpty()) result = core::statuses::success();
            } else if (type == GET_PROPERTIES) {
                getProperties(output);
                result = core::statuses::success();
            } else if (type == SET_PROPERTY) {
                // A property is set on exactly one drive, so both an empty and a larger selection
                // are turned down before the request's properties are read.
                if (devices.empty()) {
                    result = features::statuses::noDeviceSelected();
                } else if (devices.size() > 1) {
                    result = features::statuses::multipleDevicesSelected();
                } else {
                    std::unique_ptr<core::AttributeCollection> wanted;
                    result = getRequestedSetProperties(wanted);
                    // The collection can be dereferenced only after success, because
                    // getRequestedSetProperties leaves the pointer null on failure.
                    if (result == core::statuses::success()) result = setProperty(wanted->begin()->second);
                }
            }
        }
    }
    // The status is stored before the state, so a thread that sees Finished also reads the final
    // status.
    setStatus(result);
    state.store(Finished);
    return result;
}

// With true, executeJob does not run the job on an empty selection. A job that can work without
// drives overrides this.
bool Job::requiresDevice() const { return true; }

void Job::copy(const Job& other)
{
    // getStatus returns a copy and has released the other job's lock before setStatus takes this
    // one's, so the two locks are not held together.
    setStatus(other.getStatus());
    // If the other job has no request, the one held here is kept, not cleared.
    if (other.request) {
        request.reset(static_cast<xml::XmlObject*>(other.request->clone().release()));
    }
    // The list is copied but the drives are shared, so both jobs work on the same device objects.
    if (&other != this) devices = other.devices;
}

// This and the next two defaults decline the request; a subclass overrides the operations it
// supports.
Status Job::runMethod(xml::XmlObject&) { return features::statuses::featureNotSupported(); }

Status Job::getProperties(xml::XmlObject&) { return features::statuses::featureNotSupported(); }

Status Job::setProperty(const core::Attribute&) { return features::statuses::featureNotSupported(); }

std::unique_ptr<core::AttributeCollection> Job::getRequestedProperties() const
{
    if (request) {
        for (auto& child : request->objects) {
            // The first object of that name wins. A missing request or object gives an empty
            // collection, so callers need no null test.
            if (child->getAttribute(xml::NAME) == PROPERTIES) return xml::convert::toAttributeCollection(*child);
        }
    }
    return std::make_unique<core::AttributeCollection>();
}

core::AttributeCollection Job::getRequestAttributes() const
{
    if (!request) return {};
    return *xml::convert::toAttributeCollection(*request);
}

// Accepts exactly one property that has a value, and hands it over in the collection. On failure
// the pointer is reset to null.
Status Job::getRequestedSetProperties(std::unique_ptr<core::AttributeCollection>& out) const
{
    out = getRequestedProperties();
    if (out->size() >= 2) {
        DRAVO_LOG(info) << "Too many properties";
        out.reset();
        return statuses::tooManyProperties();
    }
    // Must come before the size test below, which dereferences the first element.
    if (out->empty()) {
        DRAVO_LOG(info) << "No properties found";
        out.reset();
        return features::statuses::noPropertiesSpecified();
    }
    if (out->begin()->second.getSize() == 0) {
        DRAVO_LOG(info) << "Property has no value";
        out.reset();
        return statuses::noValueForProperty();
    }
    return core::statuses::success();
}

Status Job::getStatus() const
{
    std::lock_guard<std::mutex> lock(statusMutex);
    return status;
}

void Job::setStatus(const Status& value)
{
    std::lock_guard<std::mutex> lock(statusMutex);
    status.set(value.category, value.code, value.message);
}

std::unique_ptr<xml::XmlObject> describeJob(std::string_view name, std::string_view type,
                                            const std::vector<core::Attribute>& descriptors)
{
    auto description = xml::createObject();
    description->attribute(xml::NAME) = std::string(name);
    description->attribute(xml::TYPE) = std::string(type);
    for (const auto& descriptor : descriptors) {
        description->properties.push_back(xml::convert::attributeToXml(descriptor));
    }
    return description;
}

std::unique_ptr<xml::XmlObject> Job::toXmlObject() const
{
    auto report = xml::createObject();
    report->attribute(xml::NAME) = name;
    report->attribute(xml::CATEGORY) = "Job";
    report->attribute(xml::IDENTIFIER) = core::strings::toString(static_cast<std::uint64_t>(identity));
    auto add = [&report](const std::string& key, const std::string& value) {
        auto property = std::make_unique<xml::XmlProperty>();
        // Both values are written as text; the state appears as its number, so a finished job
        // reports "7".
        property->attribute(xml::NAME) = key;
        property->attribute(xml::VALUE) = value;
        report->properties.push_back(std::move(property));
    };
    add("State", core::strings::toString(static_cast<std::int32_t>(state.load())));
    add("Progress", core::strings::toString(static_cast<std::uint8_t>(progress.load())));
    report->objects.push_back(xml::convert::statusToXml(getStatus()));
    return report;
}

void Job::onProgress(std::uint64_t context, std::uint8_t percent)
{
    Job* job = jobAt(context);
    if (!job) return;
    // Stored even when no report is sent, and before toXmlObject is called, so that a report shows
    // the new percentage.
    job->progress.store(percent);
    // Reports go out only if the job asked for them and a callback is set. For jobs started by
    // submitJob the callback is onJobReport.
    if (job->reportsProgress.load() && job->reportCallback) {
        job->reportCallback(job->reportContext, job, job->toXmlObject());
    }
}

bool Job::isCancelled(std::uint64_t context)
{
    Job* job = jobAt(context);
    // Without a job the answer is "not cancelled", so a feature that runs on its own is not
    // stopped.
    return job ? job->cancelled.load() : false;
}

void Job::onStatus(std::uint64_t context, const Status& value)
{
    if (Job* job = jobAt(context)) job->setStatus(value);
}

// The feature keeps the bare address of this job, so the job must stay alive and in place for as
// long as the feature may call back.
void Job::installCallbacks(features::Feature& feature)
{
    feature.callbackContext = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(this));
    feature.progressCallback = &Job::onProgress;
    feature.statusCallback = &Job::onStatus;
    feature.cancelCallback = &Job::isCancelled;
}

}  // namespace dravo::interfaces::dravoi
