// NVMe miniport drivers of the simulated machine: the "NvmeMini" request interface that NVMe
// miniport drivers answer behind IOCTL_SCSI_MINIPORT, over the NVMe controller engine of each
// disk. A controller names its driver with "personality", its disks with "stack" (the same name):
//
//   "vexa"        the maker's NVMe driver: "NvmeMini" pass-through to the addressed drive, with
//                 CqeValidity and CqeValidityError written, the controller reset E0002010h (with
//                 its marker), and the debug identification E0002030h refused (ReturnCode 2)
//   "vexa-debug"  the maker's debug driver: the same, and E0002030h answered with 0
//   "nvmemini"    another maker's driver: the pass-through only; it leaves CqeValidity 0
//                 (undetermined) and knows neither the reset code nor the identification
//   "nvmeraid"    the chipset RAID driver's minimal NVMe side: the same pass-through under the
//                 signature "NvmeRAID", addressed by disk id instead of the port address
//
// Requests (offsets of the pass-through in the namespaces below):
//   the header must have HeaderLength 28 and a Length within the buffer (else the call fails
//   with ERROR_INVALID_PARAMETER); another signature answers ReturnCode 3; an unknown control
//   code ReturnCode 2; a pass-through shorter than its DataBufferLen ReturnCode 4, a
//   ReturnBufferLen beyond the output ReturnCode 5, a Direction above 3 ReturnCode 13, a
//   QueueId other than 0 ReturnCode 7 (the engine has no I/O queues), an address without a
//   drive ReturnCode 16. A pass-through addresses the disk of the controller whose
//   (path << 16 | target << 8 | lun) is the request's ReturnCode ("nvmeraid": whose disk id
//   is; a disk's id is its drive profile's "nvmeRaid": {"diskId": n}, else
//   86h << 24 | path << 16 | target << 8 | lun). The completion goes to offset 116, the data
//   to 152. A drive that times out answers CqeValidity 2 with error 2, a drive gone from the
//   bus CqeValidity 2 with error 1.
//   An Asynchronous Event Request stays in the driver (the caller waits in DeviceIoControl)
//   until the drive has an event (postAsyncEvent, or one the drive posts itself), or until
//   CancelIoEx ends it with ERROR_OPERATION_ABORTED; a controller reset aborts it (status 08h).
//   IOCTL_STORAGE_RESET_BUS resets the drives of the controller on the request's PathId, E0002010h
//   (with the marker in body bytes 4 to 7; else ReturnCode 8) the drive it addresses (ReturnCode
//   16 for none): a controller reset, which starts an image committed for it. "nvmeraid" takes
//   E0002010h under "NvmeMini" as well, addressed by disk id.
//   The register-level function 806h (control code E0002018h, header, 4 bytes, the general-
//   purpose value at 32) answers the addressed controller's 4096 bytes of Identify data at 36
//   (ReturnCode 5 for a shorter buffer); other functions ReturnCode 2. A controller with
//   "settings": {"mmioOnly": true} answers its pass-through requests the same way: it is
//   reached through its registers alone.
// A disk handle of these stacks also answers SCSI pass-through through the inbox NVMe driver's
// translation (platform/sim/nvme_inbox/NvmeScsiTranslation.cpp), and the requests above.
//
// Driver faults, in the controller's "settings": {"faults": [{...}]}, each with optional
// "opcode" (of the submission entry), "controlCode", "after" (matching requests that pass
// first), "times" (how many fail; every one by default), and what happens: "returnCode": n,
// "cqeValidity": n and "cqeValidityError": n; "reachDrive": false keeps the request from the
// drive (the default for a returnCode fault). OS failures are machine faults ("ioctl").
//
// Every request goes to the machine's journal as an "ioctl" entry of "port<n>" or "disk<n>";
// `requests` reads the miniport requests back decoded.
//
// The full chipset RAID driver (platform/sim/qurx/Qurx.h) derives from MiniportDriver.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/sim/Sim.h"
#include "platform/sim/drives/AttachedDrive.h"

namespace sim::nvme_miniport {

void registerPersonalities();

// Offsets of the fields the driver reads and writes, written down here for the simulator.
namespace srb {
inline constexpr std::size_t HeaderLength = 0, Signature = 4, Timeout = 12, ControlCode = 16, ReturnCode = 20,
                             Length = 24, Size = 28;
}
namespace passThrough {
inline constexpr std::size_t CqeValidity = 28, CqeValidityError = 29, Command = 52, Completion = 116,
                             Direction = 132, QueueId = 136, DataBufferLen = 140, MetaDataLen = 144,
                             ReturnBufferLen = 148, Data = 152;
}

// The register-level (MMIO) requests: header, 4 bytes, the general-purpose value at 32 and the
// data at 36; the control code is E0000000h | function << 2.
namespace mmio {
inline constexpr std::size_t GeneralPurpose = 32, Data = 36;
}
inline constexpr uint32_t kMmioIdentify = 0xE0000000u | (0x806u << 2);

inline constexpr uint32_t kPassThrough = 0xE0002000u, kVendorSpecificAdmin = 0xE000380Cu, kReset = 0xE0002010u,
                          kDebugIdentification = 0xE0002030u, kResetMarker = 0x4E525354u;

// What sets one driver family apart.
struct Flavour {
    std::string signature = "NvmeMini";
    bool answersIdentification = false;
    bool writesValidity = true;
    bool resets = true;
    bool byDiskId = false;
};

// The "NvmeMini" core on a port or disk handle.
class MiniportDriver : public DeviceObject {
public:
    MiniportDriver(const DeviceBinding& binding, Flavour flavour);

    IoResult deviceIoControl(DWORD code, std::span<const BYTE> in, std::span<BYTE> out) override;

protected:
    // The disk a request addresses, by the ReturnCode it carried; null when none.
    virtual const Disk* addressed(uint32_t returnCode) const;
    // A control code of the driver's signature that the core does not serve: the register-level
    // identify (function 806h), ReturnCode 2 for anything else.
    virtual IoResult driverRequest(uint32_t controlCode, std::span<BYTE> out);
    // Control codes other than IOCTL_SCSI_MINIPORT and the bus reset.
    virtual IoResult otherRequest(DWORD code, std::span<const BYTE> in, std::span<BYTE> out);

    std::string target() const;
    // A controller reset of the disk's drive (which starts an image committed for one); the
    // event requests it held end as aborted.
    void resetDrive(const Disk& disk);
    // Every drive of the controller, or those on one path id.
    void resetDrives(std::optional<UCHAR> pathId = std::nullopt);
    static void setReturnCode(std::span<BYTE> out, uint32_t code);

    Machine& machine_;
    std::string controller_;
    UCHAR port_;
    std::optional<size_t> diskNumber_;
    Flavour flavour_;
    nlohmann::json faults_;
    std::vector<uint32_t> faultSeen_;
    bool mmioOnly_ = false;

    // The first fault of the controller's list that this request triggers, counted as seen.
    const nlohmann::json* takeFault(uint32_t controlCode, std::optional<uint8_t> opcode);

private:
    IoResult miniport(std::span<const BYTE> in, std::span<BYTE> out);
    IoResult passThrough(std::span<const BYTE> in, std::span<BYTE> out, const nlohmann::json* fault);
};

// The disk id the "nvmeraid" flavour addresses a disk by.
uint32_t raidDiskId(const Disk& disk);

// One miniport request as the driver received it, from the machine's journal.
struct Request {
    std::string target;  // "port<n>" or "disk<n>"
    std::size_t size = 0;
    std::size_t outSize = 0;
    std::string signature;
    uint32_t headerLength = 0, timeout = 0, controlCode = 0, returnCode = 0, length = 0;
    // The pass-through fields; zero for a request shorter than the pass-through.
    uint32_t direction = 0, queueId = 0, dataBufferLen = 0, metaDataLen = 0, returnBufferLen = 0;
    std::vector<uint8_t> input;    // the whole request
    std::vector<uint8_t> command;  // the 64-byte submission entry
    std::vector<uint8_t> data;     // DataBufferLen bytes from offset 152
};
std::vector<Request> requests(const Machine& machine);

// An event of the disk's drive for the host; completes an Asynchronous Event Request held in
// the driver (or waits in the drive for the next one).
void postAsyncEvent(Machine& machine, size_t disk, uint8_t type, uint8_t info, uint8_t logPage);
// Asynchronous Event Requests of the disk's drive held in its driver.
size_t heldEventRequests(Machine& machine, size_t disk);

}  // namespace sim::nvme_miniport
