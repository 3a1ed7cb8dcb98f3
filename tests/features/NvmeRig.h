// One of the maker's NVMe drives behind the inbox NVMe driver, reached through the inbox NVMe
// path on the port handle, with the driver's requests read back.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "dravo/core/device/Device.h"
#include "platform/sim/nvme_inbox/NvmeInbox.h"
#include "tests/support/SimMachine.h"

namespace featuretest {

inline constexpr DWORD NVME_QUERY = 0x2D1400, NVME_PROTOCOL = 0x2DD3C0, NVME_SET_PROPERTY = 0x2D93FC;

// A drive of `blocks` sectors of `sectorSize` bytes with the maker's vendor features; `vendor`
// goes into its nvme "vendor" object, `nvme` is merged into "nvme".
nlohmann::json nvmeDrive(std::uint64_t blocks = 1953525168, std::uint32_t sectorSize = 512,
                         const nlohmann::json& vendor = nlohmann::json::object(),
                         const nlohmann::json& nvme = nlohmann::json::object());
nlohmann::json nvmeMachine(const nlohmann::json& drive = nvmeDrive());

struct NvmeRig {
    explicit NvmeRig(const nlohmann::json& document = nvmeMachine());

    std::vector<sim::nvme_inbox::Request> sent(DWORD code = 0) const { return sim::nvme_inbox::requests(*machine, code); }

    testsupport::InstalledMachine machine;
    // "Quarnell" and "QuarnellNVMe" set, the inbox NVMe path mapped to "NVME".
    std::shared_ptr<dravo::core::Device> device;
};

}  // namespace featuretest
