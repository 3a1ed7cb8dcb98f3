// A machine with an LSI adapter, connections to the simulated adapter library, and what the
// library was asked, read back from the machine's journal.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "dravo/connections/common/connection_lsi/Connection_LSI.h"
#include "dravo/core/AttributeCollection.h"
#include "platform/sim/Sim.h"

namespace lsitest {

// Device ids of lsiMachine()'s controller 3.
enum DeviceId : std::uint16_t { AtaDevice = 12, EnclosureDevice = 13, NvmeDevice = 14, ScsiDevice = 15 };

nlohmann::json ataDrive(const std::string& serial);
nlohmann::json nvmeDrive(const std::string& serial);
nlohmann::json scsiDrive(const std::string& serial);

// Controller 3: an ATA, an NVMe and a SCSI drive and a device of type 5; no disk of Windows.
nlohmann::json lsiMachine();
// Adds faults to the adapter section.
nlohmann::json withFaults(nlohmann::json machine, const nlohmann::json& faults);

// A connection over a library connection to `library`, opened unless told otherwise.
std::shared_ptr<dravo::connections::common::lsi::Connection> connect(const std::string& library = LSI_TEST_LIBRARY,
                                                                     bool open = true);

// The drive's address attributes.
dravo::core::AttributeCollection address(std::uint32_t controller, std::uint16_t device);

// One request as the library received it.
struct Request {
    unsigned type = 0;
    unsigned command = 0;
    std::uint32_t controller = 0;
    unsigned device = 0;
    unsigned target = 0;
    std::uint32_t size = 0;
    int returnCode = 0;
    std::vector<std::uint8_t> record;
    std::vector<std::uint8_t> block;  // its first 2048 bytes

    std::uint64_t field(std::size_t offset, std::size_t width) const;
};
std::vector<Request> requests(const sim::Machine& machine);
// Loader journal entries of the adapter library ("library.load" ...).
std::size_t libraryLoads(const sim::Machine& machine);

}  // namespace lsitest
