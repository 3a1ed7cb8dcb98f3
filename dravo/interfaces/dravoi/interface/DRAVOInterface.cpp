/*
 * Runs named jobs against the machine's drives and keeps the latest report of each job number.
 * submitJob clones the registered prototype and hands it to executeJob, which rescans if asked,
 * turns the request's selectors into devices, runs the job and stores the report through
 * updateJobReport. Progress reports sent during the run reach the same entry by way of
 * onJobReport, and getJobReport hands out copies. The device list, the reports and the listeners
 * are guarded by separate mutexes, none of which is recursive.
 */
#include "dravo/interfaces/dravoi/interface/DRAVOInterface.h"

#include <algorithm>

#include "dravo/core/Logging.h"
#include "dravo/core/Strings.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/Device.h"
#include "dravo/core/device/DeviceManager.h"
#include "dravo/core/xml/XmlConverter.h"
#include "dravo/interfaces/dravoi/interface/JobRequest.h"
#include "dravo/interfaces/dravoi/interface/JobStatuses.h"

namespace dravo::interfaces::dravoi {

namespace xml = core::xml;
namespace attributes = core::attributes;
namespace strings = core::strings;
using core::Device;
using DeviceList = std::vector<std::shared_ptr<Device>>;

namespace {

// Ignores null and compares pointers, so a drive named twice, say by path and by serial number, is
// worked on once. The order of first mention is kept.
void addOnce(DeviceList& selection, const std::shared_ptr<Device>& device)
{
    if (device && std::find(selection.begin(), selection.end(), device) == selection.end()) {
        selection.push_back(device);
    }
}

// One matching property is enough. A device that passes still gets no members unless its serial
// number has the dashed form that linkMultiComponentDevices looks for.
bool isMultiComponentCandidate(const Device& device)
{
    const std::string product = device.getAttributeString(attributes::Product());
    return strings::equals(product, "Pasquor X8", true) || strings::equals(product, "Mordane X8", true) ||
           strings::equals(device.getAttributeString(attributes::FormFactor()), "x8_AIC", true) ||
           device.getAttributeBoolean(attributes::MultiComponentDevice());
}

// The components of one card report serial numbers "<base>-<n>". Only that exact shape links:
// a bare prefix match would make "A-1" take "ABCD1234" as its part, and an empty base ("-X")
// every drive of the machine, and the firmware job would flash unrelated drives as members.
void linkMultiComponentDevices(DeviceList& devices)
{
    for (const auto& candidate : devices) {
        if (!isMultiComponentCandidate(*candidate)) continue;
        const std::string serial = candidate->getAttributeString(attributes::SerialNumber());
        const auto dash = serial.find('-');
        if (dash == std::string::npos || dash == 0) continue;
        // The dash stays in the prefix: "S12-1" gives "S12-", which "S12-2" starts with but
        // "S123-1" does not.
        const std::string prefix = serial.substr(0, dash + 1);
        for (const auto& other : devices) {
            // A candidate's own serial number starts with its prefix too, so without this test it
            // would become its own member.
            if (other == candidate) continue;
            if (!strings::startsWith(other->getAttributeString(attributes::SerialNumber()), prefix, true)) continue;
            DRAVO_LOG(info) << "Found " << candidate->getAttributeString(attributes::Product()) << " match";
            candidate->addMemberDevice(*other);
        }
    }
}

void addUnreadDevices(xml::XmlObject& report, const core::UnreadDeviceList& unread,
                      const char* category = UNREAD_DEVICES)
{
    // With nothing unread the report gets no such object at all, rather than an empty one.
    if (unread.empty()) return;
    auto list = xml::createObject();
    list->attribute(xml::NAME) = "Unread devices";
    list->attribute(xml::CATEGORY) = category;
    for (const auto& device : unread) {
        // The status's own properties, under a category of its own: the report's status is
        // looked for by category, and this one is not the job's.
        auto entry = xml::convert::statusToXml(device.status);
        entry->attribute(xml::CATEGORY) = UNREAD_DEVICE;
        entry->attribute(xml::KEY) = device.path;
        list->objects.push_back(std::move(entry));
    }
    report.objects.push_back(std::move(list));
}

}  // namespace


DRAVOInterface::DRAVOInterface() : deviceManager(std::make_unique<core::DeviceManager>()) {}

DRAVOInterface::~DRAVOInterface()
{
    // The prototypes go first, so that any drives their device lists hold are released before the
    // device manager is destroyed.
    running.store(false);
    prototypes.clear();
    deviceManager.reset();
}

void DRAVOInterface::registerJob(const Job& job)
{
    std::lock_guard<std::mutex> lock(prototypesMutex);
    prototypes[job.getName()] = std::shared_ptr<Job>(job.clone());
}

void DRAVOInterface::submitJob(const xml::XmlObject& request, JobIdentity& identity)
{
    DRAVO_FUNCTION_TRACE();
    const auto prototype = prototypes.find(request.getAttribute(xml::NAME));
    if (prototype == prototypes.end()) {
        // The failure is stored as the report of identity 0, where getJobReport can find it; the
        // next request with an unknown name overwrites it.
        identity = 0;
        updateJobReport(0, *xml::convert::statusToXml(statuses::jobNotFound()));
        return;
    }
    auto copy = std::unique_ptr<xml::XmlObject>(static_cast<xml::XmlObject*>(request.clone().release()));
    // Read before the copy is moved into the job below.
    const bool rescan = xml::convert::toAttributeCollection(*copy)->getBoolean(Scan());

    std::shared_ptr<Job> job(prototype->second->clone());
    // The counter starts at 0 and is raised before use, so the first job gets 1 and 0 stays free
    // for requests that matched no prototype.
    job->identity = ++lastIdentity;
    identity = job->identity;
    job->request = std::move(copy);
    // Must be set before the job runs, because progress reports arrive during the run. The job
    // keeps a plain pointer, so this interface has to outlive it.
    job->reportContext = this;
    job->reportCallback = &DRAVOInterface::onJobReport;
    executeJob(job, rescan);
}

// Adds the drives one selector names. It reads the device list without locking, so the caller must
// hold devicesMutex.
void DRAVOInterface::select(const core::Attribute& selector, DeviceList& selection) const
{
    const std::string kind = selector.getName();
    const std::string value = selector.getString();
    // Checked ahead of the empty-value test because the boot drive selector needs no value.
    if (kind == SELECT_BOOT_DRIVE) {
        addBootDrives(selection);
        return;
    }
    // An empty value names no drive: as a serial number it would match every drive without one.
    if (value.empty()) return;
    auto bySerialNumber = [&] {
        // The loop does not stop at the first hit: drives that share the serial number are all
        // selected.
        for (const auto& device : deviceManager->devices) {
            if (strings::equals(device->getAttributeString(attributes::SerialNumber()), value, true)) {
                addOnce(selection, device);
            }
        }
    };
    if (kind == SELECT_SERIAL_NUMBER) {
        bySerialNumber();
        return;
    }
    auto device = deviceManager->GetDevice(selector);
    // A serial number that happens to contain "LSI" or "PHYSICALDRIVE" reaches us as a path.
    if (!device && kind == SELECT_PATH) {
        bySerialNumber();
        return;
    }
    addOnce(selection, device);
}

void DRAVOInterface::executeJob(const std::shared_ptr<Job>& job, bool rescan)
{
    DRAVO_FUNCTION_TRACE();
    // scan takes devicesMutex itself, so it has to be called before this method locks it.
    if (rescan) scan();

    DeviceList selection;
    bool selectorsGiven = false;
    if (job->request) {
        const auto lists = job->request->find(xml::LIST, xml::NAME, DEVICES, 2);
        // A request without a device list means all known drives. A list that is present but
        // matches nothing is a different case and leaves the selection empty.
        if (lists.empty()) {
            std::lock_guard<std::mutex> lock(devicesMutex);
            selection = deviceManager->devices;
        } else {
            selectorsGiven = true;
            for (const auto& element : lists) {
                auto* list = dynamic_cast<xml::XmlList*>(element.get());
                if (!list) continue;
                for (auto& item : list->items) {
                    auto selectors = xml::convert::toAttributeCollection(*item);
                    // An item must name its drive by exactly one attribute; an item with none or
                    // several is skipped, and the others still count.
                    if (selectors->size() != 1) continue;
                    std::lock_guard<std::mutex> lock(devicesMutex);
                    select(selectors->begin()->second, selection);
                }
            }
        }
    }

    auto output = xml::createObject();
    if (selection.empty() && job->requiresDevice()) {
        // Selectors that matched no drive refuse the job instead of falling back to all drives. A
        // job that needs no device never gets here and runs with an empty selection.
        if (selectorsGiven) {
            job->setStatus(statuses::invalidDriveIdentifier());
            job->state.store(Refused);
        }
    } else {
        job->devices = selection;
        if (canRunConcurrently(job)) job->run(*output);
    }

    // Rendered after the run, so that it carries the final state and status; the output is then
    // attached to it as a child object.
    auto report = job->toXmlObject();
    output->attribute(xml::CATEGORY) = OUTPUT;
    report->objects.push_back(std::move(output));
    // Every report says which drives the scan may have missed: a drive that a job names by its
    // position in the list may stand elsewhere, and one it names otherwise may be behind them.
    {
        std::lock_guard<std::mutex> lock(devicesMutex);
        addUnreadDevices(*report, deviceManager->unreadDevices);
        addUnreadDevices(*report, deviceManager->readAtTheirPort, DISKS_READ_AT_THEIR_PORT);
    }
    updateJobReport(job->identity, *report);
    job->devices.clear();
}

void DRAVOInterface::scan()
{
    DRAVO_FUNCTION_TRACE();
    // Held for the whole scan, so no selector is resolved against a half-built list.
    std::lock_guard<std::mutex> lock(devicesMutex);
    deviceManager->scan();
    for (const auto& device : deviceManager->devices) device->getCommandHistory().setLimit(0);
    // Linking compares serial numbers across the list, so it has to wait until the scan has filled
    // it.
    linkMultiComponentDevices(deviceManager->devices);
}

bool DRAVOInterface::canRunConcurrently(const std::shared_ptr<Job>&) const { return synchronous; }

// Takes no lock of its own: select calls it with devicesMutex already held, and locking again
// would deadlock.
void DRAVOInterface::addBootDrives(DeviceList& selection) const
{
    for (const auto& device : deviceManager->devices) {
        for (const auto& partition : device->getPartitions()) {
            if (partition.getBoolean(attributes::OS())) {
                addOnce(selection, device);
                return;
            }
        }
    }
}

void DRAVOInterface::updateJobReport(JobIdentity identity, const xml::XmlObject& report)
{
    {
        std::lock_guard<std::mutex> lock(reportsMutex);
        // A clone is stored, so the caller can go on changing or destroy its report.
        reports[identity] = std::shared_ptr<xml::XmlObject>(static_cast<xml::XmlObject*>(report.clone().release()));
    }
    std::lock_guard<std::mutex> lock(listenersMutex);
    // The report is already stored and reportsMutex released, so a listener may call getJobReport.
    // It must not submit a job or store a report on this thread, since that would lock
    // listenersMutex a second time.
    for (auto listener : listeners) listener(identity);
}

core::Status DRAVOInterface::getJobReport(JobIdentity identity, std::unique_ptr<xml::XmlObject>& report)
{
    std::lock_guard<std::mutex> lock(reportsMutex);
    const auto found = reports.find(identity);
    if (found == reports.end()) {
        // An unknown identity fills the report with the same status that is returned, so callers
        // that look at just one of the two still learn of it.
        report = xml::convert::statusToXml(invalidJobIdentifier());
        return invalidJobIdentifier();
    }
    report.reset(static_cast<xml::XmlObject*>(found->second->clone().release()));
    return core::statuses::success();
}

void DRAVOInterface::onJobReport(void* context, Job* job, std::unique_ptr<xml::XmlObject> report)
{
    // The context is the interface pointer that submitJob put into the job. The report passed in
    // is freed on return, because updateJobReport keeps its own clone.
    if (context && job && report) static_cast<DRAVOInterface*>(context)->updateJobReport(job->identity, *report);
}

// Goes one level deep and drops no duplicates: for the list A, B where B is also a member of A,
// the result is A, B, B.
DeviceList collectDevicesWithMembers(const DeviceList& devices)
{
    DeviceList all;
    for (const auto& device : devices) {
        all.push_back(device);
        for (const auto& member : device->getMemberDevices()) all.push_back(member);
    }
    return all;
}

}  // namespace dravo::interfaces::dravoi
