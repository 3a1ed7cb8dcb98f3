/*
 * Models a SCSI drive whose identity, pages and firmware state come from a DriveProfile. execute
 * screens a command for a missing drive, a pending unit attention and injected faults, in that
 * order, before answer dispatches it by opcode. The VPD pages drive behaviour as well as being
 * reported: geometry, unmap and writeSame take their limits from them, so a recorded page changes
 * which commands are accepted. Firmware arrives through writeBuffer, gathers in download_ and
 * moves into profile_.state; when new firmware starts running, microcodeChanged leaves a unit
 * attention for the next command.
 */
#include "platform/sim/drives/ScsiDrive.h"

#include <algorithm>

namespace sim::drives {

// Picks the four characters of an ATA firmware string for the INQUIRY revision: the last four of
// eight, or the first four if those are blank. "ABCD1234" gives "1234", "AB12" gives "AB12".
std::string satRevision(const std::string& firmware) {
    std::string rev = firmware;
    rev.resize(8, ' ');
    std::string last = rev.substr(4, 4);
    return last == "    " ? rev.substr(0, 4) : last;
}

// Fills gaps in the profile from the recorded INQUIRY and page 80h; values the profile sets itself
// win. Order matters: the model may fall back on the product set just before it, and the running
// firmware on the firmware settled here.
ScsiDrive::ScsiDrive(DriveProfile profile) : profile_(std::move(profile)) {
    if (profile_.recorded.inquiry) {
        const Bytes& q = *profile_.recorded.inquiry;
        if (profile_.scsi.vendor.empty()) profile_.scsi.vendor = getAscii(q, 8, 8);
        if (profile_.scsi.product.empty()) profile_.scsi.product = getAscii(q, 16, 16);
        if (profile_.model.empty()) profile_.model = profile_.scsi.product;
        if (profile_.firmware.empty()) profile_.firmware = getAscii(q, 32, 4);
    }
    // Page 80h has its text length in bytes 2 and 3 and the serial from byte 4.
    if (auto serial = profile_.recorded.vpd.find(0x80); serial != profile_.recorded.vpd.end() && profile_.serial.empty())
        profile_.serial = getAscii(serial->second, 4, static_cast<std::size_t>(getBe(serial->second, 2, 2)));
    if (profile_.state.firmware.empty()) profile_.state.firmware = profile_.firmware;
    for (const auto& f : profile_.faults) faults_.add(f);
    // A drive marked tcg without settings of its own gets the default ones.
    if (profile_.tcg || profile_.tper) tper_ = std::make_unique<tcg::Tper>(profile_.tper.value_or(tcg::TperSettings{}));
}

// Brings back a drive that a Disappear fault removed. A half-sent image is lost, while one placed
// for later takes effect now and raises the unit attention.
void ScsiDrive::powerCycle() {
    present_ = true;
    if (tper_) tper_->powerCycle();
    download_.clear();
    if (profile_.state.activatePending()) microcodeChanged();
}

void ScsiDrive::microcodeChanged() {
    stateChanged();
    // There is room for one condition, so a newer one replaces any not yet reported.
    unitAttention_ = Sense{scsi::kUnitAttention, 0x3F, 0x01};  // MICROCODE HAS BEEN CHANGED
}

std::optional<ScsiResult> ScsiDrive::reportUnitAttention(std::span<const uint8_t> cdb, std::span<uint8_t> data) {
    if (!unitAttention_) return std::nullopt;
    // INQUIRY answers as usual and leaves the condition for the next command; REQUEST SENSE
    // returns it as its sense data. Either way a host sees it exactly once.
    if (cdb[0] == 0x12) return std::nullopt;
    // Copied before the reset, as the answers below still need it.
    const Sense pending = *unitAttention_;
    unitAttention_.reset();
    if (cdb[0] == 0x03) {
        if (cdb.size() < 6) return invalidFieldInCdb();
        // The DESC bit of REQUEST SENSE picks the format here, whatever mode_ says.
        Bytes s = (cdb[1] & 0x01) ? descriptorSense(pending) : fixedSense(pending);
        return scsiGood(copyOut(data.first(std::min<std::size_t>(cdb[4], data.size())), s));
    }
    // The command that meets the condition is not carried out; the host has to send it again.
    return scsiCheck(pending.key, pending.asc, pending.ascq, mode_.descriptorSense);
}

scsi::Identity ScsiDrive::identity() const {
    scsi::Identity id;
    id.vendor = profile_.scsi.vendor;
    // Falls back on the first word of the model, at most eight characters: "ABC 123" gives "ABC".
    // Without a space, find returns npos and the minimum is 8.
    if (id.vendor.empty()) id.vendor = profile_.model.substr(0, std::min<std::size_t>(8, profile_.model.find(' ')));
    id.product = profile_.scsi.product.empty() ? profile_.model : profile_.scsi.product;
    // Taken from the running firmware, not profile_.firmware, so it changes once an update takes
    // effect.
    id.revision = profile_.state.firmware.substr(0, 4);
    id.serial = profile_.serial;
    id.naa = profile_.wwn;
    id.t10Suffix = id.product + profile_.serial;
    id.version = profile_.scsi.version;
    // Some drives repeat the start of their serial number in the vendor-specific bytes.
    if (profile_.scsi.serialInInquiry) id.vendorSpecific = profile_.serial.substr(0, 8);
    return id;
}

scsi::Geometry ScsiDrive::geometry() const {
    scsi::Geometry g;
    g.blocks = profile_.capacityBlocks;
    g.blockSize = profile_.logicalSectorSize;
    g.physicalBlockSize = profile_.physicalSectorSize;
    g.rotationRate = profile_.rotationRate;
    const auto pages = vpdPages();
    const Provisioning p = provisioning(pages);
    // Thin provisioning needs all three: TRIM in the profile, a reported page B2h, and at least
    // one command that can deallocate.
    g.thinProvisioned = profile_.trim && scsi::provisioningPageReported(pages) && (p.unmap || p.writeSame16 || p.writeSame10);
    g.readsZero = g.thinProvisioned && scsi::provisioningReadsZero(pages);
    return g;
}

// Gathers from pages B0h and B2h which deallocating commands the drive takes. Pages that are
// absent leave the defaults, which is why the lookup uses find.
ScsiDrive::Provisioning ScsiDrive::provisioning(const std::map<uint8_t, Bytes>& pages) const {
    Provisioning p;
    if (auto limits = pages.find(0xB0); limits != pages.end()) p.limits = scsi::unmapLimits(limits->second);
    const Bytes* b2 = scsi::provisioningPageReported(pages) ? &pages.at(0xB2) : nullptr;
    // Byte 5 of page B2h holds LBPU (80h), LBPWS (40h) and LBPWS10 (20h), so E0h offers all three.
    // A page too short to have the byte offers none.
    const uint8_t bits = b2 != nullptr && b2->size() > 5 ? (*b2)[5] : 0;
    // Either page is enough to offer UNMAP: limits in B0h or the LBPU bit in B2h.
    p.unmap = p.limits.offered || (bits & 0x80) != 0;
    p.writeSame16 = (bits & 0x40) != 0;
    p.writeSame10 = (bits & 0x20) != 0;
    p.anchors = scsi::provisioningAnchors(pages);
    return p;
}

// The drive keeps no blocks of its own (the disk's block path serves the data): a
// deallocation that passes the checks its pages state is done.
ScsiResult ScsiDrive::unmap(std::span<const uint8_t> cdb, std::span<uint8_t> data, const scsi::Geometry& g) const {
    const Provisioning p = provisioning(vpdPages());
    if (!p.unmap) return invalidOpcode();
    // The ranges are read only for the checks made on the way; nothing is done with them
    // afterwards.
    std::vector<scsi::UnmapRange> ranges;
    if (auto refused = scsi::readUnmapList(cdb, data, p.limits, p.anchors, g.blocks, ranges)) return *refused;
    return scsiGood();
}

// WRITE SAME (10) and (16), taken where page B2h offers them (LBPWS10, LBPWS), with UNMAP or
// without: a count of 0 runs to the last block unless page B0h sets WSNZ, and its maximum WRITE
// SAME length holds. ANCHOR (byte 1 bit 4; bit 0 of the 16-byte form is NDOB) anchors what UNMAP
// deallocates, so it goes with UNMAP only, and only where B2h sets ANC_SUP.
ScsiResult ScsiDrive::writeSame(std::span<const uint8_t> cdb, const scsi::Geometry& g) const {
    const Provisioning p = provisioning(vpdPages());
    const bool sixteen = cdb[0] == 0x93;
    if (!(sixteen ? p.writeSame16 : p.writeSame10)) return invalidOpcode();
    if (cdb.size() < (sixteen ? 16u : 10u)) return invalidFieldInCdb();
    const bool anchor = (cdb[1] & 0x10) != 0;
    const bool unmapBit = (cdb[1] & 0x08) != 0;
    if (anchor && (!unmapBit || !p.anchors)) return invalidFieldInCdb();
    const uint64_t lba = sixteen ? getBe(cdb, 2, 8) : getBe(cdb, 2, 4);
    uint64_t count = sixteen ? getBe(cdb, 10, 4) : getBe(cdb, 7, 2);
    if (count == 0 && p.limits.writeSameNonZero) return invalidFieldInCdb();
    // Checked first so that g.blocks - lba below cannot wrap. On 1000 blocks, LBA 990 with count 0
    // becomes 10 blocks, and a count of 11 is refused.
    if (lba > g.blocks) return lbaOutOfRange();
    if (count == 0) count = g.blocks - lba;
    if (count > g.blocks - lba) return lbaOutOfRange();
    // Comes after a count of 0 has been resolved, so a run to the end of the drive is held to the
    // maximum too. A maximum of 0 means no limit.
    if (p.limits.maxWriteSameBlocks != 0 && count > p.limits.maxWriteSameBlocks) return invalidFieldInCdb();
    return scsiGood();
}

Bytes ScsiDrive::inquiryData() const {
    if (profile_.recorded.inquiry) {
        // Works on a copy, so the recording itself keeps the revision it was captured with.
        Bytes q = *profile_.recorded.inquiry;
        putAscii(q, 32, profile_.state.firmware.substr(0, 4), 4);  // the revision is the running firmware's
        return q;
    }
    return scsi::standardInquiry(identity());
}

// Builds the pages in layers, each replacing the same page of the one before: generated, then
// recorded, then those set in the profile's scsi section. Page B2h is not generated, so a drive
// has it only if one of the later layers supplies it.
std::map<uint8_t, Bytes> ScsiDrive::vpdPages() const {
    std::map<uint8_t, Bytes> pages;
    const scsi::Identity id = identity();
    pages[0x80] = scsi::vpdSerial(profile_.serial);
    pages[0x83] = scsi::vpdDeviceIdentification(id);
    pages[0xB0] = scsi::vpdBlockLimits(65535, profile_.trim);
    pages[0xB1] = scsi::vpdBlockCharacteristics(profile_.rotationRate, 0x03);  // 2.5 inch
    for (const auto& [page, bytes] : profile_.recorded.vpd) pages[page] = bytes;
    for (const auto& [page, bytes] : profile_.scsi.vpd) pages[page] = bytes;
    // A recorded page 00h is the drive's own list, answered as it was captured.
    if (pages.count(0x00) == 0) {
        // Page 00h is listed first by hand, since it is not in the map at this point; the rest
        // follow in ascending order.
        std::vector<uint8_t> list{0x00};
        for (const auto& [page, bytes] : pages) list.push_back(page);
        pages[0x00] = scsi::vpdSupportedPages(list);
    }
    return pages;
}

Bytes ScsiDrive::vpdPage(uint8_t page) const {
    auto pages = vpdPages();
    auto it = pages.find(page);
    return it == pages.end() ? Bytes{} : it->second;
}

ScsiResult ScsiDrive::execute(std::span<const uint8_t> cdb, std::span<uint8_t> data) {
    if (!present_) return ScsiResult{Outcome::Gone, 0, {}, 0};
    if (cdb.empty()) return invalidOpcode();
    // Comes before the fault check, so a command answered with the unit attention does not reach
    // faults_.
    if (auto attention = reportUnitAttention(cdb, data)) return *attention;
    // Faults are matched on the opcode and the low five bits of byte 1, where commands with a
    // service action keep it; a one-byte CDB counts as 0.
    if (auto fault = faults_.check(cdb[0], cdb.size() > 1 ? static_cast<uint16_t>(cdb[1] & 0x1F) : 0)) {
        switch (fault->action) {
            // Short transfers are modelled on ATA drives only; here the command runs whole.
            case FaultAction::Short: break;
            case FaultAction::Timeout: return ScsiResult{Outcome::TimedOut, 0, {}, 0};
            case FaultAction::Disappear:
                // Stays gone for later commands until powerCycle sets present_ again.
                present_ = false;
                download_.clear();
                return ScsiResult{Outcome::Gone, 0, {}, 0};
            case FaultAction::Status: return scsiCheck(fault->senseKey, fault->asc, fault->ascq, mode_.descriptorSense);
            // The command takes full effect and only its answer is lost, unlike Timeout, where it
            // never runs. A firmware activation sent this way has happened although the host sees
            // a timeout.
            case FaultAction::Lost:
                answer(cdb, data);
                return ScsiResult{Outcome::TimedOut, 0, {}, 0};
        }
    }
    return answer(cdb, data);
}

ScsiResult ScsiDrive::answer(std::span<const uint8_t> cdb, std::span<uint8_t> data) {
    const scsi::Geometry g = geometry();
    switch (cdb[0]) {
        case 0x1A: case 0x5A:
            return scsi::withSenseFormat(scsi::answerModeSense(cdb, data, g, mode_, profile_.scsi.modePages),
                                         mode_.descriptorSense);
        case 0x15: case 0x55: return scsiGood();  // MODE SELECT: settings are accepted, not kept
        case 0x4D: {
            // The last value reports a failing drive: wear at 100 percent or more, or any critical
            // warning set.
            scsi::LogValues v{profile_.health.temperatureC, profile_.health.percentageUsed,
                              profile_.health.percentageUsed >= 100 || profile_.health.criticalWarning != 0};
            return scsi::withSenseFormat(scsi::answerLogSense(cdb, data, v, profile_.scsi.logPages), mode_.descriptorSense);
        }
        case 0x3B: return scsi::withSenseFormat(writeBuffer(cdb, data), mode_.descriptorSense);
        case 0xA2: case 0xB5: return scsi::withSenseFormat(securityProtocol(cdb, data), mode_.descriptorSense);
        case 0x42: return scsi::withSenseFormat(unmap(cdb, data, g), mode_.descriptorSense);
        case 0x41: case 0x93: return scsi::withSenseFormat(writeSame(cdb, g), mode_.descriptorSense);
        default: break;
    }
    // Blanks only the standard INQUIRY data; with the EVPD bit set, the pages are answered as
    // usual.
    const bool zeroStandardInquiry = profile_.scsi.zeroInquiry && cdb[0] == 0x12 && cdb.size() > 1 && !(cdb[1] & 0x01);
    auto common = scsi::answerCommon(cdb, data, zeroStandardInquiry ? Bytes(96, 0) : inquiryData(), vpdPages(), g);
    return scsi::withSenseFormat(common ? *common : invalidOpcode(), mode_.descriptorSense);
}

// Takes a firmware image in one piece (mode 05h) or in chunks (07h, 0Dh, 0Eh), checks it and
// places it in the drive's state. 0Fh activates an image placed earlier. A chunk answered with
// good status means only that it was stored; the verdict on the image comes with the last one.
ScsiResult ScsiDrive::writeBuffer(std::span<const uint8_t> cdb, std::span<uint8_t> data) {
    if (cdb.size() < 10) return invalidFieldInCdb();
    const uint8_t mode = cdb[1] & 0x1F;
    const uint8_t bufferId = cdb[2];
    const std::size_t offset = static_cast<std::size_t>(getBe(cdb, 3, 3));
    const std::size_t length = static_cast<std::size_t>(getBe(cdb, 6, 3));
    const auto& modes = profile_.scsi.writeBufferModes;
    // The profile lists the modes this drive accepts. A listed mode still has to be one of those
    // handled below.
    if (std::find(modes.begin(), modes.end(), mode) == modes.end() || bufferId != 0) return invalidFieldInCdb();
    // Handled before the length checks because activation carries no data. With no image waiting
    // it is a command sequence error.
    if (mode == 0x0F) {
        if (!profile_.state.activatePending()) return scsiCheck(scsi::kIllegalRequest, 0x2C, 0x00);
        microcodeChanged();
        return scsiGood();
    }
    if (mode != 0x05 && mode != 0x07 && mode != 0x0D && mode != 0x0E) return invalidFieldInCdb();
    if (data.size() < length) return scsiCheck(scsi::kIllegalRequest, 0x1A, 0x00);  // parameter list length error
    if (mode == 0x05 && offset != 0) return invalidFieldInCdb();
    if (length == 0) return scsiGood();
    // A chunk that does not fit drops everything gathered so far, so the host has to send the
    // image from the start.
    if (download_.addChunk(offset, std::span<const uint8_t>(data.data(), length)) != ChunkResult::Accepted) {
        download_.clear();
        return invalidFieldInCdb();
    }
    firmwareChunkTaken(offset, length);
    // Mode 05h is the whole image and goes straight to the final check; the chunked modes wait
    // until the download is complete.
    if (mode != 0x05 && !download_.complete()) {
        // Once 64 bytes are in, an image for another drive family is refused early instead of
        // after the last chunk.
        if (download_.size() >= 64 && download_.check(profile_.firmwareFamily).result == ImageCheck::Foreign) {
            download_.clear();
            return invalidFieldInParameterList();
        }
        return scsiGood(length);
    }
    // The verdict is taken before the buffer is cleared. Clearing comes before the test, so a bad
    // image leaves nothing behind for the next attempt.
    CheckedImage image = download_.check(profile_.firmwareFamily);
    download_.clear();
    if (image.result != ImageCheck::Valid) return invalidFieldInParameterList();
    // 0Dh and 0Eh only store the image, which waits for mode 0Fh or a power cycle. 05h and 07h
    // switch at once, and only then does the host get the unit attention.
    const bool deferred = mode == 0x0D || mode == 0x0E;
    profile_.state.place(image.revision, image.bootPackage, deferred);
    if (deferred) stateChanged();
    else microcodeChanged();
    return scsiGood(length);
}

ScsiResult ScsiDrive::securityProtocol(std::span<const uint8_t> cdb, std::span<uint8_t> data) {
    if (!profile_.tcg) return invalidOpcode();
    if (cdb.size() < 12) return invalidFieldInCdb();
    const bool in = cdb[0] == 0xA2;
    const uint8_t protocol = cdb[1];
    const uint16_t specific = static_cast<uint16_t>(getBe(cdb, 2, 2));
    // TRANSFER/ALLOCATION LENGTH in bytes, or in 512-byte units with INC_512.
    uint64_t length = getBe(cdb, 6, 4);
    // Done in 64 bits, as a 32-bit length times 512 would overflow; the result is then cut to the
    // host's buffer.
    if ((cdb[4] & 0x80) != 0) length *= 512;
    const std::span<uint8_t> buffer = data.first(static_cast<std::size_t>(std::min<uint64_t>(length, data.size())));
    if (!tper_) return invalidFieldInCdb();
    // Protocol 00h with specific 0000h asks which protocols exist. The buffer is zeroed first so
    // that the bytes after the list do not keep old content, and only the length copied is
    // reported.
    if (in && protocol == 0x00 && specific == 0x0000) {
        std::fill(buffer.begin(), buffer.end(), 0);
        return scsiGood(copyOut(buffer, tper_->supportedProtocols({})));
    }
    const tcg::TperAnswer answer =
        in ? tper_->securityIn(protocol, specific, buffer) : tper_->securityOut(protocol, specific, buffer);
    if (answer == tcg::TperAnswer::Refused) return invalidFieldInCdb();
    // For the other protocols the whole buffer counts as transferred, in both directions.
    return scsiGood(buffer.size());
}

}  // namespace sim::drives
