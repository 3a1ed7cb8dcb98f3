// The built-in machine, used when no machine file is named: the maker's drives behind four
// different driver stacks (inbox AHCI, inbox NVMe, the maker's NVMe driver, the chipset RAID
// driver, which shows its SATA drive only as a one-drive RAID volume and reaches the drive itself
// through CSMI) and one drive of another maker. The maker's drives are "ZK" drives of the "Saldrick"
// rule rows, each on a firmware revision that the firmware module can take to its target, so a
// demonstration has something to update.
#include "platform/sim/Sim.h"

namespace sim {

const char* Machine::builtInDocument() {
    return R"json({
  "description": "built-in machine",
  "kernelVersion": "10.0.19041.1",
  "controllers": [
    {"name": "sata0", "pci": {"vendor": "F1A0", "device": "2822", "revision": "10"}, "service": "storahci",
     "mode": "ahci", "personality": "inbox", "description": "Standard SATA AHCI Controller",
     "manufacturer": "Standard SATA AHCI Controller",
     "driver": {"version": "10.0.19041.1", "date": "2006-06-21", "provider": "System"}},
    {"name": "nvme0", "pci": {"vendor": "2B1A", "device": "F1A8", "subsystem": "39002B1A", "revision": "03"},
     "service": "stornvme", "mode": "nvme", "personality": "inbox-nvme", "description": "Standard NVM Express Controller",
     "manufacturer": "Standard NVM Express Controller",
     "driver": {"version": "10.0.19041.1", "date": "2006-06-21", "provider": "System"}},
    {"name": "nvme1", "pci": {"vendor": "2B1A", "device": "F1A6", "subsystem": "39012B1A", "revision": "01"},
     "service": "vexanvme", "mode": "nvme", "personality": "vexa", "description": "Quarnell NVMe Controller",
     "manufacturer": "Orvik Corporation",
     "driver": {"version": "1.9.0.1003", "date": "2021-03-15", "provider": "Orvik Corporation"}},
    {"name": "raid0", "pci": {"vendor": "F1A0", "device": "282A", "revision": "10"}, "service": "qurxsvc",
     "mode": "raid", "personality": "qurx", "description": "Qurx Chipset SATA/PCIe RAID Controller",
     "manufacturer": "Orvik Corporation",
     "driver": {"version": "17.11.0.1000", "date": "2022-05-10", "provider": "Orvik Corporation"}}
  ],
  "disks": [
    {"controller": "sata0", "stack": "ahci", "sectors": 1000215216,
     "partitions": [{"offset": 1048576, "length": 511052365824, "volume": "C:"}],
     "drive": {"protocol": "ATA", "model": "ORVIK SLDZK512G", "serial": "QN545A000001", "firmware": "ZKS2",
               "capacityBlocks": 1000215216, "firmwareFamily": "Saldrick"}},
    {"controller": "nvme0", "stack": "inbox-nvme", "sectors": 1953525168,
     "drive": {"protocol": "NVMe", "model": "ORVIK SLDZK1T0", "serial": "QN760B000002", "firmware": "ZKS1",
               "capacityBlocks": 1953525168, "firmwareFamily": "Saldrick",
               "nvme": {"vendor": true, "marketingName": "Orvik Quarnell 760 NVMe SSD", "commandEffects": {"0xC2": "0x00000001"}}}},
    {"controller": "nvme1", "stack": "vexa", "sectors": 1953525168,
     "drive": {"protocol": "NVMe", "model": "ORVIK SLDZK1T0", "serial": "QN860C000003", "firmware": "BRZKS1",
               "capacityBlocks": 1953525168, "firmwareFamily": "Saldrick",
               "nvme": {"vendor": true, "marketingName": "Orvik Quarnell 860 NVMe SSD", "commandEffects": {"0xC2": "0x00000001"},
                        "ctratt": "0x200", "uuids": ["2b1a0000000000000000000000000001",
                                                     "b2bbf6874165aaaaad431bc16e581996"]}}},
    {"controller": "raid0", "stack": "qurx", "sectors": 1000215216, "hidden": true,
     "drive": {"protocol": "ATA", "model": "ORVIK SLDZK512G", "serial": "QN545D000004", "firmware": "ZKS0",
               "capacityBlocks": 1000215216, "firmwareFamily": "Saldrick"}},
    {"controller": "sata0", "stack": "ahci", "sectors": 468862128,
     "drive": {"protocol": "ATA", "model": "KESTREL K2 SSD 240GB", "serial": "K2X000000005", "firmware": "K2.1",
               "capacityBlocks": 468862128, "firmwareFamily": "K2"}},
    {"controller": "raid0", "stack": "qurx", "sectors": 1000215216, "members": [3],
     "drive": {"protocol": "SCSI", "vendor": "ORVIK", "model": "RAID0 Volume", "serial": "Volume0",
               "firmware": "1.0", "capacityBlocks": 1000215216}}
  ]
}
)json";
}

}  // namespace sim
