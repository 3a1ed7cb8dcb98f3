// What the simulated machine hands to a simulated library when it attaches it: a journal writer
// and a table of host functions that run commands on the machine's own drive engines. The
// libraries are shared objects of their own with no copy of the machine, so everything they
// need of it crosses here, in plain C types.
#pragma once

#include <cstdint>

namespace sim {

// How a command ended at the transport: the drive answered (its answer carries success or an
// error), never answered, or is no longer there.
enum SimHostOutcome : std::int32_t { kHostCompleted = 0, kHostTimedOut = 1, kHostGone = 2, kHostNoDrive = 3 };

// The drives are named by their place in the library's configuration: the controller's index
// and the physical drive's index within it.
struct SimHostTable {
    // ATA registers in and out, 12 bytes each: features (error out), count, LBA low, mid, high,
    // device, command (status out), then the high-order features, count and LBA bytes.
    std::int32_t (*ata)(std::uint32_t controller, std::uint32_t drive, const std::uint8_t* registersIn,
                        std::uint8_t* data, std::uint32_t length, std::uint8_t* registersOut,
                        std::uint32_t* transferred);
    // A CDB and the data; the SCSI status, up to 32 bytes of sense (its length) come back.
    std::int32_t (*scsi)(std::uint32_t controller, std::uint32_t drive, const std::uint8_t* cdb,
                         std::uint32_t cdbLength, std::uint8_t* data, std::uint32_t length, std::uint8_t* status,
                         std::uint8_t* sense, std::uint32_t* senseLength, std::uint32_t* transferred);
    // A 64-byte admin submission entry; the 16-byte completion entry comes back.
    std::int32_t (*nvme)(std::uint32_t controller, std::uint32_t drive, const std::uint8_t* submission,
                         std::uint8_t* data, std::uint32_t length, std::uint8_t* completion,
                         std::uint32_t* transferred);
    // A controller reset: every NVMe drive of the controller is reset, SCSI and ATA drives get a
    // hard reset.
    void (*resetController)(std::uint32_t controller);
};

}  // namespace sim
