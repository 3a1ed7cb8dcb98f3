#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "dravo/core/Status.h"
#include "dravo/core/xml/XmlElement.h"
#include "dravo/interfaces/dravoi/interface/Job.h"

namespace dravo::core {
class Device;
class DeviceManager;
}  // namespace dravo::core

namespace dravo::interfaces::dravoi {

// Called with a job's identity after each report stored for it.
using JobListener = void (*)(JobIdentity identity);

// The door to the drives: job prototypes by name, one fresh clone per request, run inside
// submitJob on the caller's thread, and one stored report per job identity.
//
// Jobs always run synchronously. The mode that ran each job on a thread of its own is not
// built: nothing in the program ever asked for it, and canRunConcurrently therefore always
// answers true.
class DRAVOInterface {
public:
    DRAVOInterface();
    ~DRAVOInterface();
    DRAVOInterface(const DRAVOInterface&) = delete;
    DRAVOInterface& operator=(const DRAVOInterface&) = delete;

    // Keeps a clone of the job as the prototype of its name, replacing an earlier one.
    void registerJob(const Job& job);
    // Runs a clone of the prototype the request names; identity 0 when none does. The request
    // is copied, not taken.
    void submitJob(const core::xml::XmlObject& request, JobIdentity& identity);
    // A copy of the job's latest report; "Invalid job identifier" for an identity never issued.
    core::Status getJobReport(JobIdentity identity, std::unique_ptr<core::xml::XmlObject>& report);
    void updateJobReport(JobIdentity identity, const core::xml::XmlObject& report);

    // Rescan (when asked), drive selection, run and report: the body of every job run.
    void executeJob(const std::shared_ptr<Job>& job, bool scan);
    // Rescans the drives, keeps no command history and links the parts of multi-component drives.
    void scan();
    bool canRunConcurrently(const std::shared_ptr<Job>& job) const;
    // Adds the first drive, in device order, that holds the operating system.
    void addBootDrives(std::vector<std::shared_ptr<core::Device>>& selection) const;

    static void onJobReport(void* context, Job* job, std::unique_ptr<core::xml::XmlObject> report);

    // Configured by the owner; read under devicesMutex.
    std::unique_ptr<core::DeviceManager> deviceManager;
    std::vector<JobListener> listeners;

private:
    void select(const core::Attribute& selector, std::vector<std::shared_ptr<core::Device>>& selection) const;

    std::map<std::string, std::shared_ptr<Job>> prototypes;
    std::map<JobIdentity, std::shared_ptr<core::xml::XmlObject>> reports;
    // Identities are numbers of this interface, never addresses: a later job at a reused
    // address must not take over or answer for an earlier job's report.
    std::atomic<JobIdentity> lastIdentity{0};
    bool synchronous = true;
    std::atomic<bool> running{true};
    mutable std::mutex devicesMutex;
    std::mutex prototypesMutex;
    std::mutex reportsMutex;
    std::mutex listenersMutex;
};

// Each device followed by its member devices.
std::vector<std::shared_ptr<core::Device>> collectDevicesWithMembers(
    const std::vector<std::shared_ptr<core::Device>>& devices);

}  // namespace dravo::interfaces::dravoi
