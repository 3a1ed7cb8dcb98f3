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
#include "platform/sim/drives/JsonFields.h"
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

// The low two bits of all six codes are zero, which marks the buffered transfer method in a
// Windows control code. The data of the two DIRECT requests still travels outside those buffers,
// through a pointer stored in the request.
constexpr DWORD kScsiPassThroughDirect = 0x0004D014;
constexpr DWORD kAtaPassThroughDirect = 0x0004D030;
constexpr DWORD kSmartSend = 0x0007C084;
constexpr DWORD kSmartReceive = 0x0007C088;
constexpr DWORD kResetBus = 0x002D5000;
constexpr DWORD kScsiMiniport = 0x0004D008;
// The largest transfer the port driver takes in one pass-through request; more is refused
// before anything reaches the drive.
constexpr DWORD kDefaultMaxTransfer = 128 * 1024;

std::string hexText(std::span<const BYTE> bytes) { return drives::toHex(bytes, true); }

// Bytes past the end of the span read as zero instead of failing, so a short request has to be
// caught by a size check and not by the value returned here.
uint64_t le(std::span<const BYTE> b, size_t off, size_t width) { return drives::getLe(b, off, width); }

// Copies the pointer out bytewise because a request buffer promises no alignment. There is no
// bounds check: the caller must first have made sure that the whole structure is present.
void* pointerAt(std::span<const BYTE> b, size_t off) {
    void* p = nullptr;
    std::memcpy(&p, b.data() + off, sizeof p);
    return p;
}

// Turns one "transports" entry into the error its requests get, with ERROR_SUCCESS meaning that
// the transport answers. A missing entry takes the default of the stack, and a number is used as
// it stands, so 5 refuses with error 5 and 0 acts like true. Negative numbers, fractions and
// strings throw, so a bad machine file fails while the disk is being built.
DWORD transportSetting(const nlohmann::json& transports, const char* name, bool byDefault) {
    auto it = transports.find(name);
    if (it == transports.end()) return byDefault ? ERROR_SUCCESS : ERROR_INVALID_FUNCTION;
    if (it->is_boolean()) return it->get<bool>() ? ERROR_SUCCESS : ERROR_INVALID_FUNCTION;
    if (it->is_number_integer() && it->get<long long>() >= 0) return it->get<DWORD>();
    throw MachineError("inbox.transports." + std::string(name), "true, false or a Windows error code");
}


}  // namespace

// Call this only once the outcome is known not to be Completed: everything except TimedOut,
// Completed included, maps to ERROR_DEVICE_NOT_CONNECTED.
DWORD outcomeError(drives::Outcome o) {
    return o == drives::Outcome::TimedOut ? ERROR_IO_DEVICE : ERROR_DEVICE_NOT_CONNECTED;
}

// Both buffers must hold the full 56-byte structure and its Length field must say exactly 56. A
// request that fails a check here or below returns before `execute` runs, so it has no effect on
// the drive.
IoResult scsiPassThroughDirect(std::span<const BYTE> in, std::span<BYTE> out, const ScsiExecute& execute) {
    if (in.size() < sptd::Size || out.size() < sptd::Size || le(in, sptd::Length, 2) != sptd::Size)
        return {ERROR_INVALID_PARAMETER, 0};
    const BYTE cdbLength = in[sptd::CdbLength];
    const BYTE senseLength = in[sptd::SenseInfoLength];
    const auto length = static_cast<DWORD>(le(in, sptd::DataTransferLength, 4));
    const auto senseOffset = static_cast<size_t>(le(in, sptd::SenseInfoOffset, 4));
    auto* buffer = static_cast<BYTE*>(pointerAt(in, sptd::DataBuffer));
    // A CDB has 1 to 16 bytes, the room between offset 36 and the end of the Cdb field. Sense data
    // must lie behind the structure and inside the output: 32 bytes at offset 56 need an output of
    // at least 88. The offset is bounded even when the sense length is 0.
    if (cdbLength == 0 || cdbLength > 16 || (length != 0 && buffer == nullptr) ||
        senseOffset + senseLength > out.size() || (senseLength != 0 && senseOffset < sptd::Size))
        return {ERROR_INVALID_PARAMETER, 0};
    std::span<const BYTE> cdb = in.subspan(sptd::Cdb, cdbLength);
    std::span<BYTE> data(buffer, length);

    drives::ScsiResult r = execute(cdb, data);
    // A command that did not complete has no SCSI status to report, so the caller gets a Windows
    // error, zero bytes and an output buffer this function has not written to.
    if (r.outcome != drives::Outcome::Completed) return {outcomeError(r.outcome), 0};
    // The caller gets its own request back with only the status and sense length changed. The copy
    // has to come first, or it would overwrite both.
    std::copy(in.begin(), in.begin() + sptd::Size, out.begin());
    // Clears the whole sense area before it is filled: with 32 bytes reserved and 18 bytes of
    // sense, the last 14 read as zero.
    if (senseOffset + senseLength <= out.size() && senseOffset >= sptd::Size)
        std::fill(out.begin() + static_cast<std::ptrdiff_t>(senseOffset),
                  out.begin() + static_cast<std::ptrdiff_t>(senseOffset + senseLength), BYTE{0});
    // CHECK CONDITION is not a Windows error. The request still ends with ERROR_SUCCESS, and the
    // caller has to look at this byte.
    out[sptd::ScsiStatus] = r.status;
    BYTE copied = 0;
    if (senseLength != 0 && !r.sense.empty()) {
        // senseLength is a byte, so the minimum is at most 255 and the cast loses nothing.
        copied = static_cast<BYTE>(std::min<size_t>(senseLength, r.sense.size()));
        std::copy(r.sense.begin(), r.sense.begin() + copied, out.begin() + static_cast<std::ptrdiff_t>(senseOffset));
    }
    out[sptd::SenseInfoLength] = copied;
    // Counts up to the last sense byte written, but never less than the structure itself: 18 bytes
    // at offset 56 give 74, and no sense with offset 0 gives 56.
    return {ERROR_SUCCESS, static_cast<DWORD>(std::max<size_t>(sptd::Size, senseOffset + copied))};
}

namespace {

class InboxDisk;

// Disks by machine and controller, so a bus reset reaches every drive on the bus.
std::mutex disksLock;
// Hold disksLock for as long as the returned map is in use. The map is allocated once and never
// freed, so it stays usable while other static objects are destroyed. Its weak pointers do not
// keep a disk alive, so each must be locked before use.
std::map<const Machine*, std::vector<std::weak_ptr<InboxDisk>>>& disksByMachine() {
    static auto* map = new std::map<const Machine*, std::vector<std::weak_ptr<InboxDisk>>>;
    return *map;
}

// One disk on any of the four stacks; the stack name only decides the drive protocol and which
// transports answer by default. Control requests go to drive_ under that drive's own lock, while
// block reads and writes go to store_ under storeLock_. The settings tests change at run time sit
// under controlLock_. None of these locks is taken here while another is held.
class InboxDisk : public DeviceObject, public std::enable_shared_from_this<InboxDisk> {
public:
    // Needs a binding with a disk, since b.disk is dereferenced already in the initializers.
    // Throws MachineError when the drive's protocol does not fit the stack.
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
        // With no "transports" object, "sat" for example ends up with ata_ and smart_ at
        // ERROR_INVALID_FUNCTION and scsiPt_ at ERROR_SUCCESS.
        ata_ = transportSetting(transports, "ata", stack == "ahci");
        scsiPt_ = transportSetting(transports, "scsi", stack != "smart");
        smart_ = transportSetting(transports, "smart", stack == "ahci" || stack == "smart");
        if (inbox.contains("scsiStatus")) forcedStatus_ = inbox["scsiStatus"].get<BYTE>();
        if (inbox.contains("sense")) forcedSense_ = drives::parseHex(inbox["sense"].get<std::string>());
        stickyAbort_ = inbox.value("stickyAbort", false);
        maxTransfer_ = static_cast<DWORD>(drives::jsonUnsigned(inbox, "maxTransfer", kDefaultMaxTransfer));
        badChecksum_ = inbox.value("badIdentifyChecksum", false);
        if (inbox.contains("layout")) throw MachineError("inbox.layout", "the layout under \"storage\" instead");
        if (inbox.contains("block")) {
            const nlohmann::json& blk = inbox["block"];
            std::string mode = blk.value("completion", "queued");
            // A completion name that is not recognised counts as "queued"; it is not reported as
            // an error.
            block_.completion = mode == "immediate" ? IoCompletion::Immediate
                                : mode == "deferred" ? IoCompletion::Deferred
                                : mode == "held"     ? IoCompletion::Held
                                                     : IoCompletion::Queued;
            block_.error = blk.value("error", 0u);
            block_.shortBy = blk.value("short", 0u);
        }

        // Plain pointers into the attached drive, which drive_ keeps alive. The ATA and SMART
        // paths test ataDrive_ before use because the sas stack has no ATA drive.
        ataDrive_ = drive_->ata();
        scsiTarget_ = drive_->scsiTarget();
    }

    IoResult deviceIoControl(DWORD code, std::span<const BYTE> in, std::span<BYTE> out) override {
        // Journalled before the code is looked at, so refused and unknown requests appear in the
        // journal too.
        journal(code, in, out.size());
        switch (code) {
            case kAtaPassThroughDirect: return ataPassThrough(in, out);
            case kScsiPassThroughDirect: return scsiPassThrough(in, out);
            case kSmartSend:
            case kSmartReceive: return smart(code, in, out);
            case kResetBus: return resetBus(in);
            default: return {ERROR_INVALID_FUNCTION, 0};
        }
    }

    IoResult read(ULONGLONG offset, std::span<BYTE> out) override {
        machine_.record("read", target(), "offset=" + std::to_string(offset) + " length=" + std::to_string(out.size()));
        // The callback captures this disk and the caller's span, not a copy of the data. For a
        // held transfer both must still be valid when it finally runs. The journal entry above
        // gives the length asked for, even if fewer bytes move.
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
        // Affects transfers that start afterwards; a transfer already held keeps the behaviour it
        // was created with.
        std::lock_guard<std::mutex> guard(controlLock_);
        block_ = b;
    }
    size_t held() {
        std::lock_guard<std::mutex> guard(controlLock_);
        size_t n = 0;
        // A transfer released by other means stays in the list until releaseHeld() empties it, so
        // released entries have to be skipped in the count.
        for (auto& h : held_) n += h->released() ? 0 : 1;
        return n;
    }
    size_t releaseHeld() {
        std::vector<std::shared_ptr<HeldIo>> list;
        {
            std::lock_guard<std::mutex> guard(controlLock_);
            // Takes the list out under the lock and releases the transfers after the lock is
            // dropped, so that whatever a release sets off may use the controls of this disk
            // without deadlock.
            list.swap(held_);
        }
        size_t n = 0;
        for (auto& h : list) {
            if (!h->released()) ++n;
            h->release();
        }
        return n;
    }
    // Goes straight to the store: no journal entry is written and the block behaviour (error,
    // short, held) does not apply.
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

    // The counter and the drive state have different locks, taken one after the other and never
    // nested. abortPending_ belongs to the drive's lock, as in ataExecute(), so a reset cannot
    // fall into the middle of a command. Clearing it also ends a sticky abort.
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
        // ioctls() parses this exact text and InboxPort writes the same form, so the three must
        // change together.
        std::snprintf(head, sizeof head, "code=%08X in=%zu out=%zu data=", code, in.size(), outSize);
        machine_.record("ioctl", target(), head + hexText(in));
    }

    // The request carries its data by pointer, so the ioctl entry lacks the SCT key sector:
    // SMART WRITE LOG and READ LOG of the SCT logs get an entry of their own with the
    // registers and, for the write, the sector as the drive received it.
    void journalSct(const drives::AtaTaskFile& tf, std::span<const BYTE> data) {
        if (tf.command != 0xB0 || (tf.features != 0xD5 && tf.features != 0xD6) ||
            (tf.lbaLow != 0xE0 && tf.lbaLow != 0xE1))
            return;
        const BYTE registers[] = {tf.features, tf.count, tf.lbaLow, tf.lbaMid, tf.lbaHigh, tf.device, tf.command};
        std::string detail = "registers=" + hexText(registers);
        // Runs before the command does, so for a write the buffer already holds the sector to
        // send, while for a read it holds nothing from the drive yet and only the registers are
        // logged. At most the first 512 bytes are written.
        if (tf.features == 0xD6) detail += " data=" + hexText(data.first(std::min<size_t>(data.size(), 512)));
        machine_.record("sct", target(), detail);
    }

    // Applies the block behaviour around `run`, which moves the given number of bytes. The offset
    // is unnamed because `run` has captured it already.
    template <class Transfer>
    IoResult transfer(ULONGLONG, size_t size, Transfer run) {
        BlockBehaviour b;
        {
            // Works on a copy, so one transfer sees one consistent set of settings and
            // controlLock_ is free again before `run` takes storeLock_.
            std::lock_guard<std::mutex> guard(controlLock_);
            b = block_;
        }
        DWORD length = static_cast<DWORD>(size);
        if (b.completion == IoCompletion::Held) {
            // The store is not touched here; the work is wrapped up with its own copy of the
            // settings. The object is shared between held_, through which tests release it, and
            // the result handed back to the caller.
            auto held = std::make_shared<HeldIo>([run, length, b] {
                IoResult r = b.error != 0 ? IoResult{b.error, 0} : run(length - std::min(length, b.shortBy));
                return r;
            });
            std::lock_guard<std::mutex> guard(controlLock_);
            held_.push_back(held);
            return {ERROR_SUCCESS, 0, IoCompletion::Held, held};
        }
        // A forced error skips the store altogether, so a failing write changes nothing. The
        // minimum keeps the subtraction from wrapping: 4096 bytes with shortBy 512 move 3584, and
        // with shortBy 8192 they move 0.
        IoResult r = b.error != 0 ? IoResult{b.error, 0} : run(length - std::min(length, b.shortBy));
        // In the modes other than held the data has already moved by now; the completion mode only
        // tells the caller how to report the end of the transfer.
        r.completion = b.completion;
        return r;
    }

    // One command to the ATA drive, with the quirks the machine file gives this disk.
    drives::AtaResult ataExecute(const drives::AtaTaskFile& tf, std::span<uint8_t> data) {
        std::lock_guard<std::mutex> guard(drive_->lock());
        // While the condition lasts, commands are aborted without reaching the drive. CHECK POWER
        // MODE (E5h) is let through because it is the command that clears it.
        if (stickyAbort_ && abortPending_ && tf.command != 0xE5) return drives::ataAbort();
        drives::AtaResult r = ataDrive_->execute(tf, data);
        if (r.outcome == drives::Outcome::Completed) {
            // Any completed E5h clears the condition, whatever its status. For other commands the
            // ERR bit (bit 0) of the status sets it, and a later success does not clear it. A
            // command that timed out or lost its drive leaves it as it was.
            if (tf.command == 0xE5) abortPending_ = false;
            else if ((r.registers.status() & 0x01) != 0) abortPending_ = true;
            // XOR with a nonzero value always changes the byte, so 512 bytes that summed to zero
            // no longer do. Only a successful IDENTIFY DEVICE with a full sector is altered.
            if (tf.command == 0xEC && badChecksum_ && data.size() >= 512 && r.ok()) data[511] ^= 0x5A;
        }
        return r;
    }

    IoResult ataPassThrough(std::span<const BYTE> in, std::span<BYTE> out) {
        // Without an ATA drive the answer is ERROR_INVALID_FUNCTION even if the machine file sets
        // "ata" to true, so that setting cannot lead to a null drive.
        if (!ataDrive_ || ata_ != ERROR_SUCCESS) return {ataDrive_ ? ata_ : ERROR_INVALID_FUNCTION, 0};
        if (in.size() < aptd::Size || out.size() < aptd::Size || le(in, aptd::Length, 2) != aptd::Size)
            return {ERROR_INVALID_PARAMETER, 0};
        const auto flags = static_cast<USHORT>(le(in, aptd::AtaFlags, 2));
        const auto length = static_cast<DWORD>(le(in, aptd::DataTransferLength, 4));
        auto* buffer = static_cast<BYTE*>(pointerAt(in, aptd::DataBuffer));
        // The limit itself is allowed: by default 131072 bytes pass and 131073 are refused.
        if ((length != 0 && buffer == nullptr) || length > maxTransfer_) return {ERROR_INVALID_PARAMETER, 0};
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
        // Bit 3 marks a 48-bit command. Without it the bytes in PreviousTaskFile are ignored and
        // the extended registers keep their defaults.
        const bool ext = (flags & 0x08) != 0;
        if (ext) {
            tf.featuresExp = prev[0];
            tf.countExp = prev[1];
            tf.lbaLowExp = prev[2];
            tf.lbaMidExp = prev[3];
            tf.lbaHighExp = prev[4];
        }
        // Has to come before the command runs, so that the sector of a log write is recorded as it
        // was handed over.
        journalSct(tf, std::span<const BYTE>(buffer, length));
        drives::AtaResult r = ataExecute(tf, std::span<uint8_t>(buffer, length));
        if (r.outcome != drives::Outcome::Completed) return {outcomeError(r.outcome), 0};
        // Starts from the caller's request and then replaces both task files. A command the drive
        // ended with an error also returns ERROR_SUCCESS here; the caller learns of it from the
        // returned registers.
        std::copy(in.begin(), in.begin() + aptd::Size, out.begin());
        const drives::AtaTaskFile& o = r.registers;
        BYTE curOut[8] = {o.features, o.count, o.lbaLow, o.lbaMid, o.lbaHigh, o.device, o.command, 0};
        BYTE prevOut[8] = {o.featuresExp, o.countExp, o.lbaLowExp, o.lbaMidExp, o.lbaHighExp, 0, 0, 0};
        std::memcpy(out.data() + aptd::CurrentTaskFile, curOut, 8);
        std::memcpy(out.data() + aptd::PreviousTaskFile, prevOut, 8);
        // The port driver hands back how much data really moved when the device stopped early.
        if (r.shortTransfer) {
            // Written only for a short transfer. Otherwise the field keeps the length asked for,
            // which came over with the copy of the request.
            const auto moved = static_cast<DWORD>(r.bytesTransferred);
            std::memcpy(out.data() + aptd::DataTransferLength, &moved, sizeof moved);
        }
        return {ERROR_SUCCESS, static_cast<DWORD>(aptd::Size)};
    }

    // SCSI pass-through: the SCSI drive answers itself; an ATA drive through the translation
    // layer, which carries ATA PASS-THROUGH and answers the commands every host sends first.
    IoResult scsiPassThrough(std::span<const BYTE> in, std::span<BYTE> out) {
        if (scsiPt_ != ERROR_SUCCESS) return {scsiPt_, 0};
        // The size test guards the read of the length field. A request too short for it passes on
        // to scsiPassThroughDirect(), which refuses it with the same error.
        if (in.size() >= sptd::Size && le(in, sptd::DataTransferLength, 4) > maxTransfer_) return {ERROR_INVALID_PARAMETER, 0};
        return scsiPassThroughDirect(in, out, [this](std::span<const BYTE> cdb, std::span<BYTE> data) {
            // Either setting alone forces the answer, and neither the drive nor the data buffer is
            // touched. Sense without a status implies CHECK CONDITION (02h); a status without
            // sense returns a sense length of 0. Malformed requests are still refused, because the
            // framing is checked before this callback runs.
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

    // Receive requests carry IDENTIFY and the SMART data and threshold reads; send requests carry
    // SMART enable and disable, which move no data. The answer is a 16-byte header followed by the
    // data.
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
        // Limits the data to the room behind the header: 512 bytes asked with a 528-byte output
        // give 512, with a 272-byte output 256. The size check above keeps the subtraction from
        // wrapping.
        const size_t length = receive ? std::min(asked, out.size() - smartcmd::OutHead) : 0;
        drives::AtaTaskFile tf;
        tf.features = features;
        tf.count = regs[1];
        tf.lbaLow = regs[2];
        tf.lbaMid = regs[3];
        tf.lbaHigh = regs[4];
        tf.device = regs[5];
        tf.command = command;
        // Clears the header first, so the driver and IDE error bytes read as zero after a success
        // and the size field as zero after an error.
        std::fill(out.begin(), out.begin() + smartcmd::OutHead, BYTE{0});
        drives::AtaResult r = ataExecute(tf, out.subspan(smartcmd::OutHead, length));
        if (r.outcome != drives::Outcome::Completed) return {outcomeError(r.outcome), 0};
        // A drive error is reported inside the header while the request itself succeeds, and only
        // the 16 header bytes count as returned.
        if ((r.registers.status() & 0x01) != 0) {
            out[smartcmd::DriverError] = 1;  // SMART_IDE_ERROR
            out[smartcmd::IdeError] = r.registers.error();
            return {ERROR_SUCCESS, static_cast<DWORD>(smartcmd::OutHead)};
        }
        putLe(out, smartcmd::BufferSize, length, 4);
        return {ERROR_SUCCESS, static_cast<DWORD>(smartcmd::OutHead + length)};
    }

    IoResult resetBus(std::span<const BYTE> in);

    Machine& machine_;
    size_t number_;
    std::string controller_;
    std::shared_ptr<DeviceObject> store_;
    // Guards store_, also when a held transfer runs later.
    std::mutex storeLock_;
    // Guards block_, held_ and resets_.
    std::mutex controlLock_;
    std::shared_ptr<drives::AttachedDrive> drive_;
    drives::AtaDrive* ataDrive_ = nullptr;
    drives::ScsiTarget* scsiTarget_ = nullptr;
    // These three hold the error a transport refuses with; ERROR_SUCCESS means it is open.
    DWORD ata_ = ERROR_INVALID_FUNCTION;
    DWORD scsiPt_ = ERROR_INVALID_FUNCTION;
    DWORD smart_ = ERROR_INVALID_FUNCTION;
    std::optional<BYTE> forcedStatus_;
    std::optional<Bytes> forcedSense_;
    bool stickyAbort_ = false;
    DWORD maxTransfer_ = kDefaultMaxTransfer;
    // Guarded by the drive's lock, not by controlLock_. It is tracked on every disk but has an
    // effect only when stickyAbort_ is set.
    bool abortPending_ = false;
    bool badChecksum_ = false;
    BlockBehaviour block_;
    std::vector<std::shared_ptr<HeldIo>> held_;
    size_t resets_ = 0;
};

// A null controller selects every disk of the machine. The result holds strong references, so
// callers can work on the disks after disksLock is released; disks already destroyed are skipped.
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

// Throws std::invalid_argument for an unknown number, and so do the public test controls that go
// through it.
std::shared_ptr<InboxDisk> diskOf(const Machine& machine, size_t number) {
    for (auto& d : disksOf(&machine, nullptr))
        if (d->number() == number) return d;
    throw std::invalid_argument("no inbox disk " + std::to_string(number) + " on this machine");
}

void resetController(const Machine* machine, const std::string& controller) {
    // disksLock is already free here, so each drive is reset under its own locks only.
    for (auto& d : disksOf(machine, &controller)) d->resetDrive();
}

IoResult InboxDisk::resetBus(std::span<const BYTE> in) {
    // At least one input byte is required, but its value is not used: the reset covers all disks
    // of this controller, this one included.
    if (in.empty()) return {ERROR_INVALID_PARAMETER, 0};
    machine_.record("bus-reset", target(), controller_);
    resetController(&machine_, controller_);
    return {ERROR_SUCCESS, 0};
}

// The port driver's own handle: it answers the bus reset for the drives behind it.
class InboxPort : public DeviceObject {
public:
    explicit InboxPort(const DeviceBinding& b) : machine_(b.machine), controller_(b.controller.name),
                                                  port_(b.controller.portNumber) {
        if (b.controller.extra.is_object() && b.controller.extra.contains("miniportReturnCode"))
            miniportReturnCode_ = b.controller.extra["miniportReturnCode"].get<DWORD>();
    }

    IoResult deviceIoControl(DWORD code, std::span<const BYTE> in, std::span<BYTE> out) override {
        char head[64];
        std::snprintf(head, sizeof head, "code=%08X in=%zu out=%zu data=", code, in.size(), out.size());
        machine_.record("ioctl", "port" + std::to_string(port_), head + hexText(in));
        // A port driver that passes miniport requests on to a miniport that knows none of them.
        if (code == kScsiMiniport && miniportReturnCode_ && in.size() >= 28 && out.size() >= in.size()) {
            std::copy(in.begin(), in.end(), out.begin());
            // ReturnCode sits at offset 20 of the 28-byte SRB_IO_CONTROL header, hence the minimum
            // size tested above. The rest of the request goes back unchanged.
            drives::putLe(out, 20, *miniportReturnCode_, 4);
            return {ERROR_SUCCESS, static_cast<DWORD>(in.size())};
        }
        // Miniport requests also end here when no return code is configured or the buffers are too
        // small.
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
    std::optional<DWORD> miniportReturnCode_;
};

}  // namespace

size_t getLe(const std::vector<BYTE>& bytes, size_t offset, size_t width) {
    return static_cast<size_t>(drives::getLe(bytes, offset, width));
}

void registerPersonalities() {
    for (const char* stack : {"ahci", "sat", "sas", "smart"}) {
        // The factory outlives this loop, so it captures its own copy of the name.
        std::string name = stack;
        registerPersonality(name, [name](const DeviceBinding& b) -> std::shared_ptr<DeviceObject> {
            if (b.disk == nullptr) return nullptr;
            // Built before disksLock is taken, so a constructor that throws leaves no entry in the
            // registry.
            auto disk = std::make_shared<InboxDisk>(b, name);
            std::lock_guard<std::mutex> guard(disksLock);
            auto& list = disksByMachine()[&b.machine];
            // Drops entries of destroyed disks whenever one is added, which keeps the list from
            // growing without end.
            std::erase_if(list, [](const std::weak_ptr<InboxDisk>& w) { return w.expired(); });
            list.push_back(disk);
            return disk;
        }, Serves::Disks);
    }
    registerPersonality("inbox", [](const DeviceBinding& b) -> std::shared_ptr<DeviceObject> {
        if (b.disk != nullptr) return nullptr;
        return std::make_shared<InboxPort>(b);
    }, Serves::Ports);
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

// Code 0 returns every request. Results keep the order of the journal, and entries from disks and
// ports are mixed.
std::vector<IoctlRecord> ioctls(const Machine& machine, DWORD code) {
    std::vector<IoctlRecord> found;
    for (const auto& entry : machine.journal()) {
        if (entry.action != "ioctl") continue;
        IoctlRecord r;
        r.target = entry.target;
        unsigned long c = 0;
        size_t in = 0, out = 0;
        int used = 0;
        // %n does not count as a conversion, so 3 is a full match. It stores where the hex text
        // starts: 32 for "code=0004D030 in=48 out=48 data=".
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
