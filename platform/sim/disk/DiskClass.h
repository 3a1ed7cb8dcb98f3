// The disk class layer of the simulated machine: what Windows answers about a disk above
// whichever stack holds the drive, on "\\.\PHYSICALDRIVEn" and the disk's interface path.
//
//   IOCTL_STORAGE_GET_DEVICE_NUMBER        disk type, the disk's number, partition 0
//   IOCTL_STORAGE_QUERY_PROPERTY           StorageDeviceProperty, standard query: the device
//                                          descriptor as the disk's stack reports it (other
//                                          properties go on to the stack)
//   IOCTL_DISK_GET_DRIVE_GEOMETRY(_EX)     from the drive's capacity and logical block size
//   IOCTL_DISK_GET_LENGTH_INFO             the same capacity in bytes
//   IOCTL_DISK_GET_DRIVE_LAYOUT(_EX)       the disk's partition table (DiskLayout.h), on every
//                                          stack alike
//   IOCTL_SCSI_GET_ADDRESS                 the controller's port, the disk's path, target, lun
//   IOCTL_SCSI_MINIPORT "FIRMWARE"         GET_INFO only where the disk's "storage" object has
//                                          "getInfo"; otherwise the stack answers (the inbox
//                                          NVMe driver does, the SATA and SAS stacks refuse)
//
// Descriptor texts per stack: "ahci", "sat" and "smart" report what their SCSI translation
// reports in INQUIRY (vendor "ATA", the first 16 model characters, a 4-character revision) and
// the serial number of VPD page 80h; "sas" the drive's own INQUIRY and page 80h; "inbox-nvme"
// no vendor, the whole model, the whole revision and the serial number. Bus types: ahci SATA,
// sat USB, smart ATA, sas SAS, inbox-nvme and the NVMe miniport stacks (vexa, vexa-debug,
// nvmemini) NVMe, nvmeraid RAID, anything else unknown.
//
// A disk's "drive" object may hold a "storage" object that changes these answers:
//   "busType": n
//   "vendor", "product", "revision", "serial": text, or null for an absent text (offset 0)
//   "offsets": {"vendor"|"product"|"revision"|"serial": n}   the offset written, as given
//   "bytesReturned": n            the descriptor answer is cut to n bytes
//   "bytesPerSector": n           what both geometry answers report (0 included)
//   "cylinders": n, "tracksPerCylinder": n, "sectorsPerTrack": n   the classic geometry
//   "diskSize": n, "length": n    the sizes in bytes (signed 64-bit)
//   "layout": {...}               the partition table and its faults (DiskLayout.h)
//   "getInfo": {"bytes": n, "slotCount": n, "activeSlot": n, "dataBufferOffset": n,
//               "slots": [{"number": n, "revision": text}]}
//        answers GET_INFO with one slot holding the running firmware unless changed here;
//        "bytes" is the byte count reported, "dataBufferOffset" what is written back there.
// Requests fail with a chosen error through the machine's "faults" list; the address
// 0xFF/0xFF/0xFF is the disk's "address" {"path": 255, "target": 255, "lun": 255}.
// Requests this layer answers go to the machine's journal as "ioctl" entries of "disk<n>".
#pragma once

#include <cstdint>
#include <string>

namespace sim::disk {

// The STORAGE_BUS_TYPE value a stack reports for its disks.
int32_t defaultBusType(const std::string& stack);

}  // namespace sim::disk
