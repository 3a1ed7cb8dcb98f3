// A CSMI RAID driver of the simulated machine: the driver of a SCSI port ("personality":
// "csmi") whose RAID sets are made of disks of the machine that Windows shows only as the set's
// volume. It answers IOCTL_SCSI_MINIPORT under the CSMI signatures:
//
//   "CSMIALL" 1   driver information: name, description, major and minor version
//   "CSMISAS" 20  the PHY table: one PHY per member drive (32 entries at most in the answer)
//   "CSMIARY" 10  the number of sets and the maximum number of drives per set
//   "CSMIARY" 11  one set's configuration: capacity, stripe, type, status, the information byte,
//                 the volume name in the 20 reserved bytes, and a drive entry per member with
//                 the drive's model, running firmware and serial (NUL- or blank-padded), its SAS
//                 address and status
//   "CSMISAS" 25  STP pass-through: the register FIS to the ATA drive whose port identifier and
//                 SAS address the request names; the status FIS is written at 76, the data at 164
//
// Settings, in the controller's "settings": {"csmi": {...}}:
//   "name", "description"         driver texts (description default "Orvik RAID Storage Driver")
//   "major", "minor"              driver version (default 8.1); from 15 on the port identifier
//                                 is the address's second byte. An old driver (7.0 to 7.6, or
//                                 one whose description holds "enterprise" below 7) reports each
//                                 address with the port in byte 3 and byte 2 zero, but routes STP
//                                 by the true address (port in byte 2, byte 3 zero)
//   "maxDrivesPerSet"             (default: the largest set)
//   "phys"                        the PHY count stated (default: the member count)
//   "sets": [{"name", "type", "capacity", "stripe", "status", "information",
//             "driveCount" (stated count, default the drives listed),
//             "volume": disk number of the volume disk,
//             "topology": {...} (see below),
//             "drives": [{"disk": n, "status": n, "sasAddress": hex, "portIdentifier": n,
//                         "pad": "nul"|"blank"}] (default: the volume disk's "members")}]
//      Without "sets": one set per disk of the controller that names "members" (its volume),
//      named by the volume's serial number, RAID-1, its sector count as capacity.
//      A drive's true address defaults to lun, target, port identifier, path, 50h 2Bh 1Ah and
//      the disk number; its port identifier to its position among the port's drives (from
//      version 15 on, its target id).
//   "faults": [{"signature", "controlCode", "set", "error" (the call fails with it) or
//               "returnCode" (the request completes with it), "times"}]
//
// A member drive's model, serial and running firmware are its ATA or NVMe drive's.
//
// A volume disk ("stack": "csmi-volume", a SCSI drive profile) answers as a SAS disk and also
// answers IOCTL_STORAGE_QUERY_PROPERTY for the adapter's physical topology: one node with a
// device entry per drive of the set that names the disk as its "volume" (DeviceId the disk
// number). The set's "topology" object changes it: "nodes": [{"devices": [{"disk", "id"}],
// "deviceCount", "deviceDataLength", "deviceDataOffset"}], "nodeCount" (stated), "bytes" (the
// byte count returned).
//
// Every request goes to the machine's journal as an "ioctl" entry of "port<n>" (decoded by
// sim::inbox::ioctls).
#pragma once

#include <memory>
#include <span>

#include "platform/sim/Sim.h"

namespace sim::csmi {

void registerPersonalities();

// The CSMI side of a port driver, for drivers that answer CSMI besides their own requests (the
// chipset RAID driver): hand it the requests for which isCsmiRequest holds.
std::shared_ptr<DeviceObject> makeCsmiPort(const DeviceBinding& binding);
bool isCsmiRequest(DWORD code, std::span<const BYTE> in);

}  // namespace sim::csmi
