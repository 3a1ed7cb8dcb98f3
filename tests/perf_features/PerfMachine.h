// A machine with one drive of each kind the three controls meet: the maker's Gen3 SATA drive
// (Marnock 10) on the inbox AHCI stack, the maker's NVMe drive (Pasquor) on the maker's NVMe
// driver "quarnvm", the maker's NVMe drive on the inbox NVMe driver, and another maker's NVMe
// drive on another maker's miniport driver; scanned as the updater scans.
#pragma once

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "dravo/core/device/Device.h"
#include "dravo/core/device/DeviceManager.h"
#include "platform/sim/Sim.h"
#include "tests/support/SimMachine.h"

namespace perftest {

inline constexpr const char* SATA_SERIAL = "MN59A0000001";
inline constexpr const char* QUARNVM_SERIAL = "PSQ020000002";
inline constexpr const char* INBOX_SERIAL = "QN760B000003";
inline constexpr const char* FOREIGN_SERIAL = "FX100000004";
// The quarnvm drive's SCSI address on its port.
inline constexpr unsigned QUARNVM_PATH = 2, QUARNVM_TARGET = 0, QUARNVM_LUN = 0;

// The whole machine; `quarnvmDrive` is merged into the quarnvm drive's profile and
// `quarnvmSettings` becomes its controller's settings.
nlohmann::json perfMachine(const nlohmann::json& quarnvmDrive = nlohmann::json::object(),
                           const nlohmann::json& quarnvmSettings = nlohmann::json::object());

class ScannedMachine {
public:
    explicit ScannedMachine(const nlohmann::json& document);
    explicit ScannedMachine(std::shared_ptr<sim::Machine> loaded);
    // The device of that serial number after the scan; null when the scan did not list it.
    std::shared_ptr<dravo::core::Device> device(const std::string& serial) const;

    testsupport::InstalledMachine machine;
    dravo::core::DeviceManager manager;
};

}  // namespace perftest
