/*
 * Reads and changes NVMe features on the selected drives and turns the outcomes into XML for the
 * caller. runMethod picks the direction and hands one drive at a time to getFeatureRunner or
 * setFeatureRunner, which make a feature object by identifier, add the request's attributes to it
 * and send the command. getProperties and setProperty work by field name instead and take the
 * identifier from a static table that the jobs share. The sends run inside guarded(), which turns
 * a thrown Status or standard exception into a returned status.
 */
#include "dravo/interfaces/dravoi/jobs/NVMeFeaturesJob.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <system_error>

#include "dravo/core/FeatureStatuses.h"
#include "dravo/core/Files.h"
#include "dravo/core/Logging.h"
#include "dravo/core/Payload.h"
#include "dravo/core/Strings.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/attributes/FeatureAttributes.h"
#include "dravo/core/device/Device.h"
#include "dravo/core/xml/XmlConverter.h"
#include "dravo/features/nvme_features/NVMeFeature.h"
#include "dravo/interfaces/dravoi/interface/JobRequest.h"

namespace dravo::interfaces::dravoi {

namespace xml = core::xml;
namespace nf = features::nvme_features;
namespace fattrs = features::nvme_features::attributes;
using core::Attribute;
using core::Status;

namespace nvme_features_job {

constexpr char NVME_FEATURES_JOB_NAME[] = "NVMeFeatures";

bool succeeded(const Status& status) { return status == core::statuses::success(); }

// What one drive's feature throws stays that feature's failure, so the walk over the other
// features and drives goes on.
Status guarded(const std::string& serial, const std::function<Status()>& operation)
{
    // A thrown Status reaches the caller with its own code and message. Other standard exceptions
    // carry no Status, so they become outOfBounds and their text goes only to the log. Anything
    // thrown that is neither of the two passes through.
    try {
        return operation();
    } catch (const Status& error) {
        DRAVO_LOG(error) << "NVMe feature on " << serial << " failed: " << error.toString();
        return error;
    } catch (const std::exception& error) {
        DRAVO_LOG(error) << "NVMe feature on " << serial << " failed: " << error.what();
        return core::statuses::outOfBounds();
    }
}

// The job name and the serial number go on the object so that a caller who addressed several
// drives can tell which answer belongs to which drive.
void appendStatusObject(xml::XmlObject& output, const Status& status, const std::string& serial)
{
    auto object = xml::convert::statusToXml(status);
    object->attribute(xml::NAME) = NVME_FEATURES_JOB_NAME;
    object->attribute(xml::KEY) = serial;
    output.objects.push_back(std::move(object));
}

// The data of a Set Features from a file. Only a regular file is read, and only when one
// request can carry all of it: a device or a pipe could block the run or never end, and a
// larger file would be cut to what the request announces.
Status readInputFile(const std::string& path, core::Payload& data)
{
    // The byte limit is handed to the read itself, and an empty file is refused like a failed
    // read. The payload is assigned only after this check, so a refused file leaves the caller's
    // data as it was.
    core::files::FileContents contents = core::files::readFile(path, nf::MAX_SET_FEATURES_BYTES);
    if (contents.outcome != core::files::ReadOutcome::Read || contents.data.size() == 0) {
        DRAVO_LOG(error) << "Input file \"" << path << "\" is not a readable regular file of 1 to "
                         << nf::MAX_SET_FEATURES_BYTES << " bytes.";
        return features::statuses::failedReadingFile();
    }
    data = contents.data;
    return core::statuses::success();
}

// Keeps the property's name and display name but makes it a string, because the value is now the
// failure's message and the descriptor asked for may be of another type.
Attribute failureOf(const Attribute& property, const Status& failure)
{
    return Attribute(Attribute(property.getName(), property.getDisplayName(), core::attribute_types::string()),
                     failure.message);
}

// One table for every job: a listing makes a job per feature row and again for each clone.
const NVMeFeaturesJob::PropertyTable& sharedPropertyTable()
{
    // Built on the first call and kept until the program ends, so a job can hold a plain reference
    // to it. Fields of one feature share an identifier: AggregationThreshold and AggregationTime
    // both map to 0x08, so asking for both makes two feature objects and two reads. A new row also
    // joins the listing that getProperties gives when no name is requested.
    static const NVMeFeaturesJob::PropertyTable table = {
        {fattrs::AggregationThreshold(), 0x08},
        {fattrs::AggregationTime(), 0x08},
        {fattrs::ArbitrationBurst(), 0x01},
        {fattrs::CoalescingDisable(), 0x09},
        {fattrs::DynamicMMIOEnabled(), 0xCB},
        {fattrs::FirmwareActivationNoticesConfiguration(), 0x0B},
        {fattrs::HighPriorityWeightArbitration(), 0x01},
        {fattrs::InterruptVector(), 0x09},
        {fattrs::IOCompletionQueuesRequested(), 0x07},
        {fattrs::IOSubmissionQueuesRequested(), 0x07},
        {fattrs::LowPriorityWeightArbitration(), 0x01},
        {fattrs::MediumPriorityWeightArbitration(), 0x01},
        {fattrs::NamespaceAttributeNoticesConfiguration(), 0x0B},
        {fattrs::NativeMaxLBA(), 0xC2},
        {fattrs::NVMePowerState(), 0x02},
        {fattrs::SMARTHealthCriticalWarningsConfiguration(), 0x0B},
        {fattrs::TelemetryLogNoticesConfiguration(), 0x0B},
        {fattrs::TempThreshold(), 0x04},
        {fattrs::DisableThermalThrottle(), 0xD9},
        {fattrs::TimeLimitedErrorRecovery(), 0x05},
        {fattrs::Timestamp(), 0x0E},
        {fattrs::VolatileWriteCacheEnabled(), 0x06},
        {fattrs::WriteAtomicityDisableNormal(), 0x0A},
        {fattrs::SMBusAddress(), 0xC8},
        {fattrs::ResetCRCError(), 0xD5},
        {fattrs::Mode(), 0xC2},
        {fattrs::ClearHistory(), 0xC1},
        {fattrs::ClearCounter(), 0xC3},
        {Attribute("NumberOfErrorInjections", "Number of Error Injections", core::attribute_types::uint32()), 0xC0},
        {Attribute("Enable", "Enable", core::attribute_types::boolean()), 0xC4},
        {fattrs::PLPCheckInterval(), 0xC6},
        {fattrs::DSSDPowerState(), 0xC7},
    };
    return table;
}

}  // namespace nvme_features_job

namespace impl = nvme_features_job;

// The member is a reference bound to the static table, so making a job copies no rows. It also
// means the class has no implicit copy assignment.
NVMeFeaturesJob::NVMeFeaturesJob() : Job(impl::NVME_FEATURES_JOB_NAME), propertyTable(impl::sharedPropertyTable()) {}

NVMeFeaturesJob::~NVMeFeaturesJob() = default;

Attribute NVMeFeaturesJob::SetGetType()
{
    return Attribute("SetGetType", "SetGetType", core::attribute_types::string());
}

const std::vector<int>& NVMeFeaturesJob::defaultFeatureIds()
{
    // 0xE2 is read here but has no row in the property table, so it is reached by identifier and
    // not by field name. For 0x0E the reverse holds: it has a row but is not read by default.
    static const std::vector<int> ids = {0x01, 0x0B, 0xCB, 0x05, 0x08, 0x09, 0xE2, 0xC2,
                                         0x07, 0x02, 0xC8, 0x04, 0xD9, 0x06, 0x0A};
    return ids;
}

std::unique_ptr<Job> NVMeFeaturesJob::clone() const { return cloneJob(*this); }

std::unique_ptr<xml::XmlObject> NVMeFeaturesJob::describe() const
{
    return describeJob(impl::NVME_FEATURES_JOB_NAME, METHOD, {fattrs::FeatureId()});
}

// Several names can lead to the same identifier, so the result stands for the whole feature and
// the caller still has to pick the named field out of it.
std::unique_ptr<nf::NVMeFeature> NVMeFeaturesJob::createFeatureByName(const Attribute& property,
                                                                      const std::shared_ptr<core::Device>& drive) const
{
    const auto row = propertyTable.find(property);
    if (row == propertyTable.end()) return nullptr;
    return createFeature(row->second, drive);
}

// Runs the drives in order and returns the status of the last one. Outcomes of earlier drives are
// found in the objects that the runners add to the output.
Status NVMeFeaturesJob::runMethod(xml::XmlObject& output)
{
    DRAVO_FUNCTION_TRACE();
    Status result = core::statuses::success();
    const core::AttributeCollection requestAttributes = getRequestAttributes();
    std::string featureId;
    // Without an identifier the text stays empty, which getFeatureRunner takes as a request for
    // the default list. An identifier of 0x0B travels on as the text "11".
    if (requestAttributes.contains(fattrs::FeatureId())) {
        featureId = core::strings::toString(requestAttributes.getUInt8(fattrs::FeatureId()));
    }
    const std::string direction = requestAttributes.getString(SetGetType());
    DRAVO_LOG(info) << "Feature Id = " << featureId;
    DRAVO_LOG(info) << "Number of devices = " << devices.size();

    for (const auto& drive : devices) {
        result = core::statuses::success();
        if (core::strings::equals(direction, "set", true)) {
            result = setFeatureRunner(output, featureId, drive, requestAttributes);
        } else if (core::strings::equals(direction, "get", true)) {
            result = getFeatureRunner(output, featureId, drive, requestAttributes);
        } else {
            // With neither direction nothing is sent to the drive and no object is added for it;
            // only the status tells the caller.
            result = core::statuses::invalidArguments();
        }
    }
    // The loop has not run in this case, so without this line an empty selection would be reported
    // as success.
    if (devices.empty()) result = features::statuses::noDeviceSelected();
    DRAVO_LOG(info) << result.toString();
    return result;
}

// Adds one object per identifier, whether the read worked or not, and goes on after a failure. The
// returned status is that of the last identifier; with the default list a drive yields 15 objects.
Status NVMeFeaturesJob::getFeatureRunner(xml::XmlObject& output, const std::string& featureId,
                                         const std::shared_ptr<core::Device>& drive,
                                         const core::AttributeCollection& requestAttributes)
{
    DRAVO_FUNCTION_TRACE();
    Status result = core::statuses::success();
    const std::string serial = drive->getAttributeString(core::attributes::SerialNumber());
    DRAVO_LOG(debug) << "Device SN = " << serial;
    const std::vector<int> ids =
        featureId.empty() ? defaultFeatureIds() : std::vector<int>{core::strings::toInt<std::uint16_t>(featureId)};

    for (const int id : ids) {
        // Declared inside the loop so that each identifier starts from null. A leftover object
        // could otherwise pass for the answer to the next read.
        std::unique_ptr<xml::XmlObject> object;
        result = impl::guarded(serial, [&] {
            auto feature = createFeature(id, drive);
            // The attributes must be in the feature before the send, since they carry what the
            // request says beyond the identifier.
            feature->attributes.add(requestAttributes);
            installCallbacks(*feature);
            Status outcome = feature->sendGetFeature();
            if (impl::succeeded(outcome)) outcome = feature->toXmlObject(object);
            return outcome;
        });
        // A failed send, a failed conversion and a conversion that left no object all end here, so
        // the lines below can use the pointer without a further check.
        if (!impl::succeeded(result) || !object) object = xml::convert::statusToXml(result);
        object->attribute(xml::NAME) = impl::NVME_FEATURES_JOB_NAME;
        object->attribute(xml::KEY) = serial;
        output.objects.push_back(std::move(object));
    }
    return result;
}

Status NVMeFeaturesJob::setFeatureRunner(xml::XmlObject& output, const std::string& featureId,
                                         const std::shared_ptr<core::Device>& drive,
                                         const core::AttributeCollection& requestAttributes)
{
    DRAVO_FUNCTION_TRACE();
    const std::string serial = drive->getAttributeString(core::attributes::SerialNumber());
    DRAVO_LOG(debug) << "Device SN = " << serial;
    // Each drive starts clean: an earlier drive's failure must neither keep this one from being
    // sent nor be reported as its outcome.
    setStatus(core::statuses::success());
    auto feature = createFeature(core::strings::toInt<std::uint16_t>(featureId), drive);
    DRAVO_LOG(info) << "Status after determining get features: " << getStatus().toString();

    // The order matters: attributes, file data and callbacks are all in place before the send. An
    // unreadable input file returns early, so the drive gets no Set Features at all.
    const Status outcome = impl::guarded(serial, [&] {
        feature->attributes.add(requestAttributes);
        if (requestAttributes.contains(fattrs::InputFile())) {
            core::Payload data;
            const Status read = impl::readInputFile(requestAttributes.getString(fattrs::InputFile()), data);
            if (!impl::succeeded(read)) return read;
            feature->setDataBuffer(data);
        }
        installCallbacks(*feature);
        return feature->sendSetFeature();
    });
    // The job keeps the outcome as its own status, and the same outcome goes into the output
    // object and back to runMethod.
    setStatus(outcome);
    impl::appendStatusObject(output, outcome, serial);
    return outcome;
}

// Makes a fresh feature object and a separate read for each property of each drive. A failed read
// becomes a text property under the asked name, and the returned status is the outcome of the last
// property tried.
Status NVMeFeaturesJob::getProperties(xml::XmlObject& output)
{
    DRAVO_FUNCTION_TRACE();
    Status result = core::statuses::success();
    const auto requested = getRequestedProperties();
    const bool named = !requested->empty();
    const core::AttributeCollection requestAttributes = getRequestAttributes();

    for (const auto& drive : devices) {
        const std::string serial = drive->getAttributeString(core::attributes::SerialNumber());
        // Without names each drive gets its own set: what one drive was given never carries
        // over to the next.
        std::vector<Attribute> wanted;
        if (named) {
            for (const auto& entry : *requested) wanted.push_back(entry.second);
        } else if (drive->getAttributeBoolean(core::attributes::QuarnellNVMe())) {
            for (const auto& row : propertyTable) wanted.push_back(row.first);
        }

        std::vector<Attribute> recorded;
        for (const auto& property : wanted) {
            auto feature = createFeatureByName(property, drive);
            // A name with no row in the table is passed over: it adds no property and leaves the
            // result as it was.
            if (!feature) continue;
            feature->attributes.add(requestAttributes);
            // Starts as true so that an exception from any call in the lambda counts as a failed
            // read. It is cleared only after the feature's values have been fetched.
            bool readFailed = true;
            result = impl::guarded(serial, [&] {
                Status outcome = feature->sendGetFeature();
                if (!impl::succeeded(outcome)) return outcome;
                core::AttributeCollection values;
                outcome = feature->getProperties(values);
                // One feature can answer for several fields, so only the one asked for is taken.
                // With identifier 0x08 the read for AggregationTime leaves AggregationThreshold to
                // its own turn.
                const auto found = values.find(property.getName());
                if (found != values.end()) recorded.push_back(found->second);
                readFailed = false;
                return outcome;
            });
            // A drive without the feature stays silent only when nothing was asked of it by name.
            if (readFailed && (named || result != features::statuses::featureNotSupportedByDrive())) {
                // A request naming Timestamp on a drive without that feature gets a Timestamp
                // property holding the failure text. In an unnamed listing the same drive gets no
                // such entry, while other failures still show.
                recorded.push_back(impl::failureOf(property, result));
            }
        }
        for (const auto& attribute : recorded) output.properties.push_back(xml::convert::attributeToXml(attribute));
    }
    return result;
}

// Changes the first selected drive only, even when more are selected. An empty selection and an
// unknown name are refused before a feature object is made.
Status NVMeFeaturesJob::setProperty(const Attribute& attribute)
{
    DRAVO_FUNCTION_TRACE();
    if (devices.empty()) return features::statuses::noDeviceSelected();
    const auto& drive = devices.front();
    const auto row = propertyTable.find(attribute);
    if (row == propertyTable.end()) return features::statuses::invalidProperty();
    const std::string serial = drive->getAttributeString(core::attributes::SerialNumber());
    // The feature is created inside the guard, so an exception from its creation comes back as a
    // status too.
    return impl::guarded(serial, [&] {
        auto feature = createFeature(row->second, drive);
        feature->attributes.add(getRequestAttributes());
        return feature->setProperty(attribute);
    });
}

}  // namespace dravo::interfaces::dravoi
