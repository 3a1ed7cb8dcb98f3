#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dravo/core/Status.h"
#include "dravo/interfaces/cli/cliframework/CliFrameworkTypes.h"
#include "dravo/interfaces/cli/cliframework/ErrorResult.h"
#include "dravo/interfaces/cli/cliframework/ResultBase.h"
#include "dravo/interfaces/dravoi/interface/JobRequest.h"

namespace dravo::core::xml {
class XmlElement;
class XmlObject;
}  // namespace dravo::core::xml

// Reading the job interface's reports: the drive selector, the job's own status and single
// properties.
namespace pemlox::ssd {

// A job that failed, or whose report says nothing readable about how it ended: exit code 2.
// The framework's table reads code 2 as out of memory, which a job's failure is not.
class JobFailureResult : public cli::framework::ErrorResult {
public:
    explicit JobFailureResult(std::string message);
    std::string getErrorString() const override;
};

// Attribute names that a converted report never shows.
const std::vector<std::string>& hiddenProperties();

// Copies the -ssd target's value into target when the target was given.
void getSsdTarget(const cli::framework::ParsedCommand& parsedCommand, std::string& target);

// The job's status from its one status object (the report itself or one level below); an
// error result (`JobFailureResult`) when the job failed or the report holds no single readable status.
std::unique_ptr<cli::framework::ResultBase> jobStatusToResult(const dravo::core::xml::XmlObject& report,
                                                              dravo::core::Status& status);

// One error result per disk or controller that the scan behind the report could not read, in
// the report's order, each naming its path and why, with the code of
// dravo::core::statuses::devicesNotRead(); none for a report that lists no such device.
// `list`: the report's list to read, the unread devices unless told another (the disks read at
// their port, for instance).
std::vector<std::unique_ptr<cli::framework::ErrorResult>> unreadDeviceErrors(
    const dravo::core::xml::XmlObject& report, const char* list = dravo::interfaces::dravoi::UNREAD_DEVICES);

// True when exactly one property of that name lies within two levels below the object; then
// property holds a copy of it.
bool findProperty(const std::string& name, const dravo::core::xml::XmlObject& object,
                  std::unique_ptr<dravo::core::xml::XmlElement>& property);

}  // namespace pemlox::ssd
