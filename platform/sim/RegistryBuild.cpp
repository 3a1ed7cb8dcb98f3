/*
 * Defines buildRegistry as a no-op, leaving the machine and JSON untouched.
 */
#include "platform/sim/internal/MachineImpl.h"

namespace sim {

void buildRegistry(Machine&, const nlohmann::json&) {}

}  // namespace sim
