#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

namespace dravo::commands::ata {

// The ATA register block in the byte order of the Windows IDE register block, copied byte for
// byte into and out of every ATA pass-through structure. Outgoing, features and command;
// returned, the same bytes hold error and status.
#pragma pack(push, 1)
struct TaskFile {
    uint8_t features = 0;
    uint8_t sectorCount = 0;
    uint8_t lbaLow = 0;
    uint8_t lbaMid = 0;
    uint8_t lbaHigh = 0;
    uint8_t device = 0;
    uint8_t command = 0;
    uint8_t reserved = 0;
};
#pragma pack(pop)

static_assert(std::is_standard_layout_v<TaskFile> && sizeof(TaskFile) == 8);
static_assert(offsetof(TaskFile, features) == 0 && offsetof(TaskFile, sectorCount) == 1);
static_assert(offsetof(TaskFile, lbaLow) == 2 && offsetof(TaskFile, lbaMid) == 3);
static_assert(offsetof(TaskFile, lbaHigh) == 4 && offsetof(TaskFile, device) == 5);
static_assert(offsetof(TaskFile, command) == 6 && offsetof(TaskFile, reserved) == 7);

// Eight lines, one per register in offset order.
std::string taskFileToString(const TaskFile& taskFile);

}  // namespace dravo::commands::ata
