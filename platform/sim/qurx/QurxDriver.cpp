// The chipset RAID driver's own interfaces over the miniport core (see Qurx.h).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/sim/csmi/Csmi.h"
#include "platform/sim/drives/Wire.h"
#include "platform/sim/internal/MachineImpl.h"
#include "platform/sim/nvme_inbox/NvmeInbox.h"
#include "platform/sim/nvme_miniport/Events.h"
#include "platform/sim/nvme_miniport/NvmeMiniport.h"
#include "platform/sim/qurx/HostMemoryCache.h"
#include "platform/sim/qurx/Qurx.h"
#include "platform/win/errors.h"

namespace sim::qurx {

namespace {

using nvme_miniport::srb::ControlCode;
using nvme_miniport::srb::ReturnCode;

constexpr uint8_t kAsyncEventRequest = 0x0C, kFirmwareCommit = 0x10, kFirmwareDownload = 0x11;

// "OrvikNvm" layout.
namespace nvm {
constexpr size_t Fixed = 28, PathId = 29, TargetId = 30, Lun = 31, Command = 32, IoQueue = 96, Completion = 97,
                 DataOffset = 116, DataLength = 120, Data = 164;
constexpr uint32_t kSuccess = 1, kBadRequest = 2, kNoDrive = 3, kNotCompleted = 4;
}  // namespace nvm
// "OrvikFw " layout.
namespace fw {
constexpr size_t FrbVersion = 32, FrbSize = 36, Function = 40, Flags = 44, DataBufferOffset = 48,
                 DataBufferLength = 52, Block = 56, Offset = 64, BufferSize = 72, Slot = 80, Image = 88,
                 ActivateSlot = 64, DownloadSize = 88, ActivateSize = 68;
constexpr uint32_t kSuccess = 0, kRefused = 1, kBadRequest = 2, kNoDrive = 3;
}  // namespace fw
// Kovald requests.
namespace kovald {
constexpr size_t Field = 28, Records = 32, Trailer = 4, ModelAt = 4, FirmwareAt = 44, SerialAt = 52;
constexpr uint32_t kInvalidIoctl = 2, kInsufficientOutput = 5;
}  // namespace kovald

// Which kind of member disk a count / information code asks for.
struct KovaldCode {
    uint32_t count, information;
    const char* kind;
};
constexpr KovaldCode kKovaldCodes[] = {{0xE0002028u, 0xE000202Cu, "passthrough"},
                                       {0xE0002030u, 0xE0002034u, "journaling"},
                                       {0xE0002020u, 0xE0002024u, "spare"}};

uint64_t le(std::span<const BYTE> b, size_t off, size_t width) { return drives::getLe(b, off, width); }

bool signatureIs(std::span<const BYTE> in, const char* signature) {
    return std::memcmp(in.data() + nvme_miniport::srb::Signature, signature, 8) == 0;
}

void putText(std::span<BYTE> out, size_t at, size_t width, const std::string& text) {
    std::fill_n(out.begin() + static_cast<std::ptrdiff_t>(at), width, BYTE{' '});
    std::copy_n(text.begin(), std::min(width, text.size()), out.begin() + static_cast<std::ptrdiff_t>(at));
}

std::string profileText(const Disk& disk, const char* key) {
    auto it = disk.drive.find(key);
    return it != disk.drive.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The kind of member disk the driver reports a disk as.
std::string kindOf(const Disk& disk) {
    auto raid = disk.drive.find("nvmeRaid");
    if (raid != disk.drive.end() && raid->is_object() && raid->contains("kind") && (*raid)["kind"].is_string())
        return (*raid)["kind"].get<std::string>();
    return "passthrough";
}

class QurxDriver : public nvme_miniport::MiniportDriver {
public:
    // `hostMemoryCache`: the maker's NVMe driver, which answers "HMCACHE " on its port too.
    explicit QurxDriver(const DeviceBinding& b, bool hostMemoryCache = false)
        : MiniportDriver(b, raidFlavour()), csmi_(csmi::makeCsmiPort(b)) {
        if (hostMemoryCache && b.disk == nullptr) hmc_.emplace(b.machine, b.controller.name);
        const auto& extra = b.controller.extra;
        if (extra.is_object() && extra.contains("kovald")) {
            const auto& k = extra["kovald"];
            if (!k.is_object()) throw MachineError("settings.kovald", "an object");
            kovald_ = true;
            recordSize_ = k.value("recordSize", 92u);
            if (recordSize_ != 92 && recordSize_ != 108) throw MachineError("settings.kovald.recordSize", "92 or 108");
        }
        if (extra.is_object() && extra.contains("remap")) {
            if (!extra["remap"].is_boolean()) throw MachineError("settings.remap", "true or false");
            remap_ = extra["remap"].get<bool>();
        }
    }

    IoResult deviceIoControl(DWORD code, std::span<const BYTE> in, std::span<BYTE> out) override {
        // The driver's RAID sets answer CSMI as well, on the port and on its disks alike.
        if (csmi::isCsmiRequest(code, in)) return csmi_->deviceIoControl(code, in, out);
        if (code != nvme_inbox::codes::kScsiMiniport || in.size() < nvme_miniport::srb::Size) return MiniportDriver::deviceIoControl(code, in, out);
        const uint32_t controlCode = static_cast<uint32_t>(le(in, ControlCode, 4));
        Interface which = Interface::Core;
        if (signatureIs(in, "OrvikNvm")) which = Interface::Nvm;
        else if (signatureIs(in, "OrvikFw ")) which = Interface::Firmware;
        else if (signatureIs(in, "OrvikRmp")) which = Interface::Remap;
        else if (hmc_ && HostMemoryCache::isRequest(in)) which = Interface::Hmc;
        else if (signatureIs(in, "NvmeRAID") && kovaldCode(controlCode) != nullptr) which = Interface::Kovald;
        if (which == Interface::Core) return MiniportDriver::deviceIoControl(code, in, out);

        char head[64];
        std::snprintf(head, sizeof head, "code=%08X in=%zu out=%zu data=", code, in.size(), out.size());
        machine_.record("ioctl", target(), head + drives::toHex(in, true));
        // The cache interface checks its header itself and answers in ReturnCode.
        if (which == Interface::Hmc) return hmc_->answer(in, out, takeFault(controlCode, std::nullopt));
        // The port driver checks the header before the miniport sees the request.
        if (out.size() < in.size() || le(in, nvme_miniport::srb::HeaderLength, 4) != nvme_miniport::srb::Size ||
            le(in, nvme_miniport::srb::Length, 4) > in.size() - nvme_miniport::srb::Size)
            return {ERROR_INVALID_PARAMETER, 0};
        std::copy(in.begin(), in.end(), out.begin());
        std::optional<uint8_t> opcode;
        if (which == Interface::Nvm && in.size() > nvm::Command) opcode = in[nvm::Command];
        const nlohmann::json* fault = takeFault(controlCode, opcode);
        IoResult r;
        if (fault != nullptr && fault->contains("returnCode")) {
            setReturnCode(out, (*fault)["returnCode"].get<uint32_t>());
            r = {ERROR_SUCCESS, static_cast<DWORD>(in.size())};
        } else {
            switch (which) {
                case Interface::Nvm: r = orvikNvm(in, out); break;
                case Interface::Firmware: r = orvikFw(in, out); break;
                case Interface::Remap: r = remapMasks(in, out, controlCode); break;
                default: r = kovaldRequest(in, out, controlCode, fault); break;
            }
        }
        if (fault != nullptr && fault->contains("bytesReturned") && r.error == ERROR_SUCCESS &&
            r.completion != IoCompletion::Held)
            r.bytes = std::min<DWORD>(fault->value("bytesReturned", 0u), static_cast<DWORD>(out.size()));
        return r;
    }

protected:
    IoResult otherRequest(DWORD code, std::span<const BYTE> in, std::span<BYTE> out) override {
        if (!diskNumber_) return MiniportDriver::otherRequest(code, in, out);
        const Disk* disk = nullptr;
        for (const Disk& d : machine_.disks())
            if (d.number == *diskNumber_) disk = &d;
        if (disk == nullptr) return {ERROR_INVALID_FUNCTION, 0};
        const nvme_inbox::Target where{machine_, controller_, disk->number, uint32_t{disk->lun} + 1,
                                       [this, disk](const drives::NvmeCommand& c, std::span<uint8_t> data) {
                                           auto drive = drives::attachDrive(machine_, *disk);
                                           if (!drive || drive->nvme() == nullptr || !drive->present())
                                               return drives::NvmeResult{drives::Outcome::Gone, {}, 0};
                                           std::lock_guard<std::mutex> guard(drive->lock());
                                           return drive->nvme()->submitAdmin(c, data);
                                       }};
        if (auto answer = nvme_inbox::translateScsi(where, code, in, out)) return *answer;
        return {ERROR_INVALID_FUNCTION, 0};
    }

private:
    enum class Interface { Core, Nvm, Firmware, Remap, Kovald, Hmc };

    static nvme_miniport::Flavour raidFlavour() {
        nvme_miniport::Flavour f;
        f.signature = "NvmeRAID";
        f.byDiskId = true;
        return f;
    }

    static const KovaldCode* kovaldCode(uint32_t controlCode) {
        for (const auto& k : kKovaldCodes)
            if (k.count == controlCode || k.information == controlCode) return &k;
        return nullptr;
    }

    std::vector<const Disk*> nvmeDisks() const {
        std::vector<const Disk*> found;
        for (const Disk& d : machine_.disks()) {
            if (d.controller != controller_) continue;
            auto drive = drives::attachDrive(machine_, d);
            if (drive && drive->nvme() != nullptr) found.push_back(&d);
        }
        return found;
    }

    const Disk* at(uint8_t path, uint8_t targetId, uint8_t lun) const {
        for (const Disk* d : nvmeDisks())
            if (d->pathId == path && d->targetId == targetId && d->lun == lun) return d;
        return nullptr;
    }

    IoResult kovaldRequest(std::span<const BYTE> in, std::span<BYTE> out, uint32_t controlCode,
                           const nlohmann::json* fault) {
        const DWORD answered = static_cast<DWORD>(in.size());
        auto answer = [&](uint32_t code) {
            setReturnCode(out, code);
            return IoResult{ERROR_SUCCESS, answered};
        };
        if (!kovald_) return answer(kovald::kInvalidIoctl);
        const KovaldCode& k = *kovaldCode(controlCode);
        std::vector<const Disk*> disks;
        for (const Disk* d : nvmeDisks())
            if (kindOf(*d) == k.kind) disks.push_back(d);
        if (controlCode == k.count) {
            if (in.size() < kovald::Field + 4) return answer(kovald::kInsufficientOutput);
            const uint64_t count = fault != nullptr && fault->contains("count") ? fault->value("count", 0u)
                                                                                : disks.size();
            drives::putLe(out, kovald::Field, count, 4);
            return answer(0);
        }
        const size_t needed = kovald::Records + disks.size() * recordSize_ + kovald::Trailer;
        if (in.size() < needed) return answer(kovald::kInsufficientOutput);
        std::fill(out.begin() + kovald::Records, out.end(), BYTE{0});
        for (size_t i = 0; i < disks.size(); ++i) {
            const size_t base = kovald::Records + i * recordSize_;
            drives::putLe(out, base, nvme_miniport::raidDiskId(*disks[i]), 4);
            putText(out, base + kovald::ModelAt, 40, profileText(*disks[i], "model"));
            putText(out, base + kovald::FirmwareAt, 8, runningFirmware(*disks[i]));
            putText(out, base + kovald::SerialAt, 40, profileText(*disks[i], "serial"));
        }
        return answer(0);
    }

    std::string runningFirmware(const Disk& disk) const {
        auto drive = drives::attachDrive(machine_, disk);
        if (!drive || drive->nvme() == nullptr) return profileText(disk, "firmware");
        std::lock_guard<std::mutex> guard(drive->lock());
        return drive->nvme()->runningFirmware();
    }

    IoResult remapMasks(std::span<const BYTE> in, std::span<BYTE> out, uint32_t controlCode) {
        uint32_t mask = 0;
        if (remap_ && controlCode == kPathIds) {
            for (const Disk* d : nvmeDisks())
                if (d->pathId < 32) mask |= 1u << d->pathId;
        } else if (remap_ && controlCode == kTargetIds) {
            const uint32_t address = static_cast<uint32_t>(le(in, ReturnCode, 4));
            const uint8_t port = static_cast<uint8_t>(address), path = static_cast<uint8_t>(address >> 8);
            if (port == port_)
                for (const Disk* d : nvmeDisks())
                    if (d->pathId == path && d->targetId < 32) mask |= 1u << d->targetId;
        }
        setReturnCode(out, mask);
        return {ERROR_SUCCESS, static_cast<DWORD>(in.size())};
    }

    IoResult orvikNvm(std::span<const BYTE> in, std::span<BYTE> out) {
        const DWORD answered = static_cast<DWORD>(in.size());
        auto answer = [&](uint32_t code) {
            setReturnCode(out, code);
            return IoResult{ERROR_SUCCESS, answered};
        };
        if (le(in, ControlCode, 4) != kOrvikNvm || in.size() < nvm::Data || in[nvm::Fixed] != 1 ||
            le(in, nvm::DataOffset, 4) != nvm::Data)
            return answer(nvm::kBadRequest);
        const size_t length = le(in, nvm::DataLength, 4);
        if (length > in.size() - nvm::Data) return answer(nvm::kBadRequest);
        if (in[nvm::IoQueue] != 0) return answer(nvm::kBadRequest);
        const Disk* disk = at(in[nvm::PathId], in[nvm::TargetId], in[nvm::Lun]);
        if (disk == nullptr) return answer(nvm::kNoDrive);
        auto drive = drives::attachDrive(machine_, *disk);

        drives::NvmeCommand command = drives::NvmeCommand::parse(in.subspan(nvm::Command, 64));
        command.cid = nvme_miniport::events::nextTag(*drive);
        drives::Bytes data(in.begin() + nvm::Data, in.begin() + static_cast<std::ptrdiff_t>(nvm::Data + length));
        drives::NvmeResult result;
        std::vector<drives::NvmeCompletion> finished;
        {
            std::lock_guard<std::mutex> guard(drive->lock());
            result = drive->present() ? drive->nvme()->submitAdmin(command, data)
                                      : drives::NvmeResult{drives::Outcome::Gone, {}, 0};
            finished = drive->nvme()->takeAsyncCompletions();
        }
        nvme_miniport::events::deliver(*drive, finished);
        if (result.outcome == drives::Outcome::Pending && command.opcode == kAsyncEventRequest) {
            setReturnCode(out, nvm::kSuccess);
            return IoResult{ERROR_SUCCESS, 0, IoCompletion::Held,
                            nvme_miniport::events::hold(*drive, command.cid, out, answered, false, nvm::Completion)};
        }
        if (result.outcome != drives::Outcome::Completed) return answer(nvm::kNotCompleted);
        const auto entry = result.cqe.toBytes();
        std::copy(entry.begin(), entry.end(), out.begin() + nvm::Completion);
        // Data moves to the host for the opcodes whose transfer bits say so.
        if ((command.opcode & 0x2) != 0) std::copy(data.begin(), data.end(), out.begin() + nvm::Data);
        return answer(nvm::kSuccess);
    }

    IoResult orvikFw(std::span<const BYTE> in, std::span<BYTE> out) {
        const DWORD answered = static_cast<DWORD>(in.size());
        auto answer = [&](uint32_t code) {
            setReturnCode(out, code);
            return IoResult{ERROR_SUCCESS, answered};
        };
        if (le(in, ControlCode, 4) != kOrvikFw || in.size() < fw::ActivateSize || in[nvm::Fixed] != 1 ||
            le(in, fw::FrbVersion, 4) != 1 || le(in, fw::FrbSize, 4) != 24 || le(in, fw::DataBufferOffset, 4) != fw::Block ||
            le(in, fw::DataBufferLength, 4) > in.size() - fw::Block)
            return answer(fw::kBadRequest);
        const Disk* disk = at(in[nvm::PathId], in[nvm::TargetId], in[nvm::Lun]);
        if (disk == nullptr) return answer(fw::kNoDrive);
        auto drive = drives::attachDrive(machine_, *disk);
        const uint32_t function = static_cast<uint32_t>(le(in, fw::Function, 4));
        drives::NvmeCommand command;
        drives::Bytes data;
        if (function == 2) {
            if (in.size() < fw::DownloadSize) return answer(fw::kBadRequest);
            const uint64_t offset = le(in, fw::Offset, 8), size = le(in, fw::BufferSize, 8);
            if (size == 0 || size % 4 != 0 || offset % 4 != 0 || size > in.size() - fw::Image ||
                offset / 4 > 0xFFFFFFFFu)
                return answer(fw::kBadRequest);
            command.opcode = kFirmwareDownload;
            command.cdw[0] = static_cast<uint32_t>(size / 4 - 1);
            command.cdw[1] = static_cast<uint32_t>(offset / 4);
            data.assign(in.begin() + fw::Image, in.begin() + static_cast<std::ptrdiff_t>(fw::Image + size));
        } else if (function == 3) {
            // The request names only the slot: the driver commits what was downloaded since the
            // last activation, or activates the slot as it stands, and starts it at once.
            command.opcode = kFirmwareCommit;
            const uint32_t action = downloaded_[disk->number] ? 1 : 2;
            command.cdw[0] = (in[fw::ActivateSlot] & 0x7u) | (action << 3);
        } else {
            return answer(fw::kBadRequest);
        }
        drives::NvmeResult result;
        {
            std::lock_guard<std::mutex> guard(drive->lock());
            result = drive->present() ? drive->nvme()->submitAdmin(command, data)
                                      : drives::NvmeResult{drives::Outcome::Gone, {}, 0};
        }
        if (!result.ok()) {
            if (function == 3) downloaded_[disk->number] = false;
            return answer(fw::kRefused);
        }
        if (function == 2) {
            downloaded_[disk->number] = true;
        } else {
            downloaded_[disk->number] = false;
            machine_.record("controller-reset", target(), "disk" + std::to_string(disk->number));
            resetDrive(*disk);
        }
        return answer(fw::kSuccess);
    }

    std::shared_ptr<DeviceObject> csmi_;
    std::optional<HostMemoryCache> hmc_;
    bool kovald_ = false;
    bool remap_ = false;
    uint32_t recordSize_ = 92;
    // Disks with image chunks downloaded since their last activation.
    std::map<size_t, bool> downloaded_;
};

}  // namespace

void registerPersonalities() {
    registerPersonality("qurx", [](const DeviceBinding& b) -> std::shared_ptr<DeviceObject> {
        if (b.disk == nullptr) return std::make_shared<QurxDriver>(b);
        auto drive = drives::attachDrive(b);
        if (drive && drive->nvme() != nullptr) return std::make_shared<QurxDriver>(b);
        // A volume the driver presents answers SCSI as a SAS disk does, and the adapter's
        // topology of its members.
        if (drive && drive->scsi() != nullptr) return makePersonality(b.disk->members.empty() ? "sas" : "csmi-volume", b);
        // A SATA drive that is in no volume is a pass-through disk: the driver hands its ATA
        // pass-through, SMART and translated SCSI requests to the drive as the AHCI driver does.
        if (drive && drive->ata() != nullptr) return makePersonality("ahci", b);
        return nullptr;
    });
    // The maker's NVMe driver: the same pass-through core, and the host memory cache.
    registerPersonality("quarnvm", [](const DeviceBinding& b) -> std::shared_ptr<DeviceObject> {
        if (b.disk == nullptr) return std::make_shared<QurxDriver>(b, true);
        auto drive = drives::attachDrive(b);
        if (drive && drive->nvme() != nullptr) return std::make_shared<QurxDriver>(b);
        return nullptr;
    });
}

}  // namespace sim::qurx
