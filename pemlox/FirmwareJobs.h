#pragma once

namespace dravo::interfaces::dravoi {
class DRAVOInterface;
}

namespace pemlox::ssd {

// Registers the prototypes of the per-drive jobs of `load` ("FirmwareUpdate", "FirmwareActivate").
void registerFirmwareJobs(dravo::interfaces::dravoi::DRAVOInterface& interface);

}  // namespace pemlox::ssd
