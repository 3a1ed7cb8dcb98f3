#include "tests/jobs/ControlJobsRig.h"

#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/CommandSet.h"
#include "dravo/interfaces/dravoi/interface/JobRequest.h"

namespace controljobs {

namespace xml = dravo::core::xml;
namespace dravoi = dravo::interfaces::dravoi;
namespace attrs = dravo::core::attributes;

Answer run(dravoi::Job& job, const std::string& type, Drives drives,
           const std::vector<dravo::core::Attribute>& properties)
{
    dravoi::createJobRequest(job.request, job.getName(), type, "");
    for (const auto& property : properties) dravoi::addRequestProperty(*job.request, property);
    job.devices = std::move(drives);
    Answer answer{dravo::core::Status(), xml::createObject()};
    answer.result = job.run(*answer.output);
    return answer;
}

Answer getProperties(dravoi::Job& job, Drives drives, const std::vector<std::string>& names)
{
    dravoi::createJobRequest(job.request, job.getName(), dravoi::GET_PROPERTIES, "");
    for (const auto& name : names) {
        dravoi::addRequestProperty(*job.request, dravo::core::Attribute(name, name, "string"));
    }
    job.devices = std::move(drives);
    Answer answer{dravo::core::Status(), xml::createObject()};
    answer.result = job.getProperties(*answer.output);
    return answer;
}

std::ostream& operator<<(std::ostream& out, const Found& found)
{
    return out << "{" << found.name << " '" << found.displayName << "' " << found.type << " '" << found.value << "' '" << found.description << "'}";
}

std::vector<Found> found(const xml::XmlObject& output)
{
    std::vector<Found> all;
    for (const auto& property : output.properties) {
        all.push_back({property->getAttribute("name"), property->getAttribute("displayName"),
                       property->getAttribute("type"), property->getAttribute("value"),
                       property->getAttribute("description")});
    }
    return all;
}

ThrowingDrive::ThrowingDrive(const std::string& serial)
{
    setAttributeString(attrs::SerialNumber(), serial);
    setAttributeBoolean(attrs::Quarnell(), true);
    setAttributeBoolean(attrs::QuarnellNVMe(), true);
    setAttributeBoolean(attrs::IsCommandPathNVMeQuarnell(), true);
}

bool ThrowingDrive::supportsCommandSet(const std::string& commandSetName) const
{
    return commandSetName == dravo::core::commandset::NVME;
}

dravo::core::CommandResult ThrowingDrive::sendCommand(const dravo::core::Command&, const dravo::core::Payload&)
{
    throw dravo::core::statuses::outOfBounds();
}

dravo::core::CommandResult ThrowingDrive::sendCommand(const dravo::core::Command&)
{
    throw dravo::core::statuses::outOfBounds();
}

}  // namespace controljobs
