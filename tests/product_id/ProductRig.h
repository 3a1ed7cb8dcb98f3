#pragma once

// Simulated drives for the product pipeline: an inbox NVMe disk reached the way the NVMe
// extension will reach it (its NVMe path and its SCSI path), and machines scanned with the
// updater's configuration.

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "dravo/core/device/Device.h"

namespace product_id_test {

// One inbox NVMe disk; `drive` is merged over the drive profile (protocol NVMe, model, serial,
// firmware, one 2 GiB namespace).
nlohmann::json nvmeMachine(const nlohmann::json& drive);
// One AHCI disk; `drive` is merged over an ATA profile.
nlohmann::json ataMachine(const nlohmann::json& drive);

// The NVMe disk of an installed nvmeMachine with the System and NVMe protocol identifiers and
// the maker's product identifier, not yet identified.
std::unique_ptr<dravo::core::Device> nvmeDevice();
// The first device of a scan with the updater's configuration.
std::shared_ptr<dravo::core::Device> scanFirst();

// The 1024-byte vendor area of Identify Controller as hex text for `nvme.vendorIdentify`.
std::string hex(const std::vector<std::uint8_t>& bytes);

}  // namespace product_id_test
