// The disk-drive finder target's input: what the controller's Enum key, its driver and the
// Storage Spaces provider report, and the answers of the first disk's driver, all from the fuzz
// input. The machine is otherwise fixed: controller sata0 with disk 0 (an AHCI disk with a
// lettered and an unlettered partition) and disk 1 (a pool member the pool hides).
//
//   u8     flags: bit 0 disk 0's driver is scripted by the rest of the input (see
//          fuzz/support/ScriptedDriver.h), bit 1 Enum key values follow, bit 2 the installed
//          driver follows, bit 3 a Storage Spaces section follows, bit 4 the partition pass runs
//   values u8 count (up to 8), each: u8 name (an index into kValueNames), u8 registry type,
//          u8 length, the bytes
//   driver 4 × u16 version, u8 year after 1990, u8 month, u8 day, u8 length + provider text
//   spaces u8 results of initialize, newSession, enumerate (0: not given), endResult;
//          u8 subsystems (up to 2), each: u8 result, u8 instance (0: none), u8 associators,
//          u8 endResult, u8 disks (up to 3), each: u8 disk, u8 which of cannotPoolReason (bit 0),
//          uniqueId (bit 1), deviceId (bit 2), elementResults (bit 3) follow and which of the
//          first three are null (bits 4-6; a key not given keeps the provider's own value);
//          reasons: u8 count (up to 3) × u16; the texts: u8 length + bytes; results: 3 × u8
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fuzz/support/ScriptedDriver.h"

namespace fuzzfinder {

enum Flags : uint8_t { ScriptedDisk = 1, EnumValues = 2, Driver = 4, StorageSpaces = 8, Partitions = 16 };

inline constexpr std::array<const char*, 8> kValueNames = {
    "CompatibleIDs", "HardwareID", "LocationInformation", "DeviceDesc", "Mfg", "Service", "Driver", "ClassGUID"};

// The fixed machine.
nlohmann::json baseMachine();
// The machine document the input describes (consuming everything before the answers).
nlohmann::json machineOf(uint8_t flags, fuzzsupport::FuzzInput& input);
// The controller's Enum key, below HKEY_LOCAL_MACHINE.
const std::string& enumKey();
// Scans the machine the input describes; the summary names each device found. With a
// recording the first disk's simulated driver answers and its answers are appended to it.
std::string scan(const uint8_t* data, size_t size, const std::shared_ptr<fuzzsupport::AnswerWriter>& recording = nullptr);
// The paths on which disk 0's driver answers: "\\.\PHYSICALDRIVE0", its interfaces and the
// volume of its lettered partition.
std::vector<std::string> diskPaths(const sim::Machine& machine);

}  // namespace fuzzfinder
