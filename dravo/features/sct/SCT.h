#pragma once

#include <cstdint>
#include <memory>

#include "dravo/core/Payload.h"
#include "dravo/core/Status.h"
#include "dravo/features/Feature.h"

namespace dravo::features::sct {

// One command of the ATA SCT command transport: a 512-byte key sector written to SMART log
// E0h, then the command's data read back from log E1h in chunks. The owners (feature control,
// data tables) set the codes and the parameter bytes; the value the drive returns after the
// key sector and the data read stay here for them to read.
class SCT : public Feature {
public:
    // Bytes 4-511 of the key sector.
    static constexpr std::uint32_t kParameterBytes = 508;

    explicit SCT(std::shared_ptr<core::Device> device);
    ~SCT() override;

    void setActionCode(std::uint16_t code);
    void setFunctionCode(std::uint16_t code);
    void setSectors(std::uint32_t count);
    void clearSectors();

    // 1 for a drive not of the maker, 11 for a RAID volume, 2 for a drive in a disabled
    // logical state, 35 without the ATA command set.
    virtual core::Status canRun();
    // Writes the key sector and reads `Sectors` sectors of data.
    core::Status sendSCT();

    // The data of the last exchange that got past the key-sector write: Sectors × 512 bytes.
    core::Payload data;
    // Count (7:0) | LBA Low (7:0) << 8 as the drive returned them after the key sector.
    std::uint16_t returnedValue = 0;
    // Kept from one exchange to the next; owners write the bytes their command needs.
    core::Payload parameters;
};

}  // namespace dravo::features::sct
