// Drives of the maker's Saldrick line on the simulated machine's stacks, found and identified
// as the updater finds them, and what their drivers received read back from the machine's
// journal.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "dravo/core/Payload.h"
#include "dravo/core/device/Device.h"
#include "dravo/core/device/DeviceManager.h"
#include "tests/support/SimMachine.h"

namespace sendertest {

enum class Stack { Ahci, InboxNvme, Vexa, Sas };

// One drive of a Saldrick rule row on `stack`, on `firmware`, its profile merged with `extra`.
nlohmann::json saldrickDrive(Stack stack, const std::string& firmware = "ZKS1",
                             const nlohmann::json& extra = nlohmann::json::object());
// A machine with that drive as disk 0 behind its controller; `machine` is merged into the document.
nlohmann::json machineWith(Stack stack, const nlohmann::json& drive,
                           const nlohmann::json& machine = nlohmann::json::object());

// A firmware image the Saldrick drives accept, of `size` bytes.
dravo::core::Payload image(const std::string& revision, std::size_t size,
                           const std::string& family = "Saldrick");

struct AtaCommand {
    std::uint8_t features, count, lbaLow, lbaMid, lbaHigh, command;
    std::uint32_t transferLength;
    std::uint32_t timeoutSeconds;
};
struct NvmeCommand {
    std::uint8_t opcode;
    std::uint32_t cdw10, cdw11;
    std::uint64_t dataLength;
    std::string via;  // "protocol", "download", "activate"
};
struct ScsiCommand {
    std::vector<std::uint8_t> cdb;
    std::uint32_t transferLength;
};

struct SenderRig {
    explicit SenderRig(const nlohmann::json& document);

    // The drive disk 0 holds, as the scan found and identified it.
    std::shared_ptr<dravo::core::Device> device;

    std::vector<AtaCommand> ata() const;
    std::vector<NvmeCommand> nvme() const;
    std::vector<ScsiCommand> scsi() const;
    std::vector<std::string> journal(const std::string& action) const;  // targets of the entries
    void forget() const { machine->clearJournal(); }
    // The drive's state as the machine holds it (the profile's firmware before any change).
    nlohmann::json state() const;
    // Scans again and returns disk 0's device, identified afresh.
    std::shared_ptr<dravo::core::Device> rescan();

    testsupport::InstalledMachine machine;
    dravo::core::DeviceManager manager;
};

}  // namespace sendertest
