// The drives the namespace and latency tests use: the maker's NVMe drive with namespace
// management, on the inbox driver (port handle) of a Windows PE machine or of plain Windows,
// and a machine scanned as the updater scans it, with the same drive behind the maker's
// miniport driver and another behind the inbox driver.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "dravo/core/Status.h"
#include "dravo/core/device/Device.h"
#include "dravo/core/device/DeviceManager.h"
#include "tests/features/NvmeRig.h"
#include "tests/support/SimMachine.h"

namespace nstest {

inline constexpr char WINPE_KEY[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\WinPE";
inline constexpr char MINIPORT_SERIAL[] = "QN980M000021";
inline constexpr char INBOX_SERIAL[] = "QN980I000022";
// TNVMCAP of the drives: room for the one namespace of 1000000 blocks of 512 bytes and as much
// again.
inline constexpr std::uint64_t TOTAL_BYTES = 1024000000;

// The maker's drive with one attached namespace of 1000000 512-byte blocks, namespace
// management and room for `maxNamespaces`; `nvme` is merged into its "nvme" object.
nlohmann::json namespaceDrive(const std::string& serial, const nlohmann::json& nvme = nlohmann::json::object());
// The inbox rig's machine, with the WinPE key when `windowsPe`.
nlohmann::json inboxMachine(bool windowsPe, const nlohmann::json& drivePatch = nlohmann::json::object());

// An inbox rig whose device also says what a scan would: namespace management and controller 1.
struct InboxRig : featuretest::NvmeRig {
    // `drivePatch` is merged into the drive profile.
    explicit InboxRig(bool windowsPe = true, const nlohmann::json& drivePatch = nlohmann::json::object());
    // The protocol commands the driver passed down, in order.
    std::vector<sim::nvme_inbox::Request> protocolCommands() const { return sent(featuretest::NVME_PROTOCOL); }
};

// The scanned machine: the miniport drive first, then the inbox drive.
nlohmann::json scannedMachine(const nlohmann::json& miniportNvme = nlohmann::json::object(), bool windowsPe = false);

class ScannedMachine {
public:
    explicit ScannedMachine(const nlohmann::json& document);
    explicit ScannedMachine(std::shared_ptr<sim::Machine> machine);
    std::shared_ptr<dravo::core::Device> device(const std::string& serial) const;
    sim::Machine& machine() const { return *installed_; }

private:
    testsupport::InstalledMachine installed_;
    dravo::core::DeviceManager manager_;
};

// The allocated namespaces, as the identify feature lists them.
std::vector<std::uint32_t> allocatedNamespaces(const std::shared_ptr<dravo::core::Device>& device);
// UNVMCAP of Identify Controller (low 64 bits).
std::uint64_t unallocatedCapacity(const std::shared_ptr<dravo::core::Device>& device);
// NSZE of Identify Namespace; 0 for an inactive namespace.
std::uint64_t namespaceSize(const std::shared_ptr<dravo::core::Device>& device, std::uint32_t nsid);

}  // namespace nstest
