/*
 * Answers SCSI commands for an ATA drive, either from its IDENTIFY data or by sending it ATA
 * commands. execute reads IDENTIFY afresh, derives the geometry from it and picks a handler by
 * opcode; the handlers that need the drive fill an AtaTaskFile, run it on drive_ and turn the
 * returned registers into SCSI status and sense. Those registers are kept in lastRegisters_, so
 * that a later pass-through with protocol 15 can hand them back; the SMART query behind LOG SENSE
 * leaves them alone. An outcome other than Completed goes up as it is and saves no registers.
 */
#include "platform/sim/drives/SatLayer.h"

#include <algorithm>

#include "platform/sim/drives/ScsiDrive.h"

namespace sim::drives {

namespace {

// IDENTIFY words are little-endian, so word w sits at bytes 2w and 2w + 1: word 83 is read from
// bytes 166 and 167.
uint16_t idWord(const Bytes& id, std::size_t w) { return static_cast<uint16_t>(getLe(id, 2 * w, 2)); }

// Carries an outcome that has no SCSI status or sense behind it, such as a drive that is gone.
ScsiResult passOutcome(Outcome o) { return ScsiResult{o, 0, {}, 0}; }

}  // namespace

SatLayer::SatLayer(AtaDrive& drive, std::string satVendor, std::string satProduct)
    : drive_(drive), satVendor_(std::move(satVendor)), satProduct_(std::move(satProduct)) {}

scsi::Geometry SatLayer::geometry(const Bytes& id) const {
    scsi::Geometry g;
    // Word 83 bit 10 announces 48-bit addressing. With it the capacity is the 64-bit value in
    // words 100 to 103 (byte 200), without it the 32-bit one in words 60 and 61 (byte 120).
    g.blocks = (idWord(id, 83) & 0x0400) ? getLe(id, 200, 8) : getLe(id, 120, 4);
    const uint16_t w106 = idWord(id, 106);
    // Word 106 counts only when bits 15:14 read 01; otherwise the default block sizes of Geometry
    // stand.
    if ((w106 & 0xC000) == 0x4000) {
        // Words 117 and 118 give the logical block size in 16-bit words, hence the doubling: 2048
        // means 4096 bytes.
        if (w106 & 0x1000) g.blockSize = static_cast<uint32_t>(getLe(id, 2 * 117, 4) * 2);
        // The low four bits are the power of two of logical blocks per physical block. With
        // 512-byte logical blocks, 6003h gives 512 << 3 = 4096. This has to follow the line that
        // may change blockSize.
        g.physicalBlockSize = (w106 & 0x2000) ? g.blockSize << (w106 & 0x000F) : g.blockSize;
    }
    g.rotationRate = idWord(id, 217);
    // The provisioning flags are read back from the built VPD pages, so the capacity data and the
    // pages cannot disagree.
    const auto pages = vpdPages(id);
    g.thinProvisioned = scsi::provisioningPageReported(pages);
    g.readsZero = scsi::provisioningReadsZero(pages);
    return g;
}

Bytes SatLayer::inquiryData() const {
    const Bytes id = drive_.identifyDevice();
    scsi::Identity ident;
    ident.vendor = "ATA";
    // The model field is 40 characters wide, but the INQUIRY product field holds 16, so the rest
    // is cut off here; page 83h carries it whole.
    ident.product = getAtaString(id, 54, 40).substr(0, 16);
    ident.revision = satRevision(getAtaString(id, 46, 8));
    return scsi::standardInquiry(ident);
}

std::map<uint8_t, Bytes> SatLayer::vpdPages(const Bytes& id) const {
    std::map<uint8_t, Bytes> pages;
    std::string serial = getAtaString(id, 20, 20);
    // A serial of nothing but spaces ends up empty, since find_first_not_of then returns npos and
    // erase removes everything.
    serial.erase(0, serial.find_first_not_of(' '));
    pages[0x80] = scsi::vpdSerial(serial);

    scsi::Identity ident;
    ident.vendor = "ATA";
    // The world wide name in words 108 to 111 is taken only if word 87 has bits 15:14 at 01 and
    // bit 8 set. Word 108 holds the most significant 16 bits.
    if ((idWord(id, 87) & 0xC100) == 0x4100)
        ident.naa = static_cast<uint64_t>(idWord(id, 108)) << 48 | static_cast<uint64_t>(idWord(id, 109)) << 32 |
                    static_cast<uint64_t>(idWord(id, 110)) << 16 | idWord(id, 111);
    // The T10 vendor id of a translated drive: "ATA", then the model and serial fields whole.
    std::string model(40, ' '), serialField(20, ' ');
    // ATA strings hold the two characters of each word swapped, so i ^ 1 reads byte 55 first, then
    // byte 54. Nothing is trimmed, which keeps the suffix at a fixed 60 characters.
    for (std::size_t i = 0; i < 40; ++i) model[i] = static_cast<char>(id[54 + (i ^ 1u)]);
    for (std::size_t i = 0; i < 20; ++i) serialField[i] = static_cast<char>(id[20 + (i ^ 1u)]);
    ident.t10Suffix = model + serialField;
    pages[0x83] = scsi::vpdDeviceIdentification(ident);

    // Page 89h is a 60-byte header followed by the 512 bytes of IDENTIFY data, 572 in all. The
    // length field leaves out its own first four bytes, hence 568.
    Bytes ata(572, 0);
    ata[1] = 0x89;
    putBe(ata, 2, 568, 2);
    putAscii(ata, 8, satVendor_, 8);
    putAscii(ata, 16, satProduct_, 16);
    putAscii(ata, 32, "1.0", 4);
    // The device signature as the drive's Register D2H FIS delivered it after reset.
    ata[36] = 0x34;
    ata[38] = 0x50;
    ata[39] = 0x01;
    ata[40] = 0x01;
    ata[43] = 0x00;
    ata[48] = 0x01;
    // The command code of IDENTIFY DEVICE, whose data follows from byte 60. The copy needs id to
    // be no longer than 512 bytes, or it would run past the page.
    ata[56] = 0xEC;
    std::copy(id.begin(), id.end(), ata.begin() + 60);
    pages[0x89] = ata;

    pages[0xB0] = scsi::vpdBlockLimits(65535, idWord(id, 169) & 0x0001);
    pages[0xB1] = scsi::vpdBlockCharacteristics(idWord(id, 217), static_cast<uint8_t>(idWord(id, 168) & 0x000F));
    // DATA SET MANAGEMENT with TRIM is what UNMAP translates to; a deterministic read of zeros
    // after TRIM (word 69 bit 5) is LBPRZ.
    if (idWord(id, 169) & 0x0001) pages[0xB2] = scsi::vpdLogicalBlockProvisioning(idWord(id, 69) & 0x0020);
    // The list is built last so that it names the pages added above. Page 00h is not in the map
    // yet and is put in by hand; the map then yields the others in ascending order.
    std::vector<uint8_t> list{0x00};
    for (const auto& [page, bytes] : pages) list.push_back(page);
    pages[0x00] = scsi::vpdSupportedPages(list);
    return pages;
}

// Returns an empty buffer for a page the drive does not have, such as B2h when it lacks TRIM.
Bytes SatLayer::vpdPage(uint8_t page) const {
    auto pages = vpdPages(drive_.identifyDevice());
    auto it = pages.find(page);
    return it == pages.end() ? Bytes{} : it->second;
}

// Turns the result of an ATA command into a SCSI one, with bytes as the transfer count on success.
// The registers are saved before success is tested, so a failed command can be looked up
// afterwards too. An IDNF error becomes LBA out of range, and other errors become ABORTED COMMAND.
ScsiResult SatLayer::fromAta(const AtaResult& r, std::size_t bytes) {
    if (r.outcome != Outcome::Completed) return passOutcome(r.outcome);
    lastRegisters_ = r.registers;
    if (r.ok()) return scsiGood(bytes);
    if (r.registers.error() & ata::kErrorIdnf) return lbaOutOfRange();
    return scsiCheck(scsi::kAbortedCommand, 0x00, 0x00, mode_.descriptorSense);
}

// Cases that break have their sense put into the format mode_ asks for at the end. Cases that
// return skip that step, so they must settle the sense format themselves; pass-through relies on
// this, as its registers fit only descriptor sense.
ScsiResult SatLayer::execute(std::span<const uint8_t> cdb, std::span<uint8_t> data) {
    if (!drive_.present()) return passOutcome(Outcome::Gone);
    if (cdb.empty()) return invalidOpcode();
    const Bytes id = drive_.identifyDevice();
    const scsi::Geometry g = geometry(id);
    ScsiResult r;
    switch (cdb[0]) {
        case 0x85: case 0xA1: return passThrough(cdb, data);
        case 0x1A: case 0x5A: {
            // A copy is altered, not mode_, so the caching page follows the drive's current write
            // cache setting (word 85 bit 5) even after a host changes it by pass-through.
            scsi::ModeState m = mode_;
            m.writeCache = idWord(id, 85) & 0x0020;
            r = scsi::answerModeSense(cdb, data, g, m, {});
            break;
        }
        // MODE SELECT is accepted, but nothing in it is applied or kept.
        case 0x15: case 0x55: r = scsiGood(); break;
        // LOG SENSE first asks the drive for SMART RETURN STATUS; 4Fh and C2h are the signature
        // SMART commands require. The drive reports a predicted failure by returning F4h in LBA
        // mid, which sets the last log value. Temperature and wear come from the profile.
        case 0x4D: {
            AtaTaskFile status;
            status.command = 0xB0;
            status.features = 0xDA;
            status.lbaMid = 0x4F;
            status.lbaHigh = 0xC2;
            AtaResult s = drive_.execute(status, {});
            if (s.outcome != Outcome::Completed) return passOutcome(s.outcome);
            const Health& h = drive_.profile().health;
            scsi::LogValues v{h.temperatureC, h.percentageUsed, s.ok() && s.registers.lbaMid == 0xF4};
            r = scsi::answerLogSense(cdb, data, v, {});
            break;
        }
        case 0x1B: {  // START STOP UNIT: a stop becomes STANDBY IMMEDIATE
            if (cdb.size() < 6) return invalidFieldInCdb();
            // With the START bit set there is nothing to send: the drive leaves standby by itself
            // on the next media access.
            if (cdb[4] & 0x01) return scsiGood();
            AtaTaskFile tf;
            tf.command = 0xE0;
            return fromAta(drive_.execute(tf, {}), 0);
        }
        // SYNCHRONIZE CACHE becomes FLUSH CACHE EXT, which flushes the whole cache, so the block
        // range in the CDB is not looked at.
        case 0x35: case 0x91: {
            AtaTaskFile tf;
            tf.command = 0xEA;
            return fromAta(drive_.execute(tf, {}), 0);
        }
        case 0x3B: return writeBuffer(cdb, data);
        case 0x42: r = unmap(cdb, data, id, g); break;
        case 0xA2: case 0xB5: return securityProtocol(cdb, data);
        default: {
            auto common = scsi::answerCommon(cdb, data, inquiryData(), vpdPages(id), g);
            r = common ? *common : invalidOpcode();
        }
    }
    return scsi::withSenseFormat(r, mode_.descriptorSense);
}

// Carries a host's ATA command to the drive: the CDB is unpacked into registers, the protocol and
// transfer length are checked, and only then does the command run. The registers come back in
// descriptor sense when the command fails or the host sets CK_COND.
ScsiResult SatLayer::passThrough(std::span<const uint8_t> cdb, std::span<uint8_t> data) {
    const bool sixteen = cdb[0] == 0x85;
    if (cdb.size() < (sixteen ? 16u : 12u)) return invalidFieldInCdb();
    const uint8_t protocol = (cdb[1] >> 1) & 0x0F;
    const bool extend = sixteen && (cdb[1] & 0x01);
    const bool ckCond = cdb[2] & 0x20;
    const bool fromDevice = cdb[2] & 0x08;
    const bool blocks = cdb[2] & 0x04;
    const uint8_t tLength = cdb[2] & 0x03;

    AtaTaskFile tf;
    // In the 16-byte form each register is a pair of bytes, the high-order half first: the count
    // is in bytes 5 and 6. The high halves are taken only with EXTEND; the 12-byte form has none.
    if (sixteen) {
        tf.features = cdb[4];
        tf.count = cdb[6];
        tf.lbaLow = cdb[8];
        tf.lbaMid = cdb[10];
        tf.lbaHigh = cdb[12];
        tf.device = cdb[13];
        tf.command = cdb[14];
        if (extend) {
            tf.featuresExp = cdb[3];
            tf.countExp = cdb[5];
            tf.lbaLowExp = cdb[7];
            tf.lbaMidExp = cdb[9];
            tf.lbaHighExp = cdb[11];
        }
    } else {
        tf.features = cdb[3];
        tf.count = cdb[4];
        tf.lbaLow = cdb[5];
        tf.lbaMid = cdb[6];
        tf.lbaHigh = cdb[7];
        tf.device = cdb[8];
        tf.command = cdb[9];
    }

    switch (protocol) {
        // Resets act at once, before the transfer fields are checked, and leave lastRegisters_ as
        // it was.
        case 0: case 1:  // hardware reset, software reset
            drive_.reset();
            return scsiGood();
        // Sends nothing to the drive. The answer is a CHECK CONDITION although nothing failed,
        // because sense data is the only way to carry registers.
        case 15: {  // return response information: the registers of the last command
            ScsiResult r;
            r.status = scsi::kCheckCondition;
            AtaStatusReturn a{true, lastRegisters_.error(), lastRegisters_.count16(), lastRegisters_.lba48(),
                              lastRegisters_.device, lastRegisters_.status()};
            r.sense = descriptorSense({scsi::kRecoveredError, 0x00, 0x1D}, &a);
            return r;
        }
        case 3: case 4: case 5: case 6: case 10: case 11: case 12: break;
        default: return invalidFieldInCdb();
    }
    // Protocol 3 is non-data and must have T_LENGTH 0; the data protocols must say where their
    // length is.
    if ((protocol == 3 && tLength != 0) || (protocol != 3 && tLength == 0)) return invalidFieldInCdb();
    // Protocols 4 and 10 move data from the drive, 5 and 11 to it, so the direction bit must
    // agree.
    if ((protocol == 4 || protocol == 10) && !fromDevice) return invalidFieldInCdb();
    if ((protocol == 5 || protocol == 11) && fromDevice) return invalidFieldInCdb();

    std::size_t bytes = 0;
    if (protocol != 3) {
        uint32_t n = tLength == 1 ? (tf.features | (extend ? tf.featuresExp << 8 : 0))
                                  : tLength == 2 ? (tf.count | (extend ? tf.countExp << 8 : 0)) : 0;
        // A count register of zero stands for its maximum. With BYTE_BLOCK set, a 28-bit command
        // with count 0 moves 256 * 512 = 131072 bytes.
        if (tLength == 2 && n == 0) n = extend ? 65536 : 256;
        bytes = blocks ? static_cast<std::size_t>(n) * ata::kBlock : n;
        // Refused before the drive sees the command, as data.first below must not ask for more
        // than the host's buffer holds.
        if (bytes > data.size()) return invalidFieldInCdb();
    }
    AtaResult r = drive_.execute(tf, data.first(bytes));
    if (r.outcome != Outcome::Completed) return passOutcome(r.outcome);
    lastRegisters_ = r.registers;
    const AtaTaskFile& o = r.registers;
    // Without EXTEND only the 8-bit count and the three low LBA bytes are reported.
    AtaStatusReturn a{extend, o.error(), static_cast<uint16_t>(extend ? o.count16() : o.count),
                      extend ? o.lba48() : (static_cast<uint64_t>(o.lbaLow) | o.lbaMid << 8 | o.lbaHigh << 16), o.device,
                      o.status()};
    ScsiResult out;
    out.bytesTransferred = r.bytesTransferred;
    // Status bit 5 is device fault, which counts as a failure even without the error bit. On
    // success, CK_COND still forces a CHECK CONDITION, with RECOVERED ERROR to show that the
    // command worked.
    if (!r.ok() || (o.status() & 0x20)) {
        out.status = scsi::kCheckCondition;
        out.sense = descriptorSense({scsi::kAbortedCommand, 0x00, 0x00}, &a);
    } else if (ckCond) {
        out.status = scsi::kCheckCondition;
        out.sense = descriptorSense({scsi::kRecoveredError, 0x00, 0x1D}, &a);
    }
    return out;
}

// Translates WRITE BUFFER microcode modes into DOWNLOAD MICROCODE (92h), whose subcommand goes in
// the features register.
ScsiResult SatLayer::writeBuffer(std::span<const uint8_t> cdb, std::span<uint8_t> data) {
    if (cdb.size() < 10) return invalidFieldInCdb();
    const uint8_t mode = cdb[1] & 0x1F;
    const std::size_t offset = static_cast<std::size_t>(getBe(cdb, 3, 3));
    const std::size_t length = static_cast<std::size_t>(getBe(cdb, 6, 3));
    if (cdb[2] != 0) return invalidFieldInCdb();
    uint8_t dm;
    switch (mode) {
        case 0x05: dm = 0x07; break;
        case 0x07: dm = 0x03; break;
        case 0x0D: case 0x0E: dm = 0x0E; break;
        case 0x0F: dm = 0x0F; break;
        default: return invalidFieldInCdb();
    }
    AtaTaskFile tf;
    tf.command = 0x92;
    tf.features = dm;
    // Activation carries no data. If the drive refuses it, the host gets a command sequence error.
    if (dm == 0x0F) {
        AtaResult r = drive_.execute(tf, {});
        if (r.outcome != Outcome::Completed) return passOutcome(r.outcome);
        lastRegisters_ = r.registers;
        return r.ok() ? scsiGood() : scsiCheck(scsi::kIllegalRequest, 0x2C, 0x00, mode_.descriptorSense);
    }
    if (data.size() < length) return scsiCheck(scsi::kIllegalRequest, 0x1A, 0x00, mode_.descriptorSense);
    // The drive takes offsets in 512-byte blocks, so an unaligned one cannot be expressed. Mode
    // 05h sends the whole image at once and must start at 0.
    if (offset % ata::kBlock != 0 || (mode == 0x05 && offset != 0) || length == 0) return invalidFieldInCdb();
    // ATA moves whole 512-byte blocks; a short final segment is padded with zeros rather than
    // refused, so that hosts that cut images into byte-sized pieces still update the drive.
    Bytes chunk(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(length));
    // Rounds up to whole blocks: 1000 bytes become 1024.
    chunk.resize((length + ata::kBlock - 1) / ata::kBlock * ata::kBlock, 0);
    const std::size_t blockCount = chunk.size() / ata::kBlock;
    const std::size_t blockOffset = offset / ata::kBlock;
    if (blockCount > 0xFFFF || blockOffset > 0xFFFF) return invalidFieldInCdb();
    // DOWNLOAD MICROCODE spreads its block count over the count and LBA low registers, and its
    // offset over LBA mid and high. 300 blocks (012Ch) give count 2Ch and LBA low 01h.
    tf.count = static_cast<uint8_t>(blockCount);
    tf.lbaLow = static_cast<uint8_t>(blockCount >> 8);
    tf.lbaMid = static_cast<uint8_t>(blockOffset);
    tf.lbaHigh = static_cast<uint8_t>(blockOffset >> 8);
    AtaResult r = drive_.execute(tf, chunk);
    if (r.outcome != Outcome::Completed) return passOutcome(r.outcome);
    lastRegisters_ = r.registers;
    if (!r.ok()) return scsiCheck(scsi::kIllegalRequest, 0x26, 0x00, mode_.descriptorSense);
    // Reports the length the host sent, without the padding.
    return scsiGood(length);
}

// UNMAP becomes DATA SET MANAGEMENT with TRIM: each block descriptor is cut into LBA range
// entries of at most 65535 blocks, 64 entries to a 512-byte block, and sent in as many commands
// as IDENTIFY word 105 (blocks of entries per command) needs.
ScsiResult SatLayer::unmap(std::span<const uint8_t> cdb, std::span<uint8_t> data, const Bytes& id,
                           const scsi::Geometry& g) {
    if (!(idWord(id, 169) & 0x0001)) return invalidOpcode();
    std::vector<scsi::UnmapRange> ranges;
    // The list is held to the limits in the same page B0h that the host reads; vpdPages builds
    // that page for each drive, so at() finds it.
    const auto pages = vpdPages(id);
    if (auto refused = scsi::readUnmapList(cdb, data, scsi::unmapLimits(pages.at(0xB0)), scsi::provisioningAnchors(pages),
                                           g.blocks, ranges))
        return *refused;
    std::vector<uint64_t> entries;
    // lba and blocks are copies, used up while the range is cut. 100000 blocks at LBA 0 become
    // 65535 at LBA 0 and 34465 at LBA 65535.
    for (auto [lba, blocks] : ranges) {
        for (; blocks > 0;) {
            const uint64_t part = std::min<uint64_t>(blocks, 0xFFFF);
            // An entry holds the LBA in its low 48 bits and the block count in the top 16.
            entries.push_back(lba | part << 48);
            lba += part;
            blocks -= part;
        }
    }
    constexpr std::size_t kEntriesPerBlock = ata::kBlock / 8;
    // A zero in word 105 is taken as one block, as perCommand must not be 0 or the loop would
    // never advance. A value of 8 allows 512 entries in a command.
    const std::size_t perCommand = kEntriesPerBlock * std::max<uint16_t>(idWord(id, 105), 1);
    for (std::size_t first = 0; first < entries.size(); first += perCommand) {
        const std::size_t n = std::min(perCommand, entries.size() - first);
        const std::size_t blocks = (n + kEntriesPerBlock - 1) / kEntriesPerBlock;
        // Unused entries stay zero; a range of zero blocks is ignored by TRIM.
        Bytes block(blocks * ata::kBlock, 0);
        for (std::size_t i = 0; i < n; ++i) putLe(block, 8 * i, entries[first + i], 8);
        AtaTaskFile tf;
        tf.command = 0x06;
        tf.features = 0x01;  // TRIM
        tf.count = static_cast<uint8_t>(blocks);
        tf.countExp = static_cast<uint8_t>(blocks >> 8);
        tf.device = 0x40;
        ScsiResult r = fromAta(drive_.execute(tf, block), 0);
        // Stops at the first failure; ranges sent in earlier commands stay trimmed.
        if (!r.ok()) return r;
    }
    return scsiGood();
}

// SECURITY PROTOCOL IN and OUT become TRUSTED RECEIVE (5Ch) and TRUSTED SEND (5Eh).
ScsiResult SatLayer::securityProtocol(std::span<const uint8_t> cdb, std::span<uint8_t> data) {
    const Bytes id = drive_.identifyDevice();
    // Offered if word 48 is valid (bits 15:14 at 01) with bit 0 set, or if word 82 bit 1 reports
    // the ATA security feature set.
    const bool trustedSupported = (idWord(id, 48) & 0xC001) == 0x4001 || (idWord(id, 82) & 0x0002);
    if (!trustedSupported) return invalidOpcode();
    if (cdb.size() < 12) return invalidFieldInCdb();
    const bool in = cdb[0] == 0xA2;
    const bool inc512 = cdb[4] & 0x80;
    const std::size_t length = static_cast<std::size_t>(getBe(cdb, 6, 4));
    // With INC_512 the length already counts blocks; otherwise bytes are rounded up, so 100 bytes
    // take one block.
    const std::size_t blocks = inc512 ? length : (length + ata::kBlock - 1) / ata::kBlock;
    if (blocks > 0xFFFF) return invalidFieldInCdb();
    AtaTaskFile tf;
    tf.command = in ? 0x5C : 0x5E;
    tf.features = cdb[1];
    tf.count = static_cast<uint8_t>(blocks);
    tf.lbaLow = static_cast<uint8_t>(blocks >> 8);
    // The protocol-specific value is big-endian in the CDB, so its low byte, cdb[3], goes to LBA
    // mid.
    tf.lbaMid = cdb[3];
    tf.lbaHigh = cdb[2];
    Bytes buffer(blocks * ata::kBlock, 0);
    const std::size_t bytes = inc512 ? blocks * ata::kBlock : length;
    // Copies no more than the host supplied; the rest of the last block stays zero.
    if (!in) std::copy(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(std::min(bytes, data.size())), buffer.begin());
    AtaResult r = drive_.execute(tf, buffer);
    if (r.outcome != Outcome::Completed) return passOutcome(r.outcome);
    lastRegisters_ = r.registers;
    if (!r.ok()) return invalidFieldInCdb();
    return scsiGood(in ? copyOut(data.first(std::min(bytes, data.size())), buffer) : bytes);
}

}  // namespace sim::drives
