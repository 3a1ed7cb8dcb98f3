// The "NvmeMini" core of the simulated NVMe miniport drivers (see NvmeMiniport.h).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/sim/drives/Wire.h"
#include "platform/sim/nvme_miniport/Events.h"
#include "platform/sim/nvme_miniport/NvmeMiniport.h"
#include "platform/win/errors.h"

namespace sim::nvme_miniport {

namespace {

constexpr DWORD kScsiMiniport = 0x0004D008, kResetBus = 0x002D5000;
constexpr uint8_t kAsyncEventRequest = 0x0C;

// The driver's return codes it answers by itself.
constexpr uint32_t kInternalError = 1, kInvalidIoctl = 2, kInvalidSignature = 3, kInsufficientInput = 4, kInsufficientOutput = 5,
                   kUnsupportedNvm = 7, kUnsupportedOperation = 8, kInvalidDirection = 13, kInvalidPathTarget = 16;

// CqeValidity values and their error bytes.
constexpr uint8_t kValid = 1, kInvalid = 2, kErrorNotSent = 1, kErrorTimedOut = 2, kNoError = 6;

uint64_t le(std::span<const BYTE> b, size_t off, size_t width) { return drives::getLe(b, off, width); }

}  // namespace

// The id by which the RAID flavour addresses a disk. A "diskId" in the profile's "nvmeRaid" object
// wins; otherwise path, target and LUN are packed below a fixed top byte, so path 0, target 1, LUN
// 0 gives 0x86000100.
uint32_t raidDiskId(const Disk& disk) {
    auto raid = disk.drive.find("nvmeRaid");
    if (raid != disk.drive.end() && raid->is_object() && raid->contains("diskId"))
        return (*raid)["diskId"].get<uint32_t>();
    return 0x86000000u | (uint32_t{disk.pathId} << 16) | (uint32_t{disk.targetId} << 8) | disk.lun;
}

// Takes the driver's settings from the controller's extra object and throws MachineError when
// "faults" is not a list or "mmioOnly" not a boolean. Without a disk in the binding diskNumber_
// stays empty, and the log then names the port.
MiniportDriver::MiniportDriver(const DeviceBinding& b, Flavour flavour)
    : machine_(b.machine), controller_(b.controller.name), port_(b.controller.portNumber), flavour_(std::move(flavour)) {
    if (b.disk != nullptr) diskNumber_ = b.disk->number;
    if (b.controller.extra.is_object() && b.controller.extra.contains("faults")) {
        faults_ = b.controller.extra["faults"];
        if (!faults_.is_array()) throw MachineError("settings.faults", "a list of driver faults");
    } else {
        faults_ = nlohmann::json::array();
    }
    // One counter for each fault at the same index; takeFault relies on the two lists having equal
    // length.
    faultSeen_.assign(faults_.size(), 0);
    if (b.controller.extra.is_object() && b.controller.extra.contains("mmioOnly")) {
        if (!b.controller.extra["mmioOnly"].is_boolean()) throw MachineError("settings.mmioOnly", "true or false");
        mmioOnly_ = b.controller.extra["mmioOnly"].get<bool>();
    }
}

std::string MiniportDriver::target() const {
    return diskNumber_ ? "disk" + std::to_string(*diskNumber_) : "port" + std::to_string(port_);
}

void MiniportDriver::setReturnCode(std::span<BYTE> out, uint32_t code) { drives::putLe(out, srb::ReturnCode, code, 4); }

// Logs the request before dispatching it, so refused requests appear in the record too.
IoResult MiniportDriver::deviceIoControl(DWORD code, std::span<const BYTE> in, std::span<BYTE> out) {
    char head[64];
    std::snprintf(head, sizeof head, "code=%08X in=%zu out=%zu data=", code, in.size(), out.size());
    machine_.record("ioctl", target(), head + drives::toHex(in, true));
    switch (code) {
        case kScsiMiniport: return miniport(in, out);
        case kResetBus:
            // The first input byte is the path id to reset, so an empty request names no bus.
            if (in.empty()) return {ERROR_INVALID_PARAMETER, 0};
            machine_.record("bus-reset", target(), controller_);
            resetDrives(in[0]);
            return {ERROR_SUCCESS, 0};
        default: return otherRequest(code, in, out);
    }
}

IoResult MiniportDriver::otherRequest(DWORD, std::span<const BYTE>, std::span<BYTE>) { return {ERROR_INVALID_FUNCTION, 0}; }

// Works on the output buffer alone, into which miniport has already copied the request. The disk
// address therefore has to be read from the ReturnCode field before an answer overwrites it.
// Failures are told in that same field while the call itself succeeds, and the size reported is
// that of the whole output buffer.
IoResult MiniportDriver::driverRequest(uint32_t controlCode, std::span<BYTE> out) {
    const DWORD answered = static_cast<DWORD>(out.size());
    if (controlCode != kMmioIdentify) {
        setReturnCode(out, kInvalidIoctl);
        return {ERROR_SUCCESS, answered};
    }
    // The register-level identify: the controller's Identify data, read by the driver itself.
    const Disk* disk = addressed(static_cast<uint32_t>(le(out, srb::ReturnCode, 4)));
    auto drive = disk != nullptr ? drives::attachDrive(machine_, *disk) : nullptr;
    if (!drive || drive->nvme() == nullptr) {
        setReturnCode(out, kInvalidPathTarget);
        return {ERROR_SUCCESS, answered};
    }
    if (out.size() < mmio::Data + 4096) {
        setReturnCode(out, kInsufficientOutput);
        return {ERROR_SUCCESS, answered};
    }
    drives::NvmeCommand identify;
    identify.opcode = 0x06;
    identify.cdw[0] = 1;
    drives::Bytes data(4096);
    drives::NvmeResult result;
    {
        std::lock_guard<std::mutex> guard(drive->lock());
        // Presence is checked under the drive's lock, together with the submit, so the two cannot
        // be split by another holder of that lock.
        result = drive->present() ? drive->nvme()->submitAdmin(identify, data)
                                  : drives::NvmeResult{drives::Outcome::Gone, {}, 0};
    }
    if (!result.ok()) {
        setReturnCode(out, kInternalError);
        return {ERROR_SUCCESS, answered};
    }
    std::copy(data.begin(), data.end(), out.begin() + mmio::Data);
    setReturnCode(out, 0);
    return {ERROR_SUCCESS, answered};
}

// Finds the disk a request names. On input the header's ReturnCode field carries the address: the
// RAID disk id, or path, target and LUN packed as bytes, so path 0, target 2, LUN 0 is 0x00000200.
// Only disks of this driver's own controller are considered, and null means that none matches.
const Disk* MiniportDriver::addressed(uint32_t returnCode) const {
    for (const Disk& d : machine_.disks()) {
        if (d.controller != controller_) continue;
        const uint32_t key = flavour_.byDiskId ? raidDiskId(d)
                                               : (uint32_t{d.pathId} << 16) | (uint32_t{d.targetId} << 8) | d.lun;
        if (key == returnCode) return &d;
    }
    return nullptr;
}

void MiniportDriver::resetDrive(const Disk& disk) {
    auto attached = drives::attachDrive(machine_, disk);
    if (!attached || attached->nvme() == nullptr) return;
    {
        std::lock_guard<std::mutex> guard(attached->lock());
        attached->nvme()->reset(drives::ResetKind::Controller);
    }
    // Runs once the controller is reset and the drive's lock is free, because completing the held
    // requests may set off further work.
    events::abortAll(*attached);
}

// Without a path id, the disks on all paths of this controller are reset.
void MiniportDriver::resetDrives(std::optional<UCHAR> pathId) {
    for (const Disk& d : machine_.disks()) {
        if (d.controller == controller_ && (!pathId || d.pathId == *pathId)) resetDrive(d);
    }
}

// Picks the first fault in list order that applies to this request, or null. Counting goes on
// after a hit, so later matching faults advance too. With "after" 1 and "times" 2 the first
// matching request passes, the second and third are hit, and the rest pass. A fault bound to an
// opcode never matches a request without one. The pointer refers into faults_.
const nlohmann::json* MiniportDriver::takeFault(uint32_t controlCode, std::optional<uint8_t> opcode) {
    const nlohmann::json* hit = nullptr;
    for (size_t i = 0; i < faults_.size(); ++i) {
        const auto& f = faults_[i];
        if (f.contains("controlCode") && f["controlCode"].get<uint32_t>() != controlCode) continue;
        if (f.contains("opcode") && (!opcode || f["opcode"].get<uint32_t>() != *opcode)) continue;
        const uint32_t seen = faultSeen_[i]++;
        const uint32_t after = f.value("after", 0u);
        if (seen < after) continue;
        if (f.contains("times") && seen - after >= f["times"].get<uint32_t>()) continue;
        if (hit == nullptr) hit = &f;
    }
    return hit;
}

IoResult MiniportDriver::miniport(std::span<const BYTE> in, std::span<BYTE> out) {
    // The port driver checks the header before the miniport sees the request.
    if (in.size() < srb::Size || out.size() < in.size()) return {ERROR_INVALID_PARAMETER, 0};
    // The subtraction cannot wrap, since the line above has refused inputs shorter than the
    // header.
    if (le(in, srb::HeaderLength, 4) != srb::Size || le(in, srb::Length, 4) > in.size() - srb::Size)
        return {ERROR_INVALID_PARAMETER, 0};
    // The answer starts as a copy of the request; later steps overwrite only the fields they
    // answer, and driverRequest reads its request from here.
    std::copy(in.begin(), in.end(), out.begin());
    const DWORD answered = static_cast<DWORD>(in.size());
    const uint32_t controlCode = static_cast<uint32_t>(le(in, srb::ControlCode, 4));
    const bool ownSignature = std::memcmp(in.data() + srb::Signature, flavour_.signature.data(), 8) == 0;
    // The RAID driver also takes the miniport drivers' reset request, for the disk it names.
    const bool miniReset = flavour_.byDiskId && controlCode == kReset &&
                           std::memcmp(in.data() + srb::Signature, "NvmeMini", 8) == 0;
    if (!ownSignature && !miniReset) {
        setReturnCode(out, kInvalidSignature);
        return {ERROR_SUCCESS, answered};
    }
    const bool isPassThrough = controlCode == kPassThrough || controlCode == kVendorSpecificAdmin;
    std::optional<uint8_t> opcode;
    if (isPassThrough && in.size() > passThrough::Command) opcode = in[passThrough::Command];
    const nlohmann::json* fault = takeFault(controlCode, opcode);
    // A fault with a return code answers here, before any drive is touched, unless "reachDrive" is
    // true. In that case the request runs normally and the code is put over its answer at the end.
    if (fault != nullptr && fault->contains("returnCode") && !fault->value("reachDrive", false)) {
        setReturnCode(out, (*fault)["returnCode"].get<uint32_t>());
        return {ERROR_SUCCESS, answered};
    }
    IoResult r;
    if (isPassThrough && mmioOnly_) {
        // A driver that reaches the controller through its registers alone.
        r = driverRequest(controlCode, out);
    } else if (isPassThrough) {
        r = passThrough(in, out, fault);
        // A held request has no answer yet, so the fault's changes below must not be written into
        // its buffer.
        if (r.completion == IoCompletion::Held) return r;
    } else if (controlCode == kReset && flavour_.resets) {
        const Disk* disk = addressed(static_cast<uint32_t>(le(in, srb::ReturnCode, 4)));
        // The reset needs eight bytes after the header, with the marker in the second four.
        if (in.size() < srb::Size + 8 || le(in, srb::Size + 4, 4) != kResetMarker) {
            // Without the marker the request is a stray one: the controller stays up.
            setReturnCode(out, kUnsupportedOperation);
        } else if (disk == nullptr) {
            setReturnCode(out, kInvalidPathTarget);
        } else {
            machine_.record("controller-reset", target(), "disk" + std::to_string(disk->number));
            resetDrive(*disk);
            setReturnCode(out, 0);
        }
        r = {ERROR_SUCCESS, answered};
    } else if (controlCode == kDebugIdentification && flavour_.answersIdentification) {
        setReturnCode(out, 0);
        r = {ERROR_SUCCESS, answered};
    } else {
        r = driverRequest(controlCode, out);
    }
    // Lays the fault over an answer already made. The validity bytes are written even for a
    // flavour that does not write them itself, provided the buffer reaches that far.
    if (fault != nullptr && r.error == ERROR_SUCCESS) {
        if (fault->contains("returnCode")) setReturnCode(out, (*fault)["returnCode"].get<uint32_t>());
        if (fault->contains("cqeValidity") && out.size() > passThrough::CqeValidityError) {
            out[passThrough::CqeValidity] = (*fault)["cqeValidity"].get<uint8_t>();
            out[passThrough::CqeValidityError] = fault->value("cqeValidityError", uint8_t{0});
        }
    }
    return r;
}

// Carries one admin command to the addressed drive. Refusals made before the drive is reached
// succeed as calls and put the driver's code in the header; later failures leave that code 0 and
// show only in the validity bytes, if the flavour writes them.
IoResult MiniportDriver::passThrough(std::span<const BYTE> in, std::span<BYTE> out, const nlohmann::json* fault) {
    using namespace passThrough;
    const DWORD answered = static_cast<DWORD>(in.size());
    auto refuse = [&](uint32_t code) {
        setReturnCode(out, code);
        return IoResult{ERROR_SUCCESS, answered};
    };
    if (in.size() < Data) return refuse(kInsufficientInput);
    const size_t length = le(in, DataBufferLen, 4);
    // Compared with what follows the fixed part, not added to it, so a huge DataBufferLen cannot
    // overflow the check.
    if (length > in.size() - Data) return refuse(kInsufficientInput);
    if (le(in, ReturnBufferLen, 4) > out.size()) return refuse(kInsufficientOutput);
    const uint32_t direction = static_cast<uint32_t>(le(in, Direction, 4));
    if (direction > 3) return refuse(kInvalidDirection);
    // Submission below goes to the admin queue only, so any other queue is refused.
    if (le(in, QueueId, 4) != 0) return refuse(kUnsupportedNvm);
    const Disk* disk = addressed(static_cast<uint32_t>(le(in, srb::ReturnCode, 4)));
    auto drive = disk != nullptr ? drives::attachDrive(machine_, *disk) : nullptr;
    if (!drive || drive->nvme() == nullptr) return refuse(kInvalidPathTarget);

    auto validity = [&](uint8_t value, uint8_t error) {
        if (!flavour_.writesValidity) return;
        out[CqeValidity] = value;
        out[CqeValidityError] = error;
    };
    setReturnCode(out, 0);
    // Here "reachDrive" defaults to true, unlike in miniport: a fault without a return code stops
    // the command only when it says false outright.
    if (fault != nullptr && !fault->value("reachDrive", true)) {
        validity(kInvalid, kErrorNotSent);
        return {ERROR_SUCCESS, answered};
    }
    // The driver tags the command itself, so that a held event request finds its completion.
    drives::NvmeCommand command = drives::NvmeCommand::parse(in.subspan(Command, 64));
    command.cid = events::nextTag(*drive);
    drives::Bytes data(length);
    // Directions 1 and 3 carry data to the drive, 2 and 3 carry it back; 0 moves none.
    if (direction == 1 || direction == 3) std::copy_n(in.begin() + Data, length, data.begin());
    drives::NvmeResult result;
    std::vector<drives::NvmeCompletion> finished;
    {
        std::lock_guard<std::mutex> guard(drive->lock());
        result = drive->present() ? drive->nvme()->submitAdmin(command, data)
                                  : drives::NvmeResult{drives::Outcome::Gone, {}, 0};
        // Collected under the same lock as the submit, since this command may have completed
        // events held earlier; they are delivered once the lock is free.
        if (drive->nvme() != nullptr) finished = drive->nvme()->takeAsyncCompletions();
    }
    events::deliver(*drive, finished);
    switch (result.outcome) {
        case drives::Outcome::Pending:
            // Only an event request may stay open. Its buffer is filled when the completion
            // arrives, so no bytes are reported now.
            if (command.opcode == kAsyncEventRequest)
                return IoResult{ERROR_SUCCESS, 0, IoCompletion::Held,
                                events::hold(*drive, command.cid, out, answered, flavour_.writesValidity)};
            // Nobody would wait for any other pending command, so it is answered as timed out.
            validity(kInvalid, kErrorTimedOut);
            return {ERROR_SUCCESS, answered};
        case drives::Outcome::TimedOut: validity(kInvalid, kErrorTimedOut); return {ERROR_SUCCESS, answered};
        case drives::Outcome::Gone: validity(kInvalid, kErrorNotSent); return {ERROR_SUCCESS, answered};
        case drives::Outcome::Completed: break;
    }
    const auto entry = result.cqe.toBytes();
    // Completed means that the drive answered, not that the command succeeded: an error status
    // travels in this entry while the return code stays 0.
    std::copy(entry.begin(), entry.end(), out.begin() + Completion);
    // For directions 0 and 1 the data area keeps the bytes copied from the request.
    if (direction == 2 || direction == 3)
        std::copy_n(data.begin(), std::min(length, data.size()), out.begin() + Data);
    validity(kValid, kNoError);
    return {ERROR_SUCCESS, answered};
}

}  // namespace sim::nvme_miniport
