// One inbox-NVMe controller with one namespace disk, the inbox NVMe path on its port handle, and
// the driver's requests read back as the simulated driver decoded them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "dravo/command_paths/win/nvme/command_path_nvme_msft/CommandPath_NVME_MSFT.h"
#include "dravo/connections/win/connection_path/Connection_Path.h"
#include "dravo/core/AttributeCollection.h"
#include "dravo/core/Payload.h"
#include "platform/sim/nvme_inbox/NvmeInbox.h"
#include "tests/support/SimMachine.h"

namespace nvmetest {

inline constexpr const char* PORT_PATH = "\\\\.\\SCSI0:";
inline constexpr const char* DISK_PATH = "\\\\.\\PHYSICALDRIVE0";

// Control codes as the driver knows them.
inline constexpr DWORD QUERY = 0x2D1400, PROTOCOL = 0x2DD3C0, SET_PROPERTY = 0x2D93FC, TEMPERATURE = 0x2DD200,
                       FW_DOWNLOAD = 0x2DDC04, FW_ACTIVATE = 0x2DDC08;

// Model "Saldrick NVMe 1TB", serial "NV1", firmware "BRZKS1", family "Saldrick", two slots,
// namespace health log (LPA bit 0) and a vendor read command C2h that answers 4096 bytes.
nlohmann::json nvmeMachine(const nlohmann::json& controllerSettings = nlohmann::json::object());

struct Rig {
    explicit Rig(const nlohmann::json& document = nvmeMachine());

    // The requests the driver received (all, or of one control code), decoded.
    std::vector<sim::nvme_inbox::Request> sent(DWORD code = 0) const;
    // The one request of that code; fails the test when there is not exactly one.
    sim::nvme_inbox::Request only(DWORD code) const;

    testsupport::InstalledMachine machine;
    std::shared_ptr<dravo::connections::path::Connection> port;
    dravo::command_paths::nvme::msft::CommandPath path;
    // "DevicePath" of the namespace disk, as the NVMe finder sets it.
    dravo::core::AttributeCollection attributes;
};

dravo::core::Payload bytes(const std::vector<unsigned char>& data);
// Text of an Identify field with its trailing blanks removed.
std::string text(const dravo::core::Payload& data, size_t offset, size_t length);

}  // namespace nvmetest
