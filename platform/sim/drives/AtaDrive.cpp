/*
 * Simulates an ATA drive at register level: a task file goes in, and result registers, a byte
 * count and an outcome come back. The constructor settles the profile, letting a captured IDENTIFY
 * block decide the capabilities, and execute then applies configured faults around dispatch, which
 * hands commands to the handlers for media, SMART, logs, firmware, address limits and trusted
 * transfers. Changes meant to last go into profile_.state and are followed by stateChanged, while
 * powerCycle drops a running download, standby and the volatile address limit. Some commands
 * depend on order: SET MAX ADDRESS needs the matching READ NATIVE MAX ADDRESS directly before it,
 * and firmware mode 0Fh needs a deferred image.
 */
#include "platform/sim/drives/AtaDrive.h"

#include <algorithm>
#include <optional>

#include "platform/sim/drives/HealthConditions.h"

namespace sim::drives {

namespace {

constexpr uint8_t kSmartLbaMid = 0x4F;
constexpr uint8_t kSmartLbaHigh = 0xC2;

// Segment status that DOWNLOAD MICROCODE leaves in Count.
constexpr uint8_t kDmMoreExpected = 0x01;
constexpr uint8_t kDmApplied = 0x02;
constexpr uint8_t kDmSavedDeferred = 0x03;

// Logs 80h to 9Fh belong to the host: writeLog stores pages only for these, and logPages gives
// them 16 pages by default.
bool isHostLog(uint8_t a) { return a >= 0x80 && a <= 0x9F; }

// Builds the table from the health figures, so attributes and health agree when the profile lists
// none of its own.
std::vector<SmartAttribute> defaultAttributes(const Health& h) {
    // The remaining life counts down from 100 but stops at 1: 30 percent used gives 70, and 100 or
    // more gives 1. The early test also keeps the subtraction from going negative.
    uint8_t life = static_cast<uint8_t>(h.percentageUsed >= 100 ? 1 : 100 - h.percentageUsed);
    return {
        {5, 0x0033, 100, 100, 10, 0},
        {9, 0x0032, 100, 100, 0, h.powerOnHours},
        {12, 0x0032, 100, 100, 0, h.powerCycles},
        {177, 0x0013, life, life, 5, h.percentageUsed},
        {194, 0x0022, static_cast<uint8_t>(100 - std::clamp(h.temperatureC, 0, 99)), 100, 0,
         static_cast<uint64_t>(std::clamp(h.temperatureC, 0, 255))},
        {241, 0x0032, 100, 100, 0, h.dataUnitsWritten * 1000},
    };
}

// Behaviour follows a captured IDENTIFY DEVICE: a drive that reports no 48-bit addressing or no
// SMART must not answer those commands, whatever the rest of the profile says.
void deriveFromIdentify(DriveProfile& p) {
    const Bytes& b = *p.recorded.identifyDevice;
    // IDENTIFY data is numbered in 16-bit little-endian words, so word i starts at byte 2 * i;
    // word 83 is at byte 166.
    auto w = [&](std::size_t i) { return static_cast<uint16_t>(getLe(b, 2 * i, 2)); };
    p.serial = getAtaString(b, 20, 20);
    p.model = getAtaString(b, 54, 40);
    // Some drives right-align the serial number, so leading blanks are cut; a serial of blanks
    // alone becomes empty.
    std::size_t lead = p.serial.find_first_not_of(' ');
    p.serial = lead == std::string::npos ? std::string() : p.serial.substr(lead);
    // A firmware revision given in the profile wins over the captured one, unlike the serial
    // number and model, which are replaced.
    if (p.firmware.empty()) p.firmware = getAtaString(b, 46, 8);
    p.lba48 = (w(83) & 0x0400) != 0;
    p.smart = (w(82) & 0x0001) != 0;
    p.security = (w(82) & 0x0002) != 0;
    p.hpa = (w(82) & 0x0400) != 0;
    // Bits 15:14 must read 01 for the word to be valid, so words of all zeros or all ones do not
    // switch the feature on.
    p.tcg = (w(48) & 0xC001) == 0x4001;
    p.trim = (w(169) & 0x0001) != 0;
    p.sct = (w(206) & 0x0001) != 0;
    p.sctVendor.featureControl = (w(206) & 0x0010) != 0;
    p.sctVendor.dataTables = (w(206) & 0x0020) != 0;
    p.accessibleMaxAddress = (w(119) & 0xC100) == 0x4100;
    // Words 100 to 103 hold the 48-bit sector count and words 60 to 61 the 28-bit one. lba48 must
    // therefore be set before this line.
    p.capacityBlocks = p.lba48 ? getLe(b, 200, 8) : getLe(b, 120, 4);
    if ((w(106) & 0xC000) == 0x4000) {
        // Words 117 and 118 give the sector size in 16-bit words, hence the doubling: 2048 becomes
        // 4096 bytes. Without the flag the profile's size stays.
        if (w(106) & 0x1000) p.logicalSectorSize = static_cast<uint32_t>(getLe(b, 2 * 117, 4) * 2);
        // The low four bits are a power of two: 512-byte logical sectors with exponent 3 give
        // 4096-byte physical ones. This has to follow the logical size.
        p.physicalSectorSize = p.logicalSectorSize << (w(106) & 0x000F);
    }
    // The name is stored with its most significant word first, in words 108 to 111; 0 stands for
    // no name.
    p.wwn = (w(84) & 0x0100) ? (static_cast<uint64_t>(w(108)) << 48 | static_cast<uint64_t>(w(109)) << 32 |
                                 static_cast<uint64_t>(w(110)) << 16 | w(111))
                              : 0;
    // The profile's own list is dropped, so only modes that the captured words announce remain.
    p.downloadMicrocodeModes.clear();
    if (w(83) & 0x0001) {
        p.downloadMicrocodeModes = {0x07};
        // The segmented modes 03h, 0Eh and 0Fh depend on this further bit; without it only the
        // single-command mode 07h is offered.
        if ((w(119) & 0xC010) == 0x4010) {
            p.downloadMicrocodeModes.push_back(0x03);
            p.downloadMinBlocks = w(234) ? w(234) : 1;
            // A limit of 0 means none was reported, so the range opens to 1 to FFFFh blocks and
            // the check in downloadMicrocode needs no special case.
            p.downloadMaxBlocks = w(235) ? w(235) : 0xFFFF;
            p.downloadMicrocodeModes.push_back(0x0E);
            p.downloadMicrocodeModes.push_back(0x0F);
        }
    }
}

}  // namespace

// The 48-bit address is split over two register sets: the current bytes hold bits 23:0 and the Exp
// bytes bits 47:24.
uint64_t AtaTaskFile::lba48() const {
    return static_cast<uint64_t>(lbaLow) | static_cast<uint64_t>(lbaMid) << 8 | static_cast<uint64_t>(lbaHigh) << 16 |
           static_cast<uint64_t>(lbaLowExp) << 24 | static_cast<uint64_t>(lbaMidExp) << 32 |
           static_cast<uint64_t>(lbaHighExp) << 40;
}
// Bits 27:24 sit in the low half of the device register; its upper half holds flags and is masked
// off.
uint32_t AtaTaskFile::lba28() const {
    return static_cast<uint32_t>(lbaLow) | static_cast<uint32_t>(lbaMid) << 8 | static_cast<uint32_t>(lbaHigh) << 16 |
           static_cast<uint32_t>(device & 0x0F) << 24;
}
void AtaTaskFile::setLba48(uint64_t lba) {
    lbaLow = static_cast<uint8_t>(lba);
    lbaMid = static_cast<uint8_t>(lba >> 8);
    lbaHigh = static_cast<uint8_t>(lba >> 16);
    lbaLowExp = static_cast<uint8_t>(lba >> 24);
    lbaMidExp = static_cast<uint8_t>(lba >> 32);
    lbaHighExp = static_cast<uint8_t>(lba >> 40);
}
// Only the low half of the device register is replaced, so its flag bits survive. Address
// 0FFFFFFFh sets the three LBA bytes to FFh and that half to Fh.
void AtaTaskFile::setLba28(uint32_t lba) {
    lbaLow = static_cast<uint8_t>(lba);
    lbaMid = static_cast<uint8_t>(lba >> 8);
    lbaHigh = static_cast<uint8_t>(lba >> 16);
    device = static_cast<uint8_t>((device & 0xF0) | ((lba >> 24) & 0x0F));
}

AtaResult ataOk(uint8_t count) {
    AtaResult r;
    r.registers.command = ata::kStatusOk;
    r.registers.features = 0;
    r.registers.count = count;
    return r;
}

// The error bits go where the Features register was, since on completion that position is read as
// the Error register.
AtaResult ataAbort(uint8_t error) {
    AtaResult r;
    r.registers.command = ata::kStatusError;
    r.registers.features = error;
    return r;
}

// The order matters: the captured data is read first because the later steps use the firmware,
// lba48, capacity and tcg it sets. Default attributes are filled in before the health conditions
// are applied to the profile.
AtaDrive::AtaDrive(DriveProfile profile) : profile_(std::move(profile)) {
    if (profile_.recorded.identifyDevice) deriveFromIdentify(profile_);
    // A saved state that already names a running firmware keeps it; the profile's revision only
    // fills a gap.
    if (profile_.state.firmware.empty()) profile_.state.firmware = profile_.firmware;
    if (profile_.health.smartAttributes.empty()) profile_.health.smartAttributes = defaultAttributes(profile_.health);
    applyHealthConditions(profile_);
    // A drive without 48-bit commands cannot address more than 28 bits, so a larger configured
    // capacity is cut to 0FFFFFFFh sectors.
    if (!profile_.lba48 && profile_.capacityBlocks > 0x0FFFFFFF) profile_.capacityBlocks = 0x0FFFFFFF;
    for (const auto& f : profile_.faults) faults_.add(f);
    // The TPer exists if either the capability or its settings are present, with default settings
    // when only the capability is. Elsewhere a null tper_ means there is none.
    if (profile_.tcg || profile_.tper) tper_ = std::make_unique<tcg::Tper>(profile_.tper.value_or(tcg::TperSettings{}));
}

void AtaDrive::powerCycle() {
    // This brings back a drive that a Disappear fault took away; reset does not.
    present_ = true;
    if (tper_) tper_->powerCycle();
    download_.clear();
    standby_ = false;
    // The volatile limit goes while state.maxAddress stays, so a limit saved in the state applies
    // again after the cycle.
    volatileMax_ = 0;
    accessibleMaxFrozen_ = false;
    sctVolatile_.clear();
    // A firmware image saved by mode 0Eh takes effect here if the host did not activate it with
    // mode 0Fh; the owner is told only if there was one.
    if (profile_.state.activatePending()) stateChanged();
}

// A reset ends a running download and standby, but keeps the address limits, the freeze and a
// deferred firmware image.
void AtaDrive::reset() {
    download_.clear();
    standby_ = false;
}

AtaResult AtaDrive::execute(const AtaTaskFile& in, std::span<uint8_t> data) {
    if (!present_) return AtaResult{Outcome::Gone, {}, 0};
    std::optional<uint32_t> shortBytes;
    bool lost = false;
    // Faults are matched on command and feature before anything runs. Timeout, Disappear and
    // Status return without executing the command, while Short and Lost let it run and alter what
    // the host sees.
    if (auto fault = faults_.check(in.command, in.features)) {
        switch (fault->action) {
            case FaultAction::Short: shortBytes = fault->bytes; break;
            // A lost command takes full effect, including saved state, and only its completion is
            // withheld. The host sees a timeout although the work was done.
            case FaultAction::Lost: lost = true; break;
            case FaultAction::Timeout: return AtaResult{Outcome::TimedOut, {}, 0};
            case FaultAction::Disappear:
                present_ = false;
                download_.clear();
                return AtaResult{Outcome::Gone, {}, 0};
            case FaultAction::Status: {
                AtaResult r;
                r.registers.command = fault->ataStatus;
                r.registers.features = fault->ataError;
                return r;
            }
        }
    }
    AtaResult r;
    if (shortBytes) {
        // The drive completes the command, but the transfer stops early: only the first bytes
        // reach the host buffer, the rest of it stays as the host left it.
        std::vector<uint8_t> full(data.begin(), data.end());
        // Running on a copy keeps the handler unaware of the fault: writes see the whole data, and
        // reads cannot touch the host buffer beyond the bytes moved below.
        r = dispatch(in, full);
        // The smallest of the three counts: a fault of 100 bytes on a 512-byte read moves 100,
        // while a command that transfers nothing still moves 0.
        const std::size_t moved = std::min({static_cast<std::size_t>(*shortBytes), r.bytesTransferred, data.size()});
        std::copy_n(full.begin(), moved, data.begin());
        r.bytesTransferred = moved;
        r.shortTransfer = moved < data.size();
    } else {
        r = dispatch(in, data);
    }
    // Commands that need the medium spin the drive up; power queries and IDENTIFY do not.
    const bool keepsPowerMode = in.command == 0xE5 || in.command == 0xE0 || in.command == 0xE2 || in.command == 0xEC;
    // Done after dispatch, so CHECK POWER MODE still sees standby and STANDBY is not undone at
    // once.
    if (!keepsPowerMode) standby_ = false;
    // Updated after dispatch, so while a command runs the flags describe the one before it. That
    // is how maxAddress knows whether SET MAX ADDRESS comes directly after a successful read; a
    // command run in between clears them.
    lastWasReadNativeMax_ = in.command == 0xF8 && r.ok();
    lastWasReadNativeMaxExt_ = in.command == 0x27 && r.ok();
    if (lost) return AtaResult{Outcome::TimedOut, {}, 0};
    return r;
}

AtaResult AtaDrive::dispatch(const AtaTaskFile& in, std::span<uint8_t> data) {
    switch (in.command) {
        case 0xEC: {  // IDENTIFY DEVICE
            AtaResult r = ataOk();
            // The block is cut to identifyBytes before copying. That setting must not exceed the
            // block's size, since first() requires it.
            const Bytes id = identifyDevice();
            // A short answer stops the transfer early and leaves the rest of the buffer alone.
            r.bytesTransferred = copyOut(data, std::span<const uint8_t>(id).first(profile_.ata.identifyBytes));
            return r;
        }
        case 0xB0: return smart(in, data);
        case 0x2F:  // READ LOG EXT
        case 0x47:  // READ LOG DMA EXT
            // LBA Low names the log and the LBA Mid pair the page: Mid 02h with its Exp byte 01h
            // means page 0102h, which is 258.
            return readLog(in.lbaLow, static_cast<uint16_t>(in.lbaMid | (in.lbaMidExp << 8)), in.count16(), data, true);
        case 0x3F:  // WRITE LOG EXT
        case 0x57:  // WRITE LOG DMA EXT
            return writeLog(in.lbaLow, static_cast<uint16_t>(in.lbaMid | (in.lbaMidExp << 8)), in.count16(), data, true);
        case 0xE5: {  // CHECK POWER MODE
            // The answer is in Count: 00h for standby, FFh for active or idle.
            AtaResult r = ataOk(standby_ ? 0x00 : 0xFF);
            return r;
        }
        case 0xE0:  // STANDBY IMMEDIATE
        case 0xE2:  // STANDBY
            standby_ = true;
            return ataOk();
        case 0xE1:  // IDLE IMMEDIATE
        case 0xE3:  // IDLE
        case 0xE7:  // FLUSH CACHE
        case 0xEA:  // FLUSH CACHE EXT
            return ataOk();
        case 0xEF:  // SET FEATURES: the transfer-mode and cache settings every host issues
            // Accepted features change nothing in the simulated drive; unlisted ones abort, so a
            // host can tell them apart.
            switch (in.features) {
                case 0x02: case 0x82: case 0x03: case 0x05: case 0x85: case 0xAA: case 0x55: case 0x66: case 0xCC:
                case 0x10: case 0x90:
                    return ataOk();
                default: return ataAbort();
            }
        case 0xC6:  // SET MULTIPLE MODE
            // Count is the number of sectors per block; only 0 (multiple mode off) and 1 are
            // accepted.
            return in.count <= 1 ? ataOk() : ataAbort();
        case 0x90: {  // EXECUTE DEVICE DIAGNOSTIC: error register 01h means the device passed
            AtaResult r = ataOk(0x01);
            r.registers.features = 0x01;
            r.registers.lbaLow = 0x01;
            return r;
        }
        case 0x92:  // DOWNLOAD MICROCODE
        case 0x93:  // DOWNLOAD MICROCODE DMA
            return downloadMicrocode(in, data);
        case 0xF8: case 0xF9: case 0x27: case 0x37: case 0x78: return maxAddress(in);
        case 0x5C: case 0x5D: case 0x5E: case 0x5F: return trusted(in, data);
        case 0x06:  // DATA SET MANAGEMENT
            return profile_.trim && in.features == 0x01 ? ataOk() : ataAbort();
        case 0xF5:  // SECURITY FREEZE LOCK
            return profile_.security ? ataOk() : ataAbort();
        case 0xB4:  // SANITIZE DEVICE: only the status query is modelled; nothing is ever erased
            return profile_.sanitize && in.features == 0x00 && in.featuresExp == 0x00 ? ataOk() : ataAbort();
        case 0x20: case 0x24: case 0xC8: case 0x25: case 0xC4: case 0x29: case 0x60:
        case 0x30: case 0x34: case 0xCA: case 0x35: case 0xC5: case 0x39: case 0x61:
        case 0x40: case 0x42:
            return media(in, data);
        default:
            return ataAbort();
    }
}

AtaResult AtaDrive::media(const AtaTaskFile& in, std::span<uint8_t> data) {
    const bool ext = in.command == 0x24 || in.command == 0x25 || in.command == 0x29 || in.command == 0x34 ||
                     in.command == 0x35 || in.command == 0x39 || in.command == 0x42 || in.command == 0x60 ||
                     in.command == 0x61;
    // Without 48-bit addressing the extended opcodes do not exist for this drive, so they abort
    // before the address is looked at.
    if (ext && !profile_.lba48) return ataAbort();
    uint64_t lba;
    uint32_t count;
    if (in.command == 0x60 || in.command == 0x61) {  // FPDMA: the count lives in Features
        lba = in.lba48();
        count = static_cast<uint32_t>(in.features | (in.featuresExp << 8));
        // A count of 0 means the largest transfer: 65536 sectors here and in the other 48-bit
        // commands, 256 in the 28-bit ones.
        if (count == 0) count = 65536;
    } else if (ext) {
        lba = in.lba48();
        count = in.count16() == 0 ? 65536 : in.count16();
    } else {
        lba = in.lba28();
        count = in.count == 0 ? 256 : in.count;
    }
    // The end is exclusive: with 1000 accessible sectors, LBA 992 with 8 sectors passes and 993
    // fails. Addresses have at most 48 bits, so the sum cannot overflow.
    if (lba + count > accessibleCapacity()) return ataAbort(ata::kErrorIdnf);
    const bool read = in.command == 0x20 || in.command == 0x24 || in.command == 0xC8 || in.command == 0x25 ||
                      in.command == 0xC4 || in.command == 0x29 || in.command == 0x60;
    AtaResult r = ataOk();
    // The verify commands move no data; the range check is their whole effect.
    if (in.command == 0x40 || in.command == 0x42) return r;
    // The transfer is limited by the host buffer: 8 sectors of 512 bytes into a 1024-byte buffer
    // move 1024 bytes.
    std::size_t bytes = std::min<std::size_t>(data.size(), static_cast<std::size_t>(count) * profile_.logicalSectorSize);
    // The medium is not modelled: reads answer zeros (an erased flash page), writes are taken.
    if (read) std::fill(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(bytes), uint8_t{0});
    r.bytesTransferred = bytes;
    return r;
}

AtaResult AtaDrive::smart(const AtaTaskFile& in, std::span<uint8_t> data) {
    // SMART commands must carry the key 4Fh/C2h in LBA Mid and High; a wrong key aborts like an
    // unsupported feature.
    if (!profile_.smart || in.lbaMid != kSmartLbaMid || in.lbaHigh != kSmartLbaHigh) return ataAbort();
    // While SMART is disabled only D8h, which enables it, gets through.
    if (!profile_.state.smartEnabled && in.features != 0xD8) return ataAbort();
    AtaResult r = ataOk();
    // The key is echoed as the default answer; RETURN STATUS replaces it with F4h/2Ch when a
    // threshold is exceeded.
    r.registers.lbaMid = kSmartLbaMid;
    r.registers.lbaHigh = kSmartLbaHigh;
    switch (in.features) {
        case 0xD0: r.bytesTransferred = copyOut(data, smartData()); return r;
        case 0xD1: r.bytesTransferred = copyOut(data, smartThresholds()); return r;
        case 0xD2:  // ATTRIBUTE AUTOSAVE
            return r;
        case 0xD4:  // EXECUTE OFF-LINE IMMEDIATE; the maker's subcommand 40h restarts the timed workload
            if (in.lbaLow == 0x40) resetTimedWorkload(profile_.health.smartAttributes);
            return r;
        case 0xD5: {
            // The SMART route has an 8-bit count and no page field, so reading starts at page 0.
            // The final false selects the SMART set of logs and skips the 48-bit requirement.
            AtaResult l = readLog(in.lbaLow, 0, in.count, data, false);
            if (l.ok()) {
                l.registers.lbaMid = kSmartLbaMid;
                l.registers.lbaHigh = kSmartLbaHigh;
            }
            return l;
        }
        case 0xD6: return writeLog(in.lbaLow, 0, in.count, data, false);
        case 0xD8:
        case 0xD9: {
            bool enable = in.features == 0xD8;
            // The owner is notified only on a real change; enabling twice reports nothing new.
            if (profile_.state.smartEnabled != enable) {
                profile_.state.smartEnabled = enable;
                stateChanged();
            }
            return r;
        }
        case 0xDA:  // RETURN STATUS: the signature in LBA Mid/High says whether a threshold is exceeded
            if (thresholdExceeded()) {
                r.registers.lbaMid = 0xF4;
                r.registers.lbaHigh = 0x2C;
            }
            return r;
        default: return ataAbort();
    }
}

// Gives the page count of a log for one access route: gpl is true for READ LOG EXT and false for
// SMART READ LOG. 0 means the log is absent there, which makes readLog abort.
uint16_t AtaDrive::logPages(uint8_t address, bool gpl) const {
    uint16_t fromProfile = 0;
    // Keys hold the address above bit 15 and the page below it. The highest recorded page decides,
    // so pages 0 and 7 make a log of 8 pages; such a log shows on both routes.
    for (const auto& [key, bytes] : profile_.logs)
        if ((key >> 16) == address) fromProfile = std::max<uint16_t>(fromProfile, static_cast<uint16_t>((key & 0xFFFF) + 1));
    if (fromProfile) return fromProfile;
    switch (address) {
        case 0x00: return 1;
        // The error and self-test logs come in pairs: 01h and 06h are for SMART access, 03h and
        // 07h for the general purpose commands.
        case 0x01: return gpl ? 0 : 1;
        case 0x03: return gpl ? 1 : 0;
        case 0x04: return 8;
        case 0x06: return gpl ? 0 : 1;
        case 0x07: return gpl ? 1 : 0;
        case 0x10: case 0x11: return gpl ? 1 : 0;
        case 0x30: return 4;
        case 0xE0: case 0xE1: return profile_.sct ? 1 : 0;
        default: return isHostLog(address) ? 16 : 0;
    }
}

// Looks in order at pages the host wrote, pages recorded in the profile, and pages made up from
// the drive's condition. nullopt means the page does not exist; a page known but without content
// is zeros.
std::optional<Bytes> AtaDrive::logPage(uint8_t address, uint16_t page) const {
    uint32_t key = ataLogKey(address, page);
    if (auto w = profile_.state.writtenLogs.find(key); w != profile_.state.writtenLogs.end()) return w->second;
    if (auto l = profile_.logs.find(key); l != profile_.logs.end()) {
        Bytes b = l->second;
        // Recorded pages may be shorter or longer than a block; readLog joins pages back to back,
        // so this one is brought to 512 bytes.
        b.resize(512, 0);
        return b;
    }
    Bytes b(512, 0);
    switch (address) {
        case 0x04: {
            Bytes s = deviceStatistics(page);
            if (s.empty()) {  // a page in the log's range that the drive has no statistics for
                putLe(b, 0, 0x0001, 2);
                b[2] = static_cast<uint8_t>(page);
                return b;
            }
            return s;
        }
        case 0x30: {
            Bytes s = identifyDataLog(page);
            if (s.empty()) return std::nullopt;
            return s;
        }
        case 0xE0: return sctStatus();
        case 0x01: case 0x03: case 0x06: case 0x07:
            b[0] = 0x01;  // revision 1, no entries
            if (address == 0x01 || address == 0x06) {
                uint8_t sum = 0;
                for (std::size_t i = 0; i < 511; ++i) sum = static_cast<uint8_t>(sum + b[i]);
                // The last byte makes the 512 bytes sum to 0 modulo 256. With only the revision
                // byte set the sum is 1, so it becomes FFh. The general purpose logs 03h and 07h
                // get no checksum.
                b[511] = static_cast<uint8_t>(0x100 - sum);
            }
            return b;
        default: return b;
    }
}

AtaResult AtaDrive::readLog(uint8_t address, uint16_t page, uint16_t count, std::span<uint8_t> data, bool gpl) {
    if (gpl && !profile_.lba48) return ataAbort();
    if (count == 0) return ataAbort();
    if (address == 0x00) {
        Bytes dir(512, 0);
        putLe(dir, 0, 0x0001, 2);
        // Word a of the directory holds the page count of log a: log 04h is at bytes 8 and 9. The
        // counts depend on the access route.
        for (unsigned a = 1; a < 256; ++a) putLe(dir, 2 * a, logPages(static_cast<uint8_t>(a), gpl), 2);
        if (page != 0 || count != 1) return ataAbort();
        AtaResult r = ataOk();
        r.bytesTransferred = copyOut(data, dir);
        return r;
    }
    // Log E1h carries the data of an SCT command, so it is handled apart from the stored pages.
    if (address == 0xE1 && profile_.sct) {
        if (page != 0) return ataAbort();
        return sctDataRead(count, data);
    }
    uint16_t pages = logPages(address, gpl);
    // The sum is formed in 32 bits: page FFFFh with count 1 gives 10000h and is refused, where 16
    // bits would wrap to 0.
    if (static_cast<uint32_t>(page) + count > pages) return ataAbort();
    // Pages are gathered before anything is copied, so a missing page in the middle aborts with
    // the host buffer unchanged.
    Bytes all;
    for (uint16_t i = 0; i < count; ++i) {
        auto p = logPage(address, static_cast<uint16_t>(page + i));
        if (!p) return ataAbort();
        all.insert(all.end(), p->begin(), p->end());
    }
    AtaResult r = ataOk();
    r.bytesTransferred = copyOut(data, all);
    return r;
}

AtaResult AtaDrive::writeLog(uint8_t address, uint16_t page, uint16_t count, std::span<const uint8_t> data, bool gpl) {
    if (gpl && !profile_.lba48) return ataAbort();
    // This size check is what makes the subspan calls below valid.
    if (count == 0 || data.size() < static_cast<std::size_t>(count) * ata::kBlock) return ataAbort();
    // A write to log E0h is an SCT command rather than stored data, and takes exactly one block.
    if (address == 0xE0) {
        if (!profile_.sct || count != 1) return ataAbort();
        return sctCommand(data.first(ata::kBlock));
    }
    if (!isHostLog(address) || static_cast<uint32_t>(page) + count > 16) return ataAbort();
    for (uint16_t i = 0; i < count; ++i) {
        auto chunk = data.subspan(static_cast<std::size_t>(i) * ata::kBlock, ata::kBlock);
        // Host pages go into the saved state and leave the profile's logs as they are; logPage
        // looks here first, so a written page hides a recorded one.
        profile_.state.writtenLogs[ataLogKey(address, static_cast<uint16_t>(page + i))] = Bytes(chunk.begin(), chunk.end());
    }
    stateChanged();
    AtaResult r = ataOk();
    r.bytesTransferred = static_cast<std::size_t>(count) * ata::kBlock;
    return r;
}

// Takes an image in one command (mode 07h) or in segments (03h, 0Eh), checks it when complete, and
// places it for use at once or deferred. Mode 0Fh carries no data and activates what 0Eh saved.
AtaResult AtaDrive::downloadMicrocode(const AtaTaskFile& in, std::span<uint8_t> data) {
    const uint8_t mode = in.features;
    if (!profile_.supportsDownloadMode(mode)) return ataAbort();
    if (mode == 0x0F) {  // activate the deferred image
        // Without a deferred image there is nothing to activate, and the command aborts.
        if (!profile_.state.activatePending()) return ataAbort();
        stateChanged();
        return ataOk(kDmApplied);
    }
    if (mode != 0x03 && mode != 0x07 && mode != 0x0E) return ataAbort();
    // The block count spans two registers: Count 80h with LBA Low 01h is 0180h, or 384 blocks of
    // 512 bytes.
    const uint16_t blocks = static_cast<uint16_t>(in.count | (in.lbaLow << 8));
    const uint16_t offset = static_cast<uint16_t>(in.lbaMid | (in.lbaHigh << 8));
    const std::size_t bytes = static_cast<std::size_t>(blocks) * ata::kBlock;
    if (blocks == 0 || data.size() < bytes) return ataAbort();
    // The limits come from the drive's segment sizes, so mode 07h with its whole image is exempt.
    if (mode != 0x07 && (blocks < profile_.downloadMinBlocks || blocks > profile_.downloadMaxBlocks)) return ataAbort();
    // Mode 07h carries the whole image in one command; the offsets are not used.
    ChunkResult chunk = download_.addChunk(mode == 0x07 ? 0 : static_cast<std::size_t>(offset) * ata::kBlock,
                                           std::span<const uint8_t>(data.data(), bytes));
    // A segment that is not accepted discards those before it, so the host has to start over from
    // the first one.
    if (chunk != ChunkResult::Accepted) {
        download_.clear();
        return ataAbort();
    }
    firmwareChunkTaken(mode == 0x07 ? 0 : static_cast<std::size_t>(offset) * ata::kBlock, bytes);
    AtaResult r = ataOk(kDmMoreExpected);
    r.bytesTransferred = bytes;
    // Until the image is complete the answer keeps Count at 01h, which asks for more. Mode 07h
    // skips this and goes straight to the check.
    if (mode != 0x07 && !download_.complete()) {
        // Without a header the drive cannot know the length; a segment that already fails the
        // check ends the download at once instead of waiting for more.
        if (download_.size() >= 64 && download_.check(profile_.firmwareFamily).result == ImageCheck::Foreign) {
            download_.clear();
            return ataAbort();
        }
        return r;
    }
    CheckedImage image = download_.check(profile_.firmwareFamily);
    // Cleared before the verdict is looked at, so neither a good nor a bad image leaves segments
    // for the next download.
    download_.clear();
    if (image.result != ImageCheck::Valid) return ataAbort();
    // The last argument is true for mode 0Eh: the image then waits for mode 0Fh or a power cycle.
    profile_.state.place(image.revision, image.bootPackage, mode == 0x0E);
    stateChanged();
    r.registers.count = mode == 0x0E ? kDmSavedDeferred : kDmApplied;
    return r;
}

AtaResult AtaDrive::maxAddress(const AtaTaskFile& in) {
    // The highest address is one below the sector count; the test for 0 keeps an empty drive from
    // wrapping to a huge address.
    const uint64_t nativeMax = profile_.capacityBlocks ? profile_.capacityBlocks - 1 : 0;
    switch (in.command) {
        case 0xF8: {  // READ NATIVE MAX ADDRESS
            if (!profile_.hpa) return ataAbort();
            AtaResult r = ataOk();
            // Larger drives report the 28-bit ceiling 0FFFFFFFh here; the real value needs the EXT
            // command.
            r.registers.setLba28(static_cast<uint32_t>(std::min<uint64_t>(nativeMax, 0x0FFFFFFF)));
            return r;
        }
        case 0x27: {  // READ NATIVE MAX ADDRESS EXT
            if (!profile_.hpa || !profile_.lba48) return ataAbort();
            AtaResult r = ataOk();
            r.registers.setLba48(nativeMax);
            return r;
        }
        case 0xF9:    // SET MAX ADDRESS
        case 0x37: {  // SET MAX ADDRESS EXT
            const bool ext = in.command == 0x37;
            if (!profile_.hpa || (ext && !profile_.lba48)) return ataAbort();
            // Only SET MAX ADDRESS proper (the security extension's subcommands are not offered),
            // and only straight after the READ NATIVE MAX ADDRESS of the same width.
            if (!ext && in.features != 0x00) return ataAbort();
            if (!(ext ? lastWasReadNativeMaxExt_ : lastWasReadNativeMax_)) return ataAbort();
            const uint64_t lba = ext ? in.lba48() : in.lba28();
            if (lba > nativeMax) return ataAbort(ata::kErrorIdnf);
            // The saved limit is a sector count in which 0 means the full drive: with a native
            // maximum of 999, LBA 499 is stored as 500 and LBA 999 as 0.
            const uint64_t sectors = lba == nativeMax ? 0 : lba + 1;
            AtaResult r = ataOk();
            if (ext) r.registers.setLba48(lba);
            else r.registers.setLba28(static_cast<uint32_t>(lba));
            if (in.count & 0x01) {  // VV: the host asks for the value to survive power cycles
                // The volatile limit is dropped so that it cannot hide the value being saved.
                volatileMax_ = 0;
                if (profile_.state.maxAddress != sectors) {
                    profile_.state.maxAddress = sectors;
                    stateChanged();
                }
            } else {
                // A volatile 0 would mean no volatile limit, so a request for the full drive is
                // stored as the real capacity and can override a smaller saved limit until power
                // is cycled.
                volatileMax_ = sectors == 0 ? profile_.capacityBlocks : sectors;
            }
            return r;
        }
        case 0x78: {  // ACCESSIBLE MAX ADDRESS CONFIGURATION
            if (!profile_.accessibleMaxAddress || !profile_.lba48) return ataAbort();
            AtaResult r = ataOk();
            switch (in.features) {
                case 0x00: r.registers.setLba48(nativeMax); return r;
                case 0x01: {
                    // Once frozen, the address cannot be set with this command again until
                    // powerCycle clears the flag.
                    if (accessibleMaxFrozen_) return ataAbort();
                    const uint64_t lba = in.lba48();
                    if (lba > nativeMax) return ataAbort(ata::kErrorIdnf);
                    // Uses the same saved field and the same 0 for the full drive as SET MAX
                    // ADDRESS, but needs no preceding read and has no volatile form.
                    const uint64_t sectors = lba == nativeMax ? 0 : lba + 1;
                    if (profile_.state.maxAddress != sectors) {
                        profile_.state.maxAddress = sectors;
                        stateChanged();
                    }
                    return r;
                }
                case 0x02: accessibleMaxFrozen_ = true; return r;
                default: return ataAbort();
            }
        }
        default: return ataAbort();
    }
}

AtaResult AtaDrive::trusted(const AtaTaskFile& in, std::span<uint8_t> data) {
    if (!profile_.security && !profile_.tcg) return ataAbort();
    // 5Ch and 5Dh bring data to the host; 5Eh and 5Fh send it to the drive.
    const bool receive = in.command == 0x5C || in.command == 0x5D;
    const uint16_t spSpecific = static_cast<uint16_t>(in.lbaMid | (in.lbaHigh << 8));
    // TRANSFER LENGTH counts 512-byte units: Count holds bits 7:0, LBA Low bits 15:8.
    const std::size_t blocks = static_cast<std::size_t>(in.count | (in.lbaLow << 8));
    // The smaller of the stated length and the buffer is used, so a host that states too much
    // cannot cause access past its buffer.
    const std::span<uint8_t> buffer = data.first(std::min(blocks * ata::kBlock, data.size()));
    AtaResult r = ataOk();
    // Protocol 00h with a zero specific field asks which protocols exist, and is answered here
    // even when there is no TPer.
    if (receive && in.features == 0x00 && spSpecific == 0x0000) {
        Bytes list;
        if (tper_) {
            list = tper_->supportedProtocols(profile_.security ? std::vector<uint8_t>{0xEF} : std::vector<uint8_t>{});
        } else {
            std::vector<uint8_t> protocols{0x00};
            // EFh is the ATA security protocol, listed when the drive has the security feature
            // set.
            if (profile_.security) protocols.push_back(0xEF);
            list.assign(8 + protocols.size(), 0);
            // The list length goes big-endian into bytes 6 and 7, with the protocols from byte 8:
            // two of them give a 10-byte list with 00h 02h there.
            putBe(list, 6, protocols.size(), 2);
            std::copy(protocols.begin(), protocols.end(), list.begin() + 8);
        }
        // The rest of the transfer is padded with zeros, so the count reported is the full buffer
        // and not the list's length.
        std::fill(buffer.begin(), buffer.end(), 0);
        copyOut(buffer, list);
        r.bytesTransferred = buffer.size();
        return r;
    }
    if (!tper_) return ataAbort();
    const tcg::TperAnswer answer = receive ? tper_->securityIn(in.features, spSpecific, buffer)
                                           : tper_->securityOut(in.features, spSpecific, buffer);
    // The TPer's refusal becomes a plain abort; otherwise the whole transfer length is reported,
    // whatever part of it carries an answer.
    if (answer == tcg::TperAnswer::Refused) return ataAbort();
    r.bytesTransferred = buffer.size();
    return r;
}

}  // namespace sim::drives
