/*
 * Hands out the drive engine of a machine's disk, or of a drive known only by a key, building it
 * from JSON on first request and returning the same object afterwards. A process-wide registry
 * maps the machine's address to its engines, and both attach functions hold registryLock from
 * lookup to insertion, so two threads cannot build the same drive twice. The constructor picks the
 * protocol engine and connects its listeners, through which state changes run back by writeBack
 * into the machine's JSON. Machines are held weakly, so an engine does not keep its machine alive.
 */
#include "platform/sim/drives/AttachedDrive.h"

#include "platform/sim/internal/MachineImpl.h"

#include <filesystem>
#include <map>

namespace sim::drives {

namespace {

// The weak pointer tells whether the address used as registry key still belongs to a living
// machine. Disk numbers and keys live in separate maps and cannot collide.
struct MachineDrives {
    std::weak_ptr<Machine> machine;
    std::map<size_t, std::shared_ptr<AttachedDrive>> byDisk;
    std::map<std::string, std::shared_ptr<AttachedDrive>> byKey;
};

// Guards the map and the entries reached through it; entryOf takes no lock itself, so its caller
// must already hold this one.
std::mutex registryLock;
std::map<const Machine*, MachineDrives>& registry() {
    static auto* r = new std::map<const Machine*, MachineDrives>;
    return *r;
}

// The disk's own geometry fills what the profile leaves open, so that a disk's block path and
// its drive agree on the capacity.
nlohmann::json withDiskDefaults(nlohmann::json drive, const Disk& disk) {
    if (!drive.contains("logicalSectorSize")) drive["logicalSectorSize"] = disk.sectorSize;
    if (!drive.contains("capacityBlocks") && !drive.contains("recorded")) {
        uint64_t logical = drive["logicalSectorSize"].is_number_unsigned() ? drive["logicalSectorSize"].get<uint64_t>()
                                                                            : disk.sectorSize;
        // A logical size of zero counts as 512, which avoids a division by zero. A disk of 1000
        // sectors of 4096 bytes with 512-byte logical sectors gets 8000 blocks.
        drive["capacityBlocks"] = disk.sectors * disk.sectorSize / (logical ? logical : 512);
    }
    return drive;
}

MachineDrives& entryOf(Machine& machine) {
    auto& all = registry();
    // Entries of dead machines go first, since a new machine may be allocated at an old address
    // and would otherwise inherit the old engines.
    for (auto it = all.begin(); it != all.end();)
        it = it->second.machine.expired() ? all.erase(it) : std::next(it);
    auto& entry = all[&machine];
    if (entry.machine.expired()) entry.machine = machine.weak_from_this();
    return entry;
}

std::filesystem::path baseOf(const Machine& machine) {
    return machine.file().empty() ? std::filesystem::current_path() : std::filesystem::path(machine.file()).parent_path();
}

}  // namespace

AttachedDrive::AttachedDrive(DriveProfile profile, std::weak_ptr<Machine> machine,
                             nlohmann::json::json_pointer statePointer)
    : protocol_(profile.protocol), machine_(std::move(machine)), statePointer_(std::move(statePointer)) {
    // Copied before the switch moves the profile into an engine.
    const std::string serial = profile.serial;
    auto journalFirmware = [this, serial](const std::string& detail) {
        if (auto m = machine_.lock()) m->record("drive.firmware", serial, detail);
    };
    switch (protocol_) {
        case Protocol::Ata:
            ata_ = std::make_unique<AtaDrive>(std::move(profile));
            sat_ = std::make_unique<SatLayer>(*ata_);
            ata_->setStateListener([this] { writeBack(); });
            ata_->setFirmwareListener(journalFirmware);
            break;
        case Protocol::Nvme:
            nvme_ = std::make_unique<NvmeController>(std::move(profile));
            nvme_->setStateListener([this] { writeBack(); });
            nvme_->setFirmwareListener(journalFirmware);
            break;
        case Protocol::Scsi:
            scsi_ = std::make_unique<ScsiDrive>(std::move(profile));
            scsi_->setStateListener([this] { writeBack(); });
            scsi_->setFirmwareListener(journalFirmware);
            break;
    }
}

ScsiTarget* AttachedDrive::scsiTarget() {
    if (scsi_) return scsi_.get();
    return sat_.get();
}

bool AttachedDrive::present() const {
    if (ata_) return ata_->present();
    if (nvme_) return nvme_->present();
    // The constructor sets one of the three engines, so this one needs no null check.
    return scsi_->present();
}

void AttachedDrive::powerCycle() {
    if (ata_) ata_->powerCycle();
    if (nvme_) nvme_->reset(ResetKind::PowerCycle);
    if (scsi_) scsi_->powerCycle();
}

DriveState AttachedDrive::state() const {
    if (ata_) return ata_->state();
    if (nvme_) return nvme_->state();
    return scsi_->state();
}

void AttachedDrive::writeBack() {
    if (auto machine = machine_.lock()) keepState(*machine, statePointer_, state().toJson(), "drive.state");
}

std::shared_ptr<AttachedDrive> attachDrive(Machine& machine, const Disk& disk) {
    std::lock_guard<std::mutex> guard(registryLock);
    auto& entry = entryOf(machine);
    if (auto found = entry.byDisk.find(disk.number); found != entry.byDisk.end()) return found->second;
    if (!disk.drive.is_object() || !disk.drive.contains("protocol")) return nullptr;
    std::filesystem::path base = baseOf(machine);
    DriveProfile profile;
    try {
        profile = DriveProfile::fromJson(withDiskDefaults(disk.drive, disk), base);
    } catch (const std::invalid_argument& e) {
        throw MachineError(e.what());
    }
    auto drive = std::make_shared<AttachedDrive>(std::move(profile), entry.machine, disk.pointer() / "drive" / "state");
    // Stored only after a successful build; a bad profile leaves no entry, and the next call
    // parses it again.
    entry.byDisk[disk.number] = drive;
    return drive;
}

std::shared_ptr<AttachedDrive> attachDriveAt(Machine& machine, const std::string& key, const nlohmann::json& profile,
                                             const nlohmann::json::json_pointer& statePointer) {
    std::lock_guard<std::mutex> guard(registryLock);
    auto& entry = entryOf(machine);
    if (auto found = entry.byKey.find(key); found != entry.byKey.end()) return found->second;
    if (!profile.is_object() || !profile.contains("protocol")) return nullptr;
    // Without a disk of its own the drive has no geometry to inherit: 1 GiB of 512-byte blocks.
    nlohmann::json drive = profile;
    if (!drive.contains("logicalSectorSize")) drive["logicalSectorSize"] = 512;
    // The block count ignores the sector size: a profile that sets 4096-byte sectors gets 8 GiB.
    if (!drive.contains("capacityBlocks") && !drive.contains("recorded")) drive["capacityBlocks"] = 2097152;
    DriveProfile parsed;
    try {
        parsed = DriveProfile::fromJson(drive, baseOf(machine));
    } catch (const std::invalid_argument& e) {
        throw MachineError(e.what());
    }
    auto attached = std::make_shared<AttachedDrive>(std::move(parsed), entry.machine, statePointer);
    entry.byKey[key] = attached;
    return attached;
}

}  // namespace sim::drives
