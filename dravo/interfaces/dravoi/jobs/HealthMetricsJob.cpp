#include "dravo/interfaces/dravoi/jobs/HealthMetricsJob.h"

#include <exception>

#include "dravo/core/FeatureStatuses.h"
#include "dravo/core/Logging.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/attributes/FeatureAttributes.h"
#include "dravo/core/device/CommandSet.h"
#include "dravo/core/device/Device.h"
#include "dravo/core/xml/XmlConverter.h"
#include "dravo/features/health_metrics/HealthMetrics.h"
#include "dravo/interfaces/dravoi/interface/JobRequest.h"

namespace dravo::interfaces::dravoi {

namespace xml = core::xml;
namespace health = features::health_metrics::attributes;
using core::Attribute;
using core::Status;

namespace {

constexpr char HEALTH_METRICS_JOB_NAME[] = "HealthMetrics";

std::vector<Attribute> everyDriveSet()
{
    return {health::Temperature(),
            health::PowerOnHours(),
            health::UnsafeShutdowns(),
            health::ProgramFailCount(),
            health::EraseFailCount(),
            health::AverageNandEraseCycles(),
            health::MinNandEraseCycles(),
            health::MaxNandEraseCycles(),
            health::EndToEndErrorDetectionCount(),
            health::CrcErrorCount(),
            health::ThermalThrottleCount(),
            health::ThermalThrottleStatus(),
            core::attributes::DeviceStatus(),
            health::EnduranceAnalyzer(),
            features::nvme_get_log::attributes::PercentageUsed()};
}

std::vector<Attribute> nvmeSet()
{
    return {health::AvailableSpare(),
            health::ErrorInfoLogEntries(),
            health::HighestLifetimeTemperature(),
            health::LowestLifetimeTemperature(),
            health::MediaErrors(),
            health::PowerCycles(),
            health::SpecifiedPCBMaxOperatingTemp(),
            health::SpecifiedPCBMinOperatingTemp(),
            health::AvailableSpareBelowThreshold(),
            health::TemperatureThresholdExceeded(),
            health::ReliabilityDegraded(),
            health::ReadOnlyMode(),
            health::MemoryBackupDeviceFailed()};
}

// What a drive whose health could not be read at all answers for each property.
void markUnknown(core::AttributeCollection& properties)
{
    for (auto& entry : properties) {
        entry.second = Attribute(Attribute(entry.second.getName(), entry.second.getDisplayName(),
                                           core::attribute_types::string()),
                                 "Unknown");
    }
}

}  // namespace

HealthMetricsJob::HealthMetricsJob() : Job(HEALTH_METRICS_JOB_NAME) {}

HealthMetricsJob::~HealthMetricsJob() = default;

std::unique_ptr<Job> HealthMetricsJob::clone() const { return cloneJob(*this); }

std::vector<Attribute> HealthMetricsJob::defaultSet(const core::Device& drive)
{
    auto set = everyDriveSet();
    if (drive.supportsCommandSet(core::commandset::NVME)) {
        auto more = nvmeSet();
        set.insert(set.end(), more.begin(), more.end());
    }
    return set;
}

std::unique_ptr<xml::XmlObject> HealthMetricsJob::describe() const
{
    return describeJob(HEALTH_METRICS_JOB_NAME, GET_PROPERTIES,
        {health::AvailableSpare(), health::AverageNandEraseCycles(), health::CrcErrorCount(),
          core::attributes::DeviceStatus(), health::EndToEndErrorDetectionCount(), health::EnduranceAnalyzer(),
          health::EraseFailCount(), health::ErrorInfoLogEntries(), health::HighestLifetimeTemperature(),
          health::LowestLifetimeTemperature(), health::MaxNandEraseCycles(), health::MediaErrors(),
          health::MinNandEraseCycles(), features::nvme_get_log::attributes::PercentageUsed(), health::PowerCycles(),
          health::PowerOnHours(), health::ProgramFailCount(), health::SpecifiedPCBMaxOperatingTemp(),
          health::SpecifiedPCBMinOperatingTemp(), health::Temperature(), health::ThermalThrottleCount(),
          health::ThermalThrottleStatus(), health::UnsafeShutdowns()});
}

Status HealthMetricsJob::getProperties(xml::XmlObject& output)
{
    Status result = core::statuses::success();
    for (const auto& drive : devices) {
        result = core::statuses::success();
        const std::string serial = drive->getAttributeString(core::attributes::SerialNumber());
        DRAVO_LOG(debug) << "Device SN = " << serial;
        auto requested = getRequestedProperties();
        if (requested->empty()) {
            for (const auto& descriptor : defaultSet(*drive)) requested->add(descriptor);
        }
        try {
            features::health_metrics::HealthMetrics feature(drive);
            feature.setHealthObject();
            result = feature.getHealthProperties(*requested);
        } catch (const std::exception& error) {
            DRAVO_LOG(error) << "Health of drive " << serial << " failed: " << error.what();
            markUnknown(*requested);
        } catch (const Status& error) {
            DRAVO_LOG(error) << "Health of drive " << serial << " failed: " << error.toString();
            markUnknown(*requested);
        }
        auto object = xml::convert::attributesToXml(*requested);
        if (devices.size() == 1) {
            for (auto& property : object->properties) output.properties.push_back(std::move(property));
        } else {
            std::string family = drive->getAttributeString(core::attributes::ProductFamily());
            if (family.empty()) family = "Orvik SSD";
            object->attribute(xml::KEY) = family + " " + serial;
            output.objects.push_back(std::move(object));
        }
    }
    if (devices.empty()) {
        result = features::statuses::noDeviceSelected();
        output.objects.push_back(xml::convert::statusToXml(result));
    }
    DRAVO_LOG(info) << result.toString();
    return result;
}

}  // namespace dravo::interfaces::dravoi
