// Machines of SCSI ports with NVMe drivers for the NVMe finder extension, and the found devices
// the disk-drive finder would have made for their disks.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "dravo/core/device/Device.h"
#include "dravo/core/device/DeviceFinder.h"

namespace nvmefindertest {

// A controller on port `port` whose driver personality is `personality` (service "vexanvme"
// unless given).
nlohmann::json controller(const std::string& name, const std::string& personality, int port,
                          const std::string& service = "vexanvme");
// An NVMe disk of the maker behind `controller` at target `target`, on the controller's stack.
nlohmann::json nvmeDisk(const std::string& controller, const std::string& stack, int target,
                        const std::string& serial = "QN860C000003");
nlohmann::json machine(const std::vector<nlohmann::json>& controllers, const std::vector<nlohmann::json>& disks = {});

// A disk as the disk-drive finder and the System identifier leave it: its device path, port
// and address (4-byte values).
std::shared_ptr<dravo::core::Device> foundDisk(int number, int port, int target);

// Log messages without the entry and exit trace and without their source prefix.
std::vector<std::string> messages(const std::vector<std::string>& all);

}  // namespace nvmefindertest
