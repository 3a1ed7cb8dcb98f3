#include "dravo/interfaces/dravoi/jobs/HostMemoryCache/HostMemoryCacheJob.h"

#include "dravo/core/FeatureStatuses.h"
#include "dravo/core/Logging.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/attributes/FeatureAttributes.h"
#include "dravo/core/device/Device.h"
#include "dravo/features/hmc/hmc.h"
#include "dravo/interfaces/dravoi/interface/JobRequest.h"
#include "dravo/interfaces/dravoi/jobs/PropertyAnswers.h"

namespace dravo::interfaces::dravoi {

namespace xml = core::xml;
namespace hmcattrs = features::hmc::attributes;
using core::Attribute;
using core::Status;

namespace {

constexpr char HOST_MEMORY_CACHE_JOB[] = "HostMemoryCache";

// The cache state of one drive: the state's text, or why it could not be read. The feature is
// asked for its own check first, which a fresh feature always passes.
Status readCacheState(const std::shared_ptr<core::Device>& drive)
{
    features::hmc::hmc feature(drive);
    Status state = feature.canRun();
    if (state == core::statuses::success()) state = feature.getHmcStatus();
    return state;
}

}  // namespace

HostMemoryCacheJob::HostMemoryCacheJob() : Job(HOST_MEMORY_CACHE_JOB) {}

HostMemoryCacheJob::~HostMemoryCacheJob() = default;

std::unique_ptr<Job> HostMemoryCacheJob::clone() const { return cloneJob(*this); }

std::unique_ptr<xml::XmlObject> HostMemoryCacheJob::describe() const
{
    return describeJob(HOST_MEMORY_CACHE_JOB, SET_PROPERTY, {hmcattrs::HMCEnabled()});
}

Status HostMemoryCacheJob::getProperties(xml::XmlObject& output)
{
    DRAVO_FUNCTION_TRACE();
    const auto requested = getRequestedProperties();
    // Nothing named means the state; the cache switch is never reported.
    if (requested->empty()) requested->add(hmcattrs::HMCStatus());
    const bool wanted = requested->contains(hmcattrs::HMCStatus());
    for (const auto& drive : devices) {
        core::AttributeCollection values;
        if (wanted) {
            Status state;
            try {
                state = readCacheState(drive);
            } catch (const Status& thrown) {
                state = thrown;
            }
            // The state's text and a failure's message alike are the value.
            values.add(messageProperty(hmcattrs::HMCStatus(), state));
        }
        appendProperties(output, values);
    }
    return core::statuses::success();
}

Status HostMemoryCacheJob::setProperty(const Attribute& attribute)
{
    DRAVO_FUNCTION_TRACE();
    Status result = core::statuses::success();
    if (devices.size() != 1) {
        result = features::statuses::noDeviceSelected();
    } else {
        result = features::statuses::invalidProperty();
        if (attribute == hmcattrs::HMCEnabled()) {
            const auto& drive = devices.front();
            DRAVO_LOG(debug) << "Device SN = " << drive->getAttributeString(core::attributes::SerialNumber());
            features::hmc::hmc feature(drive);
            installCallbacks(feature);
            result = feature.setHMCEnabled(switchedOn(attribute));
        }
    }
    DRAVO_LOG(info) << result.toString();
    return result;
}

}  // namespace dravo::interfaces::dravoi
