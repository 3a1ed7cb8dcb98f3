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
//   IOCTL_STORAGE_FIRMWARE_DOWNLOAD / _ACTIVATE   Firmware Image Download / Firmware Commit
//   IOCTL_SCSI_MINIPORT              the "FIRMWARE" interface (GET_INFO, DOWNLOAD, ACTIVATE);
//                                    any other signature fails with ERROR_INVALID_FUNCTION
//
// Settings, in the controller's "settings" (port handle) or the disk profile's "inboxNvme"
// object (disk handle):
//   "bytesReturned": {"<control code, hex>": n}   report n bytes for that request instead
//   "returnStatus": n, "errorCode": n              force a protocol command's answer
//
// Every request goes to the machine's journal as an "ioctl" entry ("port<n>" or "disk<n>",
// "code=<hex> in=<n> out=<n> data=<hex>").
#pragma once

#include <cstddef>

namespace sim::nvme_inbox {

void registerPersonalities();

// Offsets of the request fields the driver reads, in the x64 layouts, written down here once
// for the simulator so that its decoding does not borrow the toolkit's structures.
namespace query {
inline constexpr std::size_t PropertyId = 0, QueryType = 4, ProtocolType = 8, DataType = 12, RequestValue = 16,
                             RequestSubValue = 20, DataOffset = 24, DataLength = 28, FixedReturn = 32,
                             SubValue2 = 36, SubValue3 = 40, SubValue4 = 44, Data = 48;
}
namespace protocolCommand {
inline constexpr std::size_t Version = 0, Length = 4, ProtocolType = 8, Flags = 12, ReturnStatus = 16,
                             ErrorCode = 20, CommandLength = 24, ToDeviceLength = 32, FromDeviceLength = 36,
                             TimeOut = 40, ToDeviceOffset = 48, FromDeviceOffset = 52, CommandSpecific = 56,
                             FixedReturn = 64, Command = 80, Size = 144;
}
namespace setProperty {
inline constexpr std::size_t PropertyId = 0, SetType = 4, ProtocolType = 8, DataType = 12, Value = 16,
                             SubValue = 20, DataOffset = 24, DataLength = 28, SubValue2 = 36, SubValue3 = 40,
                             SubValue4 = 44, SubValue5 = 48, Data = 72;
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

}  // namespace sim::nvme_inbox
