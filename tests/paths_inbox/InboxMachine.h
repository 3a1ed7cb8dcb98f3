// A machine with one disk of each inbox stack, and helpers to read back what its drivers got.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "dravo/connections/win/connection_path/Connection_Path.h"
#include "dravo/core/AttributeCollection.h"
#include "platform/sim/inbox/Inbox.h"
#include "tests/support/SimMachine.h"

namespace inboxtest {

// Disk numbers of inboxMachine().
enum DiskNumber : size_t { AhciDisk = 0, BridgeDisk = 1, SasDisk = 2, SmartDisk = 3 };

nlohmann::json ataDrive(const std::string& serial);
nlohmann::json scsiDrive(const std::string& serial);
// sata0 (AHCI, port 0) with disks 0, 1 and 3; sas0 (port 1) with disk 2. `inbox` settings
// are merged into every drive's "inbox" object.
nlohmann::json inboxMachine(const nlohmann::json& inbox = nlohmann::json::object());
// The same machine with extra "inbox" settings for one disk.
nlohmann::json withDiskInbox(nlohmann::json machine, size_t disk, const nlohmann::json& inbox);

std::string drivePath(size_t disk);
std::shared_ptr<dravo::connections::path::Connection> openDisk(size_t disk);

// The inputs the driver received for a control code, in order.
std::vector<std::vector<BYTE>> received(const sim::Machine& machine, DWORD code);
std::uint64_t field(const std::vector<BYTE>& bytes, size_t offset, size_t width);

dravo::core::AttributeCollection sectorSize(std::uint32_t bytes);

}  // namespace inboxtest
