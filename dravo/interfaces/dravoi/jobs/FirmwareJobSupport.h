#pragma once

#include <functional>
#include <string>

#include "dravo/core/Status.h"
#include "dravo/core/xml/XmlElement.h"

// What the firmware update and activation jobs share: one status object per drive, and a
// feature run that cannot take the walk over the other drives down with it.
namespace dravo::interfaces::dravoi::firmware_jobs {

// Appends the status object of one drive: the status with the given name and key.
void appendDriveStatus(core::xml::XmlObject& output, const core::Status& status, const std::string& name,
                       const std::string& key);

// The status the operation returns; "Firmware update failed." when it throws, which is logged.
core::Status runGuarded(const std::string& serialNumber, const std::function<core::Status()>& operation);

}  // namespace dravo::interfaces::dravoi::firmware_jobs
