/*
 * Supplies the scripted job, the drive and request builders and the report readers that the job
 * tests share. A ProbeJob and its clones write into one ProbeScript, so a test sees what happened
 * even when a clone did the work. Drives are built from specs inside a finder's scan, and requests
 * are put together as XML objects by hand. The readers go the other way and pull properties and
 * the status out of a finished report.
 */
#include "tests/jobs/JobDoubles.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/Device.h"
#include "dravo/core/device/DeviceManager.h"
#include "dravo/core/xml/XmlConverter.h"
#include "tests/support/DiscoveryDoubles.h"
#include "dravo/interfaces/dravoi/interface/DRAVOInterface.h"
#include "dravo/interfaces/dravoi/interface/JobRequest.h"

namespace jobs_doubles {

namespace xml = dravo::core::xml;
namespace attributes = dravo::core::attributes;
using dravo::interfaces::dravoi::Job;

namespace {

// Replaces what an earlier call noted, while the script's calls list keeps growing. The method and
// get-properties operations use it; setProperty does not.
void recordDrives(ProbeScript& script, const std::vector<std::shared_ptr<dravo::core::Device>>& devices)
{
    script.devicesSeen = devices.size();
    script.serialsSeen.clear();
    for (const auto& device : devices) script.serialsSeen.push_back(device->getAttributeString(attributes::SerialNumber()));
}

}  // namespace

// An empty text in the spec leaves that attribute unset instead of storing an empty value, so a
// test can model a drive that lacks it. Multi-component is likewise set only when true.
std::shared_ptr<dravo::core::Device> makeDrive(const DriveSpec& spec)
{
    auto device = std::make_shared<dravo::core::Device>();
    if (!spec.serial.empty()) device->setAttributeString(attributes::SerialNumber(), spec.serial);
    if (!spec.devicePath.empty()) device->setAttributeString(attributes::DevicePath(), spec.devicePath);
    if (!spec.product.empty()) device->setAttributeString(attributes::Product(), spec.product);
    if (!spec.formFactor.empty()) device->setAttributeString(attributes::FormFactor(), spec.formFactor);
    if (spec.multiComponent) device->setAttributeBoolean(attributes::MultiComponentDevice(), true);
    // Each drive gets one partition: "C" with the OS flag true for a boot drive, otherwise "E"
    // with the flag false.
    dravo::core::AttributeCollection partition;
    partition.setString(attributes::Path(), spec.os ? "C" : "E");
    partition.setBoolean(attributes::OS(), spec.os);
    device->getPartitions().push_back(partition);
    return device;
}

void addSpecFinder(dravo::core::DeviceManager& manager, DriveSpecs specs, std::shared_ptr<int> scans)
{
    // The lambda holds the shared spec list itself, not a copy of its contents, so specs a test
    // changes after registration take effect at the next scan. The list must not be null; the
    // counter may be.
    manager.addDeviceFinder(dravo::testsupport::ScriptedDeviceFinder(
        "DiskDrives", dravo::testsupport::DiscoveryScript{"DiskDrives", nullptr, [specs, scans](dravo::core::DeviceList& found) {
            if (scans) ++*scans;
            for (const auto& spec : *specs) found.push_back(makeDrive(spec));
        }}));
}

ProbeJob::ProbeJob(std::string name, std::shared_ptr<ProbeScript> script) : Job(std::move(name)), script(std::move(script))
{
}

std::unique_ptr<Job> ProbeJob::clone() const
{
    // Hands over the same script pointer, so calls on the clone land in the script the test holds.
    // The base's own data follows through copyFrom.
    auto job = std::make_unique<ProbeJob>(name, script);
    job->copyFrom(*this);
    return job;
}

std::unique_ptr<xml::XmlObject> ProbeJob::describe() const
{
    auto description = xml::createObject();
    description->attribute(xml::NAME) = name;
    return description;
}

Status ProbeJob::runMethod(xml::XmlObject& output)
{
    script->calls.push_back("runMethod");
    recordDrives(*script, devices);
    // The object added here is what run goes by: with it a failing method still counts as done,
    // without it the failure comes through. The returned status is the same in both cases.
    if (script->methodWrites) output.objects.push_back(xml::convert::statusToXml(script->methodResult));
    return script->methodResult;
}

Status ProbeJob::getProperties(xml::XmlObject& output)
{
    script->calls.push_back("getProperties");
    recordDrives(*script, devices);
    if (script->propertiesWrites) output.attribute(xml::NAME) = "answered";
    return script->propertiesResult;
}

// The attribute is logged before the answer is chosen, so lastSet is filled even when the base's
// default refuses the property.
Status ProbeJob::setProperty(const dravo::core::Attribute& attribute)
{
    script->calls.push_back("setProperty");
    script->lastSet = attribute;
    return script->setResult ? *script->setResult : Job::setProperty(attribute);
}

// Name and type are written as given, without any check, so tests can send a wrong-case name or an
// unknown type.
std::unique_ptr<xml::XmlObject> bareRequest(const std::string& name, const std::string& type)
{
    auto request = xml::createObject();
    request->attribute(xml::NAME) = name;
    request->attribute(xml::TYPE) = type;
    return request;
}

// Builds a "Devices" list whose items are "Device" objects with one string property each. The pair
// ("Index", "3") becomes an item with a property named Index and the value 3. An empty selector
// vector still adds an empty list, and a second call adds a second list.
void addSelectors(xml::XmlObject& request, const std::vector<std::pair<std::string, std::string>>& selectors)
{
    auto list = std::make_unique<xml::XmlList>();
    list->attribute(xml::NAME) = "Devices";
    for (const auto& [kind, value] : selectors) {
        auto property = std::make_unique<xml::XmlProperty>();
        property->attribute(xml::NAME) = kind;
        property->attribute(xml::VALUE) = value;
        property->attribute(xml::CATEGORY) = xml::ATTRIBUTE;
        property->attribute(xml::TYPE) = "string";
        auto item = xml::createObject();
        item->attribute(xml::NAME) = "Device";
        item->properties.push_back(std::move(property));
        list->items.push_back(std::move(item));
    }
    request.lists.push_back(std::move(list));
}

// The object itself is tried first, so a bare status object is its own answer. After that the
// direct children are searched, no deeper, and the first match wins. The pointer belongs to the
// report and must not outlive it.
const xml::XmlObject* childOfCategory(const xml::XmlObject& report, const std::string& category)
{
    if (report.getAttribute(xml::CATEGORY) == category) return &report;
    for (const auto& child : report.objects) {
        if (child->getAttribute(xml::CATEGORY) == category) return child.get();
    }
    return nullptr;
}

std::string propertyValue(const xml::XmlObject& object, const std::string& name)
{
    for (const auto& property : object.properties) {
        if (property->getAttribute(xml::NAME) == name) return property->getAttribute(xml::VALUE);
    }
    // A marker instead of an empty text, so that a missing property can be told from one with an
    // empty value.
    return "<absent>";
}

std::vector<std::string> propertyNames(const xml::XmlObject& object)
{
    std::vector<std::string> names;
    for (const auto& property : object.properties) names.push_back(property->getAttribute(xml::NAME));
    // Sorted so that tests can compare names without depending on the order of the report.
    // Duplicates stay in.
    std::sort(names.begin(), names.end());
    return names;
}

std::unique_ptr<xml::XmlObject> submitForReport(dravo::interfaces::dravoi::DRAVOInterface& interface,
                                                 const xml::XmlObject& request)
{
    dravo::interfaces::dravoi::JobIdentity identity = 0;
    interface.submitJob(request, identity);
    std::unique_ptr<xml::XmlObject> report;
    // A failure here is recorded but does not stop the test, so the returned report may be null in
    // that case.
    EXPECT_EQ(interface.getJobReport(identity, report), Status());
    return report;
}

ReportStatus statusOf(const xml::XmlObject& report)
{
    const xml::XmlObject* status = childOfCategory(report, "status");
    // Gives (-1, -1, ""), which cannot be mistaken for the success status (0, 0).
    if (!status) return {};
    // A status object without Category or Code makes stoi throw, because "<absent>" is not a
    // number.
    return {std::stoi(propertyValue(*status, "Category")), std::stoi(propertyValue(*status, "Code")),
            propertyValue(*status, "Message")};
}

}  // namespace jobs_doubles
