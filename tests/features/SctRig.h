// The maker's Gen3 SATA drive with its SCT vendor controls, and the SCT commands its driver
// saw, read back from the machine's journal.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/sim/Sim.h"

namespace featuretest {

// One SMART WRITE LOG or READ LOG of an SCT log, as the driver passed it on.
struct SctRecord {
    std::uint8_t features, count, lbaLow, lbaMid, lbaHigh, device, command;
    std::vector<std::uint8_t> keySector;  // the written sector; empty for a read
    // Word n of the key sector.
    unsigned word(std::size_t n) const { return keySector[2 * n] | (keySector[2 * n + 1] << 8); }
};
std::vector<SctRecord> sctRecords(const sim::Machine& machine);

// A latency table as the drive lays it out: major and minor version, 119 buckets of 32 bits,
// 32 vendor bytes; every bucket a value of its own so a shifted byte shows.
std::vector<std::uint8_t> latencyTable(std::uint16_t seed);
// `sectors` 512-byte sectors, each starting with its index (little-endian) and then 0xA5.
std::vector<std::uint8_t> numberedSectors(unsigned sectors);
std::string hexOf(const std::vector<std::uint8_t>& bytes);

// The vendor codes (D001h mode 1, D003h 4500 mW, D004h 3200 mW, D804h off), tables C005h
// and C006h, and table C0FFh of 600 numbered sectors for the transport's chunking; `extra` is
// merged into the drive.
nlohmann::json sctDrive(const nlohmann::json& extra = nlohmann::json::object());

}  // namespace featuretest
