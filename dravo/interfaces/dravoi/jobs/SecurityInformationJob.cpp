#include "dravo/interfaces/dravoi/jobs/SecurityInformationJob.h"

#include <functional>
#include <string>
#include <vector>

#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/attributes/FeatureAttributes.h"
#include "dravo/core/device/CommandSet.h"
#include "dravo/core/device/Device.h"
#include "dravo/core/xml/XmlConverter.h"
#include "dravo/features/security_state/SecurityInformation.h"
#include "dravo/interfaces/dravoi/interface/JobRequest.h"

namespace dravo::interfaces::dravoi {

namespace xml = core::xml;
using core::Attribute;
using core::Status;
using features::security_information::SecurityInformation;

namespace {

constexpr char SECURITY_INFORMATION_JOB_NAME[] = "SecurityInformation";

// One property and the operation that reads it; the table's order is the order of the walk.
struct SecurityProperty {
    Attribute descriptor;
    std::function<Status(SecurityInformation&, Attribute&)> read;
};

std::function<Status(SecurityInformation&, Attribute&)> flag(Status (SecurityInformation::*getter)(bool&))
{
    return [getter](SecurityInformation& feature, Attribute& value) {
        bool flag = false;
        const Status outcome = (feature.*getter)(flag);
        value = Attribute(value, flag);
        return outcome;
    };
}

const std::vector<SecurityProperty>& properties()
{
    static const std::vector<SecurityProperty> table = {
        {features::security_information::attributes::EDriveSupported(), flag(&SecurityInformation::getEdriveState)},
        {features::security_information::attributes::TCGSecurityState(),
         [](SecurityInformation& feature, Attribute& value) {
             std::string state;
             const Status outcome = feature.getTCGSecurityState(state);
             value.setString(state);
             return outcome;
         }},
        {core::attributes::SecurityEnabled(), flag(&SecurityInformation::getSecurityEnabled)},
        {core::attributes::SecurityFrozen(), flag(&SecurityInformation::getSecurityFrozen)},
        {core::attributes::SecurityLocked(), flag(&SecurityInformation::getSecurityLocked)},
        {core::attributes::SecuritySupported(), flag(&SecurityInformation::getSecuritySupported)},
    };
    return table;
}

// What a drive answers when the request names nothing: only the TCG state unless it speaks ATA,
// and nothing at all when the feature may not run on it.
core::AttributeCollection defaultSet(SecurityInformation& feature, const core::Device& drive)
{
    core::AttributeCollection set;
    if (feature.canRun() != core::statuses::success()) return set;
    for (const auto& property : properties()) {
        if (property.descriptor.getName() == "TCGSecurityState" ||
            drive.supportsCommandSet(core::commandset::ATA)) {
            set.add(property.descriptor);
        }
    }
    return set;
}

}  // namespace

SecurityInformationJob::SecurityInformationJob() : Job(SECURITY_INFORMATION_JOB_NAME) {}

SecurityInformationJob::~SecurityInformationJob() = default;

std::unique_ptr<Job> SecurityInformationJob::clone() const { return cloneJob(*this); }

std::unique_ptr<xml::XmlObject> SecurityInformationJob::describe() const
{
    std::vector<Attribute> descriptors;
    for (const auto& property : properties()) descriptors.push_back(property.descriptor);
    return describeJob(SECURITY_INFORMATION_JOB_NAME, GET_PROPERTIES, descriptors);
}

Status SecurityInformationJob::getProperties(xml::XmlObject& output)
{
    Status result = core::statuses::success();
    output.attribute(xml::NAME) = SECURITY_INFORMATION_JOB_NAME;
    output.attribute(xml::TYPE) = GET_PROPERTIES;
    const auto requested = getRequestedProperties();
    for (const auto& drive : devices) {
        core::AttributeCollection values;
        SecurityInformation feature(core::AttributeCollection(), drive);
        installCallbacks(feature);
        const core::AttributeCollection wanted = requested->empty() ? defaultSet(feature, *drive) : *requested;
        for (const auto& property : properties()) {
            if (!wanted.contains(property.descriptor.getName())) continue;
            Attribute value = property.descriptor;
            result = property.read(feature, value);
            if (result == core::statuses::success()) {
                values.add(value);
            } else {
                values.add(Attribute(Attribute(property.descriptor.getName(), property.descriptor.getDisplayName(),
                                               core::attribute_types::string()),
                                     result.message));
            }
        }
        auto converted = xml::convert::attributesToXml(values);
        for (auto& property : converted->properties) output.properties.push_back(std::move(property));
    }
    setStatus(result);
    return result;
}

}  // namespace dravo::interfaces::dravoi
