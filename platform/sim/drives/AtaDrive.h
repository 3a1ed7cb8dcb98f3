// A SATA drive as its firmware sees commands: a task file and a data buffer in, status, error
// and output registers and data out. Written from ATA/ACS; the driver stacks of the machine put
// it behind ATA pass-through, SMART IOCTLs or a SAT layer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/sim/drives/DriveProfile.h"
#include "platform/sim/drives/Engine.h"
#include "platform/sim/drives/Faults.h"
#include "platform/sim/drives/FirmwareStore.h"
#include "platform/sim/drives/Wire.h"
#include "platform/sim/tcg/Tper.h"

namespace sim::drives {

// The register block in the byte order of the Windows IDE register image. Going in, `features`
// and `command` are Features and Command; coming back, `features` holds Error and `command`
// Status. The *Exp registers are the high-order bytes of a 48-bit command (the "previous"
// task file): count 15:8 and LBA 31:24, 39:32, 47:40.
struct AtaTaskFile {
    uint8_t features = 0;
    uint8_t count = 0;
    uint8_t lbaLow = 0;
    uint8_t lbaMid = 0;
    uint8_t lbaHigh = 0;
    uint8_t device = 0x40;
    uint8_t command = 0;
    uint8_t featuresExp = 0;
    uint8_t countExp = 0;
    uint8_t lbaLowExp = 0;
    uint8_t lbaMidExp = 0;
    uint8_t lbaHighExp = 0;

    uint8_t error() const { return features; }
    uint8_t status() const { return command; }
    uint16_t count16() const { return static_cast<uint16_t>(count | (countExp << 8)); }
    uint64_t lba48() const;
    uint32_t lba28() const;
    void setLba48(uint64_t lba);
    void setLba28(uint32_t lba);
};

struct AtaResult {
    Outcome outcome = Outcome::Completed;
    AtaTaskFile registers;             // output registers; meaningful when Completed
    std::size_t bytesTransferred = 0;  // data moved in either direction
    // The transfer stopped before the length the host set up (an injected short transfer); a
    // driver reports bytesTransferred back to the host then.
    bool shortTransfer = false;
    bool ok() const { return outcome == Outcome::Completed && (registers.status() & 0x01) == 0; }
};

namespace ata {
inline constexpr uint8_t kStatusOk = 0x50;     // DRDY, DSC
inline constexpr uint8_t kStatusError = 0x51;  // DRDY, DSC, ERR
inline constexpr uint8_t kErrorAbort = 0x04;   // ABRT
inline constexpr uint8_t kErrorIdnf = 0x10;    // ID NOT FOUND
inline constexpr std::size_t kBlock = 512;
}  // namespace ata

class AtaDrive : public EngineBase {
public:
    explicit AtaDrive(DriveProfile profile);

    // One command. `data` is the host buffer: filled for a data-in command (its size is the
    // transfer the host set up), read for a data-out command.
    AtaResult execute(const AtaTaskFile& in, std::span<uint8_t> data);

    // Power-on: the drive comes back if it had dropped, deferred firmware is activated,
    // volatile settings (a volatile max address, SMART state, freeze locks) revert.
    void powerCycle();
    // Hardware or software reset: the same for everything but deferred firmware.
    void reset();

    FaultInjector& faults() { return faults_; }
    const DriveProfile& profile() const { return profile_; }
    DriveState state() const { return profile_.state; }
    const std::string& runningFirmware() const { return profile_.state.firmware; }
    uint64_t nativeCapacity() const { return profile_.capacityBlocks; }
    uint64_t accessibleCapacity() const;  // user addressable sectors after any max address
    bool smartEnabled() const { return profile_.state.smartEnabled; }
    // The drive's TPer; null for a drive without the TCG storage protocol.
    tcg::Tper* tper() { return tper_.get(); }

    // The current 512 bytes of IDENTIFY DEVICE (also what a SAT layer translates from).
    Bytes identifyDevice() const;

private:
    AtaResult dispatch(const AtaTaskFile& in, std::span<uint8_t> data);
    AtaResult smart(const AtaTaskFile& in, std::span<uint8_t> data);
    AtaResult readLog(uint8_t address, uint16_t page, uint16_t count, std::span<uint8_t> data, bool gpl);
    AtaResult writeLog(uint8_t address, uint16_t page, uint16_t count, std::span<const uint8_t> data, bool gpl);
    AtaResult downloadMicrocode(const AtaTaskFile& in, std::span<uint8_t> data);
    AtaResult maxAddress(const AtaTaskFile& in);
    AtaResult trusted(const AtaTaskFile& in, std::span<uint8_t> data);
    AtaResult sctCommand(std::span<const uint8_t> key);
    AtaResult sctFeatureControl(uint16_t function, std::span<const uint8_t> key);
    AtaResult sctDataTable(uint16_t function, uint16_t table);
    AtaResult sctDataRead(uint16_t count, std::span<uint8_t> data);
    AtaResult sctAbort(uint16_t extendedStatus);
    uint16_t sctFeatureState(uint16_t code) const;
    AtaResult media(const AtaTaskFile& in, std::span<uint8_t> data);

    std::optional<Bytes> logPage(uint8_t address, uint16_t page) const;
    uint16_t logPages(uint8_t address, bool gpl) const;
    Bytes smartData() const;
    Bytes smartThresholds() const;
    Bytes deviceStatistics(uint16_t page) const;
    Bytes identifyDataLog(uint16_t page) const;
    Bytes sctStatus() const;
    bool thresholdExceeded() const;

    DriveProfile profile_;
    std::unique_ptr<tcg::Tper> tper_;
    FaultInjector faults_;
    FirmwareStore download_;
    bool standby_ = false;
    bool lastWasReadNativeMax_ = false;
    bool lastWasReadNativeMaxExt_ = false;
    bool accessibleMaxFrozen_ = false;
    uint64_t volatileMax_ = 0;  // sectors; 0 none
    // SCT: the data of the last SCT command, handed over in order by reads of log E1h.
    Bytes sctData_;
    std::size_t sctDataRead_ = 0;  // bytes of sctData_ already read
    std::map<uint16_t, uint16_t> sctVolatile_;  // feature states set until the next power-on
    uint16_t sctExtendedStatus_ = 0;
    uint16_t sctLastAction_ = 0;
    uint16_t sctLastFunction_ = 0;
    uint16_t ercRead_ = 0;
    uint16_t ercWrite_ = 0;
};

AtaResult ataOk(uint8_t count = 0);
AtaResult ataAbort(uint8_t error = ata::kErrorAbort);

}  // namespace sim::drives
