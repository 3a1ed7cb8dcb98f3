// Machines with a CSMI RAID driver: a RAID-1 set of two of the maker's SATA drives behind the
// driver's port (hidden disks), the set's volume disk naming them as its members, and an AHCI
// port with a drive of another maker.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "dravo/core/device/Device.h"
#include "dravo/core/device/DeviceFinder.h"

namespace csmitest {

// The RAID port's number and the disk numbers of the members and the volume.
inline constexpr int RAID_PORT = 2;
inline constexpr int MEMBER_A = 1, MEMBER_B = 2, VOLUME = 3;

// One ATA drive of the maker (hidden: Windows shows no disk for it) behind the RAID port.
nlohmann::json memberDisk(int target, const std::string& serial, const std::string& firmware = "ZKS2");
// The machine described above; `csmi` is merged into the driver's settings.
nlohmann::json raidMachine(const nlohmann::json& csmi = nlohmann::json::object());

// The chipset RAID driver's port (service `service`, driver above the update's version
// threshold) with one volume of one hidden member, the drive of `memberProfile` at target 3,
// beside the AHCI port with another maker's drive.
inline constexpr int QURX_MEMBER = 1, QURX_VOLUME = 2, QURX_MEMBER_TARGET = 3;
nlohmann::json chipsetRaidMachine(const nlohmann::json& memberProfile, const std::string& service = "qurxsvc");

// The machine's devices after a scan configured like the updater's.
dravo::core::DeviceList scanLikeUpdater();
std::shared_ptr<dravo::core::Device> byPath(const dravo::core::DeviceList& devices, const std::string& path);

// The CSMI requests the driver received: (signature, control code, request bytes).
struct CsmiRequest {
    std::string signature;
    unsigned controlCode = 0;
    std::vector<unsigned char> bytes;
};
std::vector<CsmiRequest> csmiRequests(int port = RAID_PORT);

}  // namespace csmitest
