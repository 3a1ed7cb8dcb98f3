// The inbox SATA/AHCI, bridge, SAS and SMART-only disk stacks (see Inbox.h).
#include "platform/sim/inbox/Inbox.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include <nlohmann/json.hpp>

#include "platform/sim/drives/AtaDrive.h"
#include "platform/sim/drives/AttachedDrive.h"
#include "platform/sim/drives/DriveProfile.h"
#include "platform/sim/drives/SatLayer.h"
#include "platform/sim/drives/ScsiDrive.h"
#include "platform/sim/drives/Wire.h"
#include "platform/sim/internal/Kernel.h"
#include "platform/sim/internal/MachineImpl.h"
#include "platform/win/errors.h"

namespace sim::inbox {

namespace {

using drives::Bytes;
using drives::putLe;

constexpr DWORD kScsiPassThroughDirect = 0x0004D014;
constexpr DWORD kAtaPassThroughDirect = 0x0004D030;
constexpr DWORD kSmartSend = 0x0007C084;
constexpr DWORD kSmartReceive = 0x0007C088;
constexpr DWORD kLayoutEx = 0x00070050;
constexpr DWORD kLayout = 0x0007400C;
constexpr DWORD kResetBus = 0x002D5000;

constexpr size_t kLayoutExHead = 48, kLayoutExEntry = 144, kLayoutHead = 8, kLayoutEntry = 32;

std::string hexText(std::span<const BYTE> bytes) { return drives::toHex(bytes, true); }

uint64_t le(std::span<const BYTE> b, size_t off, size_t width) { return drives::getLe(b, off, width); }

void* pointerAt(std::span<const BYTE> b, size_t off) {
    void* p = nullptr;
    std::memcpy(&p, b.data() + off, sizeof p);
    return p;
}

DWORD transportSetting(const nlohmann::json& transports, const char* name, bool byDefault) {
    auto it = transports.find(name);
    if (it == transports.end()) return byDefault ? ERROR_SUCCESS : ERROR_INVALID_FUNCTION;
    if (it->is_boolean()) return it->get<bool>() ? ERROR_SUCCESS : ERROR_INVALID_FUNCTION;
    if (it->is_number_integer() && it->get<long long>() >= 0) return it->get<DWORD>();
    throw MachineError("inbox.transports." + std::string(name), "true, false or a Windows error code");
}


}  // namespace

DWORD outcomeError(drives::Outcome o) {
    return o == drives::Outcome::TimedOut ? ERROR_IO_DEVICE : ERROR_DEVICE_NOT_CONNECTED;
}

IoResult scsiPassThroughDirect(std::span<const BYTE> in, std::span<BYTE> out, const ScsiExecute& execute) {
    if (in.size() < sptd::Size || out.size() < sptd::Size || le(in, sptd::Length, 2) != sptd::Size)
        return {ERROR_INVALID_PARAMETER, 0};
    const BYTE cdbLength = in[sptd::CdbLength];
    const BYTE senseLength = in[sptd::SenseInfoLength];
    const auto length = static_cast<DWORD>(le(in, sptd::DataTransferLength, 4));
    const auto senseOffset = static_cast<size_t>(le(in, sptd::SenseInfoOffset, 4));
    auto* buffer = static_cast<BYTE*>(pointerAt(in, sptd::DataBuffer));
    if (cdbLength == 0 || cdbLength > 16 || (length != 0 && buffer == nullptr) ||
        senseOffset + senseLength > out.size() || (senseLength != 0 && senseOffset < sptd::Size))
        return {ERROR_INVALID_PARAMETER, 0};
    std::span<const BYTE> cdb = in.subspan(sptd::Cdb, cdbLength);
    std::span<BYTE> data(buffer, length);

    drives::ScsiResult r = execute(cdb, data);
    if (r.outcome != drives::Outcome::Completed) return {outcomeError(r.outcome), 0};
    std::copy(in.begin(), in.begin() + sptd::Size, out.begin());
    if (senseOffset + senseLength <= out.size() && senseOffset >= sptd::Size)
        std::fill(out.begin() + static_cast<std::ptrdiff_t>(senseOffset),
                  out.begin() + static_cast<std::ptrdiff_t>(senseOffset + senseLength), BYTE{0});
    out[sptd::ScsiStatus] = r.status;
    BYTE copied = 0;
    if (senseLength != 0 && !r.sense.empty()) {
        copied = static_cast<BYTE>(std::min<size_t>(senseLength, r.sense.size()));
        std::copy(r.sense.begin(), r.sense.begin() + copied, out.begin() + static_cast<std::ptrdiff_t>(senseOffset));
    }
    out[sptd::SenseInfoLength] = copied;
    return {ERROR_SUCCESS, static_cast<DWORD>(std::max<size_t>(sptd::Size, senseOffset + copied))};
}

namespace {

class InboxDisk;

// Disks by machine and controller, so a bus reset reaches every drive on the bus.
std::mutex disksLock;
std::map<const Machine*, std::vector<std::weak_ptr<InboxDisk>>>& disksByMachine() {
    static auto* map = new std::map<const Machine*, std::vector<std::weak_ptr<InboxDisk>>>;
    return *map;
}

struct LayoutEntry {
    BYTE mbrType = 0;
    int gptKind = 0;  // 0 empty, 1 reserved, 2 data
    ULONGLONG offset = 0;
    ULONGLONG length = 0;
};

class InboxDisk : public DeviceObject, public std::enable_shared_from_this<InboxDisk> {
public:
    InboxDisk(const DeviceBinding& b, const std::string& stack)
        : machine_(b.machine), number_(b.disk->number), controller_(b.controller.name),
          store_(makeBlockDevice(b)) {
        const nlohmann::json& drive = b.disk->drive;
        const nlohmann::json inbox = drive.value("inbox", nlohmann::json::object());
        drive_ = drives::attachDrive(b);
        const bool scsi = stack == "sas";
        const auto expected = scsi ? drives::Protocol::Scsi : drives::Protocol::Ata;
        if (!drive_ || drive_->protocol() != expected)
            throw MachineError("protocol", scsi ? "\"SCSI\" for the sas stack" : "\"ATA\" for this stack");
        const nlohmann::json transports = inbox.value("transports", nlohmann::json::object());
        ata_ = transportSetting(transports, "ata", stack == "ahci");
        scsiPt_ = transportSetting(transports, "scsi", stack != "smart");
        smart_ = transportSetting(transports, "smart", stack == "ahci" || stack == "smart");
        if (inbox.contains("scsiStatus")) forcedStatus_ = inbox["scsiStatus"].get<BYTE>();
        if (inbox.contains("sense")) forcedSense_ = drives::parseHex(inbox["sense"].get<std::string>());
        stickyAbort_ = inbox.value("stickyAbort", false);
        badChecksum_ = inbox.value("badIdentifyChecksum", false);
        readLayout(inbox.value("layout", nlohmann::json::object()), *b.disk);
        if (inbox.contains("block")) {
            const nlohmann::json& blk = inbox["block"];
            std::string mode = blk.value("completion", "queued");
            block_.completion = mode == "immediate" ? IoCompletion::Immediate
                                : mode == "deferred" ? IoCompletion::Deferred
                                : mode == "held"     ? IoCompletion::Held
                                                     : IoCompletion::Queued;
            block_.error = blk.value("error", 0u);
            block_.shortBy = blk.value("short", 0u);
        }

        ataDrive_ = drive_->ata();
        scsiTarget_ = drive_->scsiTarget();
    }

    IoResult deviceIoControl(DWORD code, std::span<const BYTE> in, std::span<BYTE> out) override {
        journal(code, in, out.size());
        switch (code) {
            case kAtaPassThroughDirect: return ataPassThrough(in, out);
            case kScsiPassThroughDirect: return scsiPassThrough(in, out);
            case kSmartSend:
            case kSmartReceive: return smart(code, in, out);
            case kLayoutEx: return layoutEx(out);
            case kLayout: return layoutClassic(out);
            case kResetBus: return resetBus(in);
            default: return {ERROR_INVALID_FUNCTION, 0};
        }
    }

    IoResult read(ULONGLONG offset, std::span<BYTE> out) override {
        machine_.record("read", target(), "offset=" + std::to_string(offset) + " length=" + std::to_string(out.size()));
        return transfer(offset, out.size(), [this, offset, out](DWORD length) {
            std::lock_guard<std::mutex> guard(storeLock_);
            return store_->read(offset, out.first(length));
        });
    }

    IoResult write(ULONGLONG offset, std::span<const BYTE> in) override {
        machine_.record("write", target(), "offset=" + std::to_string(offset) + " length=" + std::to_string(in.size()));
        return transfer(offset, in.size(), [this, offset, in](DWORD length) {
            std::lock_guard<std::mutex> guard(storeLock_);
            return store_->write(offset, in.first(length));
        });
    }

    // Test controls.
    void setBlock(const BlockBehaviour& b) {
        std::lock_guard<std::mutex> guard(controlLock_);
        block_ = b;
    }
    size_t held() {
        std::lock_guard<std::mutex> guard(controlLock_);
        size_t n = 0;
        for (auto& h : held_) n += h->released() ? 0 : 1;
        return n;
    }
    size_t releaseHeld() {
        std::vector<std::shared_ptr<HeldIo>> list;
        {
            std::lock_guard<std::mutex> guard(controlLock_);
            list.swap(held_);
        }
        size_t n = 0;
        for (auto& h : list) {
            if (!h->released()) ++n;
            h->release();
        }
        return n;
    }
    std::vector<BYTE> peek(ULONGLONG offset, DWORD length) {
        std::vector<BYTE> data(length);
        std::lock_guard<std::mutex> guard(storeLock_);
        store_->read(offset, data);
        return data;
    }
    size_t resets() {
        std::lock_guard<std::mutex> guard(controlLock_);
        return resets_;
    }
    const Machine* machine() const { return &machine_; }
    size_t number() const { return number_; }
    const std::string& controller() const { return controller_; }

    void resetDrive() {
        {
            std::lock_guard<std::mutex> guard(controlLock_);
            ++resets_;
        }
        std::lock_guard<std::mutex> guard(drive_->lock());
        abortPending_ = false;
        // A bus reset is a hard reset of the drive: a SCSI drive starts deferred microcode.
        if (drive_->ata() != nullptr) drive_->ata()->reset();
        if (drive_->scsi() != nullptr) drive_->scsi()->powerCycle();
    }

private:
    std::string target() const { return "disk" + std::to_string(number_); }

    void journal(DWORD code, std::span<const BYTE> in, size_t outSize) {
        char head[64];
        std::snprintf(head, sizeof head, "code=%08X in=%zu out=%zu data=", code, in.size(), outSize);
        machine_.record("ioctl", target(), head + hexText(in));
    }

    template <class Transfer>
    IoResult transfer(ULONGLONG, size_t size, Transfer run) {
        BlockBehaviour b;
        {
            std::lock_guard<std::mutex> guard(controlLock_);
            b = block_;
        }
        DWORD length = static_cast<DWORD>(size);
        if (b.completion == IoCompletion::Held) {
            auto held = std::make_shared<HeldIo>([run, length, b] {
                IoResult r = b.error != 0 ? IoResult{b.error, 0} : run(length - std::min(length, b.shortBy));
                return r;
            });
            std::lock_guard<std::mutex> guard(controlLock_);
            held_.push_back(held);
            return {ERROR_SUCCESS, 0, IoCompletion::Held, held};
        }
        IoResult r = b.error != 0 ? IoResult{b.error, 0} : run(length - std::min(length, b.shortBy));
        r.completion = b.completion;
        return r;
    }

    // One command to the ATA drive, with the quirks the machine file gives this disk.
    drives::AtaResult ataExecute(const drives::AtaTaskFile& tf, std::span<uint8_t> data) {
        std::lock_guard<std::mutex> guard(drive_->lock());
        if (stickyAbort_ && abortPending_ && tf.command != 0xE5) return drives::ataAbort();
        drives::AtaResult r = ataDrive_->execute(tf, data);
        if (r.outcome == drives::Outcome::Completed) {
            if (tf.command == 0xE5) abortPending_ = false;
            else if ((r.registers.status() & 0x01) != 0) abortPending_ = true;
            if (tf.command == 0xEC && badChecksum_ && data.size() >= 512 && r.ok()) data[511] ^= 0x5A;
        }
        return r;
    }

    IoResult ataPassThrough(std::span<const BYTE> in, std::span<BYTE> out) {
        if (!ataDrive_ || ata_ != ERROR_SUCCESS) return {ataDrive_ ? ata_ : ERROR_INVALID_FUNCTION, 0};
        if (in.size() < aptd::Size || out.size() < aptd::Size || le(in, aptd::Length, 2) != aptd::Size)
            return {ERROR_INVALID_PARAMETER, 0};
        const auto flags = static_cast<USHORT>(le(in, aptd::AtaFlags, 2));
        const auto length = static_cast<DWORD>(le(in, aptd::DataTransferLength, 4));
        auto* buffer = static_cast<BYTE*>(pointerAt(in, aptd::DataBuffer));
        if (length != 0 && buffer == nullptr) return {ERROR_INVALID_PARAMETER, 0};
        const BYTE* prev = in.data() + aptd::PreviousTaskFile;
        const BYTE* cur = in.data() + aptd::CurrentTaskFile;
        drives::AtaTaskFile tf;
        tf.features = cur[0];
        tf.count = cur[1];
        tf.lbaLow = cur[2];
        tf.lbaMid = cur[3];
        tf.lbaHigh = cur[4];
        tf.device = cur[5];
        tf.command = cur[6];
        const bool ext = (flags & 0x08) != 0;
        if (ext) {
            tf.featuresExp = prev[0];
            tf.countExp = prev[1];
            tf.lbaLowExp = prev[2];
            tf.lbaMidExp = prev[3];
            tf.lbaHighExp = prev[4];
        }
        drives::AtaResult r = ataExecute(tf, std::span<uint8_t>(buffer, length));
        if (r.outcome != drives::Outcome::Completed) return {outcomeError(r.outcome), 0};
        std::copy(in.begin(), in.begin() + aptd::Size, out.begin());
        const drives::AtaTaskFile& o = r.registers;
        BYTE curOut[8] = {o.features, o.count, o.lbaLow, o.lbaMid, o.lbaHigh, o.device, o.command, 0};
        BYTE prevOut[8] = {o.featuresExp, o.countExp, o.lbaLowExp, o.lbaMidExp, o.lbaHighExp, 0, 0, 0};
        std::memcpy(out.data() + aptd::CurrentTaskFile, curOut, 8);
        std::memcpy(out.data() + aptd::PreviousTaskFile, prevOut, 8);
        return {ERROR_SUCCESS, static_cast<DWORD>(aptd::Size)};
    }

    // SCSI pass-through: the SCSI drive answers itself; an ATA drive through the translation
    // layer, which carries ATA PASS-THROUGH and answers the commands every host sends first.
    IoResult scsiPassThrough(std::span<const BYTE> in, std::span<BYTE> out) {
        if (scsiPt_ != ERROR_SUCCESS) return {scsiPt_, 0};
        return scsiPassThroughDirect(in, out, [this](std::span<const BYTE> cdb, std::span<BYTE> data) {
            if (forcedStatus_ || forcedSense_) {
                drives::ScsiResult forced;
                forced.status = forcedStatus_.value_or(0x02);
                forced.sense = forcedSense_.value_or(Bytes{});
                return forced;
            }
            std::lock_guard<std::mutex> guard(drive_->lock());
            return scsiTarget_->execute(cdb, data);
        });
    }

    IoResult smart(DWORD code, std::span<const BYTE> in, std::span<BYTE> out) {
        if (!ataDrive_ || smart_ != ERROR_SUCCESS) return {ataDrive_ ? smart_ : ERROR_INVALID_FUNCTION, 0};
        if (in.size() < smartcmd::InSize || out.size() < smartcmd::OutHead) return {ERROR_INVALID_PARAMETER, 0};
        const BYTE* regs = in.data() + smartcmd::Registers;
        const BYTE features = regs[0], command = regs[6];
        const bool receive = code == kSmartReceive;
        // The disk driver carries IDENTIFY and the SMART subcommands it knows, nothing else.
        const bool carried = receive ? (command == 0xEC || (command == 0xB0 && (features == 0xD0 || features == 0xD1)))
                                     : (command == 0xB0 && (features == 0xD8 || features == 0xD9));
        if (!carried) return {ERROR_INVALID_PARAMETER, 0};
        const auto asked = static_cast<size_t>(le(in, smartcmd::BufferSize, 4));
        const size_t length = receive ? std::min(asked, out.size() - smartcmd::OutHead) : 0;
        drives::AtaTaskFile tf;
        tf.features = features;
        tf.count = regs[1];
        tf.lbaLow = regs[2];
        tf.lbaMid = regs[3];
        tf.lbaHigh = regs[4];
        tf.device = regs[5];
        tf.command = command;
        std::fill(out.begin(), out.begin() + smartcmd::OutHead, BYTE{0});
        drives::AtaResult r = ataExecute(tf, out.subspan(smartcmd::OutHead, length));
        if (r.outcome != drives::Outcome::Completed) return {outcomeError(r.outcome), 0};
        if ((r.registers.status() & 0x01) != 0) {
            out[smartcmd::DriverError] = 1;  // SMART_IDE_ERROR
            out[smartcmd::IdeError] = r.registers.error();
            return {ERROR_SUCCESS, static_cast<DWORD>(smartcmd::OutHead)};
        }
        putLe(out, smartcmd::BufferSize, length, 4);
        return {ERROR_SUCCESS, static_cast<DWORD>(smartcmd::OutHead + length)};
    }

    void readLayout(const nlohmann::json& layout, const Disk& disk) {
        style_ = layout.value("style", "mbr");
        if (style_ != "mbr" && style_ != "gpt" && style_ != "none")
            throw MachineError("inbox.layout.style", "mbr, gpt or none");
        layoutExError_ = layout.value("exError", 0u);
        if (layout.contains("entries")) {
            for (const auto& e : layout["entries"]) {
                LayoutEntry entry;
                if (style_ == "gpt") {
                    std::string kind = e.get<std::string>();
                    entry.gptKind = kind == "msr" ? 1 : kind == "data" ? 2 : 0;
                } else {
                    entry.mbrType = e.get<BYTE>();
                }
                layout_.push_back(entry);
            }
        } else {
            for (const auto& p : disk.partitions) layout_.push_back({0x07, 2, p.offset, p.length});
            if (style_ == "mbr")
                while (layout_.size() < 4) layout_.push_back({});
        }
        for (size_t i = 0; i < layout_.size(); ++i)
            if (layout_[i].length == 0 && (layout_[i].mbrType != 0 || layout_[i].gptKind != 0)) {
                layout_[i].offset = (1 + i) * 1048576ull;
                layout_[i].length = 1048576ull;
            }
    }

    IoResult layoutEx(std::span<BYTE> out) {
        if (layoutExError_ != 0) return {layoutExError_, 0};
        if (style_ == "none") return {ERROR_NOT_READY, 0};
        const size_t need = kLayoutExHead + kLayoutExEntry * layout_.size();
        if (out.size() < need) return {ERROR_INSUFFICIENT_BUFFER, 0};
        std::fill(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(need), BYTE{0});
        const bool gpt = style_ == "gpt";
        putLe(out, 0, gpt ? 1 : 0, 4);
        putLe(out, 4, layout_.size(), 4);
        if (!gpt) putLe(out, 8, 0x12345678u + number_, 4);
        static const BYTE msr[16] = {0x16, 0xE3, 0xC9, 0xE3, 0x5C, 0x0B, 0xB8, 0x4D,
                                     0x81, 0x7D, 0xF9, 0x2D, 0xF0, 0x02, 0x15, 0xAE};
        static const BYTE data[16] = {0xA2, 0xA0, 0xD0, 0xEB, 0xE5, 0xB9, 0x33, 0x44,
                                      0x87, 0xC0, 0x68, 0xB6, 0xB7, 0x26, 0x99, 0xC7};
        for (size_t i = 0; i < layout_.size(); ++i) {
            std::span<BYTE> e = out.subspan(kLayoutExHead + i * kLayoutExEntry, kLayoutExEntry);
            const LayoutEntry& l = layout_[i];
            putLe(e, 0, gpt ? 1 : 0, 4);
            putLe(e, 8, l.offset, 8);
            putLe(e, 16, l.length, 8);
            putLe(e, 24, i + 1, 4);
            if (gpt) {
                if (l.gptKind == 1) std::memcpy(e.data() + 32, msr, 16);
                if (l.gptKind == 2) std::memcpy(e.data() + 32, data, 16);
            } else {
                e[32] = l.mbrType;
                e[34] = l.mbrType != 0 ? 1 : 0;
            }
        }
        return {ERROR_SUCCESS, static_cast<DWORD>(need)};
    }

    IoResult layoutClassic(std::span<BYTE> out) {
        // The classic request knows only MBR disks.
        if (style_ != "mbr") return {ERROR_INVALID_FUNCTION, 0};
        const size_t need = kLayoutHead + kLayoutEntry * layout_.size();
        if (out.size() < need) return {ERROR_INSUFFICIENT_BUFFER, 0};
        std::fill(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(need), BYTE{0});
        putLe(out, 0, layout_.size(), 4);
        putLe(out, 4, 0x12345678u + number_, 4);
        for (size_t i = 0; i < layout_.size(); ++i) {
            std::span<BYTE> e = out.subspan(kLayoutHead + i * kLayoutEntry, kLayoutEntry);
            putLe(e, 0, layout_[i].offset, 8);
            putLe(e, 8, layout_[i].length, 8);
            putLe(e, 20, i + 1, 4);
            e[24] = layout_[i].mbrType;
        }
        return {ERROR_SUCCESS, static_cast<DWORD>(need)};
    }

    IoResult resetBus(std::span<const BYTE> in);

    Machine& machine_;
    size_t number_;
    std::string controller_;
    std::shared_ptr<DeviceObject> store_;
    std::mutex storeLock_;
    std::mutex controlLock_;
    std::shared_ptr<drives::AttachedDrive> drive_;
    drives::AtaDrive* ataDrive_ = nullptr;
    drives::ScsiTarget* scsiTarget_ = nullptr;
    DWORD ata_ = ERROR_INVALID_FUNCTION;
    DWORD scsiPt_ = ERROR_INVALID_FUNCTION;
    DWORD smart_ = ERROR_INVALID_FUNCTION;
    std::optional<BYTE> forcedStatus_;
    std::optional<Bytes> forcedSense_;
    bool stickyAbort_ = false;
    bool abortPending_ = false;
    bool badChecksum_ = false;
    std::string style_;
    DWORD layoutExError_ = 0;
    std::vector<LayoutEntry> layout_;
    BlockBehaviour block_;
    std::vector<std::shared_ptr<HeldIo>> held_;
    size_t resets_ = 0;
};

std::vector<std::shared_ptr<InboxDisk>> disksOf(const Machine* machine, const std::string* controller) {
    std::lock_guard<std::mutex> guard(disksLock);
    std::vector<std::shared_ptr<InboxDisk>> found;
    auto it = disksByMachine().find(machine);
    if (it == disksByMachine().end()) return found;
    for (auto& weak : it->second)
        if (auto disk = weak.lock())
            if (controller == nullptr || disk->controller() == *controller) found.push_back(disk);
    return found;
}

std::shared_ptr<InboxDisk> diskOf(const Machine& machine, size_t number) {
    for (auto& d : disksOf(&machine, nullptr))
        if (d->number() == number) return d;
    throw std::invalid_argument("no inbox disk " + std::to_string(number) + " on this machine");
}

void resetController(const Machine* machine, const std::string& controller) {
    for (auto& d : disksOf(machine, &controller)) d->resetDrive();
}

IoResult InboxDisk::resetBus(std::span<const BYTE> in) {
    if (in.empty()) return {ERROR_INVALID_PARAMETER, 0};
    machine_.record("bus-reset", target(), controller_);
    resetController(&machine_, controller_);
    return {ERROR_SUCCESS, 0};
}

// The port driver's own handle: it answers the bus reset for the drives behind it.
class InboxPort : public DeviceObject {
public:
    explicit InboxPort(const DeviceBinding& b) : machine_(b.machine), controller_(b.controller.name),
                                                  port_(b.controller.portNumber) {}

    IoResult deviceIoControl(DWORD code, std::span<const BYTE> in, std::span<BYTE> out) override {
        char head[64];
        std::snprintf(head, sizeof head, "code=%08X in=%zu out=%zu data=", code, in.size(), out.size());
        machine_.record("ioctl", "port" + std::to_string(port_), head + hexText(in));
        if (code != kResetBus) return {ERROR_INVALID_FUNCTION, 0};
        if (in.empty()) return {ERROR_INVALID_PARAMETER, 0};
        machine_.record("bus-reset", "port" + std::to_string(port_), controller_);
        resetController(&machine_, controller_);
        return {ERROR_SUCCESS, 0};
    }

private:
    Machine& machine_;
    std::string controller_;
    UCHAR port_;
};

}  // namespace

size_t getLe(const std::vector<BYTE>& bytes, size_t offset, size_t width) {
    return static_cast<size_t>(drives::getLe(bytes, offset, width));
}

void registerPersonalities() {
    for (const char* stack : {"ahci", "sat", "sas", "smart"}) {
        std::string name = stack;
        registerPersonality(name, [name](const DeviceBinding& b) -> std::shared_ptr<DeviceObject> {
            if (b.disk == nullptr) return nullptr;
            auto disk = std::make_shared<InboxDisk>(b, name);
            std::lock_guard<std::mutex> guard(disksLock);
            auto& list = disksByMachine()[&b.machine];
            std::erase_if(list, [](const std::weak_ptr<InboxDisk>& w) { return w.expired(); });
            list.push_back(disk);
            return disk;
        });
    }
    registerPersonality("inbox", [](const DeviceBinding& b) -> std::shared_ptr<DeviceObject> {
        if (b.disk != nullptr) return nullptr;
        return std::make_shared<InboxPort>(b);
    });
}

void setBlockBehaviour(const Machine& machine, size_t disk, const BlockBehaviour& behaviour) {
    diskOf(machine, disk)->setBlock(behaviour);
}
size_t heldTransfers(const Machine& machine, size_t disk) { return diskOf(machine, disk)->held(); }
size_t releaseHeldTransfers(const Machine& machine, size_t disk) { return diskOf(machine, disk)->releaseHeld(); }
std::vector<BYTE> readBlocks(const Machine& machine, size_t disk, ULONGLONG offset, DWORD length) {
    return diskOf(machine, disk)->peek(offset, length);
}
size_t resetsSeen(const Machine& machine, size_t disk) { return diskOf(machine, disk)->resets(); }

std::vector<IoctlRecord> ioctls(const Machine& machine, DWORD code) {
    std::vector<IoctlRecord> found;
    for (const auto& entry : machine.journal()) {
        if (entry.action != "ioctl") continue;
        IoctlRecord r;
        r.target = entry.target;
        unsigned long c = 0;
        size_t in = 0, out = 0;
        int used = 0;
        if (std::sscanf(entry.detail.c_str(), "code=%lX in=%zu out=%zu data=%n", &c, &in, &out, &used) < 3) continue;
        r.code = static_cast<DWORD>(c);
        if (code != 0 && r.code != code) continue;
        r.inSize = static_cast<DWORD>(in);
        r.outSize = static_cast<DWORD>(out);
        r.input = drives::parseHex(entry.detail.substr(static_cast<size_t>(used)));
        found.push_back(std::move(r));
    }
    return found;
}

}  // namespace sim::inbox
