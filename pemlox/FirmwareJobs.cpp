#include "pemlox/FirmwareJobs.h"

#include "dravo/interfaces/dravoi/interface/DRAVOInterface.h"

namespace pemlox::ssd {

void registerFirmwareJobs(dravo::interfaces::dravoi::DRAVOInterface&) {}

}  // namespace pemlox::ssd
