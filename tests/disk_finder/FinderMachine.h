// Machines of disks on the inbox stacks for the disk-drive finder, and what their drivers saw.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "dravo/core/device/DeviceFinder.h"
#include "dravo/device_finders/win/device_finder_disk_drives/DeviceFinder_DiskDrives.h"
#include "platform/sim/Sim.h"

namespace findertest {

nlohmann::json ataDrive(const std::string& serial, const std::string& firmware = "QV01ABCD");
nlohmann::json scsiDrive(const std::string& serial);

// Controllers sata0 (port 0, AHCI) and sas0 (port 1), both with the inbox personality.
nlohmann::json controllers();
// A machine of those controllers and the given disks.
nlohmann::json machineWith(const std::vector<nlohmann::json>& disks,
                           const std::vector<nlohmann::json>& faults = {});
// A SATA disk on the AHCI stack.
nlohmann::json ahciDisk(const std::string& serial, const nlohmann::json& extra = nlohmann::json::object());

// Runs a finder's scan into a fresh list.
dravo::core::DeviceList scan(dravo::device_finders::disk_drives::DeviceFinder& finder);
std::vector<std::string> pnpStrings(const dravo::core::DeviceList& devices);
std::vector<std::string> devicePaths(const dravo::core::DeviceList& devices);

// What one disk's driver received, in order, decoded: "ata:EC" (ATA pass-through with its
// command register), "sat:E5" (SCSI pass-through carrying ATA PASS-THROUGH), "scsi:12" (any
// other CDB by its operation code), "smart:EC" (the SMART interface).
std::vector<std::string> transportsSeen(const sim::Machine& machine, size_t disk);

}  // namespace findertest
