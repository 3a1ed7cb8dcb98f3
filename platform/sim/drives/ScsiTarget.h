// What a SCSI logical unit answers: a CDB and a data buffer in, SCSI status, sense data and
// data out. Both the native SCSI drive and the SAT layer in front of an ATA drive are targets,
// so the SCSI stacks of the machine need not know which one they reach.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/sim/drives/Engine.h"
#include "platform/sim/drives/Wire.h"

namespace sim::drives {

namespace scsi {
inline constexpr uint8_t kGood = 0x00;
inline constexpr uint8_t kCheckCondition = 0x02;

inline constexpr uint8_t kNoSense = 0x0;
inline constexpr uint8_t kRecoveredError = 0x1;
inline constexpr uint8_t kNotReady = 0x2;
inline constexpr uint8_t kMediumError = 0x3;
inline constexpr uint8_t kHardwareError = 0x4;
inline constexpr uint8_t kIllegalRequest = 0x5;
inline constexpr uint8_t kUnitAttention = 0x6;
inline constexpr uint8_t kAbortedCommand = 0xB;
}  // namespace scsi

struct Sense {
    uint8_t key = 0;
    uint8_t asc = 0;
    uint8_t ascq = 0;
};

// The SAT ATA Status Return descriptor: the ATA output registers of a pass-through command.
struct AtaStatusReturn {
    bool extend = false;
    uint8_t error = 0;
    uint16_t count = 0;
    uint64_t lba = 0;
    uint8_t device = 0;
    uint8_t status = 0;
};

// Fixed format (70h), 18 bytes.
Bytes fixedSense(const Sense& s);
// Descriptor format (72h), with the ATA Status Return descriptor when one is given.
Bytes descriptorSense(const Sense& s, const AtaStatusReturn* ata = nullptr);

struct ScsiResult {
    Outcome outcome = Outcome::Completed;
    uint8_t status = scsi::kGood;
    Bytes sense;
    std::size_t bytesTransferred = 0;
    bool ok() const { return outcome == Outcome::Completed && status == scsi::kGood; }
    Sense senseKey() const;  // key, ASC, ASCQ of either format
};

ScsiResult scsiGood(std::size_t bytes = 0);
ScsiResult scsiCheck(uint8_t key, uint8_t asc, uint8_t ascq, bool descriptor = false);
inline ScsiResult invalidOpcode() { return scsiCheck(scsi::kIllegalRequest, 0x20, 0x00); }
inline ScsiResult invalidFieldInCdb() { return scsiCheck(scsi::kIllegalRequest, 0x24, 0x00); }
inline ScsiResult invalidFieldInParameterList() { return scsiCheck(scsi::kIllegalRequest, 0x26, 0x00); }
inline ScsiResult lbaOutOfRange() { return scsiCheck(scsi::kIllegalRequest, 0x21, 0x00); }

class ScsiTarget : public EngineBase {
public:
    virtual ~ScsiTarget() = default;
    // One command. `data` is the host buffer: filled for a data-in command (its size is the
    // allocation the host made), read for a data-out command.
    virtual ScsiResult execute(std::span<const uint8_t> cdb, std::span<uint8_t> data) = 0;
};

}  // namespace sim::drives
