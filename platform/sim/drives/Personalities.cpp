// The drive engines' personalities, registered once before the first machine is built.
#include "platform/sim/Sim.h"

namespace sim {

void registerDrivePersonalities() {}

}  // namespace sim
