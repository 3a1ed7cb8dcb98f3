/*
 * Answers NVMe admin commands for a simulated drive, working from a profile and the state kept
 * inside it. The constructor settles what the controller offers, letting captured identify data
 * override the profile's own values. A command then passes through submitAdmin, which applies
 * presence and injected faults, and dispatch, which picks a handler by opcode and refuses commands
 * that the capability fields do not offer. Firmware and boot loader changes are noted in the state
 * and take effect either at once or in reset(), once a reset of enough reach arrives. Asynchronous
 * events pair up with waiting requests, and the finished completions are collected through
 * takeAsyncCompletions.
 */
#include "platform/sim/drives/NvmeController.h"

#include "platform/sim/drives/HealthConditions.h"

#include <algorithm>

namespace sim::drives {

namespace {

NvmeResult success(uint32_t dw0 = 0, std::size_t bytes = 0) { return nvmeSuccess(dw0, bytes); }
NvmeResult generic(uint8_t sc) { return nvmeStatus(nvme::kSctGeneric, sc); }
NvmeResult specific(uint8_t sc) { return nvmeStatus(nvme::kSctCommandSpecific, sc); }

// A captured Identify Controller decides what the controller offers; the profile's own values
// only fill in what the capture does not carry.
void deriveFromIdentify(DriveProfile& p, const Bytes& b) {
    // The buffer must reach at least byte 525, the last one read here, because the bytes are
    // indexed directly.
    NvmeProfile& n = p.nvme;
    n.vid = static_cast<uint16_t>(getLe(b, 0, 2));
    n.ssvid = static_cast<uint16_t>(getLe(b, 2, 2));
    p.serial = getAscii(b, 4, 20);
    p.model = getAscii(b, 24, 40);
    // A firmware already in the profile is kept, whereas serial and model are replaced. That is
    // why the constructor copies a firmware field set by name into the profile before it calls
    // this function.
    if (p.firmware.empty()) p.firmware = getAscii(b, 64, 8);
    n.ieeeOui = static_cast<uint32_t>(getLe(b, 73, 3));
    n.mdts = b[77];
    n.controllerId = static_cast<uint16_t>(getLe(b, 78, 2));
    n.version = static_cast<uint32_t>(getLe(b, 80, 4));
    n.oacs = static_cast<uint16_t>(getLe(b, 256, 2));
    n.aerl = b[259];
    // Byte 260 packs three facts: bit 0 makes slot 1 read-only, bits 3:1 count the slots, and bit
    // 4 allows activation without a reset. So 0x16 means a writable slot 1, three slots and
    // immediate activation. A count of 0 is raised to 1, because the constructor writes the
    // running firmware into the first slot.
    n.slot1ReadOnly = b[260] & 0x01;
    n.firmwareSlots = static_cast<uint8_t>(std::max(1, (b[260] >> 1) & 7));
    n.activateWithoutReset = b[260] & 0x10;
    n.lpa = b[261];
    n.fwug = b[319];
    n.sanicap = static_cast<uint32_t>(getLe(b, 328, 4));
    n.maxNamespaces = static_cast<uint32_t>(std::max<uint64_t>(1, getLe(b, 516, 4)));
    n.oncs = static_cast<uint16_t>(getLe(b, 520, 2));
    n.fna = b[524];
    n.vwc = b[525];
    // Only the low 8 bytes of the 16-byte capacity field are read; zero there leaves the profile's
    // own capacity in place.
    if (getLe(b, 280, 8)) n.totalCapacityBytes = getLe(b, 280, 8);
}

// Overwrites only the size, block size and identifiers, so the other settings of a namespace
// already in the profile survive. The buffer must reach byte 190, where the sixteenth format entry
// keeps its block size.
void deriveNamespace(NvmeNamespace& ns, const Bytes& b) {
    ns.sizeBlocks = getLe(b, 0, 8);
    ns.capacityBlocks = getLe(b, 8, 8);
    uint8_t fmt = b[26] & 0x0F;
    // The format table starts at byte 128 with 4 bytes an entry, and the block size exponent is
    // the third byte of each. Format 1 therefore reads byte 134, and a value of 12 there gives
    // 4096-byte blocks.
    uint8_t lbads = b[128 + 4 * fmt + 2];
    // Exponents below 9 (under 512 bytes) or too large for a 32-bit shift leave the block size as
    // it was.
    if (lbads >= 9 && lbads < 32) ns.lbaSize = 1u << lbads;
    Bytes nguid(b.begin() + 104, b.begin() + 120), eui(b.begin() + 120, b.begin() + 128);
    auto zero = [](const Bytes& v) { return std::all_of(v.begin(), v.end(), [](uint8_t x) { return x == 0; }); };
    // An identifier of all zeros means that none is reported, so it is stored as empty.
    ns.nguid = zero(nguid) ? Bytes{} : nguid;
    ns.eui64 = zero(eui) ? Bytes{} : eui;
}

}  // namespace

NvmeResult nvmeSuccess(uint32_t dw0, std::size_t bytes) {
    NvmeResult r;
    r.cqe.dw0 = dw0;
    r.bytesTransferred = bytes;
    return r;
}

// Builds the upper half of completion dword 3: the phase bit stays 0, the status code sits in bits
// 8:1, its type in bits 11:9, and bit 15 tells the host not to retry. Type 1 with code 0x0B and
// that last bit set gives 0x0016 | 0x0200 | 0x8000 = 0x8216.
NvmeResult nvmeStatus(uint8_t sct, uint8_t sc, bool dnr) {
    NvmeResult r;
    r.cqe.status = static_cast<uint16_t>((sc << 1) | ((sct & 7) << 9) | (dnr ? 0x8000 : 0));
    return r;
}

// Needs a full 64-byte entry, which the raw submitAdmin checks first. CDW10 to CDW15 fill bytes 40
// to 63. The data pointers are not kept, since the data travels beside the command as a span.
NvmeCommand NvmeCommand::parse(std::span<const uint8_t> sqe) {
    NvmeCommand c;
    c.opcode = sqe[0];
    c.cid = static_cast<uint16_t>(getLe(sqe, 2, 2));
    c.nsid = static_cast<uint32_t>(getLe(sqe, 4, 4));
    for (std::size_t i = 0; i < 6; ++i) c.cdw[i] = static_cast<uint32_t>(getLe(sqe, 40 + 4 * i, 4));
    return c;
}

// Reverses parse() for the fields it keeps; the flags, metadata pointer and data pointers come out
// as zeros.
std::array<uint8_t, 64> NvmeCommand::toBytes() const {
    std::array<uint8_t, 64> b{};
    b[0] = opcode;
    putLe(b, 2, cid, 2);
    putLe(b, 4, nsid, 4);
    for (std::size_t i = 0; i < 6; ++i) putLe(b, 40 + 4 * i, cdw[i], 4);
    return b;
}

std::array<uint8_t, 16> NvmeCompletion::toBytes() const {
    std::array<uint8_t, 16> b{};
    putLe(b, 0, dw0, 4);
    putLe(b, 4, dw1, 4);
    putLe(b, 8, sqHead, 2);
    putLe(b, 10, sqId, 2);
    putLe(b, 12, cid, 2);
    putLe(b, 14, status, 2);
    return b;
}

// The order matters: identify data is taken in first because it sets the slot count, the firmware
// and the namespaces from which the state is then completed.
NvmeController::NvmeController(DriveProfile profile) : profile_(std::move(profile)) {
    if (profile_.tcg || profile_.tper) tper_ = std::make_unique<tcg::Tper>(profile_.tper.value_or(tcg::TperSettings{}));
    // A full capture wins over identify fields set by name, which are looked at only when there is
    // no capture.
    if (profile_.recorded.identifyController) {
        deriveFromIdentify(profile_, *profile_.recorded.identifyController);
    } else if (!profile_.nvme.identifyFields.empty()) {
        // Fields set by name decide what the controller offers, as a captured answer would.
        for (const auto& [offset, bytes] : profile_.nvme.identifyFields)
            if (offset == 64) profile_.firmware = getAscii(bytes, 0, bytes.size());
        // The answer is built and then read back through the same path as a capture, so the
        // settings used by the handlers agree with what Identify reports.
        deriveFromIdentify(profile_, identifyController());
    }
    for (auto& [capturedNsid, bytes] : profile_.recorded.identifyNamespace) {
        const uint32_t nsid = capturedNsid;  // a copy: lambdas may not capture structured bindings
        auto it = std::find_if(profile_.nvme.namespaces.begin(), profile_.nvme.namespaces.end(),
                               [&](const NvmeNamespace& n) { return n.nsid == nsid; });
        if (it == profile_.nvme.namespaces.end()) {
            profile_.nvme.namespaces.push_back(NvmeNamespace{});
            // push_back may move the vector's storage, so the iterator is taken afresh from the
            // new end.
            it = profile_.nvme.namespaces.end() - 1;
            it->nsid = nsid;
        }
        deriveNamespace(*it, bytes);
    }
    DriveState& s = profile_.state;
    // What the state already holds outranks the profile; the profile only fills the gaps.
    if (s.firmware.empty()) s.firmware = profile_.firmware;
    const std::size_t slots = profile_.nvme.firmwareSlots;
    // With no slots recorded, the running firmware is placed in slot 1 and that slot becomes
    // active. This needs a slot count of at least 1.
    if (s.slots.empty()) {
        s.slots.assign(slots, "");
        s.activeSlot = 1;
        s.slots[0] = s.firmware;
    }
    // A recorded state may come from a profile with another slot count. Extra slots are dropped,
    // new ones start empty, and an active slot that no longer exists falls back to 1, so that
    // slots[activeSlot - 1] stays in range.
    s.slots.resize(slots);
    if (s.activeSlot < 1 || s.activeSlot > slots) s.activeSlot = 1;
    // A namespace list saved by namespacesChanged() replaces the profile's list even when it is
    // empty, so deleted namespaces do not come back.
    namespaces_ = s.namespaces ? *s.namespaces : profile_.nvme.namespaces;
    initFeatures();
    if (profile_.nvme.vendor.enabled && profile_.health.smartAttributes.empty())
        profile_.health.smartAttributes = defaultVendorAttributes(profile_.health);
    applyHealthConditions(profile_, compositeOverThreshold());
    for (const auto& f : profile_.faults) faults_.add(f);
}

void NvmeController::reset(ResetKind kind) {
    // Only a power cycle brings back a controller that has disappeared; after any other reset it
    // stays gone.
    present_ = present_ || kind == ResetKind::PowerCycle;
    if (tper_ && kind == ResetKind::PowerCycle) tper_->powerCycle();
    // Chunks not yet committed are lost, and waiting event requests are dropped without a
    // completion. Completions already queued in asyncCompletions_ stay there until they are taken.
    download_.clear();
    outstandingAers_.clear();
    pendingEvents_.clear();
    DriveState& s = profile_.state;
    // A heavier reset does everything a lighter one does: the kinds are ordered by reach.
    if (s.nextSlot != 0 && static_cast<int>(kind) >= static_cast<int>(s.nextSlotNeeds)) {
        // Slots are numbered from 1, so slot 2 is slots[1], and a nextSlot of 0 means that nothing
        // waits. If the reset is too light for nextSlotNeeds, this block is skipped and the slot
        // goes on waiting.
        s.activeSlot = s.nextSlot;
        s.firmware = s.slots[s.activeSlot - 1];
        s.nextSlot = 0;
        s.nextSlotNeeds = ResetKind::Controller;
        stateChanged();
    }
    if (!s.pendingBootLoader.empty() && static_cast<int>(kind) >= static_cast<int>(profile_.nvme.activationReset)) {
        // A waiting boot loader is measured against the profile's activationReset, independently
        // of any waiting firmware slot, so one reset can start both.
        s.bootLoader = s.pendingBootLoader;
        s.pendingBootLoader.clear();
        stateChanged();
    }
    initFeatures();
}

// Call this after changing namespaces_: it copies the list into the state, from which a later
// constructor takes it, and only then tells the host.
void NvmeController::namespacesChanged() {
    profile_.state.namespaces = namespaces_;
    stateChanged();
    postAsyncEvent(2, 0x00, 0x04);  // notice: namespace attribute changed
}

NvmeResult NvmeController::submitAdmin(std::span<const uint8_t> sqe, std::span<uint8_t> data) {
    // The length is checked before parsing, which reads up to byte 63.
    if (sqe.size() < 64) return generic(nvme::kScInvalidField);
    return submitAdmin(NvmeCommand::parse(sqe), data);
}

// Presence is checked first, then faults, then the command is run. The command identifier is set
// after dispatch, so the handlers need not carry it into their results.
NvmeResult NvmeController::submitAdmin(const NvmeCommand& c, std::span<uint8_t> data) {
    if (!present_) return NvmeResult{Outcome::Gone, {}, 0};
    std::optional<std::size_t> shortBytes;
    bool lost = false;
    // The low byte of CDW10 goes along with the opcode because it holds the log page, identify
    // structure or feature identifier in the commands that have one.
    if (auto fault = faults_.check(c.opcode, static_cast<uint16_t>(c.cdw10() & 0xFF))) {
        switch (fault->action) {
            // The command runs whole, but its data stops short on the way to the host.
            case FaultAction::Short: shortBytes = fault->bytes; break;
            // A lost command still runs and its state changes stay; only its answer is replaced by
            // a timeout. The Timeout action below returns before the command runs.
            case FaultAction::Lost: lost = true; break;
            case FaultAction::Timeout: return NvmeResult{Outcome::TimedOut, {}, 0};
            case FaultAction::Disappear:
                // Every later command gets the same outcome until reset() is called with a power
                // cycle.
                present_ = false;
                download_.clear();
                return NvmeResult{Outcome::Gone, {}, 0};
            case FaultAction::Status: {
                NvmeResult r = nvmeStatus(fault->sct, fault->sc);
                r.cqe.cid = c.cid;
                return r;
            }
        }
    }
    NvmeResult r = dispatch(c, data);
    if (lost) return NvmeResult{Outcome::TimedOut, {}, 0};
    r.cqe.cid = c.cid;
    // With a 4096-byte buffer and a limit of 512, bytes 512 to 4095 are zeroed and the count is
    // capped at 512. An answer that was already shorter, say 16 bytes, keeps its own count. The
    // status stays as the command left it.
    if (shortBytes && *shortBytes < data.size()) {
        std::fill(data.begin() + static_cast<std::ptrdiff_t>(*shortBytes), data.end(), uint8_t{0});
        r.bytesTransferred = std::min(r.bytesTransferred, *shortBytes);
    }
    return r;
}

// Takes three characters from the low 24 bits of CDW13 and ignores the top byte. For 0x00414243
// the result is "ABC" when the profile puts the high byte first, and "CBA" otherwise.
NvmeResult NvmeController::setPpid(const NvmeCommand& c) {
    if (c.cdw12() != 0x20 && c.cdw12() != 0x27) return generic(nvme::kScInvalidField);
    const uint32_t v = c.cdw13();
    const auto byteAt = [v](int shift) { return static_cast<char>((v >> shift) & 0xFF); };
    std::string characters;
    if (profile_.nvme.ppidHighByteFirst) characters = {byteAt(16), byteAt(8), byteAt(0)};
    else characters = {byteAt(0), byteAt(8), byteAt(16)};
    profile_.state.ppid = characters;
    stateChanged();
    return success();
}

// Standard opcodes are matched first, so a vendorCommands entry cannot replace one of them. That
// table is in turn searched before the built-in vendor handler, so an entry for 0xED or 0xEE takes
// its place. Optional commands depend on their OACS bit and answer as unknown opcodes without it.
NvmeResult NvmeController::dispatch(const NvmeCommand& c, std::span<uint8_t> data) {
    const uint16_t oacs = profile_.nvme.oacs;
    switch (c.opcode) {
        case 0x00: case 0x01: case 0x04: case 0x05:  // I/O queue management: nothing to model
            return success();
        case 0x02: return getLogPage(c, data);
        case 0x06: return identify(c, data);
        case 0x08: return success(1);  // Abort: the command was not found, so not aborted
        case 0x09: return setFeatures(c, data);
        case 0x0A: return getFeatures(c, data);
        case 0x0C: return asyncEventRequest(c);
        case 0x0D: return (oacs & 0x0008) ? namespaceManagement(c, data) : generic(nvme::kScInvalidOpcode);
        case 0x10: return (oacs & 0x0004) ? firmwareCommit(c) : generic(nvme::kScInvalidOpcode);
        case 0x11: return (oacs & 0x0004) ? firmwareDownload(c, data) : generic(nvme::kScInvalidOpcode);
        case 0x14:  // Device Self-test: short (1), extended (2), abort (Fh)
            if (!(oacs & 0x0010)) return generic(nvme::kScInvalidOpcode);
            // The self-test code is only checked; no test runs and no progress is recorded.
            switch (c.cdw10() & 0xF) {
                case 0x1: case 0x2: case 0xF: return success();
                default: return generic(nvme::kScInvalidField);
            }
        case 0x15: return (oacs & 0x0008) ? namespaceAttachment(c, data) : generic(nvme::kScInvalidOpcode);
        case 0x80: return (oacs & 0x0002) ? formatNvm(c) : generic(nvme::kScInvalidOpcode);
        case 0x81: case 0x82: return (oacs & 0x0001) ? security(c, data) : generic(nvme::kScInvalidOpcode);
        // Sanitize succeeds at once when the controller reports any sanitize capability, without
        // changing state.
        case 0x84: return profile_.nvme.sanicap ? success() : generic(nvme::kScInvalidOpcode);
        default: break;
    }
    if (c.opcode == 0xC0 && c.cdw10() == 0x80) return setPpid(c);
    if (auto vc = profile_.nvme.vendorCommands.find(c.opcode); vc != profile_.nvme.vendorCommands.end()) {
        // An entry may insist on one CDW12 value; an entry without it accepts any.
        if (vc->second.cdw12 && c.cdw12() != *vc->second.cdw12) return generic(nvme::kScInvalidField);
        // The do-not-retry bit is set only for an error. With type and code both 0 it would turn
        // the status word from 0 into 0x8000.
        NvmeResult r = nvmeStatus(vc->second.sct, vc->second.sc, vc->second.sct != 0 || vc->second.sc != 0);
        r.cqe.dw0 = vc->second.dw0;
        // Vendor opcodes carry their direction in bits 1:0, as the standard opcodes do.
        if ((c.opcode & 0x03) == 0x02) r.bytesTransferred = copyOut(data, vc->second.data);
        return r;
    }
    if (profile_.nvme.vendor.enabled && (c.opcode == 0xED || c.opcode == 0xEE)) return vendorAdmin(c, data);
    return generic(nvme::kScInvalidOpcode);
}

NvmeResult NvmeController::identify(const NvmeCommand& c, std::span<uint8_t> data) {
    const uint8_t cns = static_cast<uint8_t>(c.cdw10() & 0xFF);
    const uint16_t cntid = static_cast<uint16_t>(c.cdw10() >> 16);
    const bool nsMgmt = profile_.nvme.oacs & 0x0008;
    const uint32_t nn = profile_.nvme.maxNamespaces;
    auto answer = [&](const Bytes& b) { return success(0, copyOut(data, b)); };
    auto validNsid = [&](uint32_t nsid) { return nsid >= 1 && nsid <= nn; };
    // Lists identifiers strictly above the command's NSID in rising order, so a host can continue
    // from the last one it received. With namespaces 1, 2 and 5, an NSID of 2 yields only 5. A
    // page holds 1024 entries, and the zeros after them end the list.
    auto nsList = [&](bool attachedOnly) {
        if (c.nsid >= 0xFFFFFFFEu) return generic(nvme::kScInvalidNamespace);
        std::vector<uint32_t> ids;
        for (const auto& ns : namespaces_)
            if (ns.nsid > c.nsid && (!attachedOnly || ns.attached)) ids.push_back(ns.nsid);
        std::sort(ids.begin(), ids.end());
        Bytes b(4096, 0);
        for (std::size_t i = 0; i < ids.size() && i < 1024; ++i) putLe(b, 4 * i, ids[i], 4);
        return answer(b);
    };
    // Returns controller identifiers from CNTID upwards, with their count in the first two bytes.
    // Identifiers 1, 5 and 9 with CNTID 5 give a count of 2, then 5 at byte 2 and 9 at byte 4. For
    // one namespace the list is rebuilt from its sharers, plus this controller if it is attached.
    auto controllerList = [&](bool attachedToNsid) {
        std::vector<uint16_t> ids = profile_.nvme.subsystemControllers;
        ids.push_back(profile_.nvme.controllerId);
        for (const auto& ns : namespaces_) ids.insert(ids.end(), ns.sharedWith.begin(), ns.sharedWith.end());
        if (attachedToNsid) {
            const NvmeNamespace* ns = findNamespace(c.nsid);
            if (!ns) return generic(nvme::kScInvalidNamespace);
            ids = ns->sharedWith;
            if (ns->attached) ids.push_back(profile_.nvme.controllerId);
        }
        std::sort(ids.begin(), ids.end());
        // unique() drops only neighbouring duplicates, so it relies on the sort before it.
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        ids.erase(std::remove_if(ids.begin(), ids.end(), [&](uint16_t id) { return id < cntid; }), ids.end());
        Bytes b(4096, 0);
        putLe(b, 0, ids.size(), 2);
        for (std::size_t i = 0; i < ids.size() && i < 2047; ++i) putLe(b, 2 + 2 * i, ids[i], 2);
        return answer(b);
    };
    // A recorded answer is returned as it is, whatever the NSID, before any capability or
    // namespace check.
    if (auto raw = profile_.recorded.identify.find(cns); raw != profile_.recorded.identify.end())
        return answer(raw->second);
    const bool virtualization = profile_.nvme.oacs & 0x0080;
    switch (cns) {
        case 0x00: {
            if (c.nsid == 0xFFFFFFFFu) {  // what all namespaces have in common: the formats
                if (!nsMgmt) return generic(nvme::kScInvalidNamespace);
                Bytes b(4096, 0);
                auto formats = lbaFormats();
                // The number of formats is reported less one, so two formats give 1. The table
                // itself, bytes 128 to 191, is copied from the first namespace and stays zero when
                // there is none.
                b[25] = static_cast<uint8_t>(formats.size() - 1);
                Bytes any = namespaces_.empty() ? Bytes{} : identifyNamespace(namespaces_.front().nsid);
                if (!any.empty()) std::copy(any.begin() + 128, any.begin() + 192, b.begin() + 128);
                return answer(b);
            }
            if (!validNsid(c.nsid)) return generic(nvme::kScInvalidNamespace);
            const NvmeNamespace* ns = findNamespace(c.nsid);
            // An allocated namespace that is not attached reads as zeros, as an inactive one does.
            if (!ns || !ns->attached) return answer(Bytes(4096, 0));
            return answer(identifyNamespace(c.nsid));
        }
        case 0x01: return answer(identifyController());
        case 0x02: return nsList(true);
        case 0x03: {
            const NvmeNamespace* ns = findNamespace(c.nsid);
            if (!ns || !ns->attached) return generic(nvme::kScInvalidNamespace);
            return answer(namespaceDescriptors(*ns));
        }
        case 0x10:
            if (!nsMgmt) return generic(nvme::kScInvalidField);
            return nsList(false);
        case 0x11: {
            if (!nsMgmt) return generic(nvme::kScInvalidField);
            if (!validNsid(c.nsid)) return generic(nvme::kScInvalidNamespace);
            // Unlike structure 0x00, this one also shows a namespace that is allocated but not
            // attached. An identifier in range with no namespace behind it reads as zeros.
            Bytes b = identifyNamespace(c.nsid);
            return answer(b.empty() ? Bytes(4096, 0) : b);
        }
        case 0x12:
            if (!nsMgmt) return generic(nvme::kScInvalidField);
            return controllerList(true);
        case 0x13:
            if (!nsMgmt) return generic(nvme::kScInvalidField);
            return controllerList(false);
        case 0x14: {
            if (!virtualization) return generic(nvme::kScInvalidField);
            Bytes b = profile_.nvme.primaryController;
            // Without a block in the profile, the answer is all zeros except for this controller's
            // own identifier.
            if (b.empty()) {
                b.assign(4096, 0);
                putLe(b, 0, profile_.nvme.controllerId, 2);
            }
            return answer(b);
        }
        case 0x15: {
            if (!virtualization) return generic(nvme::kScInvalidField);
            // The entries from the first secondary controller identifier at or above CNTID.
            Bytes b(4096, 0);
            // A 32-byte header precedes entries of 32 bytes each, so 127 entries fill the
            // 4096-byte page exactly and the third starts at byte 96.
            std::size_t n = 0;
            for (const auto& entry : profile_.nvme.secondaryControllers)
                if (getLe(entry, 0, 2) >= cntid && n < 127) {
                    std::copy(entry.begin(), entry.end(), b.begin() + static_cast<std::ptrdiff_t>(32 + 32 * n));
                    ++n;
                }
            b[0] = static_cast<uint8_t>(n);
            return answer(b);
        }
        case 0x17: {
            // Each UUID takes the upper half of a 32-byte entry, and the first entry slot is left
            // empty, so the first UUID starts at byte 48. Their order here is the numbering that
            // getLogPage's UUID index uses.
            if (profile_.nvme.uuids.empty()) return generic(nvme::kScInvalidField);
            Bytes b(4096, 0);
            for (std::size_t i = 0; i < profile_.nvme.uuids.size() && i < 127; ++i)
                std::copy(profile_.nvme.uuids[i].begin(), profile_.nvme.uuids[i].end(),
                          b.begin() + static_cast<std::ptrdiff_t>(32 + 32 * i + 16));
            return answer(b);
        }
        default: return generic(nvme::kScInvalidField);
    }
}

NvmeResult NvmeController::getLogPage(const NvmeCommand& c, std::span<uint8_t> data) {
    if (auto latency = latencyLogPage(c, data)) return *latency;
    const uint8_t lid = static_cast<uint8_t>(c.cdw10() & 0xFF);
    // The dword count is stored less one and split in two, with its low half in CDW10 and its high
    // half in CDW11. CDW10 = 0x007F0002 asks for 128 dwords, or 512 bytes, of page 0x02.
    const uint32_t numd = ((c.cdw10() >> 16) | ((c.cdw11() & 0xFFFF) << 16)) + 1u;
    const uint64_t offset = static_cast<uint64_t>(c.cdw12()) | (static_cast<uint64_t>(c.cdw13()) << 32);
    // Health data for a single namespace may be asked for only when LPA bit 0 offers it.
    if (lid == 0x02 && c.nsid != 0 && c.nsid != 0xFFFFFFFFu && !(profile_.nvme.lpa & 0x01))
        return generic(nvme::kScInvalidField);
    // UUID index (CDW14 bits 6:0): 0 selects no UUID; n the n-th entry of the UUID List. The
    // vendor pages belong to one UUID, so another entry's index finds none of them.
    const std::size_t uuidIndex = c.cdw14() & 0x7F;
    if (uuidIndex > profile_.nvme.uuids.size()) return generic(nvme::kScInvalidField);
    if (uuidIndex != 0 && lid >= 0xC0 && profile_.nvme.uuids[uuidIndex - 1] != profile_.nvme.vendorLogUuid)
        return generic(nvme::kScInvalidField);
    // Page 0x02 is built for the whole controller even when the host names one namespace.
    auto page = logPage(lid, lid == 0x02 ? 0xFFFFFFFFu : c.nsid);
    if (!page) return specific(nvme::kScInvalidLogPage);
    // A nonzero offset needs LPA bit 2, and must be dword-aligned and inside the page. The page is
    // built first because its size is part of that check.
    if (offset != 0 && !(profile_.nvme.lpa & 0x04)) return generic(nvme::kScInvalidField);
    if ((offset & 3) != 0 || offset >= page->size()) return generic(nvme::kScInvalidField);
    const std::size_t want = static_cast<std::size_t>(numd) * 4;
    Bytes out(std::min<std::size_t>(want, data.size()), 0);
    // Bytes past the end of the page read as zeros. Asking for 512 bytes at offset 256 of a
    // 512-byte page gives 256 bytes of data and then 256 zeros, if the buffer holds them.
    for (std::size_t i = 0; i < out.size() && offset + i < page->size(); ++i) out[i] = (*page)[offset + i];
    return success(0, copyOut(data, out));
}

NvmeResult NvmeController::firmwareDownload(const NvmeCommand& c, std::span<uint8_t> data) {
    // The length is in dwords less one and the offset in plain dwords: CDW10 = 0x3FF with CDW11 =
    // 0x400 is a 4096-byte chunk at byte 4096.
    const std::size_t bytes = (static_cast<std::size_t>(c.cdw10()) + 1) * 4;
    const std::size_t offset = static_cast<std::size_t>(c.cdw11()) * 4;
    const uint8_t mdts = profile_.nvme.mdts;
    // The transfer limit is 4096 bytes shifted left by MDTS, so 5 allows 128 KiB. A value of 0
    // means no limit, and 20 or more is treated the same way.
    if (mdts != 0 && mdts < 20 && bytes > (std::size_t{4096} << mdts)) return generic(nvme::kScInvalidField);
    if (data.size() < bytes) return generic(nvme::kScDataTransferError);
    const uint8_t fwug = profile_.nvme.fwug;
    // The update granularity counts 4 KiB units, and both offset and length must be multiples of
    // it. The values 0 and 0xFF impose no rule.
    if (fwug != 0 && fwug != 0xFF) {
        const std::size_t g = static_cast<std::size_t>(fwug) * 4096;
        if (offset % g != 0 || bytes % g != 0) return generic(nvme::kScInvalidField);
    }
    switch (download_.addChunk(offset, std::span<const uint8_t>(data.data(), bytes))) {
        case ChunkResult::Accepted: firmwareChunkTaken(offset, bytes); return success(0, bytes);
        case ChunkResult::Overlap: return specific(nvme::kScOverlappingRange);
        case ChunkResult::Gap:
        case ChunkResult::TooLarge: return generic(nvme::kScInvalidField);
    }
    return generic(nvme::kScInternalError);
}

// Action 0 stores the downloaded image, 1 stores it and activates it at a reset, 2 activates what
// a slot already holds, and 3 stores it and activates it now if the controller can.
NvmeResult NvmeController::firmwareCommit(const NvmeCommand& c) {
    const uint8_t fs = static_cast<uint8_t>(c.cdw10() & 7);
    const uint8_t ca = static_cast<uint8_t>((c.cdw10() >> 3) & 7);
    const NvmeProfile& n = profile_.nvme;
    DriveState& s = profile_.state;
    if (ca > 3) return generic(nvme::kScInvalidField);
    if (fs > n.firmwareSlots) return specific(nvme::kScInvalidFirmwareSlot);
    const bool replaces = ca != 2;
    uint8_t slot = fs;
    if (replaces) {
        if (slot == 0) {  // the controller picks: a writable slot other than the running one
            // Takes the lowest-numbered slot that is writable and not running, and falls back to
            // the running one if it is writable. With slot 1 read-only and slot 2 active, three
            // slots give 3 and two slots give 2. If nothing is writable, the commit fails.
            for (uint8_t i = 1; i <= n.firmwareSlots && slot == 0; ++i)
                if (!(i == 1 && n.slot1ReadOnly) && i != s.activeSlot) slot = i;
            if (slot == 0 && !(s.activeSlot == 1 && n.slot1ReadOnly)) slot = s.activeSlot;
            if (slot == 0) return specific(nvme::kScInvalidFirmwareSlot);
        }
        if (slot == 1 && n.slot1ReadOnly) return specific(nvme::kScInvalidFirmwareSlot);
        CheckedImage image = download_.check(profile_.firmwareFamily);
        // The chunks are dropped whether or not the image is valid, so another attempt needs a new
        // download. The slot errors above return earlier and leave the chunks in place.
        download_.clear();
        if (image.result != ImageCheck::Valid) return specific(nvme::kScInvalidFirmwareImage);
        if (image.bootPackage) return commitBootPackage(image.revision, ca);
        s.slots[slot - 1] = image.revision;
        // A slot that was to be activated and has just been overwritten keeps that role.
    } else {
        // Activating an existing image needs an explicit slot that holds a revision; here 0 does
        // not let the controller choose.
        if (slot == 0 || s.slots[slot - 1].empty()) return specific(slot == 0 ? nvme::kScInvalidFirmwareSlot : nvme::kScInvalidFirmwareImage);
    }
    NvmeResult r = success();
    if (ca == 0) {
        stateChanged();
        return r;
    }
    if (ca == 3 && n.activateWithoutReset) {
        s.activeSlot = slot;
        s.firmware = s.slots[slot - 1];
        // Immediate activation also cancels any slot that was waiting for a reset.
        s.nextSlot = 0;
        stateChanged();
        postAsyncEvent(2, 0x01, 0x03);  // notice: firmware activation starting
        return r;
    }
    // The waiting slot is recorded before the status is chosen. The reset-needed statuses below
    // therefore accompany an activation that is already scheduled, and reset() completes it.
    s.nextSlot = slot;
    s.nextSlotNeeds = n.activationReset;
    stateChanged();
    switch (n.activationReset) {
        case ResetKind::Conventional: return specific(nvme::kScActivationNeedsConventionalReset);
        case ResetKind::NvmSubsystem:
        case ResetKind::PowerCycle: return specific(nvme::kScActivationNeedsSubsystemReset);
        case ResetKind::Controller: break;
    }
    // Actions 1 and 2 ask for activation at the next controller reset and succeed; action 3
    // asked for it now and learns that a reset is needed first.
    return ca == 3 ? specific(nvme::kScActivationNeedsReset) : r;
}

// A boot package goes to the boot loader, not to a firmware slot: the slot's firmware stays, and
// the new boot loader starts when the commit action says an image would.
NvmeResult NvmeController::commitBootPackage(const std::string& revision, uint8_t ca) {
    const NvmeProfile& n = profile_.nvme;
    DriveState& s = profile_.state;
    // Action 0 changes nothing here, though the caller has already consumed the download. Action 2
    // does not reach this method, because it uses no downloaded image.
    if (ca == 0) return success();
    if (ca == 3 && n.activateWithoutReset) {
        s.place(revision, true, false);
        stateChanged();
        return success();
    }
    s.place(revision, true, true);
    stateChanged();
    switch (n.activationReset) {
        case ResetKind::Conventional: return specific(nvme::kScActivationNeedsConventionalReset);
        case ResetKind::NvmSubsystem:
        case ResetKind::PowerCycle: return specific(nvme::kScActivationNeedsSubsystemReset);
        case ResetKind::Controller: break;
    }
    return ca == 3 ? specific(nvme::kScActivationNeedsReset) : success();
}

// Changes the block size while keeping each namespace's size in bytes: 1,000,000 blocks of 512
// become 125,000 blocks of 4096. The division drops any remainder smaller than a new block.
NvmeResult NvmeController::formatNvm(const NvmeCommand& c) {
    const uint8_t fmt = static_cast<uint8_t>(c.cdw10() & 0x0F);
    auto formats = lbaFormats();
    if (fmt >= formats.size()) return specific(nvme::kScInvalidFormat);
    bool changed = false;
    for (auto& ns : namespaces_) {
        if (c.nsid != 0xFFFFFFFFu && ns.nsid != c.nsid) continue;
        changed = true;
        const uint64_t bytes = ns.sizeBlocks * ns.lbaSize;
        const uint64_t capBytes = ns.capacityBlocks * ns.lbaSize;
        ns.lbaSize = formats[fmt];
        ns.sizeBlocks = bytes / ns.lbaSize;
        ns.capacityBlocks = capBytes / ns.lbaSize;
    }
    // Reached when the NSID matches no namespace, or when all are addressed and there are none.
    if (!changed) return generic(nvme::kScInvalidNamespace);
    namespacesChanged();
    return success();
}

NvmeResult NvmeController::security(const NvmeCommand& c, std::span<uint8_t> data) {
    // The protocol is in bits 31:24 and its specific field in bits 23:8, so 0x01000100 means
    // protocol 1 with specific value 1.
    const uint8_t secp = static_cast<uint8_t>(c.cdw10() >> 24);
    const uint16_t spsp = static_cast<uint16_t>(c.cdw10() >> 8);
    // CDW11: the transfer (Security Send) or allocation (Security Receive) length in bytes.
    const std::span<uint8_t> buffer = data.first(std::min<std::size_t>(c.cdw11(), data.size()));
    if (!tper_) return generic(nvme::kScInvalidField);
    // Protocol 0 with specific value 0 asks which protocols exist. The buffer is zeroed first so
    // that nothing old remains behind a shorter list.
    if (c.opcode == 0x82 && secp == 0x00 && spsp == 0) {
        std::fill(buffer.begin(), buffer.end(), 0);
        return success(0, copyOut(buffer, tper_->supportedProtocols({})));
    }
    const tcg::TperAnswer answer =
        c.opcode == 0x82 ? tper_->securityIn(secp, spsp, buffer) : tper_->securityOut(secp, spsp, buffer);
    if (answer == tcg::TperAnswer::Refused) return generic(nvme::kScInvalidField);
    return success(0, buffer.size());
}

NvmeResult NvmeController::asyncEventRequest(const NvmeCommand& c) {
    // An event that came before any request answers this one at once, oldest first, so the request
    // never counts as outstanding.
    if (!pendingEvents_.empty()) {
        uint32_t dw0 = pendingEvents_.front();
        pendingEvents_.pop_front();
        return success(dw0);
    }
    // AERL is the limit less one: with 3, four requests may wait and the fifth is refused.
    if (outstandingAers_.size() > profile_.nvme.aerl) return specific(nvme::kScAerLimitExceeded);
    outstandingAers_.push_back(c.cid);
    NvmeResult r;
    // No completion is due yet; postAsyncEvent later queues one under the identifier stored here.
    r.outcome = Outcome::Pending;
    return r;
}

// Packs the type into bits 2:0, the information into bits 15:8 and the log page into bits 23:16;
// the namespace notice (2, 0x00, 0x04) becomes 0x00040002. Each event uses up one waiting request,
// the oldest. Without one, it is held for the next request or until a reset clears it.
void NvmeController::postAsyncEvent(uint8_t type, uint8_t info, uint8_t logPage) {
    const uint32_t dw0 = (type & 7u) | (static_cast<uint32_t>(info) << 8) | (static_cast<uint32_t>(logPage) << 16);
    if (outstandingAers_.empty()) {
        pendingEvents_.push_back(dw0);
        return;
    }
    uint16_t cid = outstandingAers_.front();
    outstandingAers_.pop_front();
    postEventCompletion(cid, dw0);
}

void NvmeController::postEventCompletion(uint16_t cid, uint32_t dw0) {
    NvmeCompletion cqe;
    cqe.cid = cid;
    cqe.dw0 = dw0;
    asyncCompletions_.push_back(cqe);
}

// Swapping with an empty vector clears the queue, so each completion is handed out once.
std::vector<NvmeCompletion> NvmeController::takeAsyncCompletions() {
    std::vector<NvmeCompletion> out;
    out.swap(asyncCompletions_);
    return out;
}

}  // namespace sim::drives
