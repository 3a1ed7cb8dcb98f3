// One NVMe controller behind a miniport driver personality on port 0, its disk at a chosen
// address, a miniport path on the port handle, and the driver's requests read back as the
// simulated driver decoded them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "dravo/connections/win/connection_path/Connection_Path.h"
#include "dravo/core/AttributeCollection.h"
#include "dravo/core/Payload.h"
#include "platform/sim/nvme_miniport/NvmeMiniport.h"
#include "tests/support/SimMachine.h"

namespace miniporttest {

inline constexpr const char* PORT_PATH = "\\\\.\\SCSI0:";
inline constexpr unsigned SCSI_MINIPORT = 0x4D008, RESET_BUS = 0x2D5000;

struct Address {
    int path = 0, target = 0, lun = 0;
};

// Model "ORVIK QN860 NVMe 2TB", serial "QN860C000003", firmware "QN30", family "QN860".
nlohmann::json miniportMachine(const std::string& personality = "vexa",
                               const nlohmann::json& settings = nlohmann::json::object(), Address address = {});

struct Rig {
    explicit Rig(const nlohmann::json& document = miniportMachine(), Address address = {});

    std::vector<sim::nvme_miniport::Request> sent() const { return sim::nvme_miniport::requests(*machine); }
    // The one miniport request; fails the test when there is not exactly one.
    sim::nvme_miniport::Request only() const;

    testsupport::InstalledMachine machine;
    std::shared_ptr<dravo::connections::path::Connection> port;
    // PathID, TargetID and Lun as the System identifier writes them (4 bytes each).
    dravo::core::AttributeCollection attributes;
};

dravo::core::Payload bytes(size_t count, unsigned char fill);
std::string text(const dravo::core::Payload& data, size_t offset, size_t length);

}  // namespace miniporttest
