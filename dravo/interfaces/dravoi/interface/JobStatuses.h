#pragma once

#include "dravo/core/Status.h"
#include "dravo/core/StatusCategories.h"

// The outcomes of the job interface itself (category 11) and the request checks of the job
// base (category 10).
namespace dravo::interfaces::dravoi::statuses {

using dravo::core::Status;

inline constexpr int JOB_INTERFACE_CATEGORY = core::categories::JOB_INTERFACE;

Status noInputXml();
Status invalidJobName();
Status jobNotFound();
Status invalidMethodType();
Status invalidDriveIdentifier();
Status tooManyProperties();
Status noValueForProperty();

}  // namespace dravo::interfaces::dravoi::statuses
