/*
 * Answers requests about command latency tracking on the selected drives. The three request
 * handlers build a LatencyTracking feature for a drive inside guarded, so a status thrown while
 * building or using it becomes that drive's result. Reading the state and fetching statistics go
 * through devices in order and end with the status of the last drive asked, while switching needs
 * exactly one selected drive. The final status is both stored with setStatus and returned.
 */
#include "dravo/interfaces/dravoi/jobs/LatencyTrackingJob.h"

#include <cstdint>
#include <string>

#include "dravo/core/FeatureStatuses.h"
#include "dravo/core/Logging.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/attributes/FeatureAttributes.h"
#include "dravo/core/device/Device.h"
#include "dravo/core/xml/XmlConverter.h"
#include "dravo/features/latency_tracking/LatencyTracking.h"
#include "dravo/interfaces/dravoi/interface/JobRequest.h"
#include "dravo/interfaces/dravoi/jobs/PropertyAnswers.h"

namespace dravo::interfaces::dravoi {

namespace xml = core::xml;
namespace latency = features::latency_tracking;
using core::Attribute;
using core::Status;

// Named, not anonymous: the library builds as unity sources, where the other jobs' helpers meet
// these.
namespace latency_job {

constexpr char LATENCY_TRACKING_JOB[] = "LatencyTracking";

// Descriptor by which runMethod looks up the one-byte number it hands to the latency parsers.
Attribute statisticsType() { return Attribute("Type", "Type", core::attribute_types::uint8()); }

// Runs one drive's feature call; a status the feature throws is that drive's outcome, so the
// other drives are still asked.
template <class Operation>
Status guarded(const std::string& serial, Operation&& operation)
{
    // Only a Status is caught; an exception of another type leaves the job and ends the loop over
    // the drives.
    try {
        return operation();
    } catch (const Status& thrown) {
        DRAVO_LOG(error) << "Latency tracking on drive " << serial << " failed: " << thrown.toString();
        return thrown;
    }
}

}  // namespace latency_job

LatencyTrackingJob::LatencyTrackingJob() : Job(latency_job::LATENCY_TRACKING_JOB) {}

LatencyTrackingJob::~LatencyTrackingJob() = default;

std::unique_ptr<Job> LatencyTrackingJob::clone() const { return cloneJob(*this); }

std::unique_ptr<xml::XmlObject> LatencyTrackingJob::describe() const
{
    return describeJob(latency_job::LATENCY_TRACKING_JOB, SET_PROPERTY,
                       {latency::attributes::LatencyTrackingEnabled()});
}

Status LatencyTrackingJob::getProperties(xml::XmlObject& output)
{
    DRAVO_FUNCTION_TRACE();
    Status result = core::statuses::success();
    const Attribute descriptor = latency::attributes::LatencyTrackingEnabled();
    const auto requested = getRequestedProperties();
    // An empty request means every property, so it counts as asking for this one.
    const bool wanted = requested->empty() || requested->contains(descriptor);
    for (const auto& drive : devices) {
        core::AttributeCollection values;
        if (wanted) {
            bool enabled = false;
            const std::string serial = drive->getAttributeString(core::attributes::SerialNumber());
            // The feature is built inside the lambda so that a status thrown by its constructor is
            // caught as well.
            result = latency_job::guarded(serial, [&] {
                latency::LatencyTracking feature(drive);
                return feature.isEnabled(enabled);
            });
            // A failed read still fills the property, with a message made from the status in place
            // of the flag.
            values.add(result == core::statuses::success() ? Attribute(descriptor, enabled)
                                                           : messageProperty(descriptor, result));
        }
        appendProperties(output, values);
    }
    setStatus(result);
    return result;
}

Status LatencyTrackingJob::setProperty(const Attribute& attribute)
{
    DRAVO_FUNCTION_TRACE();
    Status result = core::statuses::success();
    if (devices.size() != 1) {
        result = features::statuses::noDeviceSelected();
    } else {
        const auto& drive = devices.front();
        const std::string serial = drive->getAttributeString(core::attributes::SerialNumber());
        DRAVO_LOG(debug) << "Device SN = " << serial;
        // The feature is built before the property is checked, so a status thrown by its
        // constructor is reported ahead of invalidProperty.
        result = latency_job::guarded(serial, [&] {
            latency::LatencyTracking feature(drive);
            if (!(attribute == latency::attributes::LatencyTrackingEnabled())) {
                return features::statuses::invalidProperty();
            }
            DRAVO_LOG(info) << "LatencyTrackingEnabled Property given.";
            return switchedOn(attribute) ? feature.enable() : feature.disable();
        });
    }
    DRAVO_LOG(info) << result.toString();
    setStatus(result);
    return result;
}

Status LatencyTrackingJob::runMethod(xml::XmlObject& output)
{
    DRAVO_FUNCTION_TRACE();
    // Stands only when the request does not choose between reads and writes; the loop overwrites
    // it for each drive.
    Status result = core::statuses::invalidArguments();
    DRAVO_LOG(info) << "Number of devices = " << devices.size();
    const core::AttributeCollection options = getRequestAttributes();
    const auto requested = getRequestedProperties();
    const Attribute type = requested->get(latency_job::statisticsType());
    // The size is checked first because an empty value has no byte to read; 0 is passed on in that
    // case.
    const std::uint8_t statistics = type.getSize() >= 1 ? type.getValue().data()[0] : 0;
    DRAVO_LOG(debug) << "Type: " << static_cast<unsigned>(statistics);

    const auto choice = options.find(latency::attributes::LatencyStatisticsForReadCommands());
    // The option must be present for write statistics too: on selects reads, off selects writes.
    // Without it the request ends before a drive is touched and the output gets no object.
    if (choice == options.end()) {
        setStatus(result);
        return result;
    }
    const bool reads = switchedOn(choice->second);
    for (const auto& drive : devices) {
        const std::string serial = drive->getAttributeString(core::attributes::SerialNumber());
        DRAVO_LOG(debug) << "Device SN = " << serial;
        std::unique_ptr<xml::XmlObject> object;
        result = latency_job::guarded(serial, [&] {
            latency::LatencyTracking feature(drive);
            installCallbacks(feature);
            return reads ? feature.parseReadLatency(object, statistics)
                         : feature.parseWriteLatency(object, statistics);
        });
        // Whatever a failed call left in object is dropped for a status object. A call that
        // succeeds without making an object gets one too, so the key below always has an object to
        // go on.
        if (result != core::statuses::success() || !object) object = xml::convert::statusToXml(result);
        object->attribute(xml::KEY) = serial;
        output.objects.push_back(std::move(object));
    }
    if (devices.empty()) result = features::statuses::noDeviceSelected();
    setStatus(result);
    return result;
}

}  // namespace dravo::interfaces::dravoi
