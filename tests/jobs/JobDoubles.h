// Test doubles of the job interface: a job whose three request operations a test scripts, and
// builders of requests and in-process drives.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dravo/core/Attribute.h"
#include "dravo/core/Status.h"
#include "dravo/core/xml/XmlElement.h"
#include "dravo/interfaces/dravoi/interface/Job.h"

namespace dravo::core {
class Device;
class DeviceManager;
}  // namespace dravo::core
namespace dravo::interfaces::dravoi {
class DRAVOInterface;
}

namespace jobs_doubles {

using dravo::core::Status;

// What a ProbeJob answers and what it saw; clones share it.
struct ProbeScript {
    std::vector<std::string> calls;
    Status methodResult;
    bool methodWrites = false;
    Status propertiesResult;
    bool propertiesWrites = false;
    // Empty: the base's default setProperty.
    std::optional<Status> setResult;
    std::optional<dravo::core::Attribute> lastSet;
    std::size_t devicesSeen = 0;
    // The serial numbers of the drives of the last run, in the job's order.
    std::vector<std::string> serialsSeen;
};

class ProbeJob : public dravo::interfaces::dravoi::Job {
public:
    ProbeJob(std::string name, std::shared_ptr<ProbeScript> script);
    std::unique_ptr<Job> clone() const override;
    std::unique_ptr<dravo::core::xml::XmlObject> describe() const override;
    Status runMethod(dravo::core::xml::XmlObject& output) override;
    Status getProperties(dravo::core::xml::XmlObject& output) override;
    Status setProperty(const dravo::core::Attribute& attribute) override;
    void copyFrom(const Job& other) { copy(other); }

    std::shared_ptr<ProbeScript> script;
};

// Drives for an in-process machine: each scan of the finder builds them anew from the specs,
// as a real scan does, so member links of one scan never carry over into the next.
struct DriveSpec {
    DriveSpec(std::string serial, std::string devicePath = "", std::string product = "", std::string formFactor = "",
              bool multiComponent = false, bool os = false)
        : serial(std::move(serial)), devicePath(std::move(devicePath)), product(std::move(product)),
          formFactor(std::move(formFactor)), multiComponent(multiComponent), os(os)
    {
    }
    std::string serial;
    std::string devicePath;
    std::string product;
    std::string formFactor;
    bool multiComponent = false;
    bool os = false;
};
using DriveSpecs = std::shared_ptr<std::vector<DriveSpec>>;
std::shared_ptr<dravo::core::Device> makeDrive(const DriveSpec& spec);
// Registers a "DiskDrives" finder of the specs with the manager; the finder's scans are
// counted in scans.
void addSpecFinder(dravo::core::DeviceManager& manager, DriveSpecs specs, std::shared_ptr<int> scans = nullptr);

// A request (name, type) with no selector and no "Scan".
std::unique_ptr<dravo::core::xml::XmlObject> bareRequest(const std::string& name, const std::string& type);

// A "Devices" list of one selector per (name, value) pair.
void addSelectors(dravo::core::xml::XmlObject& request,
                  const std::vector<std::pair<std::string, std::string>>& selectors);

// Submits the request and reads back the report its job left.
std::unique_ptr<dravo::core::xml::XmlObject> submitForReport(dravo::interfaces::dravoi::DRAVOInterface& interface,
                                                              const dravo::core::xml::XmlObject& request);

// The report's status object as (category, code, message).
struct ReportStatus {
    int category = -1;
    int code = -1;
    std::string message;
};
ReportStatus statusOf(const dravo::core::xml::XmlObject& report);
// The child object of the given category, or null.
const dravo::core::xml::XmlObject* childOfCategory(const dravo::core::xml::XmlObject& report, const std::string& category);
// The value of the named Property directly under the object; "<absent>" when none.
std::string propertyValue(const dravo::core::xml::XmlObject& object, const std::string& name);
// The names of the object's Properties, sorted.
std::vector<std::string> propertyNames(const dravo::core::xml::XmlObject& object);

}  // namespace jobs_doubles
