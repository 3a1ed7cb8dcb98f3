#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "dravo/core/AttributeCollection.h"
#include "dravo/core/Status.h"
#include "dravo/core/xml/XmlElement.h"

namespace dravo::core {
class Device;
}
namespace dravo::features {
class Feature;
}

namespace dravo::interfaces::dravoi {

class Job;

// The number under which the interface keeps a job's report; 0 is the null identity (the
// report of a request that named no registered job) and no job ever gets it.
using JobIdentity = std::uint64_t;

// The life of a job; no other value is used.
enum JobState : std::int32_t {
    Created = 2,
    Running = 4,
    Waiting = 5,
    Finished = 7,
    Refused = 8,
};

// Receives a job's progress reports; the callee owns the report.
using JobReportCallback = void (*)(void* context, Job* job, std::unique_ptr<core::xml::XmlObject> report);

// The base of every job of the XML job interface: it checks a request and dispatches it by type
// to the three request operations, renders the report and serves the features' callbacks.
class Job {
public:
    explicit Job(std::string name);
    virtual ~Job();
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;

    // The dispatcher; the result is also stored as the job's status.
    virtual core::Status run(core::xml::XmlObject& output);
    virtual std::unique_ptr<Job> clone() const = 0;
    virtual std::unique_ptr<core::xml::XmlObject> describe() const = 0;
    virtual bool requiresDevice() const;
    // Status, request (deep) and drive list; name, flags, state and callbacks stay this job's own.
    virtual void copy(const Job& other);
    virtual core::Status runMethod(core::xml::XmlObject& output);
    virtual core::Status getProperties(core::xml::XmlObject& output);
    virtual core::Status setProperty(const core::Attribute& attribute);

    // The attributes of the request's "Properties" object; never null.
    std::unique_ptr<core::AttributeCollection> getRequestedProperties() const;
    // The one property a "SetProperty" request sets.
    core::Status getRequestedSetProperties(std::unique_ptr<core::AttributeCollection>& out) const;
    // The request's own properties: the options of a "Method" request.
    core::AttributeCollection getRequestAttributes() const;

    core::Status getStatus() const;
    void setStatus(const core::Status& value);
    // The report: name, category "Job", identifier, State, Progress and the status object.
    std::unique_ptr<core::xml::XmlObject> toXmlObject() const;

    const std::string& getName() const { return name; }

    // The features' callbacks; the context is the job's address (0: no job).
    static void onProgress(std::uint64_t job, std::uint8_t percent);
    static bool isCancelled(std::uint64_t job);
    static void onStatus(std::uint64_t job, const core::Status& status);
    // Makes this job the feature's owner with the three callbacks above.
    void installCallbacks(features::Feature& feature);

    std::vector<std::shared_ptr<core::Device>> devices;
    std::unique_ptr<core::xml::XmlObject> request;
    std::atomic<bool> reportsProgress;
    void* reportContext = nullptr;
    JobReportCallback reportCallback = nullptr;
    std::atomic<std::uint8_t> progress;
    std::atomic<bool> cancelled;
    std::atomic<bool> exclusive;
    std::atomic<std::int32_t> state;
    // Set by the interface when it takes the job on; prototypes and child jobs keep 0.
    JobIdentity identity = 0;

protected:
    std::string name;

private:
    mutable std::mutex statusMutex;
    core::Status status;
};

// The clone every job gives: a fresh job of the same class that copies this one's request,
// status and drives. The class needs a default constructor and `copyFrom`.
template <class ConcreteJob>
std::unique_ptr<Job> cloneJob(const ConcreteJob& job)
{
    auto copy = std::make_unique<ConcreteJob>();
    copy->copyFrom(job);
    return copy;
}

// A job's description: its name and request type, then one property per descriptor it answers
// or takes, in the order given.
std::unique_ptr<core::xml::XmlObject> describeJob(std::string_view name, std::string_view type,
                                                  const std::vector<core::Attribute>& descriptors = {});

}  // namespace dravo::interfaces::dravoi
