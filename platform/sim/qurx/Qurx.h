// The maker's chipset RAID driver ("qurx") of the simulated machine. A controller in RAID mode
// names it as "personality", its disks as "stack". It is the "NvmeMini" core of
// platform/sim/nvme_miniport (signature "NvmeRAID", disks addressed by disk id) with the
// driver's own interfaces on the port and disk handles:
//
//   "NvmeRAID"  (only with "settings": {"kovald": {...}}) the Kovald disk interface: count
//               requests E0002028h / E0002030h / E0002020h (pass-through disks, journaling
//               drives, spare disks; 32 bytes, the count at 28) and their information requests
//               E000202Ch / E0002034h / E0002024h (at 32 one record per disk of the kind: disk
//               id, model 40, firmware 8, serial 40, zero to the record size; a buffer shorter
//               than 36 + count x record size answers ReturnCode 5). The record size is
//               "kovald": {"recordSize": 92 | 108} (92 by default). Every NVMe disk of the
//               controller is a pass-through disk unless its profile says "nvmeRaid": {"kind":
//               "journaling" | "spare"}; its disk id is "nvmeRaid": {"diskId": n}, else
//               86h << 24 | path << 16 | target << 8 | lun. Without "kovald" every count request
//               answers ReturnCode 2. The NVMe pass-through E0002000h / E000380Ch by disk id and
//               the vendor reset ("NvmeMini", E0002010h, disk id in ReturnCode) are the core's.
//               E0002030h under "NvmeMini" (the debug identification) is refused (ReturnCode 3).
//   "OrvikNvm"  F0002808h: NVMe admin pass-through to the drive at (PathID, TargetID, Lun) of
//               bytes 29 to 31 (byte 28 must be 1). The submission entry is at 32, the I/O
//               queue flag at 96, the completion goes to 97, the data offset (164) at 116, the
//               data length at 120, the data at 164. ReturnCode 1 is success; 2 a malformed
//               request or an I/O queue command (the driver passes admin commands only), 3 no
//               NVMe drive at the address, 4 a drive that did not complete the command. An
//               Asynchronous Event Request stays in the driver until the drive has an event.
//   "OrvikFw "  F0000040h: the firmware request block at 32 (Version 1, Size 24, Function 2
//               download or 3 activate, DataBufferOffset 56), then the download block (Offset
//               at 64, BufferSize at 72, image at 88) or the activation block (slot at 64). A
//               download goes into the drive's pending image at Offset; an activation commits
//               the pending image to the named slot (or activates the slot as it stands when no
//               download came since the last activation) and resets the controller at once,
//               so the new revision runs. ReturnCode 0 is success; 1 the drive refused, 2 a
//               malformed request, 3 no NVMe drive at the address.
//   "OrvikRmp"  80000D02h answers in ReturnCode the mask of path ids, 80000D03h (ReturnCode in:
//               port | path << 8) the mask of target ids on that path, of the controller's NVMe
//               disks, with "settings": {"remap": true}; without it both masks are 0. The
//               remapped controllers answer "OrvikNvm" at their addresses; give them
//               "hidden": true (docs/machine-file.md) so Windows shows no disk for them.
//
//   CSMI        "CSMIALL", "CSMISAS", "CSMIARY": the CSMI driver of platform/sim/csmi (Csmi.h)
//               for the controller's volumes: by default one set per volume disk (a disk that
//               names its hidden "members"); "settings": {"csmi": {...}} as for that driver. STP
//               reaches only ATA members; an NVMe member answers "OrvikNvm" at its address.
//
// The disk handle of an NVMe drive answers these requests too, and SCSI pass-through through
// the inbox NVMe driver's translation; a volume disk (a SCSI profile) answers SCSI as the inbox
// SAS stack does, and with members the adapter's topology as a CSMI volume does; an ATA drive's
// disk serves blocks.
//
// Driver faults, in the controller's "settings": {"faults": [...]}, as the miniport core reads
// them ("controlCode", "opcode", "after", "times", "returnCode"), and for these interfaces
// also "count": n (what a count request answers) and "bytesReturned": n (the byte count the
// call reports). A fault with "returnCode" keeps the request from the drive.
//
// Every request goes to the machine's journal as an "ioctl" entry of "port<n>" or "disk<n>";
// `requests` reads the requests of these interfaces back decoded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/sim/Sim.h"

namespace sim::qurx {

void registerPersonalities();

inline constexpr uint32_t kOrvikNvm = 0xF0002808u, kOrvikFw = 0xF0000040u, kPathIds = 0x80000D02u,
                          kTargetIds = 0x80000D03u;

// One request of the driver's interfaces as it arrived.
struct Request {
    std::string target;  // "port<n>" or "disk<n>"
    std::size_t size = 0;
    std::string signature;
    uint32_t headerLength = 0, timeout = 0, controlCode = 0, returnCode = 0, length = 0;
    // "OrvikNvm" and "OrvikFw ": bytes 28 to 31.
    uint8_t fixed = 0, pathId = 0, targetId = 0, lun = 0;
    // "OrvikNvm".
    std::vector<uint8_t> command;  // the 64-byte submission entry
    uint8_t ioQueue = 0;
    uint32_t dataOffset = 0, dataLength = 0;
    // "OrvikFw ": the request block and the download or activation block.
    uint32_t frbVersion = 0, frbSize = 0, function = 0, flags = 0, dataBufferOffset = 0, dataBufferLength = 0;
    uint32_t blockVersion = 0, blockSize = 0;
    uint64_t offset = 0, bufferSize = 0;
    uint8_t slot = 0;
    std::vector<uint8_t> data;  // "OrvikNvm" data or the downloaded image
    std::vector<uint8_t> input;  // the whole request
};
// Requests under "OrvikNvm", "OrvikFw " and "OrvikRmp" and the Kovald requests under
// "NvmeRAID", in order.
std::vector<Request> requests(const Machine& machine);

}  // namespace sim::qurx
