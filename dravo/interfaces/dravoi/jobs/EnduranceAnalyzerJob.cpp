#include "dravo/interfaces/dravoi/jobs/EnduranceAnalyzerJob.h"

#include <boost/format.hpp>

#include "dravo/core/FeatureStatuses.h"
#include "dravo/core/Logging.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/attributes/FeatureAttributes.h"
#include "dravo/core/device/Device.h"
#include "dravo/core/xml/XmlConverter.h"
#include "dravo/features/endurance_analyzer/EnduranceAnalyzer.h"
#include "dravo/interfaces/dravoi/interface/JobRequest.h"
#include "dravo/interfaces/dravoi/jobs/PropertyAnswers.h"

namespace dravo::interfaces::dravoi {

namespace xml = core::xml;
using core::Attribute;
using core::Status;
using features::endurance_analyzer::EnduranceAnalyzer;

namespace {

constexpr char ENDURANCE_ANALYZER_JOB[] = "EnduranceAnalyzer";
constexpr char LIFESPAN_UNIT[] = "years";

const Attribute& lifespanDescriptor()
{
    static const Attribute descriptor = features::health_metrics::attributes::EnduranceAnalyzer();
    return descriptor;
}

// The property of one drive, or nothing when nothing was named and the feature refuses the
// drive: a listing that names nothing should not show a refusal for every foreign drive.
void readLifespan(const std::shared_ptr<core::Device>& drive, bool named, Status& result,
                  core::AttributeCollection& values)
{
    EnduranceAnalyzer feature(drive);
    if (!named && feature.canRun() != core::statuses::success()) return;
    double years = 0;
    result = feature.getLifespan(years);
    if (result != core::statuses::success()) {
        values.add(messageProperty(lifespanDescriptor(), result));
        return;
    }
    Attribute value(lifespanDescriptor(), EnduranceAnalyzerJob::lifespanText(years));
    value.setDescription(LIFESPAN_UNIT);
    values.add(value);
}

}  // namespace

EnduranceAnalyzerJob::EnduranceAnalyzerJob() : Job(ENDURANCE_ANALYZER_JOB) {}

EnduranceAnalyzerJob::~EnduranceAnalyzerJob() = default;

std::unique_ptr<Job> EnduranceAnalyzerJob::clone() const { return cloneJob(*this); }

std::unique_ptr<xml::XmlObject> EnduranceAnalyzerJob::describe() const
{
    return describeJob(ENDURANCE_ANALYZER_JOB, SET_PROPERTY, {lifespanDescriptor()});
}

std::string EnduranceAnalyzerJob::lifespanText(double years) { return (boost::format("%.2f") % years).str(); }

Status EnduranceAnalyzerJob::getProperties(xml::XmlObject& output)
{
    DRAVO_FUNCTION_TRACE();
    Status result = core::statuses::success();
    const auto requested = getRequestedProperties();
    const bool named = !requested->empty();
    const bool wanted = !named || requested->contains(lifespanDescriptor());
    for (const auto& drive : devices) {
        core::AttributeCollection values;
        if (wanted) {
            try {
                readLifespan(drive, named, result, values);
            } catch (const Status& thrown) {
                result = thrown;
                values.add(messageProperty(lifespanDescriptor(), result));
            }
        }
        appendProperties(output, values);
    }
    setStatus(result);
    return result;
}

Status EnduranceAnalyzerJob::runMethod(xml::XmlObject& output)
{
    DRAVO_FUNCTION_TRACE();
    Status status = core::statuses::success();
    if (devices.size() != 1) {
        status = features::statuses::noDeviceSelected();
    } else {
        const auto& drive = devices.front();
        const std::string serial = drive->getAttributeString(core::attributes::SerialNumber());
        try {
            EnduranceAnalyzer feature(drive);
            DRAVO_LOG(info) << "EnduranceAnalyzer reset desired.";
            status = feature.reset();
        } catch (const Status& thrown) {
            status = thrown;
        }
        auto outcome = xml::convert::statusToXml(status);
        outcome->attribute(xml::NAME) = ENDURANCE_ANALYZER_JOB;
        outcome->attribute(xml::KEY) = serial;
        output.objects.push_back(std::move(outcome));
    }
    DRAVO_LOG(info) << status.toString();
    return status;
}

}  // namespace dravo::interfaces::dravoi
