// One of the maker's SATA drives behind the inbox AHCI stack, reached through the ATA
// pass-through path as discovery would set it up, and the driver's requests read back.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "dravo/core/device/Device.h"
#include "platform/sim/inbox/Inbox.h"
#include "tests/support/SimMachine.h"

namespace featuretest {

inline constexpr DWORD ATA_PASS_THROUGH = 0x4D030;

// A drive profile of `blocks` 512-byte sectors; `extra` is merged into it.
nlohmann::json ataDrive(std::uint64_t blocks = 1000215216, const nlohmann::json& extra = nlohmann::json::object());
// sata0 (inbox, port 0) with that drive as disk 0.
nlohmann::json ataMachine(const nlohmann::json& drive = ataDrive());

// The registers of one ATA pass-through request as the driver decoded it.
struct AtaRequest {
    std::uint8_t features, count, lbaLow, lbaMid, lbaHigh, device, command;
    std::uint8_t previous[8];
    std::uint32_t transferLength;
    std::uint32_t timeoutSeconds;
};
std::vector<AtaRequest> ataRequests(const sim::Machine& machine);

struct AtaRig {
    explicit AtaRig(const nlohmann::json& document = ataMachine());
    explicit AtaRig(std::shared_ptr<sim::Machine> loaded);

    std::vector<AtaRequest> sent() const { return ataRequests(*machine); }
    void forget() const { machine->clearJournal(); }

    ::testsupport::InstalledMachine machine;
    // "Quarnell" set, the ATA path mapped to "ATA".
    std::shared_ptr<dravo::core::Device> device;
};

}  // namespace featuretest
