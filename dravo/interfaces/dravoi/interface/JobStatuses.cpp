#include "dravo/interfaces/dravoi/interface/JobStatuses.h"

#include "dravo/interfaces/dravoi/interface/JobRequest.h"

namespace dravo::interfaces::dravoi {

core::Status invalidJobIdentifier()
{
    return core::Status(statuses::JOB_INTERFACE_CATEGORY, 1, "Invalid job identifier");
}

namespace statuses {

Status noInputXml() { return Status(JOB_INTERFACE_CATEGORY, 2, "No input XML"); }
Status invalidJobName() { return Status(JOB_INTERFACE_CATEGORY, 3, "Invalid job name"); }
Status jobNotFound() { return Status(JOB_INTERFACE_CATEGORY, 4, "Job not found"); }
Status invalidMethodType() { return Status(JOB_INTERFACE_CATEGORY, 5, "Invalid method type"); }
Status invalidDriveIdentifier() { return Status(JOB_INTERFACE_CATEGORY, 10, "Invalid drive identifier"); }
Status tooManyProperties() { return Status(10, 37, "Too many properties specified for this feature."); }
Status noValueForProperty() { return Status(10, 39, "No value associated with specified property."); }

}  // namespace statuses
}  // namespace dravo::interfaces::dravoi
