// The inbox storage stacks of the simulated machine: the SATA/AHCI port driver with its ATA
// pass-through, SCSI translation and SMART interface, a SCSI-to-ATA bridge, a SAS disk, and the
// block transfers and bus reset above them. The disk's partition table is the disk class
// layer's ("storage"."layout", platform/sim/disk/DiskLayout.h), the same on every stack.
//
// A disk chooses its stack with "stack": "ahci" (an ATA drive answering ATA pass-through, SCSI
// pass-through through the translation layer, and SMART), "sat" (an ATA drive behind a bridge:
// SCSI pass-through only), "sas" (a SCSI drive: SCSI pass-through) or "smart" (an ATA drive
// reached only through SMART). Its "drive" object may hold an "inbox" object:
//
//   "transports": {"ata": true|false|<error>, "scsi": ..., "smart": ...}
//        which transports answer; false refuses with ERROR_INVALID_FUNCTION, a number with
//        that Windows error.
//   "scsiStatus": <byte>, "sense": "<hex>"      force every SCSI pass-through answer
//   "stickyAbort": true        after an aborted command the drive aborts everything but
//                              CHECK POWER MODE (E5h), which clears the condition
//   "badIdentifyChecksum": true   IDENTIFY DEVICE data carries a wrong checksum byte
//   "maxTransfer": <bytes>     the largest ATA or SCSI pass-through transfer the driver takes
//                              (default 128 KiB); a larger one fails with ERROR_INVALID_PARAMETER
//   "block": {"completion": "queued"|"immediate"|"deferred"|"held", "error": <error>,
//             "short": <bytes>}     how block transfers complete (see setBlockBehaviour)
//
// A controller whose "personality" is "inbox" answers IOCTL_STORAGE_RESET_BUS on its port
// handle; a disk handle answers it too. Either resets every drive of the controller. Its
// "settings" may hold "miniportReturnCode": n: IOCTL_SCSI_MINIPORT then completes with that
// ReturnCode (a port whose miniport knows no private request) instead of failing with
// ERROR_INVALID_FUNCTION.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/sim/Sim.h"
#include "platform/sim/drives/ScsiTarget.h"
#include "platform/win/types.h"

namespace sim::inbox {

void registerPersonalities();

// How block transfers of one disk end, from now on.
struct BlockBehaviour {
    IoCompletion completion = IoCompletion::Queued;
    DWORD error = 0;        // the transfer fails with this error (at once, or in the wait when deferred)
    DWORD shortBy = 0;      // the transfer moves this many bytes less than asked
};
void setBlockBehaviour(const Machine& machine, size_t disk, const BlockBehaviour& behaviour);
// Transfers held in flight on a disk (completion "held") that were not released yet.
size_t heldTransfers(const Machine& machine, size_t disk);
// Releases every held transfer of a disk; returns how many.
size_t releaseHeldTransfers(const Machine& machine, size_t disk);
// Reads a disk's block store directly, bypassing the stack.
std::vector<BYTE> readBlocks(const Machine& machine, size_t disk, ULONGLONG offset, DWORD length);
// Bus resets a disk's drive has seen.
size_t resetsSeen(const Machine& machine, size_t disk);

// One request as the driver received it, decoded from the machine's journal ("ioctl" entries,
// whose target is "disk<n>" or "port<n>" and whose detail is "code=<hex> in=<n> out=<n>
// data=<hex>").
struct IoctlRecord {
    std::string target;
    DWORD code = 0;
    DWORD inSize = 0;
    DWORD outSize = 0;
    std::vector<BYTE> input;
};
std::vector<IoctlRecord> ioctls(const Machine& machine, DWORD code = 0);

// Offsets of the request fields the drivers read, in the x64 layouts, written down here once
// for the simulator so that its decoding does not borrow the toolkit's structures.
namespace sptd {
inline constexpr size_t Length = 0, ScsiStatus = 2, CdbLength = 6, SenseInfoLength = 7, DataIn = 8,
                        DataTransferLength = 12, TimeOutValue = 16, DataBuffer = 24, SenseInfoOffset = 32,
                        Cdb = 36, Size = 56;
}
namespace aptd {
inline constexpr size_t Length = 0, AtaFlags = 2, DataTransferLength = 8, TimeOutValue = 12, DataBuffer = 24,
                        PreviousTaskFile = 32, CurrentTaskFile = 40, Size = 48;
}
namespace smartcmd {
inline constexpr size_t BufferSize = 0, Registers = 4, DriveNumber = 12, InSize = 32, OutHead = 16,
                        DriverError = 4, IdeError = 5;
}

size_t getLe(const std::vector<BYTE>& bytes, size_t offset, size_t width);

// The IOCTL_SCSI_PASS_THROUGH_DIRECT framing that every stack with a SCSI side shares: checks
// the request, hands the CDB and the caller's data buffer to `execute`, and writes the SCSI
// status and as much sense data as the caller left room for.
using ScsiExecute = std::function<drives::ScsiResult(std::span<const BYTE> cdb, std::span<BYTE> data)>;
IoResult scsiPassThroughDirect(std::span<const BYTE> in, std::span<BYTE> out, const ScsiExecute& execute);
// The Windows error of a command that did not complete: a timeout or a drive gone from the bus.
DWORD outcomeError(drives::Outcome outcome);

}  // namespace sim::inbox
