// The partition table the disk class driver reports for a disk, whichever stack holds it:
// IOCTL_DISK_GET_DRIVE_LAYOUT_EX (DRIVE_LAYOUT_INFORMATION_EX, 48-byte head, 144-byte entries)
// and the classic IOCTL_DISK_GET_DRIVE_LAYOUT (8-byte head, 32-byte entries).
//
// A disk's "drive"."storage" object may hold a "layout" object:
//   "style": "mbr"|"gpt"|"none"     "none": a disk without a table; the extended request fails
//                                    with ERROR_NOT_READY. The classic request knows only MBR
//                                    disks and fails with ERROR_INVALID_FUNCTION on the others.
//   "entries": [...]                MBR entries are partition type bytes, GPT entries "msr",
//                                    "data" or "empty". Without entries the disk's "partitions"
//                                    become MBR entries of type 07h, padded to four on MBR.
//   "exError": <error>              the extended request fails with that Windows error
//   "reportedCount": n              the PartitionCount written, whatever the entries
//   "bytesReturned": n              the byte count reported (at most the buffer); the entries
//                                    are still written in full, as a driver that reports less
//                                    than it wrote does
// A buffer too short for every entry fails with ERROR_INSUFFICIENT_BUFFER.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/sim/Sim.h"

namespace sim::disk {

class DiskLayout {
public:
    // `layout` is the "layout" object (an empty object when the file has none).
    static DiskLayout fromJson(const nlohmann::json& layout, const Disk& disk);

    IoResult extended(std::span<BYTE> out) const;
    IoResult classic(std::span<BYTE> out) const;

private:
    enum class Style { Mbr, Gpt, None };
    struct Entry {
        BYTE mbrType = 0;
        int gptKind = 0;  // 0 empty, 1 reserved, 2 data
        ULONGLONG offset = 0;
        ULONGLONG length = 0;
    };

    IoResult answer(std::span<BYTE> out, size_t need) const;

    Style style_ = Style::Mbr;
    DWORD exError_ = 0;
    std::optional<DWORD> reportedCount_;
    std::optional<DWORD> bytesReturned_;
    DWORD signature_ = 0;
    std::vector<Entry> entries_;
};

}  // namespace sim::disk
