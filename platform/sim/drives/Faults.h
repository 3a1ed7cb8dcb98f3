// Injected command faults: a command, picked by its opcode (and for ATA optionally its
// features/subcommand), that fails with a given status, never completes, or takes the drive
// off the bus. Used to prove that failures are reported and nothing is left half done.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace sim::drives {

// Short: the command runs, but only `bytes` of its data reach the host. Lost: the command runs
// whole and changes what it changes, but its answer never reaches the host (a timeout).
enum class FaultAction { Status, Timeout, Disappear, Short, Lost };

struct FaultSpec {
    uint16_t opcode = 0;
    std::optional<uint16_t> subcode;  // ATA features, SCSI byte 1 bits 4:0 (service action / mode), NVMe CDW10 bits 7:0
    uint32_t after = 0;               // matching commands that succeed before the fault fires
    int64_t times = -1;               // how many matching commands fail; -1 every one after that
    // The fault is armed by the first command of this opcode (any subcode) and matches nothing
    // before it: "every IDENTIFY after the download", whatever the scan sent before.
    std::optional<uint16_t> afterOpcode;
    FaultAction action = FaultAction::Status;
    uint32_t bytes = 0;  // Short: the data bytes that are transferred
    // ATA: the status and error registers answered.
    uint8_t ataStatus = 0x51;
    uint8_t ataError = 0x04;
    // NVMe: status code type and status code.
    uint8_t sct = 0;
    uint8_t sc = 0x06;  // Internal Error
    // SCSI: sense key, ASC, ASCQ (HARDWARE ERROR / INTERNAL TARGET FAILURE by default).
    uint8_t senseKey = 0x04;
    uint8_t asc = 0x44;
    uint8_t ascq = 0x00;

    static FaultSpec fromJson(const nlohmann::json& j);
};

// Counts matching commands per fault and tells which fault, if any, the current one hits.
class FaultInjector {
public:
    void add(const FaultSpec& f) { faults_.push_back({f, 0, 0, !f.afterOpcode}); }
    void clear() { faults_.clear(); }
    // Returns the fault that this command triggers, counting it against every matching fault.
    std::optional<FaultSpec> check(uint16_t opcode, uint16_t subcode);

private:
    struct Entry {
        FaultSpec spec;
        uint32_t seen;
        int64_t fired;
        bool armed;
    };
    std::vector<Entry> faults_;
};

}  // namespace sim::drives
