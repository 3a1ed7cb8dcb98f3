// The drive engine of one disk of the machine, built from the disk's "drive" profile when a
// driver stack first reaches it and shared by every stack that reaches the same disk (the disk
// class path and the controller's SCSI port see one drive). Its persistent state goes back to
// the machine file as the "state" member of the profile whenever it changes.
#pragma once

#include <memory>
#include <mutex>

#include "platform/sim/Sim.h"
#include "platform/sim/drives/AtaDrive.h"
#include "platform/sim/drives/NvmeController.h"
#include "platform/sim/drives/SatLayer.h"
#include "platform/sim/drives/ScsiDrive.h"

namespace sim::drives {

class AttachedDrive {
public:
    AttachedDrive(DriveProfile profile, std::weak_ptr<Machine> machine, nlohmann::json::json_pointer statePointer);

    Protocol protocol() const { return protocol_; }
    AtaDrive* ata() { return ata_.get(); }
    NvmeController* nvme() { return nvme_.get(); }
    ScsiDrive* scsi() { return scsi_.get(); }
    // The SCSI view of the drive: the native SCSI drive, or the SAT layer in front of an ATA
    // drive; null for NVMe, whose SCSI translation belongs to the NVMe driver.
    ScsiTarget* scsiTarget();
    bool present() const;
    // Power cycle of the drive (a machine restart, or a drive that comes back after a drop).
    void powerCycle();
    DriveState state() const;

    // The engines keep no locks of their own; stacks that reach the drive from several threads
    // or device objects hold this around each command.
    std::mutex& lock() { return lock_; }

private:
    void writeBack();

    Protocol protocol_;
    std::unique_ptr<AtaDrive> ata_;
    std::unique_ptr<SatLayer> sat_;
    std::unique_ptr<NvmeController> nvme_;
    std::unique_ptr<ScsiDrive> scsi_;
    std::weak_ptr<Machine> machine_;
    nlohmann::json::json_pointer statePointer_;
    std::mutex lock_;
};

// The engine of `disk`, made on first use for this machine; null when the disk's profile names
// no protocol (a plain block device). Throws MachineError naming the key of a bad profile.
std::shared_ptr<AttachedDrive> attachDrive(Machine& machine, const Disk& disk);
// The engine of a drive that Windows shows no disk for (behind an adapter), named by `key` and
// built from `profile` on first use; its state goes back to `statePointer`.
std::shared_ptr<AttachedDrive> attachDriveAt(Machine& machine, const std::string& key, const nlohmann::json& profile,
                                             const nlohmann::json::json_pointer& statePointer);
inline std::shared_ptr<AttachedDrive> attachDrive(const DeviceBinding& binding) {
    return binding.disk ? attachDrive(binding.machine, *binding.disk) : nullptr;
}

}  // namespace sim::drives
