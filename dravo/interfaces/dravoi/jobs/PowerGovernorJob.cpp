/*
 * Reads the power governor's mode and power figures from the selected drives, and sets the mode on
 * one drive and its member devices. A static table pairs each property with a function that reads
 * it; getProperties picks the rows for a drive, runs them on one PowerGovernor object and adds the
 * values or failure messages to the output. setProperty accepts the mode alone. Both leave their
 * final status in the job as well as returning it.
 */
#include "dravo/interfaces/dravoi/jobs/PowerGovernorJob.h"

#include <functional>
#include <vector>

#include "dravo/core/FeatureStatuses.h"
#include "dravo/core/Logging.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/attributes/FeatureAttributes.h"
#include "dravo/core/device/CommandSet.h"
#include "dravo/core/device/Device.h"
#include "dravo/features/power_governor/PowerGovernor.h"
#include "dravo/interfaces/dravoi/interface/JobRequest.h"
#include "dravo/interfaces/dravoi/jobs/PropertyAnswers.h"

namespace dravo::interfaces::dravoi {

namespace xml = core::xml;
namespace pgattrs = features::power_governor::attributes;
using core::Attribute;
using core::Status;
using features::power_governor::PowerGovernor;

namespace {

constexpr char POWER_GOVERNOR_JOB[] = "PowerGovernor";
constexpr char MILLIWATTS[] = "milliwatts";

// One property and its read: the read fills the value and its description on success.
struct GovernorProperty {
    // Serves both to match the caller's requested names and as the base from which the answer is
    // built.
    Attribute descriptor;
    std::function<Status(PowerGovernor&, Attribute&)> read;
};

// Adapts a 16-bit power getter to the table's read signature. The member pointer is captured by
// value, so the returned function outlives this call. The outcome is taken from the status
// argument, and the getter's own return value is not used.
std::function<Status(PowerGovernor&, Attribute&)> powerReading(Status (PowerGovernor::*getter)(Status&, std::uint16_t&))
{
    return [getter](PowerGovernor& feature, Attribute& value) {
        Status status;
        std::uint16_t milliwatts = 0;
        (feature.*getter)(status, milliwatts);
        value = Attribute(value, milliwatts);
        value.setDescription(MILLIWATTS);
        return status;
    };
}

const std::vector<GovernorProperty>& governorProperties()
{
    // Rows are read and answered in this order, whatever order the request used. The table is
    // static, so pointers to its rows stay valid.
    static const std::vector<GovernorProperty> table = {
        {pgattrs::PowerGovernorMode(),
         [](PowerGovernor& feature, Attribute& value) {
             Status status;
             std::uint32_t mode = 0;
             feature.getMode(status, mode);
             value = Attribute(value, mode);
             value.setDescription(feature.parseMode(mode));
             return status;
         }},
        {pgattrs::PowerGovernorBurstPower(), powerReading(&PowerGovernor::getBurstPower)},
        {pgattrs::PowerGovernorAveragePower(), powerReading(&PowerGovernor::getAveragePower)},
    };
    return table;
}

// Nothing named: the mode, and the power figures where the drive has them, on ATA.
bool inGovernorDefaultSet(const Attribute& descriptor, const core::Device& drive)
{
    // The mode qualifies on any drive because it is tested first; the other rows need ATA support.
    return descriptor == pgattrs::PowerGovernorMode() || drive.supportsCommandSet(core::commandset::ATA);
}

}  // namespace

PowerGovernorJob::PowerGovernorJob() : Job(POWER_GOVERNOR_JOB) {}

PowerGovernorJob::~PowerGovernorJob() = default;

std::unique_ptr<Job> PowerGovernorJob::clone() const { return cloneJob(*this); }

std::unique_ptr<xml::XmlObject> PowerGovernorJob::describe() const
{
    return describeJob(POWER_GOVERNOR_JOB, SET_PROPERTY, {pgattrs::PowerGovernorMode()});
}

Status PowerGovernorJob::getProperties(xml::XmlObject& output)
{
    Status result = core::statuses::success();
    const auto requested = getRequestedProperties();
    for (const auto& drive : devices) {
        std::vector<const GovernorProperty*> wanted;
        for (const auto& property : governorProperties()) {
            // With names given, only the matching rows are taken, and a name that matches no row
            // gets no answer.
            if (requested->empty() ? inGovernorDefaultSet(property.descriptor, *drive)
                                   : requested->contains(property.descriptor)) {
                wanted.push_back(&property);
            }
        }
        core::AttributeCollection values;
        // Covers the construction of the feature as well as the reads. A read that merely returns
        // a failure does not leave the loop: its message is stored and the next property is read.
        try {
            PowerGovernor feature(drive);
            for (const GovernorProperty* property : wanted) {
                Attribute value = property->descriptor;
                result = property->read(feature, value);
                values.add(result == core::statuses::success() ? value
                                                               : messageProperty(property->descriptor, result));
            }
        } catch (const Status& thrown) {
            // The drive's properties not yet read answer the failure; the next drive is read.
            result = thrown;
            // If the mode was read and the burst power read throws, the mode keeps its value while
            // burst and average power both get the failure message.
            for (const GovernorProperty* property : wanted) {
                if (!values.contains(property->descriptor)) values.add(messageProperty(property->descriptor, result));
            }
        }
        appendProperties(output, values);
    }
    // This is the outcome of the last read or exception, or success when nothing was read.
    setStatus(result);
    return result;
}

Status PowerGovernorJob::setProperty(const Attribute& attribute)
{
    DRAVO_FUNCTION_TRACE();
    Status status = core::statuses::success();
    // Unlike getProperties, a change needs exactly one selected drive; none or several are
    // refused.
    if (devices.size() != 1) {
        status = features::statuses::noDeviceSelected();
    } else {
        // A drive of several components takes the mode on each of them, the drive first.
        core::Device::DeviceList drives = {devices.front()};
        const auto& members = devices.front()->getMemberDevices();
        drives.insert(drives.end(), members.begin(), members.end());
        for (const auto& drive : drives) {
            DRAVO_LOG(debug) << "Device SN = " << drive->getAttributeString(core::attributes::SerialNumber());
            // Stands as the answer for any attribute but the mode, so the power figures cannot be
            // set here. For the mode, setMode or the catch replaces it.
            status = features::statuses::invalidProperty();
            if (attribute == pgattrs::PowerGovernorMode()) {
                DRAVO_LOG(info) << "PowerGovernorMode Property given.";
                try {
                    PowerGovernor feature(drive);
                    feature.setMode(status, attribute.getUInt32());
                } catch (const Status& thrown) {
                    status = thrown;
                }
            }
            // Stops at the first failure without undoing earlier changes. If the second of three
            // devices fails, the first has already been given the new mode and the third is not
            // addressed.
            if (status != core::statuses::success()) break;
        }
    }
    DRAVO_LOG(info) << status.toString();
    setStatus(status);
    return status;
}

}  // namespace dravo::interfaces::dravoi
