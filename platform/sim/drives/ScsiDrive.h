// A native SCSI (SAS) drive: SPC/SBC commands in, status and sense out, with the firmware
// download of WRITE BUFFER.
#pragma once

#include <memory>

#include <optional>

#include "platform/sim/drives/DriveProfile.h"
#include "platform/sim/tcg/Tper.h"
#include "platform/sim/drives/Faults.h"
#include "platform/sim/drives/FirmwareStore.h"
#include "platform/sim/drives/ScsiPages.h"
#include "platform/sim/drives/ScsiTarget.h"

namespace sim::drives {

class ScsiDrive : public ScsiTarget {
public:
    explicit ScsiDrive(DriveProfile profile);

    ScsiResult execute(std::span<const uint8_t> cdb, std::span<uint8_t> data) override;

    // Power-on or hard reset: a drop is over, deferred microcode starts.
    void powerCycle();

    FaultInjector& faults() { return faults_; }
    const DriveProfile& profile() const { return profile_; }
    // The drive's TPer; null without the TCG storage protocol.
    tcg::Tper* tper() { return tper_.get(); }
    const DriveState& state() const { return profile_.state; }
    const std::string& runningFirmware() const { return profile_.state.firmware; }

    Bytes inquiryData() const;
    Bytes vpdPage(uint8_t page) const;  // empty when the drive has no such page

private:
    // The command itself, once the injected faults have let it through.
    ScsiResult answer(std::span<const uint8_t> cdb, std::span<uint8_t> data);
    ScsiResult writeBuffer(std::span<const uint8_t> cdb, std::span<uint8_t> data);
    ScsiResult securityProtocol(std::span<const uint8_t> cdb, std::span<uint8_t> data);
    ScsiResult unmap(std::span<const uint8_t> cdb, std::span<uint8_t> data, const scsi::Geometry& g) const;
    ScsiResult writeSame(std::span<const uint8_t> cdb, const scsi::Geometry& g) const;
    // What the drive's pages offer to deallocate blocks with; the drive takes exactly that.
    struct Provisioning {
        scsi::UnmapLimits limits;  // from page B0h
        bool unmap = false;        // B0h states UNMAP descriptors, or a reported B2h sets LBPU
        bool writeSame16 = false;  // a reported B2h sets LBPWS
        bool writeSame10 = false;  // a reported B2h sets LBPWS10
        bool anchors = false;      // a reported B2h sets ANC_SUP
    };
    Provisioning provisioning(const std::map<uint8_t, Bytes>& pages) const;
    std::map<uint8_t, Bytes> vpdPages() const;
    scsi::Identity identity() const;
    scsi::Geometry geometry() const;
    // New microcode runs: the next command but INQUIRY learns it from a unit attention.
    void microcodeChanged();
    std::optional<ScsiResult> reportUnitAttention(std::span<const uint8_t> cdb, std::span<uint8_t> data);

    DriveProfile profile_;
    std::unique_ptr<tcg::Tper> tper_;
    FaultInjector faults_;
    FirmwareStore download_;
    scsi::ModeState mode_;
    std::optional<Sense> unitAttention_;
};

// The four characters of an 8-character ATA firmware revision that a SAT layer reports as the
// INQUIRY product revision: the last four, unless they are blank.
std::string satRevision(const std::string& firmware);

}  // namespace sim::drives
