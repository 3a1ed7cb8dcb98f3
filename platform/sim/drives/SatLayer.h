// SCSI/ATA translation in front of an ATA drive: SCSI commands answered from the drive's
// IDENTIFY data and translated into ATA commands, and ATA PASS-THROUGH (12) and (16) carried
// through with their registers returned in descriptor-format sense.
#pragma once

#include "platform/sim/drives/AtaDrive.h"
#include "platform/sim/drives/ScsiPages.h"
#include "platform/sim/drives/ScsiTarget.h"

namespace sim::drives {

class SatLayer : public ScsiTarget {
public:
    // The layer translates for `drive`, which must outlive it; the vendor and product name the
    // translating layer in VPD page 89h.
    explicit SatLayer(AtaDrive& drive, std::string satVendor = "SIMSATL", std::string satProduct = "SATA translation");

    ScsiResult execute(std::span<const uint8_t> cdb, std::span<uint8_t> data) override;

    Bytes inquiryData() const;
    Bytes vpdPage(uint8_t page) const;

private:
    ScsiResult passThrough(std::span<const uint8_t> cdb, std::span<uint8_t> data);
    ScsiResult writeBuffer(std::span<const uint8_t> cdb, std::span<uint8_t> data);
    ScsiResult unmap(std::span<const uint8_t> cdb, std::span<uint8_t> data, const Bytes& identify,
                     const scsi::Geometry& g);
    ScsiResult securityProtocol(std::span<const uint8_t> cdb, std::span<uint8_t> data);
    ScsiResult fromAta(const AtaResult& r, std::size_t bytes);
    std::map<uint8_t, Bytes> vpdPages(const Bytes& identify) const;
    scsi::Geometry geometry(const Bytes& identify) const;

    AtaDrive& drive_;
    std::string satVendor_;
    std::string satProduct_;
    scsi::ModeState mode_;
    AtaTaskFile lastRegisters_;
};

}  // namespace sim::drives
