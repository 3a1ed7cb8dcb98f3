// One NVMe drive behind the simulated chipset RAID driver on port 0, a chipset RAID path on the
// port handle, the device's address as discovery sets it, and the driver's requests read back
// decoded from the machine's journal.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "dravo/connections/win/connection_path/Connection_Path.h"
#include "dravo/core/AttributeCollection.h"
#include "dravo/core/Payload.h"
#include "platform/sim/qurx/Qurx.h"
#include "tests/support/SimMachine.h"

namespace qurxtest {

inline constexpr const char* PORT_PATH = "\\\\.\\SCSI0:";

struct Address {
    int path = 1, target = 2, lun = 0;
};

// A RAID-mode controller "raid0" (service qurxsvc) with one hidden NVMe disk at `address`:
// model "ORVIK QN860 NVMe 2TB", serial "QN860R000001", firmware "QN30", family "QN860".
nlohmann::json qurxMachine(const nlohmann::json& settings = nlohmann::json::object(), Address address = {});

struct Rig {
    explicit Rig(const nlohmann::json& document = qurxMachine(), Address address = {});

    std::vector<sim::qurx::Request> sent() const { return sim::qurx::requests(*machine); }

    testsupport::InstalledMachine machine;
    std::shared_ptr<dravo::connections::path::Connection> port;
    // PathID, TargetID and Lun one byte wide, as discovery writes them for these drives.
    dravo::core::AttributeCollection attributes;
};

dravo::core::Payload bytes(std::size_t count, unsigned char fill);
std::uint32_t le32(const std::vector<std::uint8_t>& data, std::size_t offset);

}  // namespace qurxtest
