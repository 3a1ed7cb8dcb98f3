// The inbox NVMe driver of the simulated machine, over the NVMe controller engine. A controller
// whose "personality" is "inbox-nvme" answers on its port handle ("\\.\SCSIn:") for the whole
// controller; a disk whose "stack" is "inbox-nvme" answers for its namespace (namespace
// identifier = LUN + 1). Both serve:
//
//   IOCTL_STORAGE_QUERY_PROPERTY     protocol-specific Identify (CNS 0/1), Get Log Page and
//                                    Get Features; property 50 only on a disk handle
//   IOCTL_STORAGE_PROTOCOL_COMMAND   a whole admin submission entry on the drive
//   IOCTL_STORAGE_SET_PROPERTY       Set Features
//   IOCTL_STORAGE_SET_TEMPERATURE_THRESHOLD   Set Features 04h
//   IOCTL_STORAGE_FIRMWARE_DOWNLOAD / _ACTIVATE   Firmware Image Download / Firmware Commit;
//                                    on a kernel of 10.0.10240.16405 or later the driver then
//                                    starts the image itself: commit action 3 where the drive
//                                    activates without a reset, else a controller reset of its
//                                    own after the drive accepted the commit ("driver-activation"
//                                    in the journal); before that build it only commits
//   IOCTL_SCSI_MINIPORT              the "FIRMWARE" interface (GET_INFO, DOWNLOAD, ACTIVATE);
//                                    any other signature fails with ERROR_INVALID_FUNCTION
//   IOCTL_STORAGE_RESET_BUS          a controller reset of every drive on the controller's path
//                                    that the request names, which starts an image committed
//                                    for the next reset
//
// Control codes the driver does not serve itself go to the request handlers added with
// addRequestHandler (in order), then fail with ERROR_INVALID_FUNCTION.
//
// Settings, in the controller's "settings" (port handle) or the disk profile's "inboxNvme"
// object (disk handle):
//   "bytesReturned": {"<control code, hex>": n}   report n bytes for that request instead
//   "returnStatus": n, "errorCode": n              force a protocol command's answer
//
// A namespace disk that cannot be opened is a machine fault on its path:
//   "faults": [{"operation": "open", "path": "\\\\.\\PHYSICALDRIVE0", "error": 2}]
// (the port handle still opens, so requests for the whole controller still go through).
//
// Every request goes to the machine's journal as an "ioctl" entry ("port<n>" or "disk<n>",
// "code=<hex> in=<n> out=<n> data=<hex>"); `requests` reads them back decoded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/sim/Sim.h"
#include "platform/sim/drives/NvmeController.h"

namespace sim::nvme_inbox {

// The control codes the stack answers, as the storage and SCSI headers define them; the
// journal names the same requests it records.
namespace codes {
inline constexpr DWORD kQueryProperty = 0x002D1400, kProtocolCommand = 0x002DD3C0, kSetProperty = 0x002D93FC,
                       kTemperature = 0x002DD200, kFwDownload = 0x002DDC04, kFwActivate = 0x002DDC08,
                       kScsiMiniport = 0x0004D008, kMiniportFirmware = 0x001B0780, kResetBus = 0x002D5000;
}  // namespace codes

void registerPersonalities();

// The device a request arrived on, as a request handler sees it.
struct Target {
    Machine& machine;
    const std::string& controller;
    std::optional<size_t> disk;  // the namespace disk's number; empty on the port handle
    uint32_t nsid = 0;           // the disk's namespace; 0 on the port handle
    // One admin command on the controller's drive (Outcome::Gone when it has none).
    std::function<drives::NvmeResult(const drives::NvmeCommand&, std::span<uint8_t>)> run;
};

// A part of the driver that answers further control codes (the SCSI translation, ...): it
// returns nullopt for a request that is not its own. The request is journaled already.
using RequestHandler =
    std::function<std::optional<IoResult>(const Target&, DWORD code, std::span<const BYTE> in, std::span<BYTE> out)>;
void addRequestHandler(RequestHandler handler);

// The enumeration of the device tree below node `from` (CM_Reenumerate_DevNode_Ex): a disk of
// this stack leaves the tree when its namespace is no longer attached to its controller and
// comes back once it is attached again ("disk.removal" / "disk.arrival" in the journal, target
// "disk<n>", detail "nsid=<n>"). Between enumerations the tree keeps what it showed.
void followNamespaces(Machine& machine, DWORD from);
// The SCSI pass-through of a namespace disk (NvmeScsiTranslation.cpp), added once with the
// driver's personality.
void addScsiTranslation();
// The same translation for other NVMe stacks whose disks answer SCSI pass-through alike (the
// miniport drivers' disks): nullopt for a control code that is not the translation's.
std::optional<IoResult> translateScsi(const Target& target, DWORD code, std::span<const BYTE> in, std::span<BYTE> out);

// One request as the driver received it, from the machine's journal, with the fields of its
// structure named as the driver reads them (the names of the offset tables below: "PropertyId",
// "DataLength", "Offset", "Function", ...; the submission entry of a protocol command as
// "Opcode", "NSID", "CDW10" to "CDW15"; a FIRMWARE request's function structure with the prefix
// "Download." or "Activate.").
struct Request {
    std::string target;  // "port<n>" or "disk<n>"
    DWORD code = 0;
    DWORD inSize = 0;
    DWORD outSize = 0;
    std::vector<BYTE> input;
    std::map<std::string, uint64_t> fields;
    std::vector<BYTE> data;  // the data area: query or set data, protocol data out, image chunk
    std::string signature;   // IOCTL_SCSI_MINIPORT only

    // The named field; throws std::out_of_range naming it when the request has no such field.
    uint64_t operator[](const std::string& field) const;
};
// Every request in the journal (or those of `code` alone), in order.
std::vector<Request> requests(const Machine& machine, DWORD code = 0);

// Offsets of the request fields the driver reads, in the x64 layouts, written down here once
// for the simulator so that its decoding does not borrow the toolkit's structures.
namespace query {
inline constexpr std::size_t PropertyId = 0, QueryType = 4, ProtocolType = 8, DataType = 12, RequestValue = 16,
                             RequestSubValue = 20, DataOffset = 24, DataLength = 28, FixedReturn = 32,
                             SubValue2 = 36, SubValue3 = 40, SubValue4 = 44, Data = 48;
}
namespace protocolCommand {
inline constexpr std::size_t Version = 0, Length = 4, ProtocolType = 8, Flags = 12, ReturnStatus = 16,
                             ErrorCode = 20, CommandLength = 24, ErrorInfoLength = 28, ToDeviceLength = 32,
                             FromDeviceLength = 36, TimeOut = 40, ErrorInfoOffset = 44, ToDeviceOffset = 48,
                             FromDeviceOffset = 52, CommandSpecific = 56, FixedReturn = 64, Command = 80,
                             Size = 144;
}
namespace setProperty {
inline constexpr std::size_t PropertyId = 0, SetType = 4, ProtocolType = 8, DataType = 12, Value = 16,
                             SubValue = 20, DataOffset = 24, DataLength = 28, FixedReturn = 32, SubValue2 = 36,
                             SubValue3 = 40, SubValue4 = 44, SubValue5 = 48, Data = 72;
}
namespace temperature {
inline constexpr std::size_t Version = 0, Size = 4, Flags = 8, Index = 10, Threshold = 12, OverThreshold = 14,
                             Total = 16;
}
namespace hwDownload {
inline constexpr std::size_t Version = 0, Size = 4, Flags = 8, Slot = 12, Offset = 16, BufferSize = 24, Image = 32;
}
namespace hwActivate {
inline constexpr std::size_t Version = 0, Size = 4, Flags = 8, Slot = 12, Total = 16;
}
namespace srb {
inline constexpr std::size_t HeaderLength = 0, Signature = 4, Timeout = 12, ControlCode = 16, ReturnCode = 20,
                             Length = 24, BlockVersion = 28, BlockSize = 32, Function = 36, BlockFlags = 40,
                             DataBufferOffset = 44, DataBufferLength = 48, Head = 52;
}
// The function structures of a FIRMWARE request, from DataBufferOffset.
namespace fwDownload {
inline constexpr std::size_t Version = 0, Size = 4, Offset = 8, BufferSize = 16, Image = 24;
}
namespace fwActivate {
inline constexpr std::size_t Version = 0, Size = 4, SlotToActivate = 8, Total = 12;
}
namespace resetBus {
inline constexpr std::size_t PathId = 0;
}

}  // namespace sim::nvme_inbox
