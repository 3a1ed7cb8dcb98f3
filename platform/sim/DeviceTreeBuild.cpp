// The device-installer tree of a machine: the root, one node per controller and one per disk
// below it, with the properties SetupAPI and the configuration manager report.
#include "platform/sim/internal/Kernel.h"
#include "platform/sim/internal/MachineImpl.h"

namespace sim {

void buildDeviceTree(Machine&) {}

}  // namespace sim
