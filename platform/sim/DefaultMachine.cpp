// The built-in machine, used when no machine file is named.
#include "platform/sim/Sim.h"

namespace sim {

const char* Machine::builtInDocument() {
    return R"json({
  "description": "built-in machine",
  "kernelVersion": "10.0.19041.1",
  "controllers": [
    {"name": "sata0", "pci": {"vendor": "8086", "device": "A352"}, "service": "storahci", "mode": "ahci",
     "description": "Standard SATA AHCI Controller", "manufacturer": "Standard SATA AHCI Controller"}
  ],
  "disks": [
    {"controller": "sata0", "stack": "block", "sectors": 2097152}
  ]
}
)json";
}

}  // namespace sim
